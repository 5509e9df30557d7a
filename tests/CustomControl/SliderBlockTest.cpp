/*
 * Drives MySlider and BlockProgress with synthetic mouse and timer events and checks the resulting
 * values, signals and painted pixels. Widgets are shown at a fixed size first, because the
 * expected numbers come from pixel positions divided by that size. Signal recorders are attached
 * after the setup calls, so they hold just what the simulated input causes. Animation is stepped
 * by hand-made timer events, and one test lets the real timer run as well.
 */
#include "support/ControlTestUtil.h"
#include "support/TestBudget.h"

#include "CustomControl/BlockProgress.h"
#include "CustomControl/MySlider.h"

#include <QElapsedTimer>
#include <QVector>

#include <utility>

TEST(MySlider, PressJumpsToTheClickedPosition)
{
    // At width 200 the raw value is min + (max - min) * x / 200, truncated and then raised by one
    // unless it is already at the minimum. For 10..20 at x = 100 that is 15, then 16; for 0..100
    // at x = 3 it is 1.5, then 1, then 2.
    struct Case
    {
        int min, max, x, value;
    };
    // clang-format off
    const Case cases[] = {
        {0, 100, 100, 51},                 // 50 exactly, then one up for a position inside a pixel span
        {0, 100, 0, 0},    {0, 100, 1, 0}, // 0.5 truncates to 0, which is not raised
        {0, 100, 3, 2},    {0, 100, 199, 100}, {0, 99, 199, 99}, // the slider's default range
        {10, 20, 100, 16}, {5, 5, 150, 5},                       // an empty range stays at its only value
    };
    // clang-format on
    for (const Case& c : cases)
    {
        MySlider slider;
        slider.setOrientation(Qt::Horizontal);
        slider.setRange(c.min, c.max);
        // Starting one above the midpoint makes two rows begin on their expected value: 51 for
        // 0..100 at x = 100, and 16 for 10..20. Those rows check that a press which changes
        // nothing emits nothing.
        slider.setValue(c.min == c.max ? c.min : (c.min + c.max) / 2 + 1);
        ShowAt(&slider, 200, 22);
        int changes = 0;
        QObject::connect(&slider, &QSlider::valueChanged, [&](int) { ++changes; });
        const int before = slider.value();
        Press(&slider, QPoint(c.x, 11));
        EXPECT_EQ(slider.value(), c.value) << "range " << c.min << ".." << c.max << " x=" << c.x;
        // Counted before the release, so the press alone must account for the change.
        EXPECT_EQ(changes, before == c.value ? 0 : 1);
        Release(&slider, QPoint(c.x, 11));
    }
}

TEST(MySlider, UsesTheHorizontalPositionWhateverTheOrientation)
{
    MySlider slider;
    EXPECT_EQ(slider.pageStep(), 0);
    EXPECT_EQ(slider.maximum(), 99);
    slider.setOrientation(Qt::Vertical);
    slider.setRange(0, 100);
    ShowAt(&slider, 200, 200);
    // x = 3 of 200 gives 1.5, truncated to 1 and raised to 2. Using y = 190 instead would land
    // near one end of the range at 5 or 95, so a mix-up of axes shows clearly.
    Press(&slider, QPoint(3, 190));
    EXPECT_EQ(slider.value(), 2);
}

TEST(BlockProgress, SetProgressClampsToTheLevelRange)
{
    const std::pair<int, int> cases[] = {{-4, 0}, {20, 15}, {7, 7}, {0, 0}, {15, 15}};
    BlockProgress block;
    // A new block starts at 12, the same level the toggle test expects when a click switches a
    // block on.
    EXPECT_EQ(block.progress(), 12);
    for (const auto& c : cases)
    {
        block.setProgress(c.first);
        EXPECT_EQ(block.progress(), c.second) << c.first;
    }
}

namespace
{
// Keeps (value, index) pairs in the order they were emitted. The lambda holds this, so a Recorder
// must stay at the same address once attached.
struct Recorder
{
    QVector<std::pair<int, int>> signals_;
    void attach(BlockProgress& block)
    {
        QObject::connect(&block, &BlockProgress::progressChange,
                         [this](int value, int index) {
                             signals_.append({value, index});
                         });
    }
};
} // namespace

