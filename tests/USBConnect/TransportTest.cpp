#include "support/TestFixtures.h"

#include "USBConnect/USBConnectProtocol.h"
#include "USBConnect/USBPort.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace
{
std::vector<uint8_t> pack(const std::vector<uint8_t>& src)
{
    std::vector<uint8_t> out(src.size() * 2 + 4);
    out.resize(u8ToMidi(src.data(), UINT(src.size()), out.data()));
    return out;
}

void deliver(CMIDITranfer& t, std::vector<uint8_t> msg)
{
    t.ReceiveEvent(&msg);
}
} // namespace

struct SPackCase
{
    std::vector<uint8_t> src;
    std::vector<uint8_t> message;
};

TEST(Transport, PackingVectorsAndTheirRoundTrip)
{
    // clang-format off
    const SPackCase cases[] = {
        {Bytes({0xFF}), Bytes({0xF0, 0x7F, 0x01, 0xF7})},
        {Bytes({0x80}), Bytes({0xF0, 0x00, 0x01, 0xF7})},
        {Bytes({0x01, 0x02, 0x03}), Bytes({0xF0, 0x01, 0x04, 0x0C, 0x00, 0xF7})},
        {Bytes({0xAA, 0x55}), Bytes({0xF0, 0x2A, 0x2B, 0x01, 0xF7})},
        {Bytes({0x00, 0x59, 0x11, 0x00, 0x00, 0x00, 0xFF}),
         Bytes({0xF0, 0x00, 0x32, 0x45, 0x00, 0x00, 0x00, 0x40, 0x7F, 0xF7})},
    };
    // clang-format on
    for (const SPackCase& c : cases)
    {
        EXPECT_EQ(pack(c.src), c.message);
        // The transport's own framing in packed mode is the same.
        CMIDITranfer t;
        std::vector<uint8_t> out(64);
        out.resize(t.prepare_sysex_out_buffer(c.src.data(), UINT(c.src.size()), out.data()));
        EXPECT_EQ(out, c.message);
        // Reading the message back with the source length gives the bytes back.
        deliver(t, c.message);
        std::vector<uint8_t> back(c.src.size());
        EXPECT_EQ(t.read(back.data(), UINT(back.size()), 1), UINT(c.src.size()));
        EXPECT_EQ(back, c.src);
    }
}

TEST(Transport, RawModeCopiesBodiesUnchanged)
{
    CMIDITranfer t;
    t.set_sysex_8_bit_valid(0);
    const std::vector<uint8_t> src = Bytes({0x01, 0x7F, 0x40});
    std::vector<uint8_t> out(16);
    out.resize(t.prepare_sysex_out_buffer(src.data(), 3, out.data()));
    EXPECT_EQ(out, Bytes({0xF0, 0x01, 0x7F, 0x40, 0xF7}));
    deliver(t, out);
    std::vector<uint8_t> back(3);
    EXPECT_EQ(t.read(back.data(), 3, 1), 3u);
    EXPECT_EQ(back, src);
}

TEST(Transport, ReadSkipsStrayBytesAndCutsLongReplies)
{
    CInstantWaits instant;
    CMIDITranfer t;
    // Bytes before the reply's 0xF0 are not part of it.
    deliver(t, Bytes({0x90, 0x3C, 0x7F}));
    deliver(t, pack(Bytes({1, 2, 3, 4, 5, 6})));
    std::vector<uint8_t> buf(4);
    EXPECT_EQ(t.read(buf.data(), 4, 10), 4u);
    EXPECT_EQ(buf, Bytes({1, 2, 3, 4}));
    // The rest of the long reply was cleared with the read.
    EXPECT_EQ(t.read(buf.data(), 4, 10), 0u);

    // A reply cut short by its end marker returns what came.
    deliver(t, pack(Bytes({9, 8})));
    EXPECT_EQ(t.read(buf.data(), 4, 10), 2u);

    // Zero polls read nothing, even with a reply waiting.
    deliver(t, pack(Bytes({7})));
    EXPECT_EQ(t.read(buf.data(), 1, 0), 0u);
}

