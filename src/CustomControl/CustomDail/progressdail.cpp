/*
 * Paints the dial as a stack of centred layers and leaves value handling and input to QDial.
 * DialGauge turns the value into a share of the sweep, and the arc and the pointer both take that
 * same angle, so they agree. Painting uses logical units with the origin at the middle of the
 * widget.
 */
#include "CustomControl/CustomDail/progressdail.h"

#include "CustomControl/CustomDail/dialgauge.h"

#include <QPainter>

namespace
{
// Radii are given as distances in from the logical edge m_nRadius.
const int ARC_INSET = 50;
// With m_nRadius at 100 the insets give radii of 40 for the cover, 18 for the ring and 15 for the
// centre, and a pointer length of 35.
const int COVER_INSET = 60;
const int POINTER_INSET = 65;
const int RING_INSET = 82;
const int CENTER_INSET = 85;
const int POINTER_HALF_WIDTH = 5;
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

double ProgressDail::usedAngle() const
{
    // The two 30-degree gaps leave a sweep of 300; halfway through the range this returns 150 and
    // pointerAngle() gives 180, straight up.
    const double span = 360.0 - m_nStartAngle - m_nEndAngle;
    return span * DialGauge::fraction(*this);
}

double ProgressDail::pointerAngle() const
{
    return m_nStartAngle + usedAngle();
}

QString ProgressDail::valueText() const
{
    return DialGauge::value_text(*this, m_nPrecision);
}

void ProgressDail::paintEvent(QPaintEvent*)
{
    const int side = qMin(width(), height());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(width() * 0.5, height() / 2);
    // The shorter side spans m_nRadius units, so the arc at radius 50 just reaches the widget
    // edge.
    painter.scale(side / double(m_nRadius), side / double(m_nRadius));

    // Order matters: the cover leaves only the outer 10 units of the arc visible, and the ring
    // goes over the pointer's inner end.
    drawColorPie(&painter);
    drawCoverCircle(&painter);
    drawPointerIndicator(&painter);
    drawRoundCircle(&painter);
    drawCenterCircle(&painter);
    drawValue(&painter);
}

void ProgressDail::drawColorPie(QPainter* painter)
{
    DialGauge::paint_arc(painter, m_nRadius - ARC_INSET, m_nStartAngle, 360.0 - m_nStartAngle - m_nEndAngle,
                         usedAngle(), m_clrUsed, m_clrFree);
}

void ProgressDail::drawCoverCircle(QPainter* painter)
{
    DialGauge::paint_disc(painter, m_nRadius - COVER_INSET, m_clrCover);
}

void ProgressDail::drawPointerIndicator(QPainter* painter)
{
    DialGauge::paint_pointer(painter, m_clrPointer, POINTER_HALF_WIDTH, m_nRadius - POINTER_INSET,
                             m_nStartAngle, usedAngle());
}

void ProgressDail::drawRoundCircle(QPainter* painter)
{
    DialGauge::paint_disc(painter, m_nRadius - RING_INSET, m_clrPointer);
}

void ProgressDail::drawCenterCircle(QPainter* painter)
{
    DialGauge::paint_disc(painter, m_nRadius - CENTER_INSET, m_clrCenter);
}

void ProgressDail::drawValue(QPainter* painter)
{
    DialGauge::paint_value(painter, m_clrText, valueText());
}
