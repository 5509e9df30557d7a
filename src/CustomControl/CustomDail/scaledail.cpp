/*
 * Paints a dial as a gauge with ticks and numbers, back to front in one logical coordinate system
 * centred on the widget. The scale is computed apart from its drawing: scaleLabels() and ticks()
 * return angles that the draw methods turn into positions. Ticks and pointer use clockwise degrees
 * from straight down, labels use the painter's counter-clockwise degrees, and both derive from the
 * same start angle and span. The number of scale intervals is separate state, set by
 * set_range_step() and not by a plain setRange().
 */
#include "CustomControl/CustomDail/scaledail.h"

#include "CustomControl/CustomDail/dialgauge.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace
{
// The shorter side of the widget spans this many logical units.
const double LOGICAL_SIDE = 200.0;
const double OUTER_RADIUS = 99;
const double INNER_RADIUS = 90;
const double ARC_RADIUS = 60;
const double COVER_RADIUS = 50;
// Ticks run outward along the pointer axis: majors from 62, minors from 67, both to 72.
const double MAJOR_TICK_START = 62;
const double MINOR_TICK_START = 67;
const double TICK_END = 72;
const double MAJOR_TICK_WIDTH = 1.5;
const double MINOR_TICK_WIDTH = 0.5;
const double LABEL_RADIUS = 82;
const int POINTER_LENGTH = 75;
const int POINTER_HALF_WIDTH = 5;
const double POINTER_OPACITY = 0.8;
const double RING_RADIUS = 18;
const double CENTER_RADIUS = 15;
// The gloss: a disc of radius 89 minus a large circle below the centre, tilted.
const double OVERLAY_RADIUS = 89;
const QRectF OVERLAY_CUT(-178, -38, 356, 356);
const double OVERLAY_TILT = -20;
const int OVERLAY_ALPHA_TOP = 100;
const int OVERLAY_ALPHA_BOTTOM = 30;
// Degrees to radians with pi taken to 3.1415926, as the labels have always been placed.
const double DEG_TO_RAD = 0.017453292222222222;
// Painter arcs start at three o'clock; 270 degrees is six o'clock.
const double BOTTOM_ANGLE = 270.0;
} // namespace

ScaleDail::ScaleDail(QWidget* parent)
    : QDial(parent), m_nPrecision(0), m_nScaleSteps(10), m_nScaleMinor(1), m_nStartAngle(30), m_nEndAngle(30),
      m_boShowOverlay(true), m_clrOuter(51, 234, 184), m_clrInner(12, 58, 46), m_clrUsed(51, 234, 184),
      m_clrFree(200, 58, 46), m_clrCover(25, 117, 92), m_clrScale(255, 255, 255), m_clrPointer(255, 255, 255),
      m_clrCenter(51, 234, 184), m_clrText(255, 255, 255), m_clrOverlay(255, 255, 255)
{
}

void ScaleDail::set_range_step(int minimum, int maximum, int step)
{
    setRange(minimum, maximum);
    // One interval per unit of range: 0 to 10 gives 10 intervals and 11 labels. For reversed
    // arguments this goes negative while setRange() raises the maximum to the minimum;
    // scaleLabels() and ticks() clamp it to 0.
    m_nScaleSteps = maximum - minimum;
    setSingleStep(step);
}

double ScaleDail::span() const
{
    return 360.0 - m_nStartAngle - m_nEndAngle;
}

double ScaleDail::usedAngle() const
{
    return span() * DialGauge::fraction(*this);
}

double ScaleDail::pointerAngle() const
{
    return m_nStartAngle + usedAngle();
}

QString ScaleDail::valueText() const
{
    return DialGauge::value_text(*this, m_nPrecision);
}

QVector<ScaleDail::SScaleLabel> ScaleDail::scaleLabels() const
{
    QVector<SScaleLabel> labels;
    // An empty (or reversed) range has no intervals: only its minimum is labelled.
    const int steps = qMax(0, m_nScaleSteps);
    // Painter angles grow counter-clockwise but the scale runs clockwise, so the step is
    // subtracted. With 10 steps the labels go from 240 through 90 at the top to -60, 30 degrees
    // apart.
    const double a = BOTTOM_ANGLE - m_nStartAngle;
    const double da = steps > 0 ? span() / steps : 0.0;
    for (int i = 0; i <= steps; ++i)
    {
        // Converting i to double first keeps the fraction: for 0 to 99 in 10 steps, label 1 is
        // 9.9, shown as "10" with no decimals, where integer division would give 9.
        const double v = steps > 0 ? double(i) * (maximum() - minimum()) / steps + minimum() : minimum();
        labels.append({QString("%1").arg(v, 0, 'f', m_nPrecision), a - i * da});
    }
    return labels;
}

QVector<ScaleDail::STick> ScaleDail::ticks() const
{
    QVector<STick> result;
    // At least 1, since it is also the divisor in the major-tick test below.
    const int minor = qMax(1, m_nScaleMinor);
    const int n = qMax(0, m_nScaleSteps) * minor;
    const double step = n > 0 ? span() / n : 0.0;
    // Both ends get a tick, hence n + 1 of them. With 10 steps and a minor count of 2 they would
    // stand 15 degrees apart, the even ones major; an empty range yields a single major tick at
    // the start angle.
    for (int i = 0; i <= n; ++i)
        result.append({m_nStartAngle + i * step, i % minor == 0});
    return result;
}