TEST(Transport, ReplySplitOverSeveralMessages)
{
    CMIDITranfer t;
    const std::vector<uint8_t> msg = pack(Bytes({10, 20, 30, 40, 50}));
    deliver(t, std::vector<uint8_t>(msg.begin(), msg.begin() + 3));
    deliver(t, std::vector<uint8_t>(msg.begin() + 3, msg.end()));
    std::vector<uint8_t> buf(5);
    EXPECT_EQ(t.read(buf.data(), 5, 1), 5u);
    EXPECT_EQ(buf, Bytes({10, 20, 30, 40, 50}));
}

TEST(Transport, RawMidiAfterAReadIsOnlyWhatCameLater)
{
    CInstantWaits instant;
    CMIDITranfer t;
    deliver(t, pack(Bytes({1, 2})));
    deliver(t, Bytes({0x90, 0x40, 0x7F})); // arrives with the reply, cleared by the read
    std::vector<uint8_t> buf(2);
    EXPECT_EQ(t.read(buf.data(), 2, 1), 2u);
    deliver(t, Bytes({0xB0, 0x07, 0x64}));
    BYTE midi[16];
    EXPECT_EQ(t.readMidi(midi, sizeof(midi)), 3u);
    EXPECT_EQ(std::vector<uint8_t>(midi, midi + 3), Bytes({0xB0, 0x07, 0x64}));
    EXPECT_EQ(t.readMidi(midi, sizeof(midi)), 0u);
}

TEST(Transport, MessageLongerThanTheRingIsDroppedWhole)
{
    CInstantWaits instant;
    CMIDITranfer t;
    std::vector<uint8_t> huge(MIDI_TRANSFER_BUFFER_SIZE + 10, 0x11);
    huge.front() = 0xF0;
    huge.back() = 0xF7;
    deliver(t, huge);
    std::vector<uint8_t> buf(16);
    EXPECT_EQ(t.read(buf.data(), 16, 5), 0u);
}

TEST(Transport, TimeOutCountsPollsOfOneMillisecond)
{
    CMIDITranfer t;
    UINT waited = 0;
    ZERE::SleepHook old = ZERE::SetSleepHook([&](UINT ms) { waited += ms; });
    BYTE buf[8];
    EXPECT_EQ(t.read(buf, 8, 30000), 0u);
    EXPECT_EQ(waited, 30000u);
    ZERE::SetSleepHook(old);

    // Without the hook the wait is real: N polls end N ms after the start, not
    // N times 1 ms plus each wake-up's lateness (which made polls last a tenth
    // longer each, and far more on a busy machine). Only the last wake-up's
    // lateness adds to a grid, so the margin is a fixed one, and the best of
    // several tries keeps a busy machine's worst moments out of it.
    const UINT POLLS = 1000;
    const qint64 MARGIN_MS = 40;
    qint64 best = 0;
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(t.read(buf, 8, POLLS), 0u);
        const qint64 took = timer.elapsed();
        best = attempt == 0 ? took : std::min(best, took);
        if (best <= POLLS + MARGIN_MS)
            break;
    }
    EXPECT_GE(best, POLLS - 1);
    EXPECT_LE(best, POLLS + MARGIN_MS);
}

