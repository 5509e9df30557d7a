#pragma once

#include <QString>

class QAbstractSlider;
class QColor;
class QPainter;

// The pieces that the painted gauge dials share. Angles are degrees; a
// rotation is clockwise from straight down, as the painter turns after its
// origin has been moved to the dial's centre.
namespace DialGauge
{
// Share of the range below the value, 0..1; an empty range counts as sitting
// at its minimum.
double fraction(const QAbstractSlider& dial);
// The value as the dial shows it, with the given number of decimals.
QString value_text(const QAbstractSlider& dial, int precision);

// A filled disc about the origin.
void paint_disc(QPainter* painter, double radius, const QColor& color, double opacity = 1.0);
// The arc of the scale, from startAngle over span degrees: the part up to the
// value (used degrees) in one colour, the rest in the other.
void paint_arc(QPainter* painter, double radius, double startAngle, double span, double used,
               const QColor& usedColor, const QColor& freeColor);
// The pointer: a triangle of the given half width at the centre reaching
// length out, turned by the start angle and then by the used degrees.
void paint_pointer(QPainter* painter, const QColor& color, int halfWidth, int length, double startAngle,
                   double used, double opacity = 1.0);
// The value text, centred on the origin.
void paint_value(QPainter* painter, const QColor& color, const QString& text);
} // namespace DialGauge
