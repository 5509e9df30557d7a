/*
 * Checks three dials, both by the values they compute and by the pixels they paint. Texts, angles,
 * labels and ticks are compared directly; for painting, a dial is shown at a fixed size, rendered
 * to an image and sampled at points that GaugePoint and PointerPoint work out from the gauge's
 * geometry. The mouse tests send presses, moves and releases to QParamDail and watch its value and
 * slider state. Its switch s_boShowParam is static and so shared by all its dials, which means a
 * test that changes it has to put it back.
 */
#include "support/ControlTestUtil.h"

#include "CustomControl/CustomDail/progressdail.h"
#include "CustomControl/CustomDail/scaledail.h"
#include "qparamdail.h"

#include <QHelpEvent>
#include <QToolTip>

#include <cmath>

namespace
{
// A pixel of a gauge drawn in a widget of size w x h: distance r in logical
// units from the centre at painter angle deg (0 at three o'clock,
// counter-clockwise), with `units` logical units across the shorter side.
QPoint GaugePoint(int w, int h, double units, double r, double deg)
{
    // The shorter side sets the scale, and y is subtracted because widget rows grow downwards. For
    // 300 x 100 with 100 units, r = 45 and 180 degrees, the scale is 1 and the point is (150 - 45,
    // 50) = (105, 50).
    const double scale = qMin(w, h) / units;
    const double a = deg * M_PI / 180.0;
    return QPoint(int(std::lround(w * 0.5 + r * scale * std::cos(a))),
                  int(std::lround(h / 2 - r * scale * std::sin(a))));
}

// A point on the pointer's axis, `along` logical units out, rotated
// clockwise by rot degrees from straight down.
QPoint PointerPoint(int w, int h, double units, double along, double rot)
{
    // Straight down is 270 degrees in painter terms, and clockwise turns lower the angle: rot 30
    // gives 240, lower left, and rot 330 gives -60, lower right.
    return GaugePoint(w, h, units, along, 270.0 - rot);
}
} // namespace

// ---- QParamDail ----------------------------------------------------------