// SysEx of the device that is not a packet (its unpacked bytes do not start
// with the packet head) may arrive between a request and its reply; a read
// that knows the head skips it and waits on for the reply.
TEST(Transport, ReadWithAHeadSkipsOtherSysex)
{
    const BYTE head[] = {0x00, 0x59};
    const std::vector<uint8_t> reply = Bytes({0x00, 0x59, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFF});
    struct SCase
    {
        const char* name;
        std::vector<uint8_t> foreign; // arrives before the reply
    };
    // clang-format off
    const SCase cases[] = {
        {"universal identity reply", Bytes({0xF0, 0x7E, 0x7F, 0x06, 0x02, 0x00, 0x20, 0x33, 0xF7})},
        {"first byte 00, second not 59", pack(Bytes({0x00, 0x58, 0x11, 0x22}))},
        {"too short to hold a head", Bytes({0xF0, 0x01, 0xF7})},
        {"empty", Bytes({0xF0, 0xF7})},
        {"two of them with a note between",
         [] {
             std::vector<uint8_t> v = pack(Bytes({0x41, 0x10, 0x42}));
             for (uint8_t b : {0x90, 0x3C, 0x7F})
                 v.push_back(b);
             const std::vector<uint8_t> second = pack(Bytes({0x7E, 0x00}));
             v.insert(v.end(), second.begin(), second.end());
             return v;
         }()},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMIDITranfer t;
        deliver(t, c.foreign);
        deliver(t, pack(reply));
        std::vector<uint8_t> buf(8);
        ASSERT_EQ(t.read(buf.data(), 8, 5, head, 2), 8u);
        EXPECT_EQ(buf, reply);

        // Without a head (the four-byte status replies) the first message is
        // the reply, whatever it holds.
        deliver(t, c.foreign);
        deliver(t, pack(reply));
        std::fill(buf.begin(), buf.end(), 0);
        EXPECT_NE(t.read(buf.data(), 8, 5), 8u);
    }
}

TEST(Transport, SkippedSysexCountsAgainstThePolls)
{
    const BYTE head[] = {0x00, 0x59};
    CMIDITranfer t;
    // A device that says something else at every poll, and never the reply.
    UINT polls = 0;
    ZERE::SleepHook old = ZERE::SetSleepHook(
        [&](UINT)
        {
            ++polls;
            deliver(t, pack(Bytes({0x7E, 0x7F, 0x06, 0x01, 0x00, 0x00, 0x00, 0x00})));
        });
    BYTE buf[8];
    EXPECT_EQ(t.read(buf, 8, 50, head, 2), 0u);
    EXPECT_EQ(polls, 50u);
    ZERE::SetSleepHook(old);
}

// The reply loop takes the ring's bytes in blocks and unpacks whole groups at
// once; wherever a block ends (a piece that arrives during the wait, the end
// of the ring's storage) the reply must come out the same, and a foreign
// message in the same block must still be told by its head.
TEST(Transport, ReplyIsTheSameWhereverItsBytesAreCut)
{
    const BYTE head[] = {0x00, 0x59};
    std::vector<uint8_t> reply(1000);
    for (size_t i = 0; i < reply.size(); ++i)
        reply[i] = uint8_t(i * 37 + (i >> 3));
    reply[0] = 0x00;
    reply[1] = 0x59;
    std::vector<uint8_t> stream = Bytes({0x90, 0x3C}); // stray bytes
    for (const auto& part : {pack(Bytes({0x7E, 0x59, 0x06})), pack(Bytes({0x00})), pack(reply)})
        stream.insert(stream.end(), part.begin(), part.end());

    for (bool packed : {true, false})
    {
        std::vector<uint8_t> raw = Bytes({0xF0, 0x00, 0x59});
        raw.insert(raw.end(), reply.begin() + 2, reply.end());
        std::replace(raw.begin() + 1, raw.end(), uint8_t(0xF7),
                     uint8_t(0x77)); // a raw body holds no end byte
        raw.push_back(0xF7);
        const std::vector<uint8_t>& bytes = packed ? stream : raw;
        std::vector<uint8_t> expected(raw.begin() + 1, raw.end() - 1);
        if (packed)
            expected = reply;
        for (UINT piece : {1u, 3u, 7u, 8u, 9u, 15u, 64u, 5000u})
        {
            for (UINT ringOffset : {0u, MIDI_TRANSFER_BUFFER_SIZE - 13u})
            {
                SCOPED_TRACE(std::string(packed ? "packed" : "raw") + ", pieces of " + std::to_string(piece) +
                             ", ring offset " + std::to_string(ringOffset));
                CMIDITranfer t;
                t.set_sysex_8_bit_valid(packed);
                if (ringOffset)
                {
                    deliver(t, std::vector<uint8_t>(ringOffset, 0x11));
                    t.clear_midi_in_buffer();
                }
                // The first piece is there before the read; each poll brings the next.
                size_t sent = 0;
                auto next = [&]
                {
                    if (sent >= bytes.size())
                        return;
                    const size_t n = std::min<size_t>(piece, bytes.size() - sent);
                    deliver(t,
                            std::vector<uint8_t>(bytes.begin() + long(sent), bytes.begin() + long(sent + n)));
                    sent += n;
                };
                next();
                ZERE::SleepHook old = ZERE::SetSleepHook([&](UINT) { next(); });
                std::vector<uint8_t> buf(expected.size(), 0xEE);
                const UINT got = t.read(buf.data(), UINT(buf.size()), 20000, head, 2);
                ZERE::SetSleepHook(old);
                EXPECT_EQ(got, UINT(expected.size()));
                EXPECT_EQ(buf, expected);
            }
        }
    }
}

