// The drum pattern editor: the grid drawn from pattern 0, cell writes at
// the pattern's addresses, bars and the play cursor, failed reads and writes.
#include "support/ControlTestUtil.h"
#include "support/IrEditorFixture.h"
#include "support/WidgetTestUtil.h"

#include "CustomControl/BlockProgress.h"
#include "UI/Dialog/LooperDrum/EditDrum.h"

#include <QAbstractEventDispatcher>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimerEvent>

#include <gtest/gtest.h>

namespace
{
// Requests carry this value in their type field, so comparing against it separates drum traffic
// from other requests in the device log.
constexpr uint8_t DRUM_AREA = 6;
// Pattern 0 starts right after the 512-byte header, and a cell lies at 512 + step * 16 +
// instrument: step 5, instrument 3 is byte 595.
constexpr uint32_t PATTERN0 = 512;
} // namespace

// Call openDrum() before constructing an EditDrum: the editor reads the header and pattern 0 while
// it is being built, so memory set later would not be on its grid.
class EditDrumTest : public CIrEditorTest
{
  protected:
    // A drum looper whose pattern 0 has the given bars and cell levels
    // (step, instrument, level).
    void openDrum(uint8_t bars, std::initializer_list<std::array<int, 3>> cells)
    {
        openDevice(10626, 0);
        std::vector<uint8_t> header(512, 0);
        // Byte 0 is the bar count of pattern 0. Byte 1 is given a different value so that an
        // editor reading the wrong byte shows 6 bars.
        header[0] = bars;
        header[1] = 6; // pattern 1 is not the editor's
        std::vector<uint8_t> pattern(512, 0);
        // Cells not listed stay 0. The triple {20, 15, 15} puts level 15 at offset 20 * 16 + 15 =
        // 335.
        for (const auto& c : cells)
            pattern[size_t(c[0] * 16 + c[1])] = uint8_t(c[2]);
        dev->setMemory(DRUM_AREA, 0, header);
        dev->setMemory(DRUM_AREA, PATTERN0, pattern);
    }
    // The writes of area 6 as (address, bytes).
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> drumWrites() const
    {
        // Built from the write packets in the device log, so the result covers what was sent since
        // the log was last cleared, in order.
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> out;
        for (const SSimRequest& r : packets(0x22))
            if (r.type == DRUM_AREA)
                out.push_back({r.addr, r.data});
        return out;
    }
    // Delivers n timer events straight to the dialog instead of waiting for its real interval. The
    // id is read again for each event, and playback must have been started for it to be that of
    // the play timer.
    static void ticks(EditDrum& dlg, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            QTimerEvent e(dlg.timer_id());
            QCoreApplication::sendEvent(&dlg, &e);
        }
    }
    // The steps whose blocks run their animation.
    static std::vector<int> animatedSteps(EditDrum& dlg)
    {
        // Only the block of instrument 0 is looked at; it stands for its whole column.
        std::vector<int> steps;
        for (int s = 0; s < 32; ++s)
            if (dlg.block(s, 0)->animationTimerId() != 0)
                steps.push_back(s);
        return steps;
    }
    // A step is listed only when its 16 blocks are all banned; one block left usable keeps it out.
    static std::vector<int> bannedSteps(EditDrum& dlg)
    {
        std::vector<int> steps;
        for (int s = 0; s < 32; ++s)
        {
            bool all = true;
            for (int r = 0; r < 16; ++r)
                all = all && dlg.block(s, r)->isBan();
            if (all)
                steps.push_back(s);
        }
        return steps;
    }
    // Half open: range(16, 32) gives steps 16 to 31.
    static std::vector<int> range(int from, int to)
    {
        std::vector<int> v;
        for (int i = from; i < to; ++i)
            v.push_back(i);
        return v;
    }

    CInstantWaits waits;
};