void ScaleDail::paintEvent(QPaintEvent*)
{
    const int side = qMin(width(), height());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(width() * 0.5, height() / 2);
    // One factor for both axes keeps the circles round; in a wide widget the gauge is limited by
    // the height.
    painter.scale(side / LOGICAL_SIDE, side / LOGICAL_SIDE);

    // The order is back to front. The cover disc hides the arc inside radius 50 and leaves a band
    // 10 units wide, and the overlay comes last so that the gloss lies over the pointer and text
    // too.
    drawOuterCircle(&painter);
    drawInnerCircle(&painter);
    drawColorPie(&painter);
    drawCoverCircle(&painter);
    drawScale(&painter);
    drawScaleNum(&painter);
    drawPointerIndicator(&painter);
    drawRoundCircle(&painter);
    drawCenterCircle(&painter);
    drawValue(&painter);
    drawOverlay(&painter);
}

void ScaleDail::drawOuterCircle(QPainter* painter)
{
    DialGauge::paint_disc(painter, OUTER_RADIUS, m_clrOuter);
}

void ScaleDail::drawInnerCircle(QPainter* painter)
{
    DialGauge::paint_disc(painter, INNER_RADIUS, m_clrInner);
}

void ScaleDail::drawColorPie(QPainter* painter)
{
    DialGauge::paint_arc(painter, ARC_RADIUS, m_nStartAngle, span(), usedAngle(), m_clrUsed, m_clrFree);
}

void ScaleDail::drawCoverCircle(QPainter* painter)
{
    DialGauge::paint_disc(painter, COVER_RADIUS, m_clrCover);
}

void ScaleDail::drawScale(QPainter* painter)
{
    painter->save();
    QPen major(m_clrScale, MAJOR_TICK_WIDTH);
    major.setCapStyle(Qt::RoundCap);
    const QPen minor(m_clrScale, MINOR_TICK_WIDTH);
    for (const STick& tick : ticks())
    {
        // Saving and restoring around each tick keeps the rotations from adding up.
        painter->save();
        painter->rotate(tick.rotation);
        painter->setPen(tick.major ? major : minor);
        // The painter's y axis points down, so an unrotated tick lies straight below the centre
        // and rotate() turns it clockwise.
        painter->drawLine(QPointF(0, tick.major ? MAJOR_TICK_START : MINOR_TICK_START), QPointF(0, TICK_END));
        painter->restore();
    }
    painter->restore();
}

void ScaleDail::drawScaleNum(QPainter* painter)
{
    painter->save();
    painter->setPen(m_clrScale);
    // The widths are measured unscaled and used as logical units, because the painter scales the
    // text together with everything else.
    const QFontMetrics metrics(font());
    for (const SScaleLabel& label : scaleLabels())
    {
        const double w = metrics.horizontalAdvance(label.text);
        const double h = metrics.height();
        const double a = label.angle * DEG_TO_RAD;
        // Half the width centres the text on its point. The sine is negated because y grows
        // downwards, and a quarter of the height is added because drawText() takes the baseline. A
        // label of 12 by 16 at 240 degrees lands at x -47, y 75.
        const int x = int(LABEL_RADIUS * std::cos(a) - 0.5 * w);
        const int y = int(-LABEL_RADIUS * std::sin(a) + 0.25 * h);
        painter->drawText(x, y, label.text);
    }
    painter->restore();
}

void ScaleDail::drawPointerIndicator(QPainter* painter)
{
    DialGauge::paint_pointer(painter, m_clrPointer, POINTER_HALF_WIDTH, POINTER_LENGTH, m_nStartAngle,
                             usedAngle(), POINTER_OPACITY);
}

void ScaleDail::drawRoundCircle(QPainter* painter)
{
    // Sharing the pointer's colour and opacity makes the ring look like its hub; the centre disc
    // of radius 15 then leaves a rim 3 units wide.
    DialGauge::paint_disc(painter, RING_RADIUS, m_clrPointer, POINTER_OPACITY);
}

void ScaleDail::drawCenterCircle(QPainter* painter)
{
    DialGauge::paint_disc(painter, CENTER_RADIUS, m_clrCenter);
}

void ScaleDail::drawValue(QPainter* painter)
{
    DialGauge::paint_value(painter, m_clrText, valueText());
}

void ScaleDail::drawOverlay(QPainter* painter)
{
    if (!m_boShowOverlay)
        return;
    painter->save();
    QPainterPath disc;
    disc.addEllipse(QPointF(0, 0), OVERLAY_RADIUS, OVERLAY_RADIUS);
    QPainterPath cut;
    cut.addEllipse(OVERLAY_CUT);
    // The cut circle has radius 178 around (0, 140), so its top is at y -38. What remains is a
    // crescent reaching from -89 down to -38 in the middle and to about -15 at its tips.
    const QPainterPath gloss = disc.subtracted(cut);

    QColor top = m_clrOverlay;
    top.setAlpha(OVERLAY_ALPHA_TOP);
    QColor bottom = m_clrOverlay;
    bottom.setAlpha(OVERLAY_ALPHA_BOTTOM);
    // The gradient runs to the centre, beyond the crescent, so the alpha has only fallen from 100
    // to about 60 at the middle of the lower edge.
    QLinearGradient gradient(0, -OVERLAY_RADIUS, 0, 0);
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);

    // A negative angle tilts counter-clockwise. The gradient is in the same coordinates as the
    // path and turns with it.
    painter->rotate(OVERLAY_TILT);
    painter->setPen(Qt::NoPen);
    painter->setBrush(gradient);
    painter->drawPath(gloss);
    painter->restore();
}