// The device's ports left the MIDI system: a wait ends at once, as a
// time-out would, whether the wait is real or goes through the test's hook,
// and nothing more is sent until the pair is opened again. What arrived
// before is still taken.
class TransportGone : public CBusTest
{
  protected:
    void SetUp() override
    {
        CBusTest::SetUp();
        InstallTestMidiDriver();
        dev.reset(new CSimDevice("Gone Device"));
        ASSERT_TRUE(port.open(int(PortOf(*dev)), USB_MODE_SYSEX_8BIT));
    }
    void TearDown() override
    {
        port.close();
        dev.reset();
        CBusTest::TearDown();
    }

    // Reads with a budget of 30,000 polls while another thread says the
    // device is gone; returns how long the read took after that.
    std::chrono::steady_clock::duration readWhileGone(UINT& got)
    {
        std::atomic<bool> said{false};
        std::chrono::steady_clock::time_point at;
        std::thread other(
            [&]
            {
                // Once the read is waiting (it is no longer idle).
                while (port.is_idle())
                    std::this_thread::yield();
                at = std::chrono::steady_clock::now();
                port.signal_device_gone();
                said = true;
            });
        BYTE buf[8];
        got = 1;
        port.Read(buf, 8, got, 30000, s_arrSysexHead, 2);
        const auto end = std::chrono::steady_clock::now();
        other.join();
        EXPECT_TRUE(said.load());
        return end - at;
    }

    std::unique_ptr<CSimDevice> dev;
    CUSBPort port;
};

TEST_F(TransportGone, RealWaitEndsAtOnce)
{
    const ZERE::SleepHook old = ZERE::SetSleepHook(nullptr);
    UINT got = 0;
    const auto took = readWhileGone(got);
    ZERE::SetSleepHook(old);
    EXPECT_EQ(got, 0u);
    // 30 s without the signal; half of it is the margin a loaded machine
    // may take to run the woken read.
    EXPECT_LT(took, std::chrono::milliseconds(15000));
}

TEST_F(TransportGone, HookedWaitEndsAtOnce)
{
    // A hook that takes real time per poll, as a slow machine would: without
    // the signal the wait would last 30,000 of them.
    UINT hooked = 0;
    ZERE::SleepHook old = ZERE::SetSleepHook(
        [&](UINT)
        {
            ++hooked;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        });
    UINT got = 0;
    const auto took = readWhileGone(got);
    ZERE::SetSleepHook(old);
    EXPECT_EQ(got, 0u);
    EXPECT_LT(took, std::chrono::milliseconds(1000));
    EXPECT_LT(hooked, 30000u);
}