TEST_F(EditDrumTest, DrawsPatternZeroOnTheGrid)
{
    // Four bars are 16 steps, so the cell on step 20 lies in the grey part; its level must be
    // drawn all the same.
    openDrum(4, {{1, 2, 9}, {20, 15, 15}, {3, 0, 0x20}});
    EditDrum dlg(link.get());
    // The header, then pattern 0, read once each.
    std::vector<std::pair<uint32_t, uint32_t>> reads;
    for (const SSimRequest& r : packets(0x23))
        if (r.type == DRUM_AREA)
            reads.push_back({r.addr, r.len});
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads.front().first, 0u);
    // A read may be split over several packets, so bytes are summed by address instead of counting
    // requests. A second read of either half would push its sum past 512.
    uint32_t headerBytes = 0, patternBytes = 0;
    for (const auto& rd : reads)
        (rd.first < PATTERN0 ? headerBytes : patternBytes) += rd.second;
    EXPECT_EQ(headerBytes, 512u);
    EXPECT_EQ(patternBytes, 512u);
    EXPECT_GE(reads.back().first, PATTERN0);
    EXPECT_LT(reads.back().first, 2 * PATTERN0);

    EXPECT_EQ(dlg.form().combox_bars->currentText(), "4 Bars");
    EXPECT_EQ(dlg.windowTitle(), "Fennimor");
    EXPECT_EQ(dlg.size(), QSize(1210, 690));
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(dlg.findChildren<BlockProgress*>().size(), 512);
    // Blocks are 50 wide on a pitch of 60, with 10 more after every fourth step: x = 160 + 60 * s
    // + 10 * (s / 4), y = 10 + 60 * r. Step 31 gives 160 + 1860 + 70 = 2090, so the grid's right
    // edge is at 2140.
    struct
    {
        int s, r;
        QRect geometry;
        int level;
        bool banned;
        // clang-format off
    } blocks[] = {
        {0, 0,   {160, 10, 50, 50},   0,  false},
        {1, 2,   {220, 130, 50, 50},  9,  false},
        {3, 0,   {340, 10, 50, 50},   15, false}, // 0x20 shown at the top level
        {4, 0,   {410, 10, 50, 50},   0,  false},
        {15, 1,  {1090, 70, 50, 50},  0,  false},
        {16, 0,  {1160, 10, 50, 50},  0,  true},
        {20, 15, {1410, 910, 50, 50}, 15, true},
        {28, 0,  {1910, 10, 50, 50},  0,  true},
        {31, 15, {2090, 910, 50, 50}, 0,  true},
    };
    // clang-format on
    for (const auto& b : blocks)
    {
        SCOPED_TRACE(testing::Message() << "step " << b.s << " instrument " << b.r);
        BlockProgress* block = dlg.block(b.s, b.r);
        EXPECT_EQ(block->geometry(), b.geometry);
        EXPECT_EQ(block->index, b.s * 16 + b.r);
        EXPECT_EQ(block->progress(), b.level);
        EXPECT_EQ(block->isBan(), b.banned);
        EXPECT_FALSE(block->isStep());
    }
    // The grid's container holds its last step.
    EXPECT_GE(dlg.form().DrumBlockList->minimumWidth(), 2140);
    const QList<QLabel*> labels = dlg.form().DrumBlockList->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 16);
    EXPECT_EQ(labels[0]->text(), "Crash 01");
    EXPECT_EQ(labels[0]->geometry(), QRect(10, 10, 150, 50));
    EXPECT_EQ(labels[0]->styleSheet(), "color:#ff0bf4f4");
    EXPECT_EQ(labels[15]->text(), "Kick 02");
    EXPECT_EQ(labels[15]->geometry(), QRect(10, 910, 150, 50));
    EXPECT_EQ(labels[15]->styleSheet(), "color:#fff4f402");
    EXPECT_TRUE(drumWrites().empty()) << "drawing writes nothing";
}

