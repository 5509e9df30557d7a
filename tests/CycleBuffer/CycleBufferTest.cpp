#include "CycleBuffer/CycleBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
std::vector<BYTE> drain(SByteCycleArray& ring)
{
    std::vector<BYTE> out;
    BYTE b;
    while (ring.Read(b))
        out.push_back(b);
    return out;
}
} // namespace

TEST(CycleBuffer, WriteSplitsAtTheEndOfTheStorage)
{
    SByteCycleArray ring(8);
    const BYTE six[6] = {9, 9, 9, 9, 9, 9};
    ring.Write(six, 6);
    drain(ring);
    ASSERT_EQ(ring.dwWritePos.load(), 6u);

    const BYTE five[5] = {1, 2, 3, 4, 5};
    ring.Write(five, 5);
    EXPECT_EQ(ring.dwWritePos.load(), 3u);
    EXPECT_EQ(ring.pbyBuf[6], 1);
    EXPECT_EQ(ring.pbyBuf[7], 2);
    EXPECT_EQ(ring.pbyBuf[0], 3);
    EXPECT_EQ(ring.pbyBuf[2], 5);
    EXPECT_EQ(ring.length(), 5u);
    EXPECT_EQ(drain(ring), std::vector<BYTE>({1, 2, 3, 4, 5}));
}

TEST(CycleBuffer, EmptyClearAndLap)
{
    SByteCycleArray ring(4);
    BYTE b = 0;
    EXPECT_FALSE(ring.Read(b));
    EXPECT_EQ(ring.Read(), nullptr);

    const BYTE three[3] = {7, 8, 9};
    ring.Write(three, 3);
    ring.Clear();
    EXPECT_EQ(ring.length(), 0u);
    EXPECT_FALSE(ring.Read(b));

    // A write that laps exactly onto the read index makes the ring look empty:
    // there is no "full" state.
    const BYTE four[4] = {1, 2, 3, 4};
    ring.Write(four, 4);
    EXPECT_EQ(ring.length(), 0u);
}

TEST(CycleBuffer, AttachedStorageAndMoveBetweenRings)
{
    BYTE storage[16];
    SByteCycleArray a;
    a.Init(storage, sizeof(storage));
    EXPECT_TRUE(a.boAttached);
    a.Write(BYTE(0x42));
    a.Write(BYTE(0x43));
    SByteCycleArray b(16);
    EXPECT_FALSE(b.boAttached);
    b.Write(a);
    EXPECT_EQ(a.length(), 0u);
    EXPECT_EQ(drain(b), std::vector<BYTE>({0x42, 0x43}));
}

// The input thread writes while the GUI thread reads: every byte must come
// out in order, never one the writer has not finished.
TEST(CycleBuffer, ConcurrentWriterAndReaderKeepTheSequence)
{
    SByteCycleArray ring(1024);
    const UINT total = 400000;
    std::atomic<bool> failed{false};
    std::thread writer(
        [&]
        {
            BYTE chunk[37];
            UINT next = 0;
            while (next < total)
            {
                // Never lap the reader: the ring has no full state.
                if (ring.length() > 1024 - 64)
                {
                    std::this_thread::yield();
                    continue;
                }
                const UINT n = std::min<UINT>(1 + next % 37, total - next);
                for (UINT i = 0; i < n; ++i)
                    chunk[i] = BYTE((next + i) * 7);
                ring.Write(chunk, n);
                next += n;
            }
        });
    UINT expected = 0;
    while (expected < total && !failed)
    {
        BYTE b;
        if (!ring.Read(b))
            continue;
        if (b != BYTE(expected * 7))
            failed = true;
        ++expected;
    }
    writer.join();
    EXPECT_FALSE(failed);
    EXPECT_EQ(expected, total);
}