TEST_F(TransportGone, NothingIsSentAfterwardsUntilTheNextOpen)
{
    port.signal_device_gone();
    EXPECT_TRUE(port.is_device_gone());
    const BYTE query[] = {0x00, 0x59, 0x11, 0x00, 0x00, 0x00, 0xFF};
    UINT written = 0;
    EXPECT_FALSE(port.Write(query, sizeof(query), written, true));
    EXPECT_FALSE(port.write_sysex(pack(Bytes({0x01})).data(), 3, true));
    EXPECT_EQ(dev->requestCount(), 0u);

    ASSERT_TRUE(port.open(int(PortOf(*dev)), USB_MODE_SYSEX_8BIT));
    EXPECT_FALSE(port.is_device_gone());
    EXPECT_TRUE(port.Write(query, sizeof(query), written, true));
    BYTE buf[NAME_REPLY_LEN];
    UINT got = 0;
    EXPECT_TRUE(port.Read(buf, NAME_REPLY_LEN, got, 2000, s_arrSysexHead, 2));
    EXPECT_EQ(got, NAME_REPLY_LEN);
}

TEST_F(TransportGone, ReplyThatArrivedBeforeIsStillTaken)
{
    const BYTE query[] = {0x00, 0x59, 0x11, 0x00, 0x00, 0x00, 0xFF};
    UINT written = 0;
    ASSERT_TRUE(port.Write(query, sizeof(query), written, true));
    ASSERT_TRUE(dev->waitForRequests(1, 5000));
    WaitForSimDevices();
    port.signal_device_gone();
    BYTE buf[NAME_REPLY_LEN];
    UINT got = 0;
    EXPECT_TRUE(port.Read(buf, NAME_REPLY_LEN, got, 2000, s_arrSysexHead, 2));
    EXPECT_EQ(got, NAME_REPLY_LEN);
}

// The watcher's lists: the pair is gone when the name of either of its ports
// is missing from two listings at least PORTS_GONE_CONFIRM apart; one listing
// without it is a glitch (or a device plugged back at once), and the pair is
// told to check itself when its names are back. Lists taken before an open
// do not count against it.
TEST_F(TransportGone, PortListsTellTheDeviceGoneOnlyFromTwoListingsApart)
{
    const std::vector<std::string> both = {"Other", "Gone Device"};
    const std::vector<std::string> other = {"Other"};
    const std::vector<std::string> none;
    const auto t0 = std::chrono::steady_clock::now();
    const auto later = [t0](int ms) { return t0 + std::chrono::milliseconds(ms); };
    const auto soon = int(PORTS_GONE_CONFIRM.count()) - 1;
    const auto apart = int(PORTS_GONE_CONFIRM.count());
    struct
    {
        const char* what;
        std::vector<std::string> outs1, ins1; // the first listing
        int ms2;                              // when the second was taken
        std::vector<std::string> outs2, ins2;
        EPortListReport second;
        bool gone;
        EPortListReport third; // the second lists again, PORTS_GONE_CONFIRM later
        // clang-format off
    } cases[] = {
        {"both there",                 both,  both,  apart, both,  both,  PORT_LISTS_NO_NEWS,     false, PORT_LISTS_NO_NEWS},
        {"one empty listing",          none,  none,  apart, both,  both,  PORT_LISTS_DEVICE_BACK, false, PORT_LISTS_NO_NEWS},
        {"one listing without input",  both,  other, apart, both,  both,  PORT_LISTS_DEVICE_BACK, false, PORT_LISTS_NO_NEWS},
        {"one listing without output", other, both,  apart, both,  both,  PORT_LISTS_DEVICE_BACK, false, PORT_LISTS_NO_NEWS},
        {"missing twice, too soon",    other, other, soon,  other, other, PORT_LISTS_NO_NEWS,     false, PORT_LISTS_DEVICE_GONE},
        {"input missing twice",        both,  other, apart, both,  other, PORT_LISTS_DEVICE_GONE, true,  PORT_LISTS_NO_NEWS},
        {"output missing twice",       other, both,  apart, none,  none,  PORT_LISTS_DEVICE_GONE, true,  PORT_LISTS_NO_NEWS},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(port.open(int(PortOf(*dev)), USB_MODE_SYSEX_8BIT));
        const UINT gen = port.port_generation();
        EXPECT_EQ(port.report_port_lists(gen, c.outs1, c.ins1, t0), PORT_LISTS_NO_NEWS);
        EXPECT_FALSE(port.is_device_gone());
        EXPECT_EQ(port.report_port_lists(gen, c.outs2, c.ins2, later(c.ms2)), c.second);
        EXPECT_EQ(port.is_device_gone(), c.gone);
        // Each news is told once.
        EXPECT_EQ(port.report_port_lists(gen, c.outs2, c.ins2, later(c.ms2 + apart)), c.third);
    }

    // Lists from before a new open of the pair are ignored.
    const UINT old = port.port_generation();
    ASSERT_TRUE(port.open(int(PortOf(*dev)), USB_MODE_SYSEX_8BIT));
    EXPECT_EQ(port.report_port_lists(old, other, other, t0), PORT_LISTS_NO_NEWS);
    EXPECT_EQ(port.report_port_lists(old, other, other, later(apart)), PORT_LISTS_NO_NEWS);
    EXPECT_FALSE(port.is_device_gone());

    // A pair closed plainly has no device to look for.
    port.close();
    const UINT closed = port.port_generation();
    EXPECT_EQ(port.report_port_lists(closed, other, other, t0), PORT_LISTS_NO_NEWS);
    EXPECT_EQ(port.report_port_lists(closed, both, both, later(apart)), PORT_LISTS_NO_NEWS);
}