TEST(QParamDail, ShowsTheNumberOfItsTooltip)
{
    // The tips cover each branch of paramText. In "100.50%3" the last digit ends the cut, but with
    // the percent sign after the dot the fraction is trimmed in front of it and the tail is
    // dropped, giving "100.5%". "100.0" keeps its integer zeros because trimming stops at the dot.
    // "-" has a start but no end, so the result is empty.
    struct Case
    {
        const char* tip;
        const char* shown;
    };
    // clang-format off
    const Case cases[] = {
        {"80%", "80%"},
        {"Volume: 80%", "80%"},
        {"-3.0 dB", "-3"},
        {"Gain +6", "+6"},
        {"no digits", ""},
        {"", ""},
        {"12.50", "12.5"},
        {"12.00", "12"},
        {"7.", "7"},
        {"100.0", "100"},
        {"50.00%", "50%"},
        {"12.50%", "12.5%"},
        {"Lv 0.25% now", "0.25%"},
        {"x12.5%y", "12.5%"},
        {"100.50%3", "100.5%"},
        {"-", ""},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(QParamDail::paramText(c.tip), QString(c.shown)) << c.tip;
}

TEST(QParamDail, PaintsTheTooltipNumberUnlessSwitchedOff)
{
    QParamDail dial;
    dial.setRange(0, 100);
    dial.setValue(80);
    ShowAt(&dial, 80, 80);

    // A tooltip without a digit gives an empty text, so this image is the bare dial. Value and
    // size stay the same afterwards, so a difference can only come from the painted number.
    dial.setToolTip("no digits");
    const QImage plain = Render(&dial);
    dial.setToolTip("80%");
    const QImage withText = Render(&dial);
    EXPECT_NE(plain, withText);

    QParamDail::s_boShowParam = false;
    const QImage switchedOff = Render(&dial);
    // Restored right after rendering, since the flag would otherwise stay off for the tests that
    // follow.
    QParamDail::s_boShowParam = true;
    EXPECT_EQ(plain, switchedOff);
}

TEST(QParamDail, ClickKeepsTheValueDragTurnsIt)
{
    QParamDail dial;
    dial.set_range_step(0, 100, 5);
    EXPECT_EQ(dial.singleStep(), 5);
    dial.setValue(50);
    ShowAt(&dial, 100, 100);
    int changes = 0;
    QObject::connect(&dial, &QDial::valueChanged, [&](int) { ++changes; });

    bool accepted = false;
    // On a 100 x 100 dial this point is at nine o'clock, while value 50 points to twelve. A dial
    // that jumped to the pressed point would end up below 50.
    SendMouse(&dial, QEvent::MouseButtonPress, QPoint(10, 50), Qt::LeftButton, Qt::LeftButton, &accepted);
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(dial.isSliderDown());
    EXPECT_EQ(dial.value(), 50);
    Release(&dial, QPoint(10, 50));
    EXPECT_FALSE(dial.isSliderDown());
    EXPECT_EQ(dial.value(), 50);
    // The release does call setValue, but with the unchanged slider position, so no signal goes
    // out.
    EXPECT_EQ(changes, 0);

    // The press at the top changes nothing by itself; the move is handled by QDial, which takes
    // the value from the pointer. The release then has to keep that value.
    Press(&dial, QPoint(50, 5));
    Move(&dial, QPoint(10, 50));
    const int dragged = dial.value();
    EXPECT_LT(dragged, 50);
    Release(&dial, QPoint(10, 50));
    EXPECT_EQ(dial.value(), dragged);
    EXPECT_FALSE(dial.isSliderDown());
}

// Each case meets one condition of the press handler: a wrong button, a second button held along
// with the left one, and a range where minimum equals maximum.
TEST(QParamDail, IgnoresOtherButtonsAndAnEmptyRange)
{
    struct Case
    {
        int min, max;
        Qt::MouseButton button;
        Qt::MouseButtons held;
    };
    // clang-format off
    const Case cases[] = {
        {0, 100, Qt::RightButton, Qt::RightButton},
        {0, 100, Qt::LeftButton, Qt::LeftButton | Qt::RightButton},
        {7, 7, Qt::LeftButton, Qt::LeftButton},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        QParamDail dial;
        dial.setRange(c.min, c.max);
        ShowAt(&dial, 100, 100);
        // Starts as true, so the check below passes only if the ignored event is reported back.
        bool accepted = true;
        SendMouse(&dial, QEvent::MouseButtonPress, QPoint(10, 50), c.button, c.held, &accepted);
        EXPECT_FALSE(accepted) << c.min << ".." << c.max << " button " << int(c.button);
        EXPECT_FALSE(dial.isSliderDown());
        Render(&dial); // an empty range paints without trouble
    }
}

TEST(QParamDail, TooltipEventShowsTheTooltipAtOnce)
{
    QParamDail dial;
    dial.setToolTip("Volume: 80%");
    ShowAt(&dial, 100, 100);
    // QParamDail::event places the tooltip by the cursor, so the position given here has no effect
    // on the result. The text shown is the whole tooltip, not the shortened number painted on the
    // dial.
    QHelpEvent help(QEvent::ToolTip, QPoint(50, 50), dial.mapToGlobal(QPoint(50, 50)));
    EXPECT_TRUE(QApplication::sendEvent(&dial, &help));
    EXPECT_EQ(QToolTip::text(), QString("Volume: 80%"));
    // The tooltip is shared by the whole application, so it is not left showing for later tests.
    QToolTip::hideText();
}

// ---- ProgressDail --------------------------------------------------------

TEST(ProgressDail, ValueMapsToArcPointerAndText)
{
    struct Case
    {
        // The expected sweep is 300 degrees times the value's share of the range: for 4 in 0..16
        // that is 300 * 4 / 16 = 75. The range 3..3 has no share to compute and expects 0.
        int min, max, value;
        double used;
        const char* text;
    };
    // clang-format off
    const Case cases[] = {
        {0, 10, 0, 0, "0"},   {0, 10, 5, 150, "5"}, {0, 10, 10, 300, "10"},
        {-8, 8, -8, 0, "-8"}, {-8, 8, 0, 150, "0"}, {-8, 8, 8, 300, "8"},
        {0, 16, 4, 75, "4"},  {3, 3, 3, 0, "3"}, // an empty range sits at its minimum
    };
    // clang-format on
    for (const Case& c : cases)
    {
        ProgressDail dial;
        dial.set_range_step(c.min, c.max, 1);
        dial.setValue(c.value);
        EXPECT_DOUBLE_EQ(dial.usedAngle(), c.used) << c.min << ".." << c.max << " = " << c.value;
        // The arc starts 30 degrees clockwise from straight down, hence the constant offset
        // between sweep and pointer.
        EXPECT_DOUBLE_EQ(dial.pointerAngle(), 30 + c.used);
        EXPECT_EQ(dial.valueText(), QString(c.text));
    }
}

TEST(ProgressDail, PaintsTheArcUpToTheValue)
{
    const QColor used(255, 255, 255);
    const QColor freeArc(51, 234, 184);
    const QColor cover(25, 117, 92);
    struct Case
    {
        // Nine o'clock lies 60 degrees into the sweep and three o'clock 240. Value 5 sweeps 150
        // degrees and so colours the first but not the second.
        int value;
        QColor at180, at0; // ring colour at nine and at three o'clock
    };
    // clang-format off
    const Case cases[] = {
        {0, freeArc, freeArc},
        {5, used, freeArc}, // 150 degrees from 240 reach down to 90
        {10, used, used},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        ProgressDail dial;
        dial.set_range_step(0, 10, 1);
        dial.setValue(c.value);
        ShowAt(&dial, 200, 200);
        const QImage image = Render(&dial);
        // At 200 pixels for 100 units the scale is 2, so radius 45 gives the points (10, 100) and
        // (190, 100).
        const QPoint p180 = GaugePoint(200, 200, 100, 45, 180);
        const QPoint p0 = GaugePoint(200, 200, 100, 45, 0);
        EXPECT_TRUE(ColorNear(PixelAt(image, p180.x(), p180.y()), c.at180)) << "value " << c.value;
        EXPECT_TRUE(ColorNear(PixelAt(image, p0.x(), p0.y()), c.at0)) << "value " << c.value;
        // The 60-degree gap at the bottom stays empty.
        const QPoint gap = GaugePoint(200, 200, 100, 45, 270);
        EXPECT_EQ(PixelAt(image, gap.x(), gap.y()).alpha(), 0);
        // The pointer: lower left at the minimum, lower right at the maximum.
        const QPoint minSide = PointerPoint(200, 200, 100, 24, 30);
        const QPoint maxSide = PointerPoint(200, 200, 100, 24, 330);
        // Where the pointer is absent, the cover colour shows. Value 5 is left out, as its pointer
        // stands straight up, away from both sample points.
        if (c.value == 0)
        {
            EXPECT_TRUE(ColorNear(PixelAt(image, minSide.x(), minSide.y()), QColor(255, 255, 255)));
            EXPECT_TRUE(ColorNear(PixelAt(image, maxSide.x(), maxSide.y()), cover));
        }
        if (c.value == 10)
        {
            EXPECT_TRUE(ColorNear(PixelAt(image, maxSide.x(), maxSide.y()), QColor(255, 255, 255)));
            EXPECT_TRUE(ColorNear(PixelAt(image, minSide.x(), minSide.y()), cover));
        }
    }
}

TEST(ProgressDail, NonSquareWidgetCentresTheGauge)
{
    ProgressDail dial;
    dial.set_range_step(0, 10, 1);
    // The full sweep makes the ring at nine o'clock carry the used colour.
    dial.setValue(10);
    ShowAt(&dial, 300, 100);
    const QImage image = Render(&dial);
    const QPoint left = GaugePoint(300, 100, 100, 45, 180);
    EXPECT_EQ(left, QPoint(105, 50));
    EXPECT_TRUE(ColorNear(PixelAt(image, left.x(), left.y()), QColor(255, 255, 255)));
    // The gauge reaches at most 50 pixels from the centre at x = 150, so columns 60 and 240 lie
    // outside it.
    EXPECT_EQ(PixelAt(image, 60, 50).alpha(), 0);
    EXPECT_EQ(PixelAt(image, 240, 50).alpha(), 0);
}

// ---- ScaleDail -----------------------------------------------------------

TEST(ScaleDail, ScaleOfZeroToTen)
{
    ScaleDail dial;
    dial.set_range_step(0, 10, 1);
    EXPECT_EQ(dial.scaleSteps(), 10);

    const QVector<ScaleDail::SScaleLabel> labels = dial.scaleLabels();
    ASSERT_EQ(labels.size(), 11);
    const QVector<ScaleDail::STick> ticks = dial.ticks();
    ASSERT_EQ(ticks.size(), 11);
    for (int i = 0; i <= 10; ++i)
    {
        EXPECT_EQ(labels[i].text, QString::number(i));
        // Both ends have a label, hence eleven for ten steps. They run clockwise from 240 to -60
        // degrees, while ticks count from straight down: rotation = 270 - angle.
        EXPECT_DOUBLE_EQ(labels[i].angle, 240.0 - 30.0 * i);
        EXPECT_TRUE(ticks[i].major);
        EXPECT_DOUBLE_EQ(ticks[i].rotation, 30.0 + 30.0 * i);
    }

    dial.setValue(0);
    EXPECT_EQ(dial.valueText(), QString("0"));
    EXPECT_DOUBLE_EQ(dial.pointerAngle(), 30);
    dial.setValue(10);
    EXPECT_DOUBLE_EQ(dial.usedAngle(), 300);
}

TEST(ScaleDail, LabelsOfAWiderRange)
{
    ScaleDail dial;
    dial.set_range_step(-20, 20, 2);
    const QVector<ScaleDail::SScaleLabel> labels = dial.scaleLabels();
    // There is one label per unit, not per step of 2: -20..20 gives 41. Label 20 sits halfway, at
    // 240 - 150 = 90 degrees.
    ASSERT_EQ(labels.size(), 41);
    EXPECT_EQ(labels.first().text, QString("-20"));
    EXPECT_EQ(labels[20].text, QString("0"));
    EXPECT_DOUBLE_EQ(labels[20].angle, 90.0); // the middle of the scale is at twelve o'clock
    EXPECT_EQ(labels.last().text, QString("20"));
}

TEST(ScaleDail, EmptyRangeShowsOnlyItsMinimum)
{
    // With minimum equal to maximum there is no span to divide by, yet one label and one tick
    // remain at the start of the scale.
    ScaleDail dial;
    dial.set_range_step(4, 4, 1);
    dial.setValue(4);
    ASSERT_EQ(dial.scaleLabels().size(), 1);
    EXPECT_EQ(dial.scaleLabels()[0].text, QString("4"));
    EXPECT_DOUBLE_EQ(dial.scaleLabels()[0].angle, 240);
    ASSERT_EQ(dial.ticks().size(), 1);
    EXPECT_DOUBLE_EQ(dial.ticks()[0].rotation, 30);
    EXPECT_DOUBLE_EQ(dial.usedAngle(), 0);
    ShowAt(&dial, 120, 120);
    const QImage image = Render(&dial);
    // The whole arc is the free colour.
    const QPoint p = GaugePoint(120, 120, 200, 55, 180);
    EXPECT_TRUE(ColorNear(PixelAt(image, p.x(), p.y()), QColor(200, 58, 46)));
}

TEST(ScaleDail, PaintsTheUsedArcUpToTheValue)
{
    struct Case
    {
        int value;
        QColor at180, at0;
    };
    // This dial's used colour is the one ProgressDail has for its free arc, so the constants of
    // the two tests cannot be swapped.
    const QColor used(51, 234, 184);
    const QColor freeArc(200, 58, 46);
    const Case cases[] = {{0, freeArc, freeArc}, {5, used, freeArc}, {10, used, used}};
    for (const Case& c : cases)
    {
        ScaleDail dial;
        dial.set_range_step(0, 10, 1);
        dial.setValue(c.value);
        ShowAt(&dial, 200, 200);
        const QImage image = Render(&dial);
        // Between the cover disc (50) and the arc's edge (60), clear of the ticks.
        const QPoint p180 = GaugePoint(200, 200, 200, 55, 180);
        const QPoint p0 = GaugePoint(200, 200, 200, 55, 0);
        EXPECT_TRUE(ColorNear(PixelAt(image, p180.x(), p180.y()), c.at180)) << "value " << c.value;
        EXPECT_TRUE(ColorNear(PixelAt(image, p0.x(), p0.y()), c.at0)) << "value " << c.value;
    }
}

TEST(ProgressDail, EmptyRangePaintsAsAtItsMinimum)
{
    ProgressDail dial;
    // No value is set, since 3 is the only one the range allows. The ring is then free at both
    // points and the pointer rests at the lower left.
    dial.set_range_step(3, 3, 1);
    ShowAt(&dial, 200, 200);
    const QImage image = Render(&dial);
    const QPoint p180 = GaugePoint(200, 200, 100, 45, 180);
    const QPoint p0 = GaugePoint(200, 200, 100, 45, 0);
    EXPECT_TRUE(ColorNear(PixelAt(image, p180.x(), p180.y()), QColor(51, 234, 184)));
    EXPECT_TRUE(ColorNear(PixelAt(image, p0.x(), p0.y()), QColor(51, 234, 184)));
    const QPoint minSide = PointerPoint(200, 200, 100, 24, 30);
    EXPECT_TRUE(ColorNear(PixelAt(image, minSide.x(), minSide.y()), QColor(255, 255, 255)));
}
