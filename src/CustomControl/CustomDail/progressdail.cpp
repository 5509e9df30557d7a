#include "CustomControl/CustomDail/progressdail.h"

#include <QFont>
#include <QPainter>
#include <QPolygon>

namespace
{
// The value text is this tall in logical units, whatever the dial's size.
const int VALUE_PIXEL_SIZE = 18;
// Radii are given as distances in from the logical edge m_nRadius.
const int ARC_INSET = 50;
const int COVER_INSET = 60;
const int POINTER_INSET = 65;
const int RING_INSET = 82;
const int CENTER_INSET = 85;
const int POINTER_HALF_WIDTH = 5;
// Painter arcs start at three o'clock; 270 degrees is six o'clock.
const double BOTTOM_ANGLE = 270.0;
} // namespace

ProgressDail::ProgressDail(QWidget* parent)
    : QDial(parent), m_nRadius(100), m_nStartAngle(30), m_nEndAngle(30), m_nPrecision(0),
      m_clrUsed(255, 255, 255), m_clrFree(51, 234, 184), m_clrCover(25, 117, 92), m_clrPointer(255, 255, 255),
      m_clrCenter(51, 234, 184), m_clrText(255, 255, 255)
{
}

void ProgressDail::set_range_step(int minimum, int maximum, int step)
{
    setRange(minimum, maximum);
    setSingleStep(step);
}

double ProgressDail::fraction() const
{
    const int range = maximum() - minimum();
    if (range <= 0)
        return 0.0;
    return double(value() - minimum()) / range;
}

double ProgressDail::usedAngle() const
{
    const double span = 360.0 - m_nStartAngle - m_nEndAngle;
    return span * fraction();
}

double ProgressDail::pointerAngle() const
{
    return m_nStartAngle + usedAngle();
}

QString ProgressDail::valueText() const
{
    return QString("%1").arg(double(value()), 0, 'f', m_nPrecision);
}

void ProgressDail::paintEvent(QPaintEvent*)
{
    const int side = qMin(width(), height());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(width() * 0.5, height() / 2);
    painter.scale(side / double(m_nRadius), side / double(m_nRadius));

    drawColorPie(&painter);
    drawCoverCircle(&painter);
    drawPointerIndicator(&painter);
    drawRoundCircle(&painter);
    drawCenterCircle(&painter);
    drawValue(&painter);
}

void ProgressDail::drawColorPie(QPainter* painter)
{
    painter->save();
    painter->setPen(Qt::NoPen);
    const int r = m_nRadius - ARC_INSET;
    const QRectF rect(-r, -r, 2 * r, 2 * r);
    const double span = 360.0 - m_nStartAngle - m_nEndAngle;
    const double used = usedAngle();

    painter->setBrush(m_clrUsed);
    painter->drawPie(rect, int((BOTTOM_ANGLE - m_nStartAngle - used) * 16), int(used * 16));
    painter->setBrush(m_clrFree);
    painter->drawPie(rect, int((BOTTOM_ANGLE - m_nStartAngle - span) * 16), int((span - used) * 16));
    painter->restore();
}

void ProgressDail::drawCoverCircle(QPainter* painter)
{
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_clrCover);
    const int r = m_nRadius - COVER_INSET;
    painter->drawEllipse(QPointF(0, 0), r, r);
    painter->restore();
}

void ProgressDail::drawPointerIndicator(QPainter* painter)
{
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_clrPointer);
    QPolygon pointer;
    pointer << QPoint(-POINTER_HALF_WIDTH, 0) << QPoint(POINTER_HALF_WIDTH, 0)
            << QPoint(0, m_nRadius - POINTER_INSET);
    painter->rotate(m_nStartAngle);
    painter->rotate(usedAngle());
    painter->drawConvexPolygon(pointer);
    painter->restore();
}

void ProgressDail::drawRoundCircle(QPainter* painter)
{
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_clrPointer);
    const int r = m_nRadius - RING_INSET;
    painter->drawEllipse(QPointF(0, 0), r, r);
    painter->restore();
}

void ProgressDail::drawCenterCircle(QPainter* painter)
{
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_clrCenter);
    const int r = m_nRadius - CENTER_INSET;
    painter->drawEllipse(QPointF(0, 0), r, r);
    painter->restore();
}

void ProgressDail::drawValue(QPainter* painter)
{
    painter->save();
    painter->setPen(m_clrText);
    QFont font;
    font.setPixelSize(VALUE_PIXEL_SIZE);
    painter->setFont(font);
    painter->drawText(QRectF(-100, -100, 200, 200), Qt::AlignCenter, valueText());
    painter->restore();
}