// A pair closed as lost looks for its ports: the first listing that shows
// them again tells so, once, whatever else changed; an open forgets them.
TEST_F(TransportGone, PairClosedAsLostIsToldWhenItsPortsAreBack)
{
    const std::vector<std::string> both = {"Other", "Gone Device"};
    const std::vector<std::string> other = {"Other", "Printer"};
    const auto t0 = std::chrono::steady_clock::now();

    port.close_lost();
    EXPECT_FALSE(port.is_open());
    UINT gen = port.port_generation();
    EXPECT_EQ(port.report_port_lists(gen, other, other, t0), PORT_LISTS_NO_NEWS);
    EXPECT_EQ(port.report_port_lists(gen, both, other, t0), PORT_LISTS_NO_NEWS)
        << "the input is still missing";
    EXPECT_EQ(port.report_port_lists(gen, both, both, t0), PORT_LISTS_DEVICE_BACK);
    EXPECT_EQ(port.report_port_lists(gen, both, both, t0), PORT_LISTS_NO_NEWS) << "told once";

    // A failed attempt in between keeps them; a successful open drops them.
    ASSERT_TRUE(port.open(int(PortOf(*dev)), USB_MODE_SYSEX_8BIT));
    port.close_lost();
    EXPECT_FALSE(port.open(int(MakePortWord(7, 7)), USB_MODE_SYSEX_8BIT));
    gen = port.port_generation();
    EXPECT_EQ(port.report_port_lists(gen, both, both, t0), PORT_LISTS_DEVICE_BACK);
    port.close_lost();
    ASSERT_TRUE(port.open(int(PortOf(*dev)), USB_MODE_SYSEX_8BIT));
    port.close();
    gen = port.port_generation();
    EXPECT_EQ(port.report_port_lists(gen, both, both, t0), PORT_LISTS_NO_NEWS);
}

// A port number carries the output index in its high word and the input
// index in its low word.
class TransportPorts : public CBusTest
{
};

namespace
{
class CRecordingEndpoint : public CVirtualMidiBus::IEndpoint
{
  public:
    std::vector<std::vector<uint8_t>> got;
    void receiveFromHost(const uint8_t* data, size_t len) override { got.emplace_back(data, data + len); }
};
} // namespace