TEST_F(EditDrumTest, CellChangesAreWrittenAtThePatternAddresses)
{
    // With 8 bars no step is grey, so the cell on step 20 can be edited.
    openDrum(8, {{1, 2, 9}, {20, 15, 15}});
    EditDrum dlg(link.get());
    ShowAt(&dlg, 1210, 690);
    QComboBox* mode = dlg.form().combox_s_v;
    struct
    {
        const char* name;
        int modeIndex;
        int s, r;
        // A single value serves as both press and release, which makes a plain click.
        std::vector<int> ys; // press, moves..., release
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> writes;
        int shown;
        // clang-format off
    } rows[] = {
        {"toggle on an empty cell",  0, 5, 3,   {25},         {{512 + 5 * 16 + 3, {12}}},   12},
        {"toggle off a set cell",    0, 1, 2,   {25},         {{512 + 1 * 16 + 2, {0}}},    0},
        // (15 / 50) x (50 - 25) = 7.5, truncated
        {"drag a set cell",          1, 20, 15, {5, 40, 25},  {{512 + 20 * 16 + 15, {7}}},  7},
        {"drag from an empty cell",  1, 6, 6,   {5, 25, 25},  {},                           0},
    };
    // clang-format on
    for (const auto& c : rows)
    {
        SCOPED_TRACE(c.name);
        mode->setCurrentIndex(c.modeIndex);
        // Cleared for each row, so the writes compared below belong to that row's gesture alone. A
        // drag is expected to send one write with its final level, none for the positions passed
        // on the way.
        dev->clearLog();
        BlockProgress* b = dlg.block(c.s, c.r);
        Press(b, QPoint(25, c.ys.front()));
        for (size_t i = 1; i + 1 < c.ys.size(); ++i)
            Move(b, QPoint(25, c.ys[i]));
        Release(b, QPoint(25, c.ys.back()));
        EXPECT_EQ(drumWrites(), c.writes);
        EXPECT_EQ(b->progress(), c.shown);
        EXPECT_EQ(dlg.pattern_byte(c.s * 16 + c.r), c.shown);
        if (!c.writes.empty())
        {
            EXPECT_EQ(dev->memory(DRUM_AREA, c.writes[0].first, 1), c.writes[0].second);
        }
    }
    // The edits stay on screen when the grid is drawn again.
    dlg.form().combox_bars->setCurrentIndex(5);
    // Index 3 is "5 Bars", so index 5 is 7 bars: 7 * 4 = 28 steps stay usable and step 28 is the
    // first grey one.
    EXPECT_TRUE(dlg.block(28, 0)->isBan());
    EXPECT_EQ(dlg.block(5, 3)->progress(), 12);
    EXPECT_EQ(dlg.block(20, 15)->progress(), 7);
    EXPECT_TRUE(drumWrites().empty()) << "a bars change is not written";
}

TEST_F(EditDrumTest, BarsGreyTheStepsAndBoundThePlayCursor)
{
    openDrum(4, {});
    EditDrum dlg(link.get());
    EXPECT_EQ(dlg.bars(), 4);
    EXPECT_EQ(bannedSteps(dlg), range(16, 32));

    dlg.form().btn_play->click();
    ASSERT_TRUE(dlg.is_playing());
    // The timer is looked up among those registered for the dialog, since its interval and type
    // can be read only there.
    bool found = false;
    for (const QAbstractEventDispatcher::TimerInfo& t :
         QAbstractEventDispatcher::instance()->registeredTimers(&dlg))
        if (t.timerId == dlg.timer_id())
        {
            found = true;
            EXPECT_EQ(t.interval, 600);
            EXPECT_EQ(t.timerType, Qt::CoarseTimer);
        }
    EXPECT_TRUE(found);

    // 4 bars: steps 0 to 15, then 0 again.
    ticks(dlg, 1);
    // A tick animates the current step and then advances, so play_step() names the step to be
    // shown next.
    EXPECT_EQ(animatedSteps(dlg), std::vector<int>{0});
    // Together with the first tick this makes 16, one full turn of 4 bars, which brings the cursor
    // back to 0.
    ticks(dlg, 15);
    EXPECT_EQ(dlg.play_step(), 0) << "step 15 was the last one shown";
    ticks(dlg, 3);
    EXPECT_EQ(dlg.play_step(), 3);

    // Stopped and started again, it goes on from where it stopped.
    dlg.form().btn_play->click();
    EXPECT_FALSE(dlg.is_playing());
    dlg.form().btn_play->click();
    // The blocks animated earlier must finish first, or they would be listed along with step 3
    // after the next tick.
    ASSERT_TRUE(WaitFor([&] { return animatedSteps(dlg).empty(); }));
    ticks(dlg, 1);
    EXPECT_EQ(animatedSteps(dlg), std::vector<int>{3});

    // "5 Bars": steps 20 to 31 grey at once, the cursor turns after step 19.
    dlg.form().combox_bars->setCurrentIndex(3);
    EXPECT_EQ(dlg.bars(), 5);
    EXPECT_EQ(bannedSteps(dlg), range(20, 32));
    // The cursor stands at 4 after step 3 was shown; 16 ticks take it to 20, which is 5 * 4 and
    // wraps to 0.
    ticks(dlg, 16); // steps 4 to 19
    EXPECT_EQ(dlg.play_step(), 0);
}