TEST(BlockProgress, ClickOutsideStepModeTogglesBetweenOffAndTwelve)
{
    BlockProgress block;
    block.index = 37;
    ShowAt(&block, 50, 50);
    Recorder rec;
    rec.attach(block);

    Click(&block, QPoint(25, 25));
    EXPECT_EQ(block.progress(), 0);
    // The clicks land at different heights to show that height has no effect outside step mode.
    Click(&block, QPoint(25, 45));
    EXPECT_EQ(block.progress(), 12);
    // A level other than 12 also goes to 0 on a click. The three recorded signals further show
    // that setProgress itself emits none.
    block.setProgress(5);
    Click(&block, QPoint(25, 5));
    EXPECT_EQ(block.progress(), 0);
    EXPECT_EQ(rec.signals_, (QVector<std::pair<int, int>>{{0, 37}, {12, 37}, {0, 37}}));
}

TEST(BlockProgress, StepModeDragFollowsTheVerticalPosition)
{
    // Height 50 as in the drum grid: level = trunc(15 / 50 * (50 - y)), limited to 0..15.
    struct Case
    {
        // The release computes the level again from its own y, so it may differ from the last
        // move: 10 gives 12, then releasing at 0 gives 15.
        int moveY, levelAfterMove, releaseY, emitted;
    };
    // clang-format off
    const Case cases[] = {
        {25, 7, 25, 7},   {10, 12, 0, 15},
        {40, 3, -30, 15}, // above the block: the maximum, not the computed 24
        {45, 1, 49, 0},   // 0.3 truncates to 0
        {30, 6, 80, 0},   // below the block: clamped to 0
    };
    // clang-format on
    for (const Case& c : cases)
    {
        BlockProgress block;
        block.setIsStep(true);
        block.index = 5;
        ShowAt(&block, 50, 50);
        Recorder rec;
        rec.attach(block);

        // 15 / 50 * (50 - 20) = 9. The default level of 12 is non-zero, which lets the drag start.
        Press(&block, QPoint(25, 20)); // level 9
        EXPECT_EQ(block.progress(), 9);
        Move(&block, QPoint(25, c.moveY));
        EXPECT_EQ(block.progress(), c.levelAfterMove) << "move to " << c.moveY;
        // Moves change the level silently; the single signal comes with the release and carries
        // the final level.
        EXPECT_TRUE(rec.signals_.isEmpty());
        Release(&block, QPoint(25, c.releaseY));
        EXPECT_EQ(block.progress(), c.emitted) << "release at " << c.releaseY;
        EXPECT_EQ(rec.signals_, (QVector<std::pair<int, int>>{{c.emitted, 5}}));

        // The drag is over: moving again changes nothing.
        Move(&block, QPoint(25, 10));
        EXPECT_EQ(block.progress(), c.emitted);
    }
}

TEST(BlockProgress, StepModeDragFromLevelZeroDoesNothing)
{
    BlockProgress block;
    block.setIsStep(true);
    block.setProgress(0);
    ShowAt(&block, 50, 50);
    Recorder rec;
    rec.attach(block);

    // A drag that had started would give 12 at y = 10 and 13 at y = 5, so staying at 0 without a
    // signal shows the press was not taken up.
    Press(&block, QPoint(25, 10));
    Move(&block, QPoint(25, 5));
    Release(&block, QPoint(25, 5));
    EXPECT_EQ(block.progress(), 0);
    EXPECT_TRUE(rec.signals_.isEmpty());
}