TEST_F(TransportPorts, PortWordSelectsOutputHighAndInputLow)
{
    CRecordingEndpoint out0, out1, out2;
    auto& bus = CVirtualMidiBus::instance();
    bus.addOutputPort("A", &out0);
    bus.addOutputPort("B", &out1);
    bus.addOutputPort("C", &out2);
    bus.addInputPort("A");
    const int in1 = bus.addInputPort("B");

    CUSBPort port;
    ASSERT_TRUE(port.open((2 << 16) | 1, USB_MODE_SYSEX_8BIT));
    EXPECT_EQ(port.get_transfer_mode(), USB_MODE_SYSEX_8BIT);
    UINT written = 0;
    const BYTE data[] = {0xFF};
    ASSERT_TRUE(port.Write(data, 1, written, true));
    EXPECT_EQ(written, 1u);
    EXPECT_TRUE(out0.got.empty());
    EXPECT_TRUE(out1.got.empty());
    ASSERT_EQ(out2.got.size(), 1u);
    EXPECT_EQ(out2.got[0], Bytes({0xF0, 0x7F, 0x01, 0xF7}));

    const std::vector<uint8_t> reply = Bytes({0xF0, 0x2A, 0x2B, 0x01, 0xF7});
    bus.deliverToHost(in1, reply.data(), reply.size());
    BYTE back[2];
    UINT got = 0;
    ASSERT_TRUE(port.Read(back, 2, got, 10));
    EXPECT_EQ(back[0], 0xAA);
    EXPECT_EQ(back[1], 0x55);
}

TEST_F(TransportPorts, OpenFailureAndClosedPortRefuse)
{
    CUSBPort port;
    EXPECT_FALSE(port.open(0, USB_MODE_SYSEX_8BIT)); // no ports at all
    EXPECT_FALSE(port.get_last_error().empty());
    EXPECT_FALSE(port.is_open());
    EXPECT_FALSE(port.open(0, USB_MODE_CLOSED));

    BYTE data[] = {1};
    UINT n = 0;
    EXPECT_FALSE(port.Write(data, 1, n, true));
    EXPECT_FALSE(port.Read(data, 1, n, 1));
    EXPECT_FALSE(port.set_transfer_mode(USB_MODE_SYSEX_RAW));
}

// Listings that failed while no pair was open leave a gap: attempts that
// failed meanwhile may have failed for the MIDI system, so the first listing
// that works afterwards is news, once, whatever it shows. A listing that
// failed while a pair of ours opened or closed says nothing of the system
// (our own ports may have made it fail). A gap seen while a pair is open is
// told once no pair is open.
TEST_F(TransportGone, ListingThatWorksAfterAGapIsNews)
{
    const std::vector<std::string> both = {"Other", "Gone Device"};
    const std::vector<std::string> none;
    const auto t0 = std::chrono::steady_clock::now();
    const auto failedListing = [&] { port.report_failed_listing(port.port_generation(), none, none, t0); };
    struct
    {
        const char* what;
        std::function<void()> before; // the pair is closed when it starts
        EPortListReport first;        // the first listing that works afterwards
    } cases[] = {
        {"no gap", [] {}, PORT_LISTS_NO_NEWS},
        {"listings failed", failedListing, PORT_LISTS_SYSTEM_BACK},
        {"the system was reached anew", [&] { port.report_system_reached_anew(); }, PORT_LISTS_SYSTEM_BACK},
        {"a listing failed while our own pair came and went",
         [&]
         {
             const UINT before = port.port_generation();
             ASSERT_TRUE(port.open(int(PortOf(*dev)), USB_MODE_SYSEX_8BIT));
             port.close();
             port.report_failed_listing(before, none, none, t0);
         },
         PORT_LISTS_NO_NEWS},
        {"listings failed, then an attempt opened a pair whose device did not answer",
         [&]
         {
             failedListing();
             ASSERT_TRUE(port.open(int(PortOf(*dev)), USB_MODE_SYSEX_8BIT));
             port.close();
         },
         PORT_LISTS_SYSTEM_BACK},
        {"listings failed while a healthy pair was open, which closed since",
         [&]
         {
             ASSERT_TRUE(port.open(int(PortOf(*dev)), USB_MODE_SYSEX_8BIT));
             const UINT gen = port.port_generation();
             port.report_failed_listing(gen, both, both, t0);
             ASSERT_EQ(port.report_port_lists(gen, both, both, t0), PORT_LISTS_NO_NEWS)
                 << "no news of a pair that is open and listed";
             EXPECT_FALSE(port.is_device_gone());
             port.close();
         },
         PORT_LISTS_SYSTEM_BACK},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        port.close();
        // Whatever gap an earlier case left is told here.
        port.report_port_lists(port.port_generation(), both, both, t0);
        ASSERT_NO_FATAL_FAILURE(c.before());
        const UINT gen = port.port_generation();
        EXPECT_EQ(port.report_port_lists(gen, both, both, t0), c.first);
        EXPECT_EQ(port.report_port_lists(gen, both, both, t0), PORT_LISTS_NO_NEWS) << "told once";
    }

    // A lost pair whose ports are back is told as such, and that news also
    // ends the gap.
    ASSERT_TRUE(port.open(int(PortOf(*dev)), USB_MODE_SYSEX_8BIT));
    port.close_lost();
    failedListing();
    const UINT gen = port.port_generation();
    EXPECT_EQ(port.report_port_lists(gen, both, both, t0), PORT_LISTS_DEVICE_BACK);
    EXPECT_EQ(port.report_port_lists(gen, both, both, t0), PORT_LISTS_NO_NEWS);
}

