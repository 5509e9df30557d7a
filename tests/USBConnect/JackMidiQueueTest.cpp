#include "USBConnect/JackMidiQueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
typedef std::vector<unsigned char> Bytes;

// A SysEx piece of n bytes: the start (F0 first), the middle, or the end (F7
// last), its data bytes numbered from seed.
Bytes piece(size_t n, bool start, bool end, unsigned char seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = (seed + i) & 0x7F;
    if (start)
        b.front() = 0xF0;
    if (end)
        b.back() = 0xF7;
    return b;
}

Bytes joined(const std::vector<Bytes>& pieces)
{
    Bytes all;
    for (const Bytes& p : pieces)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// In a list of events: the reader takes and joins everything queued so far
// (a receiver that fell behind catches up). JACK hands on no empty event.
const Bytes CATCH_UP;

// The writer pushes the events while nobody reads, except where the list
// says the reader catches up; at the end the reader takes all and joins them.
std::vector<Bytes> pushThenRead(CJackInputQueue& queue, const std::vector<Bytes>& events)
{
    std::vector<Bytes> out;
    CMidiMessageJoiner joiner;
    const CMidiMessageJoiner::Deliver deliver = [&](Bytes& m, uint64_t) { out.push_back(m); };
    const auto readAll = [&]()
    {
        Bytes event;
        uint64_t usecs = 0;
        bool lost = false;
        while (queue.pop(event, usecs, lost))
        {
            if (lost)
                joiner.lost();
            else
                joiner.push(event, usecs, deliver);
        }
    };
    for (const Bytes& e : events)
    {
        if (e.empty())
            readAll();
        else
            queue.push(e.data(), e.size(), 0);
    }
    readAll();
    return out;
}
} // namespace

// A long SysEx comes in three pieces; a queue of 4 KiB holds a 3,000-byte
// message and the first piece, then has no room for the 2,000-byte middle
// piece but room for the last. The message whose middle was lost is lost
// whole: its first and last pieces are never joined into one.
TEST(JackMidiQueue, LostPieceLosesItsWholeMessage)
{
    const Bytes filler = piece(3000, true, true, 1);
    const Bytes first = piece(101, true, false, 2);
    const Bytes middle = piece(2000, false, false, 3);
    const Bytes last = piece(101, false, true, 4);
    const Bytes note = {0x90, 0x3C, 0x64};
    const Bytes clock = {0xF8};
    const Bytes small = piece(8, true, true, 5);
    struct
    {
        const char* what;
        size_t queueBytes;
        std::vector<Bytes> sent;
        std::vector<Bytes> expected;
    } cases[] = {
        {"room for all: the pieces are one message",
         64 * 1024,
         {filler, first, middle, last},
         {filler, joined({first, middle, last})}},
        {"the middle lost", 4096, {filler, first, middle, last}, {filler}},
        {"the middle lost, then a message after", 4096, {filler, first, middle, last, note}, {filler, note}},
        {"the first lost: the rest is no message",
         4096,
         {filler, piece(1100, true, false, 6), last, note},
         {filler, note}},
        {"the middle lost, then a whole SysEx", 4096, {filler, first, middle, last, small}, {filler, small}},
        {"clock between the pieces passes", 4096, {filler, first, clock, middle, last}, {filler, clock}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CJackInputQueue queue(c.queueBytes);
        ASSERT_TRUE(queue.isValid());
        EXPECT_EQ(pushThenRead(queue, c.sent), c.expected);
    }
}

// A clock or sensing byte that finds no room is lost alone: the SysEx whose
// pieces it came between still arrives whole. A piece that finds no room
// loses its whole SysEx, and a loss already told by a piece stays told
// whatever realtime bytes follow. A queue of 4 KiB holds 4,095 bytes; each
// event takes a 16-byte header besides its bytes. The first piece leaves 16
// bytes: room for the entry of a loss, none for a one-byte event; the longer
// one leaves room for neither.
TEST(JackMidiQueue, LostRealtimeByteLosesOnlyItself)
{
    const Bytes filler = piece(3000, true, true, 1);
    const Bytes first = piece(4095 - (16 + 3000) - 16 - 16, true, false, 2);
    const Bytes longFirst = piece(first.size() + 6, true, false, 2);
    const Bytes middle = piece(200, false, false, 3);
    const Bytes last = piece(101, false, true, 4);
    const Bytes clock = {0xF8};
    const Bytes sensing = {0xFE};
    const Bytes note = {0x90, 0x3C, 0x64};
    struct
    {
        const char* what;
        std::vector<Bytes> sent;
        std::vector<Bytes> expected;
    } cases[] = {
        {"a clock lost between the pieces",
         {filler, first, clock, CATCH_UP, last},
         {filler, joined({first, last})}},
        {"clock and sensing lost between the pieces",
         {filler, first, clock, sensing, CATCH_UP, middle, last},
         {filler, joined({first, middle, last})}},
        {"a clock lost, then one that fits",
         {filler, first, clock, CATCH_UP, clock, last},
         {filler, clock, joined({first, last})}},
        {"a piece lost: its SysEx is lost", {filler, first, middle, CATCH_UP, last, note}, {filler, note}},
        {"a clock lost after a lost piece carries the loss",
         {filler, first, middle, clock, CATCH_UP, last, note},
         {filler, note}},
        {"a clock lost while the loss of a piece waits for room",
         {filler, longFirst, middle, clock, CATCH_UP, last, note},
         {filler, note}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CJackInputQueue queue(4096);
        ASSERT_TRUE(queue.isValid());
        EXPECT_EQ(pushThenRead(queue, c.sent), c.expected);
    }
}

// A queue that stays full loses every event that finds no room, and says so
// once there is room again: what comes after the gap arrives whole.
TEST(JackMidiQueue, LossIsToldOnceThereIsRoomAgain)
{
    CJackInputQueue queue(4096);
    // Leaves less room than a header.
    const Bytes big = piece(4070, true, true, 1);
    const Bytes first = piece(200, true, false, 2);
    const Bytes last = piece(200, false, true, 3);
    const Bytes after = piece(50, true, true, 4);
    EXPECT_TRUE(queue.push(big.data(), big.size(), 0));
    EXPECT_FALSE(queue.push(first.data(), first.size(), 0)) << "no room";
    EXPECT_FALSE(queue.push(last.data(), last.size(), 0)) << "no room, not even for the loss";

    CMidiMessageJoiner joiner;
    std::vector<Bytes> out;
    const CMidiMessageJoiner::Deliver deliver = [&](Bytes& m, uint64_t) { out.push_back(m); };
    Bytes event;
    uint64_t usecs = 0;
    bool lost = true;
    ASSERT_TRUE(queue.pop(event, usecs, lost));
    EXPECT_FALSE(lost);
    joiner.push(event, usecs, deliver);
    EXPECT_FALSE(queue.pop(event, usecs, lost)) << "nothing more was queued";

    // Room again: the loss goes first, then the event.
    EXPECT_TRUE(queue.push(after.data(), after.size(), 0));
    ASSERT_TRUE(queue.pop(event, usecs, lost));
    EXPECT_TRUE(lost);
    joiner.lost();
    ASSERT_TRUE(queue.pop(event, usecs, lost));
    EXPECT_FALSE(lost);
    joiner.push(event, usecs, deliver);
    EXPECT_EQ(out, (std::vector<Bytes>{big, after}));
}