TEST(BlockProgress, PaintsLevelLineOnlyInStepModeAndGreyWhenBanned)
{
    const QColor red(255, 0, 0);
    const QColor white(255, 255, 255);
    const QColor banned(90, 90, 90);
    struct Case
    {
        int level;
        bool step, ban;
        // The line sits at 50 - 50 * level / 15 + 1, so level 6 gives 50 - 20 + 1 = 31.
        int lineY; // -1: no line
        QColor fill;
    };
    // clang-format off
    const Case cases[] = {
        {15, true, false, 1, red}, // 50 - 50 + 1
        {6, true, false, 31, red}, // 50 - 20 + 1
        {6, false, false, -1, red},
        {0, true, false, -1, QColor(255, 0, 0, 128)}, // half transparent, no line
        {6, true, true, -1, banned},
        {0, false, true, -1, banned},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        BlockProgress block;
        block.setColor(red);
        block.setProgress(c.level);
        block.setIsStep(c.step);
        block.setBan(c.ban);
        ShowAt(&block, 50, 50);
        const QImage image = Render(&block);
        // Rows without a line are probed at 31, where level 6 would have drawn one.
        const int lineY = c.lineY >= 0 ? c.lineY : 31;
        // The fill is sampled in the half away from the line: y = 40 when the line is at 1, y = 10
        // when it is at 31.
        const int fillY = lineY < 25 ? 40 : 10;
        EXPECT_TRUE(ColorNear(PixelAt(image, 25, fillY), c.fill))
            << "level " << c.level << " step " << c.step;
        if (c.lineY >= 0)
            EXPECT_TRUE(ColorNear(PixelAt(image, 25, c.lineY), white)) << "level " << c.level;
        else
            EXPECT_TRUE(ColorNear(PixelAt(image, 25, lineY), c.fill)) << "level " << c.level << " has a line";
    }
}

TEST(BlockProgress, AnimationShrinksTheSquareTwoPixelsPerTick)
{
    BlockProgress block;
    block.setColor(QColor(0, 0, 255));
    ShowAt(&block, 50, 50);
    EXPECT_EQ(block.animationTimerId(), 0);
    EXPECT_EQ(block.animationSize(), 50); // at the start size: no square

    block.playAnimation();
    ASSERT_NE(block.animationTimerId(), 0);
    QVector<int> drawn;
    // Ticks are sent directly rather than waited for, so the sequence does not depend on the
    // clock. The limit of 100 ends the loop even if the timer is never stopped.
    for (int tick = 0; tick < 100 && block.animationTimerId() != 0; ++tick)
    {
        QTimerEvent e(block.animationTimerId());
        QApplication::sendEvent(&block, &e);
        // The tick that ends the animation puts the size back to 50, so it is left out of the
        // drawn sizes. That leaves 24 sizes, 48 down to 2, from 25 ticks.
        if (block.animationSize() < 50)
            drawn.append(block.animationSize());
        if (tick == 0)
        {
            // The first square, 48 wide, leaves a 1-pixel border of the block colour.
            const QImage image = Render(&block);
            EXPECT_TRUE(ColorNear(PixelAt(image, 0, 0), QColor(0, 0, 255)));
            EXPECT_TRUE(ColorNear(PixelAt(image, 1, 1), QColor(255, 255, 255)));
        }
    }
    QVector<int> expected;
    for (int s = 48; s >= 2; s -= 2)
        expected.append(s);
    EXPECT_EQ(drawn, expected);
    EXPECT_EQ(block.animationTimerId(), 0);
    EXPECT_EQ(block.animationSize(), 50);
    EXPECT_TRUE(ColorNear(PixelAt(Render(&block), 25, 25), QColor(0, 0, 255)));
}

TEST(BlockProgress, AnimationRunsOnItsOwnTimer)
{
    BlockProgress block;
    ShowAt(&block, 50, 50);
    block.playAnimation();
    const int first = block.animationTimerId();
    // A foreign timer's tick does not shrink the square.
    QTimerEvent foreign(first + 1000);
    QApplication::sendEvent(&block, &foreign);
    EXPECT_EQ(block.animationSize(), 50);
    // Restarting replaces the running timer rather than adding a second one.
    block.playAnimation();
    EXPECT_NE(block.animationTimerId(), 0);
    // And the real timer ends the animation within its 25 ticks of 10 ms.
    QElapsedTimer clock;
    clock.start();
    // WaitForMoreEvents sleeps until something arrives, normally the next timer tick; the time
    // budget is checked between those waits.
    while (block.animationTimerId() != 0 && clock.elapsed() < TEST_BUDGET_MS)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_EQ(block.animationTimerId(), 0);
}