// An erased header byte (0xFF) counts as 8 bars: nothing is grey and the
// cursor never leaves the grid.
TEST_F(EditDrumTest, ErasedHeaderKeepsTheCursorOnTheGrid)
{
    openDrum(0xFF, {});
    EditDrum dlg(link.get());
    EXPECT_EQ(dlg.bars(), 8);
    EXPECT_EQ(dlg.form().combox_bars->currentText(), "8 Bars");
    EXPECT_TRUE(bannedSteps(dlg).empty());
    dlg.form().btn_play->click();
    int highest = 0;
    // 70 ticks are two full turns of 32 and 6 more, so the wrap is passed twice and the cursor
    // ends on 6.
    for (int i = 0; i < 70; ++i)
    {
        ticks(dlg, 1);
        highest = std::max(highest, dlg.play_step());
    }
    EXPECT_EQ(highest, 31);
    EXPECT_EQ(dlg.play_step(), 70 % 32);
}

TEST_F(EditDrumTest, FailedReadsShowZerosAndAFailedWriteIsSaid)
{
    openDrum(4, {{2, 2, 9}});
    SSimFault silent;
    silent.eKind = SSimFault::NO_REPLY;
    silent.nCmd = 0x23;
    // A count of -1 keeps the fault in force for every read until clearFaults(), so neither the
    // header nor the pattern arrives.
    silent.nTimes = -1;
    dev->injectFault(silent);
    {
        EditDrum dlg(link.get());
        EXPECT_EQ(dlg.bars(), 0);
        // The box falls back to its first entry while bars() is 0; the two differ here, and the
        // grey steps follow bars().
        EXPECT_EQ(dlg.form().combox_bars->currentText(), "2 Bars");
        EXPECT_EQ(dlg.block(2, 2)->progress(), 0);
        EXPECT_EQ(bannedSteps(dlg), range(0, 32));
        EXPECT_EQ(prompts().messageCount(), 0);
        // With no bars the cursor stays on step 0.
        dlg.form().btn_play->click();
        ticks(dlg, 3);
        EXPECT_EQ(dlg.play_step(), 0);
    }
    dev->clearFaults();

    // A new editor reads the device afresh. Level 9 on the cell shows that the failed reads left
    // the stored pattern untouched.
    EditDrum dlg(link.get());
    ShowAt(&dlg, 1210, 690);
    ASSERT_EQ(dlg.block(2, 2)->progress(), 9);
    SSimFault nak;
    nak.eKind = SSimFault::NAK;
    nak.nCmd = 0x22;
    dev->injectFault(nak);
    // An accepted click would change the level, to 0 in toggle mode, so a 9 afterwards means the
    // refused write altered neither the block nor the editor's own copy.
    Click(dlg.block(2, 2), QPoint(25, 25));
    EXPECT_EQ(prompts().messages(), QStringList{"Write data failed !"});
    EXPECT_EQ(dlg.block(2, 2)->progress(), 9) << "the grid keeps the level last stored";
    EXPECT_EQ(dlg.pattern_byte(2 * 16 + 2), 9);

    // Without the device the click is refused with a message and not shown.
    prompts().reset();
    // The link is closed under an editor that is already open, so the loss is met at the click and
    // not while reading. Step 0 is inside the 4 bars, so the cell is not refused for being grey.
    link->close();
    Click(dlg.block(0, 0), QPoint(25, 25));
    EXPECT_EQ(prompts().messages(), QStringList{"Device Disconnection !"});
    EXPECT_EQ(dlg.block(0, 0)->progress(), 0);
}
