#include "CustomControl/CustomDail/dialgauge.h"

#include <QAbstractSlider>
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPolygon>

namespace
{
// The value text is this tall in logical units, whatever the dial's size.
const int VALUE_PIXEL_SIZE = 18;
// The box the value text is centred in, in logical units about the centre.
const QRectF VALUE_BOX(-100, -100, 200, 200);
// Painter arcs start at three o'clock; 270 degrees is six o'clock.
const double BOTTOM_ANGLE = 270.0;
// Painter arc angles are given in sixteenths of a degree.
const int ARC_UNITS_PER_DEGREE = 16;
} // namespace

namespace DialGauge
{
double fraction(const QAbstractSlider& dial)
{
    const int range = dial.maximum() - dial.minimum();
    if (range <= 0)
        return 0.0;
    return double(dial.value() - dial.minimum()) / range;
}

QString value_text(const QAbstractSlider& dial, int precision)
{
    return QString("%1").arg(double(dial.value()), 0, 'f', precision);
}

void paint_disc(QPainter* painter, double radius, const QColor& color, double opacity)
{
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    painter->setOpacity(opacity);
    painter->drawEllipse(QPointF(0, 0), radius, radius);
    painter->restore();
}

void paint_arc(QPainter* painter, double radius, double startAngle, double span, double used,
               const QColor& usedColor, const QColor& freeColor)
{
    painter->save();
    painter->setPen(Qt::NoPen);
    const QRectF rect(-radius, -radius, 2 * radius, 2 * radius);
    painter->setBrush(usedColor);
    painter->drawPie(rect, int((BOTTOM_ANGLE - startAngle - used) * ARC_UNITS_PER_DEGREE),
                     int(used * ARC_UNITS_PER_DEGREE));
    painter->setBrush(freeColor);
    painter->drawPie(rect, int((BOTTOM_ANGLE - startAngle - span) * ARC_UNITS_PER_DEGREE),
                     int((span - used) * ARC_UNITS_PER_DEGREE));
    painter->restore();
}

void paint_pointer(QPainter* painter, const QColor& color, int halfWidth, int length, double startAngle,
                   double used, double opacity)
{
    painter->save();
    painter->setOpacity(opacity);
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    QPolygon pointer;
    pointer << QPoint(-halfWidth, 0) << QPoint(halfWidth, 0) << QPoint(0, length);
    painter->rotate(startAngle);
    painter->rotate(used);
    painter->drawConvexPolygon(pointer);
    painter->restore();
}

void paint_value(QPainter* painter, const QColor& color, const QString& text)
{
    painter->save();
    painter->setPen(color);
    QFont font;
    font.setPixelSize(VALUE_PIXEL_SIZE);
    painter->setFont(font);
    painter->drawText(VALUE_BOX, Qt::AlignCenter, text);
    painter->restore();
}
} // namespace DialGauge
