#include "support/ControlTestUtil.h"

#include "CustomControl/CustomDail/switchcontrol.h"

#include <QVector>

namespace
{
// Runs the glide to its end; returns the number of steps it took.
int FinishAnimation(SwitchControl& sw)
{
    int steps = 0;
    while (sw.isAnimating() && steps < 1000)
    {
        sw.onTimeout();
        ++steps;
    }
    return steps;
}
} // namespace

TEST(SwitchControl, ThumbRestsAtEachEndAfterResize)
{
    struct Case
    {
        int w, h;
        bool on;
        QRectF thumb;
    };
    // clang-format off
    const Case cases[] = {
        {60, 30, false, QRectF(4, 2, 26, 26)},
        {60, 30, true, QRectF(30, 2, 26, 26)},
        // The forms' 70 x 26 switch.
        {70, 26, false, QRectF(4, 2, 22, 22)},
        {70, 26, true, QRectF(44, 2, 22, 22)},
        // An odd height: the half used for the thumb's corner is the integer half.
        {61, 31, false, QRectF(4.5, 2.5, 27, 27)},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        SwitchControl sw;
        sw.setToggle(c.on);
        ShowAt(&sw, c.w, c.h);
        EXPECT_EQ(sw.thumbRect(), c.thumb) << c.w << "x" << c.h << " on=" << c.on;
        EXPECT_EQ(sw.sizeHint(), QSize(2 * c.h, c.h));
        EXPECT_EQ(sw.minimumSizeHint(), QSize(2 * c.h, c.h));
    }
}

TEST(SwitchControl, ClickEmitsNewStateSetToggleDoesNot)
{
    SwitchControl sw;
    ShowAt(&sw, 60, 30);
    QVector<bool> emitted;
    QObject::connect(&sw, &SwitchControl::toggled, [&](bool on) { emitted.append(on); });

    sw.setToggle(true);
    EXPECT_TRUE(sw.isToggled());
    EXPECT_TRUE(emitted.isEmpty());
    sw.setToggle(false);
    EXPECT_TRUE(emitted.isEmpty());

    Click(&sw, QPoint(10, 10));
    Click(&sw, QPoint(10, 10));
    EXPECT_EQ(emitted, QVector<bool>({true, false}));
    EXPECT_FALSE(sw.isToggled());

    // Only a left-button release flips it.
    Click(&sw, QPoint(10, 10), Qt::RightButton);
    EXPECT_EQ(emitted.size(), 2);
    EXPECT_FALSE(sw.isToggled());
}

TEST(SwitchControl, GlideEndsExactlyOnTheEndPosition)
{
    SwitchControl sw;
    ShowAt(&sw, 60, 30);
    const QRectF off = sw.thumbRect();

    sw.setToggle(true);
    EXPECT_TRUE(sw.isAnimating());
    double lastX = off.x();
    sw.onTimeout();
    // The first step covers a fifth of the 26-pixel way.
    EXPECT_DOUBLE_EQ(sw.thumbRect().x(), off.x() + 26.0 / 5);
    while (sw.isAnimating())
    {
        EXPECT_GT(sw.thumbRect().x(), lastX);
        lastX = sw.thumbRect().x();
        sw.onTimeout();
    }
    EXPECT_EQ(sw.thumbRect(), QRectF(30, 2, 26, 26));

    // A flip in mid-glide turns round from where the thumb is.
    sw.setToggle(false);
    sw.onTimeout();
    sw.onTimeout();
    const double midX = sw.thumbRect().x();
    EXPECT_LT(midX, 30);
    EXPECT_GT(midX, 4);
    sw.setToggle(true);
    sw.onTimeout();
    EXPECT_GT(sw.thumbRect().x(), midX);
    const int steps = FinishAnimation(sw);
    EXPECT_LT(steps, 100);
    EXPECT_EQ(sw.thumbRect(), QRectF(30, 2, 26, 26));
}

TEST(SwitchControl, SetToggleToCurrentStateStopsAtFirstStep)
{
    for (bool on : {false, true})
    {
        SwitchControl sw;
        sw.setToggle(on);
        ShowAt(&sw, 60, 30);
        FinishAnimation(sw);
        const QRectF rest = sw.thumbRect();

        sw.setToggle(on);
        EXPECT_TRUE(sw.isAnimating());
        sw.onTimeout();
        EXPECT_FALSE(sw.isAnimating());
        EXPECT_EQ(sw.thumbRect(), rest);
    }
}

TEST(SwitchControl, ResizeDuringGlidePutsThumbAtTheEnd)
{
    SwitchControl sw;
    ShowAt(&sw, 60, 30);
    sw.setToggle(true);
    sw.onTimeout();
    // A shown widget gets its resize at once; no event loop runs here, so
    // the glide's own timer cannot take the step counted below.
    sw.resize(80, 30);
    EXPECT_EQ(sw.thumbRect(), QRectF(50, 2, 26, 26));
    EXPECT_EQ(FinishAnimation(sw), 1);
    EXPECT_EQ(sw.thumbRect(), QRectF(50, 2, 26, 26));
}

TEST(SwitchControl, PaintsTrackAndThumbColoursByState)
{
    const QColor grey(170, 170, 170);
    const QColor accent(51, 234, 184);
    const QColor white(255, 255, 255);
    const QColor disabledThumb(0, 0, 255);
    struct Case
    {
        bool enabled, on;
        QColor track, thumb;
    };
    // clang-format off
    const Case cases[] = {
        {true, false, grey, white},
        {true, true, accent, white},
        {false, false, grey, disabledThumb},
        {false, true, grey, disabledThumb},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        SwitchControl sw;
        sw.setDisbaledColor(disabledThumb);
        sw.setToggle(c.on);
        sw.setEnabled(c.enabled);
        // The forms give the switch a red background it must not show.
        sw.setStyleSheet("background-color:red");
        ShowAt(&sw, 60, 30);
        const QImage image = Render(&sw);
        const QPointF centre = sw.thumbRect().center();
        // A point of the track on the side away from the thumb.
        const int trackX = c.on ? 10 : 50;
        EXPECT_TRUE(ColorNear(PixelAt(image, int(centre.x()), int(centre.y())), c.thumb))
            << "enabled=" << c.enabled << " on=" << c.on;
        EXPECT_TRUE(ColorNear(PixelAt(image, trackX, 15), c.track))
            << "enabled=" << c.enabled << " on=" << c.on;
        // Outside the rounded track nothing is painted.
        EXPECT_EQ(PixelAt(image, 0, 0).alpha(), 0);
    }
}

TEST(SwitchControl, DisabledSwitchIgnoresClicks)
{
    SwitchControl sw;
    ShowAt(&sw, 60, 30);
    sw.setEnabled(false);
    int emitted = 0;
    QObject::connect(&sw, &SwitchControl::toggled, [&](bool) { ++emitted; });
    Click(&sw, QPoint(10, 10));
    EXPECT_EQ(emitted, 0);
    EXPECT_FALSE(sw.isToggled());
    EXPECT_FALSE(sw.isAnimating());
}