// A listing that fails while our own pair's ports are made or removed may
// have failed for them: it opens no gap, wherever in the open or the close
// the watcher took the generation and wherever its listing failed. The bus
// lets the test list exactly as the driver opens or closes a port.
TEST_F(TransportGone, ListingThatFailsWhileOurOwnPairComesOrGoesLeavesNoGap)
{
    typedef CVirtualMidiBus::EHostPortStep EStep;
    const std::vector<std::string> both = {"Other", "Gone Device"};
    const std::vector<std::string> none;
    const auto t0 = std::chrono::steady_clock::now();
    struct
    {
        const char* what;
        EStep take; // where the watcher takes the generation
        EStep fail; // where its listing fails and is reported
        // clang-format off
    } cases[] = {
        {"listed as the output is made",                  CVirtualMidiBus::HOST_OPENS_OUTPUT,  CVirtualMidiBus::HOST_OPENS_OUTPUT},
        {"from the output's making to the input's",       CVirtualMidiBus::HOST_OPENS_OUTPUT,  CVirtualMidiBus::HOST_OPENS_INPUT},
        {"listed as the input is made",                   CVirtualMidiBus::HOST_OPENS_INPUT,   CVirtualMidiBus::HOST_OPENS_INPUT},
        {"listed as the output is removed",               CVirtualMidiBus::HOST_CLOSES_OUTPUT, CVirtualMidiBus::HOST_CLOSES_OUTPUT},
        {"from the output's removal to the input's",      CVirtualMidiBus::HOST_CLOSES_OUTPUT, CVirtualMidiBus::HOST_CLOSES_INPUT},
    };
    // clang-format on
    CVirtualMidiBus& bus = CVirtualMidiBus::instance();
    struct SHookGone
    {
        ~SHookGone() { CVirtualMidiBus::instance().setHostPortHook(nullptr); }
    } hookGone;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        port.close();
        // Whatever gap an earlier case left is told here.
        port.report_port_lists(port.port_generation(), both, both, t0);
        bool taken = false;
        bool reported = false;
        UINT generation = 0;
        bus.setHostPortHook(
            [&](EStep step)
            {
                if (!taken && step == c.take)
                {
                    taken = true;
                    generation = port.port_generation();
                }
                if (taken && !reported && step == c.fail)
                {
                    reported = true;
                    port.report_failed_listing(generation, none, none, t0);
                }
            });
        ASSERT_TRUE(port.open(int(PortOf(*dev)), USB_MODE_SYSEX_8BIT));
        port.close();
        bus.setHostPortHook(nullptr);
        ASSERT_TRUE(reported);
        const UINT gen = port.port_generation();
        EXPECT_EQ(port.report_port_lists(gen, both, both, t0), PORT_LISTS_NO_NEWS)
            << "our own ports' churn is not a gap of the MIDI system";
    }
}
