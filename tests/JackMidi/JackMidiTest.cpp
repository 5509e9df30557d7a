#include "JackMidi/JackServer.h"

#include "USBConnect/JackClient.h"
#include "USBConnect/JackMidiDriver.h"
#include "USBConnect/RtMidiDriver.h"
#include "USBConnect/USBConnect.h"
#include "USBConnect/USBPort.h"

#include <QLoggingCategory>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstring>

// The production driver against real MIDI ports: a JACK server with the dummy
// backend, and a device on JACK whose input and output are separate clients.
using JackMidi = CJackServerTest;

namespace
{
constexpr uint32_t READ_AT = 0x1000;
// A write packet of a device with 4 KiB packets carries 4,096 data bytes and
// 15 bytes of packet: the largest chunk any device of the catalogue sends.
constexpr UINT CHUNK_PACKET_BYTES = 4111;
constexpr UINT CHUNK_DATA_BYTES = CHUNK_PACKET_BYTES - 15;
// A few cycles of the test's server: what JACK would hand twice arrives
// within them.
constexpr unsigned long SETTLE_MS = 200;

uint8_t patternAt(uint32_t addr)
{
    return uint8_t(addr * 31 + 7);
}

// The one port word of the peer's input and output as the host lists them.
UINT peerWord()
{
    std::unique_ptr<CMidiDriver> lister = CreateMidiDriver("Tessaly lister");
    const std::vector<unsigned> words =
        PairedPortWords(lister->inputPortNames(), lister->outputPortNames(), lister->portNaming());
    EXPECT_EQ(words.size(), 1u);
    return words.empty() ? 0xFFFFFFFF : words.front();
}

size_t indexOf(const std::vector<std::string>& names, const std::string& name)
{
    return size_t(std::find(names.begin(), names.end(), name) - names.begin());
}

// Polls a state of other threads (a driver's, libjack's) until it holds or
// the test's budget is spent; pred may act (a send) and runs until it holds.
template <typename F> bool PollFor(F&& pred)
{
    QElapsedTimer t;
    t.start();
    bool held = false;
    while (!(held = pred()) && t.elapsed() < TEST_BUDGET_MS)
        QThread::msleep(2);
    return held;
}

// Takes away the question fault a test set, however the test ends.
struct SQuestionFaultOff
{
    ~SQuestionFaultOff() { SetJackQuestionFault(nullptr); }
};

// Lists through the lister until it has given way to a new client (which
// counts as a server reached anew); err and failed are the last listing's.
bool ListUntilTheListerGivesWay(CMidiDriver& lister, std::string& err, bool& failed)
{
    const unsigned replaced = lister.systemGeneration();
    return PollFor(
        [&]
        {
            lister.outputPortNames(&err, &failed);
            return lister.systemGeneration() != replaced;
        });
}

// The entries of a folder of /proc: a process's threads or descriptors.
int ProcEntries(const char* dir)
{
    return int(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

// One SysEx message carrying a packet of n bytes whose first bytes number it.
std::vector<unsigned char> numberedSysex(UINT n, uint32_t number)
{
    std::vector<BYTE> packet(n);
    for (UINT i = 0; i < n; ++i)
        packet[i] = BYTE(number * 7 + i);
    std::memcpy(packet.data(), &number, sizeof(number));
    std::vector<unsigned char> message(n * 8 / 7 + 3);
    message.resize(u8ToMidi(packet.data(), n, message.data()));
    return message;
}

// The messages a driver's input callback received, in order.
class CReceived
{
  public:
    static void callback(double, std::vector<unsigned char>* message, void* user)
    {
        auto* self = static_cast<CReceived*>(user);
        std::unique_lock<std::mutex> lock(self->m_mx);
        self->m_vecMessages.push_back(*message);
        // A receiver that cannot keep up: the driver's thread stays here.
        self->m_cv.wait(lock, [self] { return !self->m_boStalled; });
    }

    // Waits until what has arrived is done.
    typedef std::function<bool(const std::vector<std::vector<unsigned char>>&)> Done;
    bool waitFor(const Done& done)
    {
        return PollFor(
            [&]
            {
                std::lock_guard<std::mutex> lock(m_mx);
                return done(m_vecMessages);
            });
    }
    // Waits until n messages have arrived, then a little longer, so that one
    // more (a message handed twice) would be there too.
    bool waitFor(size_t n)
    {
        if (!waitFor([n](const std::vector<std::vector<unsigned char>>& m) { return m.size() >= n; }))
            return false;
        QThread::msleep(SETTLE_MS);
        return true;
    }

    std::vector<std::vector<unsigned char>> take()
    {
        std::lock_guard<std::mutex> lock(m_mx);
        std::vector<std::vector<unsigned char>> out;
        out.swap(m_vecMessages);
        return out;
    }

    // While stalled, the first message that arrives keeps the driver's thread.
    void stall(bool on)
    {
        std::lock_guard<std::mutex> lock(m_mx);
        m_boStalled = on;
        m_cv.notify_all();
    }

  private:
    std::mutex m_mx;
    std::condition_variable m_cv;
    std::vector<std::vector<unsigned char>> m_vecMessages;
    bool m_boStalled = false;
};

// A host driver's output and input against a device's virtual ports, each
// side a client of its own as on a real JACK system.
struct SHostAndDevice
{
    // Made before the drivers that call them, gone after.
    CReceived atDevice;
    CReceived atHost;
    CJackMidiDriver devIn{"Tessaly Dev"};
    CJackMidiDriver devOut{"Tessaly Dev"};
    CJackMidiDriver hostOut{"Tessaly Host"};
    CJackMidiDriver hostIn{"Tessaly Host"};

    // A failed test may leave a receiver stalled: the drivers' threads end.
    ~SHostAndDevice()
    {
        atDevice.stall(false);
        atHost.stall(false);
    }

    bool open(std::string& err)
    {
        if (!devIn.openVirtualInput("Dev", &CReceived::callback, &atDevice, err) ||
            !devOut.openVirtualOutput("Dev", err))
            return false;
        const size_t out = indexOf(hostOut.outputPortNames(), devIn.inputPortName());
        const size_t in = indexOf(hostIn.inputPortNames(), devOut.outputPortName());
        return hostOut.openOutput(unsigned(out), MIDI_OUT_PORT_NAME, err) &&
               hostIn.openInput(unsigned(in), MIDI_IN_PORT_NAME, MIDI_IN_QUEUE_LIMIT, &CReceived::callback,
                                &atHost, err);
    }
};

// Sends the messages in order; false at the first one the driver refuses.
bool sendAll(CJackMidiDriver& driver, const std::vector<std::vector<unsigned char>>& messages)
{
    for (const auto& m : messages)
    {
        std::string err;
        if (!driver.send(m.data(), m.size(), err))
        {
            ADD_FAILURE() << "send refused: " << err;
            return false;
        }
    }
    return true;
}

// Everything written to the process's standard error while it lives.
class CStderrCapture
{
  public:
    CStderrCapture()
    {
        m_file.open();
        fflush(stderr);
        m_nSaved = dup(STDERR_FILENO);
        dup2(m_file.handle(), STDERR_FILENO);
    }
    ~CStderrCapture() { restore(); }
    std::string text()
    {
        restore();
        m_file.seek(0);
        return m_file.readAll().toStdString();
    }

  private:
    void restore()
    {
        if (m_nSaved < 0)
            return;
        fflush(stderr);
        dup2(m_nSaved, STDERR_FILENO);
        close(m_nSaved);
        m_nSaved = -1;
    }
    QTemporaryFile m_file;
    int m_nSaved = -1;
};

// Keeps the program's own debug texts off while it lives, whatever
// QT_LOGGING_RULES asks for.
struct SProgramDebugOff
{
    SProgramDebugOff() { s_previous = QLoggingCategory::installFilter(&filter); }
    ~SProgramDebugOff() { QLoggingCategory::installFilter(s_previous); }
    static void filter(QLoggingCategory* category)
    {
        // installFilter runs the new filter over every category before it
        // hands back the one it replaces.
        if (s_previous)
            s_previous(category);
        if (QByteArray(category->categoryName()).startsWith("tessaly."))
            category->setEnabled(QtDebugMsg, false);
    }
    static QLoggingCategory::CategoryFilter s_previous;
};
QLoggingCategory::CategoryFilter SProgramDebugOff::s_previous = nullptr;

// The packet size is the process's; a test that changes it puts it back.
struct SPacketSizeRestorer
{
    ~SPacketSizeRestorer() { CUSBConnect::set_packet_size(DEFAULT_PACKET_SIZE); }
};
} // namespace

TEST_F(JackMidi, FlashReadThroughRealPorts)
{
    CJackPeer peer("Tessaly Peer");
    peer.device().setName("FootCtrl_7");
    std::vector<uint8_t> pattern(2500);
    for (uint32_t i = 0; i < pattern.size(); ++i)
        pattern[i] = patternAt(READ_AT + i);
    peer.device().setMemory(FLASH_TYPE_SYSTEM, READ_AT, pattern);
    std::string err;
    ASSERT_TRUE(peer.open(err)) << err;

    const CStretchedWaits stretched;
    CUSBConnect link;
    const UINT word = peerWord();
    ASSERT_TRUE(link.open(word)) << link.get_last_error();
    EXPECT_EQ(link.getDeviceModeOfIdentification(), 1);
    EXPECT_EQ(link.getNameDeviceInfo().strDisplayName, "Foot Ctrl");

    std::vector<BYTE> buf(pattern.size());
    peer.device().clearLog();
    ASSERT_TRUE(link.flash_read(FLASH_TYPE_SYSTEM, READ_AT, buf.data(), UINT(buf.size())));
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.end()), pattern);
    // Each of the three chunks is asked once, in order. A reply the busy
    // server made late may have had the link ask the device its name too:
    // that is the only other request it may have seen.
    std::vector<uint32_t> readAt;
    UINT readBytes = 0;
    for (const SSimRequest& r : peer.device().requests())
    {
        if (r.eKind == SSimRequest::KIND_PACKET && r.cmd == PACKET_CMD_FLASH_READ)
        {
            readAt.push_back(r.addr);
            readBytes += r.len;
        }
        else
            EXPECT_EQ(r.cmd, QUERY_DEVICE_NAME) << "kind " << int(r.eKind);
    }
    ASSERT_EQ(readAt.size(), 3u);
    EXPECT_EQ(readAt.front(), READ_AT);
    EXPECT_TRUE(std::is_sorted(readAt.begin(), readAt.end()) &&
                std::adjacent_find(readAt.begin(), readAt.end()) == readAt.end());
    EXPECT_EQ(readBytes, UINT(pattern.size()));
    EXPECT_TRUE(link.check_connect());
    link.close();
    EXPECT_FALSE(link.check_connect());
}

// The largest chunk there is, 4,111 bytes of packet (4,701 bytes of SysEx),
// crosses whole: written to the device, and read back in replies as long.
TEST_F(JackMidi, ChunksOf4111BytesCrossWholeBothWays)
{
    CJackPeer peer("Tessaly Peer");
    peer.device().setName("FootCtrl_7");
    std::string err;
    ASSERT_TRUE(peer.open(err)) << err;
    const SPacketSizeRestorer restorer;
    const CStretchedWaits stretched;
    CUSBConnect link;
    const UINT word = peerWord();
    ASSERT_TRUE(link.open(word)) << link.get_last_error();

    std::vector<BYTE> data(2 * CHUNK_DATA_BYTES);
    for (uint32_t i = 0; i < data.size(); ++i)
        data[i] = patternAt(READ_AT + i * 13);
    // A write chunk carries a packet size of data, 15 bytes more of packet.
    CUSBConnect::set_packet_size(CHUNK_DATA_BYTES);
    peer.device().clearLog();
    ASSERT_TRUE(link.flash_write(FLASH_TYPE_SYSTEM, READ_AT, data.data(), UINT(data.size()), nullptr));
    const std::vector<SSimRequest> writes = peer.device().packets(0x22);
    ASSERT_EQ(writes.size(), 2u);
    for (const SSimRequest& w : writes)
        EXPECT_EQ(w.bytes.size(), CHUNK_PACKET_BYTES);
    EXPECT_EQ(peer.device().memory(FLASH_TYPE_SYSTEM, READ_AT, UINT(data.size())),
              std::vector<uint8_t>(data.begin(), data.end()));

    // A read reply carries a packet size in all, 15 bytes of it packet.
    CUSBConnect::set_packet_size(CHUNK_PACKET_BYTES);
    std::vector<BYTE> back(data.size());
    peer.device().clearLog();
    ASSERT_TRUE(link.flash_read(FLASH_TYPE_SYSTEM, READ_AT, back.data(), UINT(back.size())));
    const std::vector<SSimRequest> reads = peer.device().packets(0x23);
    ASSERT_EQ(reads.size(), 2u);
    for (const SSimRequest& r : reads)
        EXPECT_EQ(r.len, CHUNK_DATA_BYTES) << "a reply of " << CHUNK_PACKET_BYTES << " bytes";
    EXPECT_EQ(back, data);
}

// A port that went away leaves a free slot ahead of the device's ports. JACK
// gives it to the transport's own output port, which then stands among the
// inputs ahead of the device's output: the input must still be the device's.
TEST_F(JackMidi, TransportOpensTheDevicesInputWhenItsOwnOutputIsListedFirst)
{
    CJackPeer peer("Tessaly Peer");
    peer.device().setName("FootCtrl_7");
    std::string err;
    {
        CJackMidiDriver early("Tessaly Early");
        ASSERT_TRUE(early.openVirtualOutput("gone soon", err)) << err;
        ASSERT_TRUE(peer.open(err)) << err;
    }
    const UINT word = peerWord();

    const CStretchedWaits stretched;
    CUSBConnect link;
    ASSERT_TRUE(link.open(word)) << link.get_last_error();
    EXPECT_EQ(link.getNameDeviceInfo().strDisplayName, "Foot Ctrl");

    // The shift really happened: our own output now comes first.
    std::unique_ptr<CMidiDriver> lister = CreateMidiDriver("Tessaly lister");
    const std::vector<std::string> ins = lister->inputPortNames();
    ASSERT_EQ(ins.size(), 2u);
    EXPECT_EQ(ins[PortWordInput(word)].rfind(MIDI_OUT_CLIENT_NAME, 0), 0u) << ins[0];
    EXPECT_EQ(ins[PortWordInput(word) + 1], peer.hostInputName());
}

// A device re-enumerates (its clients close and come back) while the link
// closes its own ports: the two change JACK's graph at once, again and again.
// Nothing crashes, and the link opens the device again every time.
TEST_F(JackMidi, LinkClosesWhileTheDeviceReenumeratesAgainAndAgain)
{
    constexpr int CYCLES = 24;
    constexpr int AWAY_MS = 20;
    CJackPeer peer("Tessaly Churn");
    peer.device().setName("Gizmo");
    peer.device().setHardwareInfo(0x010203, 10014, 0x7E000, 0);
    peer.device().setMode(true);
    peer.reenumerateOnModeChange(AWAY_MS);
    std::string err;
    ASSERT_TRUE(peer.open(err)) << err;

    const CStretchedWaits stretched;
    CUSBConnect link;
    for (int cycle = 0; cycle < CYCLES; ++cycle)
    {
        SCOPED_TRACE(cycle);
        // A server the loaded machine keeps from finishing its cycles takes
        // up no new connection, and the open says so once its limit is over;
        // the launcher's next attempt then finds the device. An open during
        // which the server ran on time must do.
        int attempts = 1;
        int late = serverLateReports();
        bool opened = link.open(peerWord());
        for (; !opened && attempts < LAUNCHER_ATTEMPTS && serverLateReports() != late; ++attempts)
        {
            late = serverLateReports();
            opened = link.open(peerWord());
        }
        ASSERT_TRUE(opened) << attempts << " attempt(s): " << link.get_last_error() << "; "
                            << peer.exchangeLog();
        if (attempts > 1)
            std::cout << "cycle " << cycle << ": opened at attempt " << attempts << " of a late server"
                      << std::endl;
        const bool wasUpdate = link.is_in_update_mode();
        const int left = peer.departures();
        const int back = peer.reenumerations();
        const auto hasLeft = [&] { return peer.departures() != left; };
        ASSERT_TRUE(link.set_system_mode(wasUpdate ? SYSTEM_MODE_APP : SYSTEM_MODE_UPDATE));
        // The close lands at a different moment of the device's leaving: as
        // it starts, while its ports are gone, or as they come back.
        if (cycle % 3 == 1)
        {
            ASSERT_TRUE(PollFor(hasLeft));
        }
        else if (cycle % 3 == 2)
        {
            ASSERT_TRUE(PollFor([&] { return peer.reenumerations() != back; }));
        }
        link.close();
        ASSERT_TRUE(PollFor(hasLeft)) << "the device never had the mode change";
        ASSERT_TRUE(PollFor([&] { return peer.reenumerations() != back; }));
        EXPECT_NE(peer.device().inUpdateMode(), wasUpdate);
        EXPECT_EQ(peer.departures(), left + 1) << "one mode change, one departure";
    }
    const UINT word = peerWord();
    ASSERT_TRUE(link.open(word)) << link.get_last_error();
    EXPECT_TRUE(link.check_connect());
}

// Every message kind crosses whole and on its own, both ways, in order:
// SysEx of any length, timing clock and active sensing included.
TEST_F(JackMidi, EveryMessageKindCrossesWholeBothWays)
{
    const std::vector<std::vector<unsigned char>> messages = {
        {0xF0, 0x7D, 0x01, 0x02, 0x03, 0xF7}, // SysEx
        {0xF8},                               // timing clock
        {0xFE},                               // active sensing
        {0x90, 0x3C, 0x64},                   // note on
        {0xC0, 0x05},                         // program change
        {0xF0, 0xF7},                         // empty SysEx
        numberedSysex(CHUNK_PACKET_BYTES, 1), // the largest chunk
        {0xFA},                               // start
    };
    SHostAndDevice ports;
    std::string err;
    ASSERT_TRUE(ports.open(err)) << err;
    ASSERT_TRUE(sendAll(ports.hostOut, messages));
    ASSERT_TRUE(ports.atDevice.waitFor(messages.size()));
    EXPECT_EQ(ports.atDevice.take(), messages) << "to the device";
    ASSERT_TRUE(sendAll(ports.devOut, messages));
    ASSERT_TRUE(ports.atHost.waitFor(messages.size()));
    EXPECT_EQ(ports.atHost.take(), messages) << "to the host";
}

// More than one cycle's buffer takes, sent at once: whatever does not fit a
// cycle waits whole for the next, and every message arrives once, in order.
// Many short messages make a loss or a repeat of even one in a hundred show.
TEST_F(JackMidi, BurstLongerThanACycleArrivesWholeAndInOrder)
{
    struct
    {
        const char* what;
        uint32_t count;
        UINT packetBytes;
    } cases[] = {
        // 188 KB, six cycles' buffers and more.
        {"40 chunks of 4,701 bytes", 40, CHUNK_PACKET_BYTES},
        {"600 short messages", 600, 12},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<unsigned char>> burst;
        for (uint32_t i = 0; i < c.count; ++i)
            burst.push_back(numberedSysex(c.packetBytes, i));
        SHostAndDevice ports;
        std::string err;
        ASSERT_TRUE(ports.open(err)) << err;
        ASSERT_TRUE(sendAll(ports.hostOut, burst));
        ASSERT_TRUE(ports.atDevice.waitFor(c.count));
        const std::vector<std::vector<unsigned char>> got = ports.atDevice.take();
        EXPECT_EQ(got.size(), burst.size());
        EXPECT_TRUE(got == burst) << "every message once, whole and in order";
    }
}

// Sent faster than cycles take them, messages fill the output queue: the
// send that finds no room fails with a text, and sends work again once the
// cycles have taken what was queued.
TEST_F(JackMidi, FullOutputQueueRefusesTheSend)
{
    CJackMidiDriver out("Tessaly Sender");
    std::string err;
    ASSERT_TRUE(out.openVirtualOutput("out", err)) << err;
    const std::vector<unsigned char> chunk = numberedSysex(CHUNK_PACKET_BYTES, 0);
    QElapsedTimer t;
    t.start();
    size_t accepted = 0;
    while (out.send(chunk.data(), chunk.size(), err) && t.elapsed() < TEST_BUDGET_MS)
        ++accepted;
    EXPECT_EQ(err, "The JACK MIDI output queue is full");
    EXPECT_GT(accepted, 10u) << "the queue holds several chunks";
    EXPECT_TRUE(PollFor([&] { return out.send(chunk.data(), chunk.size(), err); })) << err;

    // Longer than any cycle's buffer: refused at once, not queued for ever.
    const std::vector<unsigned char> huge = numberedSysex(64 * 1024, 0);
    err.clear();
    EXPECT_FALSE(out.send(huge.data(), huge.size(), err));
    EXPECT_NE(err.find("does not fit a JACK MIDI buffer"), std::string::npos) << err;
}

// A receiver that keeps the driver's thread while more arrives than its
// queue holds loses messages, but only whole ones: what it gets is each a
// message as sent, in order, and it gets what comes after it caught up.
TEST_F(JackMidi, ReceiverThatFallsBehindLosesOnlyWholeMessages)
{
    // 120 chunks are 565 KB, more than the receiving queue holds.
    constexpr uint32_t COUNT = 120;
    SHostAndDevice ports;
    std::string err;
    ASSERT_TRUE(ports.open(err)) << err;
    ports.atDevice.stall(true);
    std::vector<std::vector<unsigned char>> sent;
    for (uint32_t i = 0; i < COUNT; ++i)
    {
        sent.push_back(numberedSysex(CHUNK_PACKET_BYTES, i));
        ASSERT_TRUE(PollFor([&] { return ports.hostOut.send(sent.back().data(), sent.back().size(), err); }))
            << err;
    }
    // The close waits until every queued message went to JACK, and JACK hands
    // a message to the receiver in the cycle that carries it.
    ports.hostOut.closeOutput(err);
    ports.atDevice.stall(false);
    const size_t out = indexOf(ports.hostOut.outputPortNames(), ports.devIn.inputPortName());
    ASSERT_TRUE(ports.hostOut.openOutput(unsigned(out), MIDI_OUT_PORT_NAME, err)) << err;
    const std::vector<unsigned char> marker = {0xF0, 0x7D, 0x7F, 0xF7};
    ASSERT_TRUE(sendAll(ports.hostOut, {marker}));
    ASSERT_TRUE(ports.atDevice.waitFor([&](const std::vector<std::vector<unsigned char>>& m)
                                       { return !m.empty() && m.back() == marker; }));
    std::vector<std::vector<unsigned char>> got = ports.atDevice.take();
    got.pop_back();
    EXPECT_LT(got.size(), COUNT) << "the receiving queue overflowed";
    size_t next = 0;
    for (size_t i = 0; i < got.size(); ++i)
    {
        const auto at = std::find(sent.begin() + long(next), sent.end(), got[i]);
        ASSERT_NE(at, sent.end()) << "message " << i << " of " << got[i].size()
                                  << " bytes is none sent after " << next
                                  << (next > 0 && got[i] == sent[next - 1] ? " (the one before again)" : "");
        next = size_t(at - sent.begin()) + 1;
    }
}

// The process decides once which MIDI system it speaks, and finds out
// without a word on standard error whether the ALSA sequencer opens (ALSA and
// RtMidi print when it does not); making and using drivers prints nothing
// either. Without an ALSA sequencer the process speaks JACK, through libjack
// itself. (Run as a process of its own, as CTest runs it, the choice is made
// here.)
TEST_F(JackMidi, MidiSystemIsChosenOncePerProcessAndQuietly)
{
    const bool alsa = access("/dev/snd/seq", R_OK | W_OK) == 0;
    // The program's own debug texts, when asked for, are no library's words.
    const SProgramDebugOff debugOff;
    CStderrCapture capture;
    CRtMidiDriver::process_api();
    for (int i = 0; i < 3; ++i)
    {
        std::unique_ptr<CMidiDriver> driver = CreateMidiDriver("Tessaly probe");
        driver->inputPortNames();
        driver->outputPortNames();
        if (!alsa)
        {
            EXPECT_NE(dynamic_cast<CJackMidiDriver*>(driver.get()), nullptr);
        }
    }
    const std::string printed = capture.text();
    EXPECT_EQ(printed.find("ALSA"), std::string::npos) << printed;
    EXPECT_EQ(QString::fromStdString(printed).toLower().indexOf("jack"), -1) << printed;
}

// Without a server a listing finds no ports: the driver says such a listing
// failed, so that it is never taken as every device gone, and tells the
// user nothing; an open says why it failed. So it is where no server ever
// ran and once the server has stopped. The same driver reaches a server
// once one answers.
TEST_F(JackMidi, ListingWithoutAServerFails)
{
    CJackMidiDriver driver("Tessaly lister");
    const auto listsNothing = [&](std::string& err)
    {
        bool inFailed = false;
        bool outFailed = false;
        const bool empty = driver.inputPortNames(&err, &inFailed).empty() &&
                           driver.outputPortNames(&err, &outFailed).empty();
        return empty && inFailed && outFailed;
    };
    std::string err;
    const QByteArray server = qgetenv("JACK_DEFAULT_SERVER");
    qputenv("JACK_DEFAULT_SERVER", "tessaly_no_such_server");
    EXPECT_TRUE(listsNothing(err));
    EXPECT_EQ(err, "") << "no error for the user: there are simply no ports";
    EXPECT_FALSE(driver.openVirtualOutput("out", err));
    EXPECT_EQ(err, "No JACK server is running");
    qputenv("JACK_DEFAULT_SERVER", server);

    bool failed = true;
    driver.outputPortNames(&err, &failed);
    EXPECT_FALSE(failed) << "the server answers";
    ASSERT_TRUE(stopServer());
    err.clear();
    // At once, whether or not the process has heard of the server's end:
    // libjack still holds the last graph the server shared.
    EXPECT_TRUE(listsNothing(err));
    EXPECT_EQ(err, "");
    EXPECT_FALSE(driver.openVirtualInput("in", &CReceived::callback, nullptr, err));
    EXPECT_EQ(err, "No JACK server is running");

    ASSERT_TRUE(restartServer());
    CJackPeer peer("Tessaly Listed");
    ASSERT_TRUE(peer.open(err)) << err;
    const std::vector<std::string> outs = driver.outputPortNames(&err, &failed);
    EXPECT_FALSE(failed);
    EXPECT_NE(std::find(outs.begin(), outs.end(), peer.hostOutputName()), outs.end());
}

// The driver lists MIDI ports only, by their full names, each direction as
// the program takes it: its inputs are the ports that output MIDI.
TEST_F(JackMidi, ListingShowsMidiPortsByDirection)
{
    std::string err;
    std::unique_ptr<CJackClient> other = CJackClient::open("Tessaly Mixed", err);
    ASSERT_NE(other, nullptr) << err;
    ASSERT_TRUE(other->call(
        [](jack_client_t* c)
        {
            jack_port_register(c, "audio out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
            jack_port_register(c, "midi out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
            jack_port_register(c, "midi in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
            jack_activate(c);
        }));
    CJackMidiDriver driver("Tessaly lister");
    bool failed = true;
    EXPECT_EQ(driver.inputPortNames(&err, &failed), std::vector<std::string>{"Tessaly Mixed:midi out"});
    EXPECT_FALSE(failed);
    EXPECT_EQ(driver.outputPortNames(&err, &failed), std::vector<std::string>{"Tessaly Mixed:midi in"});
    EXPECT_FALSE(failed);
}

// A server that stops under open ports and listings: the driver says so on
// every send, and nothing crashes when it is used or destroyed afterwards:
// before anything reached for a server again, after a new server answered,
// or with no server ever again (the process then ends with the dead clients
// held, and the leak check finds nothing). A later listing or open reaches
// the new server.
TEST_F(JackMidi, DriversOutliveTheirServer)
{
    enum ERestart
    {
        RESTART_AFTER, // the drivers go, then a new server answers
        RESTART_FIRST, // a new server answers before the drivers go
        NO_RESTART,    // the server never comes back (the last case)
    };
    struct SCase
    {
        const char* what;
        ERestart eRestart;
    };
    const SCase cases[] = {
        {"drivers destroyed before anything reaches for a server", RESTART_AFTER},
        {"drivers destroyed after a new server answered", RESTART_FIRST},
        {"drivers destroyed with no server to come", NO_RESTART},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        CReceived received;
        auto out = std::make_unique<CJackMidiDriver>("Tessaly Orphan");
        auto in = std::make_unique<CJackMidiDriver>("Tessaly Orphan");
        auto lister = std::make_unique<CJackMidiDriver>("Tessaly Orphan");
        std::string err;
        ASSERT_TRUE(out->openVirtualOutput("out", err)) << err;
        ASSERT_TRUE(in->openVirtualInput("in", &CReceived::callback, &received, err)) << err;
        bool failed = true;
        EXPECT_EQ(lister->inputPortNames(&err, &failed).size(), 1u);
        EXPECT_FALSE(failed);

        ASSERT_TRUE(stopServer());
        const std::vector<unsigned char> note = {0x90, 0x3C, 0x64};
        ASSERT_TRUE(PollFor([&] { return !out->send(note.data(), note.size(), err); }));
        EXPECT_EQ(err, "The JACK server has stopped");
        EXPECT_TRUE(out->isOutputOpen()) << "open until it is closed";
        if (c.eRestart == NO_RESTART)
        {
            out.reset();
            in.reset();
            lister.reset();
            continue;
        }
        if (c.eRestart == RESTART_AFTER)
        {
            out.reset();
            in.reset();
        }
        EXPECT_TRUE(PollFor(
            [&]
            {
                lister->outputPortNames(&err, &failed);
                return failed;
            }));
        ASSERT_TRUE(restartServer());
        if (c.eRestart == RESTART_FIRST)
        {
            EXPECT_TRUE(lister->inputPortNames(&err, &failed).empty());
            EXPECT_FALSE(failed) << "the new server answers";
            out.reset();
            in.reset();
        }

        // A driver of the same name on the new server, seen by the old lister.
        CJackMidiDriver again("Tessaly Orphan");
        ASSERT_TRUE(again.openVirtualOutput("out", err)) << err;
        const std::vector<std::string> ins = lister->inputPortNames(&err, &failed);
        EXPECT_FALSE(failed);
        EXPECT_EQ(ins, std::vector<std::string>{again.outputPortName()});
        EXPECT_TRUE(again.send(note.data(), note.size(), err)) << err;
    }
}

// A long SysEx comes in pieces, as a bridge splits it. While the receiver
// keeps the driver's thread, the input queue fills up: it has no room left for
// the middle piece, but room for the last one. The message whose middle was
// lost is lost whole; with room for all, the pieces arrive as one message.
TEST_F(JackMidi, LostPieceOfALongSysexLosesTheWholeMessage)
{
    const auto sysexPiece = [](size_t n, bool start, bool end)
    {
        std::vector<unsigned char> b(n, 0x15);
        if (start)
            b.front() = 0xF0;
        if (end)
            b.back() = 0xF7;
        return b;
    };
    const std::vector<unsigned char> stall = {0xF0, 0x7D, 0x01, 0xF7};
    const std::vector<unsigned char> filler = sysexPiece(3000, true, true);
    const std::vector<unsigned char> first = sysexPiece(101, true, false);
    const std::vector<unsigned char> middle = sysexPiece(2000, false, false);
    const std::vector<unsigned char> last = sysexPiece(101, false, true);
    const std::vector<unsigned char> marker = {0xF0, 0x7D, 0x7F, 0xF7};
    std::vector<unsigned char> whole = first;
    whole.insert(whole.end(), middle.begin(), middle.end());
    whole.insert(whole.end(), last.begin(), last.end());
    struct
    {
        const char* what;
        size_t queueBytes;
        std::vector<std::vector<unsigned char>> expected;
    } cases[] = {
        {"room for every piece", 64 * 1024, {stall, filler, whole, marker}},
        // 4 KiB hold the filler and the first piece with their headers; the
        // middle piece finds no room, the last one does.
        {"no room for the middle piece", 4096, {stall, filler, marker}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SHostAndDevice ports;
        ports.devIn.setInputQueueBytes(c.queueBytes);
        std::string err;
        ASSERT_TRUE(ports.open(err)) << err;
        ports.atDevice.stall(true);
        ASSERT_TRUE(sendAll(ports.hostOut, {stall}));
        ASSERT_TRUE(ports.atDevice.waitFor(1)) << "the receiver keeps the driver's thread";
        ASSERT_TRUE(sendAll(ports.hostOut, {filler, first, middle, last}));
        // The close waits until every queued message went to JACK, and JACK
        // hands a message to the receiver in the cycle that carries it.
        ports.hostOut.closeOutput(err);
        ports.atDevice.stall(false);
        const size_t out = indexOf(ports.hostOut.outputPortNames(), ports.devIn.inputPortName());
        ASSERT_TRUE(ports.hostOut.openOutput(unsigned(out), MIDI_OUT_PORT_NAME, err)) << err;
        ASSERT_TRUE(sendAll(ports.hostOut, {marker}));
        ASSERT_TRUE(ports.atDevice.waitFor([&](const std::vector<std::vector<unsigned char>>& m)
                                           { return !m.empty() && m.back() == marker; }));
        const std::vector<std::vector<unsigned char>> got = ports.atDevice.take();
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(got[i] == c.expected[i]) << "message " << i << " of " << got[i].size() << " bytes";
    }
}

// The server stops and starts again, and the device's ports come back under
// the same names, all before the port watcher looks again: its listing
// shows every name it knew. The link's ports died with the old server, and
// that alone tells the device gone.
TEST_F(JackMidi, LinkWhosePortsDiedIsGoneThoughTheirNamesAreBack)
{
    CJackPeer peer("Tessaly Peer");
    peer.device().setName("FootCtrl_7");
    std::string err;
    ASSERT_TRUE(peer.open(err)) << err;
    const CStretchedWaits stretched;
    CUSBConnect link;
    ASSERT_TRUE(link.open(peerWord())) << link.get_last_error();
    const UINT generation = link.port_generation();

    ASSERT_TRUE(stopServer());
    ASSERT_TRUE(restartServer());
    ASSERT_TRUE(peer.reopen(err)) << err;
    std::unique_ptr<CMidiDriver> lister = CreateMidiDriver("Tessaly lister");
    bool failed = true;
    const std::vector<std::string> outputs = lister->outputPortNames(&err, &failed);
    ASSERT_FALSE(failed);
    const std::vector<std::string> inputs = lister->inputPortNames(&err, &failed);
    ASSERT_FALSE(failed);
    ASSERT_NE(std::find(outputs.begin(), outputs.end(), peer.hostOutputName()), outputs.end());
    ASSERT_NE(std::find(inputs.begin(), inputs.end(), peer.hostInputName()), inputs.end());

    EXPECT_EQ(link.report_port_lists(generation, outputs, inputs, std::chrono::steady_clock::now()),
              PORT_LISTS_DEVICE_GONE);
    EXPECT_TRUE(link.is_device_gone());
    EXPECT_FALSE(link.check_connect()) << "the wait ends at once";
    link.close_lost();
    ASSERT_TRUE(link.open(peerWord())) << link.get_last_error();
    EXPECT_TRUE(link.check_connect()) << "the device on the new server";
}

namespace
{
// The program's texts under "tessaly.link" while it lives.
class CLinkTexts
{
  public:
    // The handler is a plain function, so the texts live in one list for
    // all: each instance starts it empty and leaves it empty, or one test's
    // texts would count in the next one's.
    CLinkTexts()
    {
        clear();
        s_previous = qInstallMessageHandler(&handler);
    }
    ~CLinkTexts()
    {
        qInstallMessageHandler(s_previous);
        clear();
    }

    // The texts seen so far that contain part.
    int count(const QString& part) const
    {
        std::lock_guard<std::mutex> lock(s_mx);
        return int(std::count_if(s_texts.begin(), s_texts.end(),
                                 [&](const QString& text) { return text.contains(part); }));
    }
    QString all() const
    {
        std::lock_guard<std::mutex> lock(s_mx);
        return s_texts.join('\n');
    }

  private:
    static void clear()
    {
        std::lock_guard<std::mutex> lock(s_mx);
        s_texts.clear();
    }
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (context.category && QByteArray(context.category) == "tessaly.link")
        {
            std::lock_guard<std::mutex> lock(s_mx);
            s_texts << text;
        }
        if (s_previous)
            s_previous(type, context, text);
    }
    static QtMessageHandler s_previous;
    static std::mutex s_mx;
    static QStringList s_texts;
};
QtMessageHandler CLinkTexts::s_previous = nullptr;
std::mutex CLinkTexts::s_mx;
QStringList CLinkTexts::s_texts;

// The lock of the machine that processes of the program open their clients
// under.
QString machineOpenLockPath()
{
    return QString("/dev/shm/tessaly-jack-open-%1.lock").arg(getuid());
}

// Whether the process pid holds the machine's open lock, as the kernel's
// table of locks says. Other copies of the program (and of these tests, run
// by hand on one /dev/shm) hold it for moments: only a hold of one's own
// tells what one's own opens do.
bool machineOpenLockHeldBy(qint64 pid)
{
    struct stat st = {};
    if (::stat(machineOpenLockPath().toLocal8Bit().constData(), &st) != 0)
        return false;
    QFile locks("/proc/locks");
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    const QString file = QString("%1:%2:%3")
                             .arg(major(st.st_dev), 2, 16, QChar('0'))
                             .arg(minor(st.st_dev), 2, 16, QChar('0'))
                             .arg(st.st_ino);
    // "1: FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode> 0 EOF"; a
    // waiter's line has "->" after the number.
    for (const QByteArray& line : locks.readAll().split('\n'))
    {
        const QStringList fields = QString::fromLatin1(line).split(' ', Qt::SkipEmptyParts);
        if (fields.size() >= 6 && fields[1] == "FLOCK" && fields[4].toLongLong() == pid &&
            fields[5].compare(file, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool machineOpenLockHeldHere()
{
    return machineOpenLockHeldBy(getpid());
}

// Another copy of the program that takes the machine's open lock, waiting
// for it as long as it must, and holds it until it is let go.
class COtherHolder
{
  public:
    COtherHolder()
    {
        m_flock.start("flock", {"-w", QString::number(TEST_BUDGET_MS / 1000), machineOpenLockPath(), "cat"});
    }
    ~COtherHolder() { letGo(); }
    COtherHolder(const COtherHolder&) = delete;
    COtherHolder& operator=(const COtherHolder&) = delete;

    // True once it holds the lock.
    bool holds()
    {
        return m_flock.waitForStarted(TEST_BUDGET_MS) &&
               PollFor([this] { return machineOpenLockHeldBy(m_flock.processId()); });
    }
    // True when it had held the lock and has ended.
    bool letGo()
    {
        if (m_flock.state() == QProcess::NotRunning)
            return m_flock.exitStatus() == QProcess::NormalExit && m_flock.exitCode() == 0;
        m_flock.closeWriteChannel();
        if (!m_flock.waitForFinished(TEST_BUDGET_MS))
        {
            m_flock.kill();
            m_flock.waitForFinished(TEST_BUDGET_MS);
            return false;
        }
        return m_flock.exitStatus() == QProcess::NormalExit && m_flock.exitCode() == 0;
    }

  private:
    QProcess m_flock;
};

// Opens a link to the device behind word, asks it once and closes it.
bool linkWorks(UINT word)
{
    CUSBConnect link;
    const bool worked = link.open(word) && link.check_connect();
    link.close();
    return worked;
}
} // namespace

// A signal whose handler lacks SA_RESTART interrupts the system call it
// lands in. Signals reach every thread of the process again and again while
// the ports are listed and a device is opened, identified and asked, ten
// times: every round works, and JACK stays in use.
TEST_F(JackMidi, SignalsWithoutRestartLeaveJackInUse)
{
    constexpr int ROUNDS = 10;
    CJackPeer peer("Tessaly Signalled");
    peer.device().setName("FootCtrl_7");
    std::string err;
    ASSERT_TRUE(peer.open(err)) << err;
    const CStretchedWaits stretched;
    const UINT word = peerWord();

    struct sigaction action = {};
    struct sigaction previous = {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    std::atomic<bool> stop{false};
    std::atomic<int> delivered{0};
    std::thread storm(
        [&]
        {
            const pid_t pid = getpid();
            while (!stop.load())
            {
                const QStringList threads =
                    QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
                for (const QString& tid : threads)
                    if (syscall(SYS_tgkill, pid, tid.toInt(), SIGUSR1) == 0)
                        ++delivered;
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        });
    int worked = 0;
    for (int round = 0; round < ROUNDS; ++round)
    {
        std::unique_ptr<CMidiDriver> lister = CreateMidiDriver("Tessaly lister");
        bool failed = true;
        lister->outputPortNames(&err, &failed);
        if (!failed && linkWorks(word))
            ++worked;
    }
    stop = true;
    storm.join();
    // A signal may still wait for a thread the machine has not run since (or
    // for good, on a thread that blocks it); ignoring the signal discards
    // it before the old action comes back.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGUSR1, &ignore, nullptr);
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_GT(delivered.load(), 0);
    EXPECT_EQ(worked, ROUNDS);
    EXPECT_TRUE(linkWorks(word)) << "after the signals";
}

// A question to the server that fails (as a call that a signal interrupted)
// does not make its client dead: asked again, the server answers, and the
// listings and opens after it go on.
TEST_F(JackMidi, QuestionsThatFailLeaveJackInUse)
{
    CJackPeer peer("Tessaly Asked");
    peer.device().setName("FootCtrl_7");
    std::string err;
    ASSERT_TRUE(peer.open(err)) << err;
    const CStretchedWaits stretched;
    const UINT word = peerWord();
    std::unique_ptr<CMidiDriver> lister = CreateMidiDriver("Tessaly lister");
    bool failed = true;
    lister->outputPortNames(&err, &failed);
    ASSERT_FALSE(failed);
    const SQuestionFaultOff faultOff;

    // One question fails however often it is asked again: one listing may
    // fail with it, and everything after it works.
    std::atomic<int> failing{3};
    SetJackQuestionFault([&](const std::string&) { return failing-- > 0; });
    int listingsFailed = 0;
    for (int i = 0; i < 10; ++i)
    {
        lister->outputPortNames(&err, &failed);
        listingsFailed += failed ? 1 : 0;
    }
    EXPECT_LE(failing.load(), 0) << "the questions were asked";
    EXPECT_LE(listingsFailed, 1);
    EXPECT_TRUE(linkWorks(word));

    // A client's own question is asked three times before it counts as
    // unanswered: two that fail cost nothing, a third makes it unanswered.
    std::unique_ptr<CJackClient> client = CJackClient::open("Tessaly Asked Again", err);
    ASSERT_TRUE(client) << err;
    const std::string name = client->name();
    const struct
    {
        int failures;
        bool answered;
    } cases[] = {{2, true}, {3, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.failures);
        std::atomic<int> asked{0};
        SetJackQuestionFault(
            [&](const std::string& asking)
            {
                if (asking != name)
                    return false;
                return ++asked <= c.failures;
            });
        bool answered = !c.answered;
        ASSERT_TRUE(RunOnJackThread([&] { answered = client->answers(); }));
        SetJackQuestionFault(nullptr);
        EXPECT_EQ(answered, c.answered);
        EXPECT_EQ(asked.load(), 3) << "times the client asked";
    }
    bool answered = false;
    ASSERT_TRUE(RunOnJackThread([&] { answered = client->answers(); }));
    EXPECT_TRUE(answered) << "a client whose questions failed is asked again later";
    client.reset();
}

// Only the shared lister gets no answers from a server that runs, while a
// link is open whose own clients answer. Listings go on through those, the
// port watcher never tells the link's device gone, and the lister gives way
// to a new one.
TEST_F(JackMidi, ListerWithoutAnswersNeitherFailsListingsNorDropsAnOpenLink)
{
    CJackPeer peer("Tessaly Asked");
    peer.device().setName("FootCtrl_7");
    std::string err;
    ASSERT_TRUE(peer.open(err)) << err;
    const CStretchedWaits stretched;
    CUSBConnect link;
    ASSERT_TRUE(link.open(peerWord())) << link.get_last_error();
    std::unique_ptr<CMidiDriver> lister = CreateMidiDriver("Tessaly lister");
    bool failed = true;
    lister->outputPortNames(&err, &failed);
    ASSERT_FALSE(failed);
    const SQuestionFaultOff faultOff;

    // The first client asked from now on is the lister: it gets no answers.
    std::mutex mx;
    std::string mute;
    SetJackQuestionFault(
        [&](const std::string& client)
        {
            std::lock_guard<std::mutex> lock(mx);
            if (mute.empty())
                mute = client;
            return client == mute;
        });
    const CLinkTexts texts;
    const QString gaveWay = "gets no answers from a server that runs";
    int listings = 0;
    int listingsFailed = 0;
    int goneReports = 0;
    // As the port watcher does, until the lister has given way.
    const bool replaced = PollFor(
        [&]
        {
            const UINT generation = link.port_generation();
            bool outFailed = true;
            bool inFailed = true;
            const std::vector<std::string> outputs = lister->outputPortNames(&err, &outFailed);
            const std::vector<std::string> inputs = lister->inputPortNames(&err, &inFailed);
            const auto listedAt = std::chrono::steady_clock::now();
            ++listings;
            const bool fails = outFailed || inFailed;
            listingsFailed += fails ? 1 : 0;
            const EPortListReport report =
                fails ? link.report_failed_listing(generation, outputs, inputs, listedAt)
                      : link.report_port_lists(generation, outputs, inputs, listedAt);
            goneReports += report == PORT_LISTS_DEVICE_GONE ? 1 : 0;
            return goneReports > 0 || texts.count(gaveWay) > 0;
        });
    EXPECT_TRUE(replaced) << "the lister never gave way; " << texts.all().toStdString();
    EXPECT_EQ(goneReports, 0) << "the open link's device was told gone";
    EXPECT_EQ(listingsFailed, 0) << "of " << listings << " listings";
    EXPECT_EQ(texts.count(gaveWay), replaced ? 1 : 0) << texts.all().toStdString();
    EXPECT_FALSE(link.is_device_gone());
    EXPECT_TRUE(link.check_connect()) << "the link's own clients answered all along";
    lister->outputPortNames(&err, &failed);
    EXPECT_FALSE(failed) << "the new lister";
}

// A client given up on because it gets no answers from a server that runs is
// not closed (that would cancel its notification thread wherever it is), but
// once it answers again it is used again: listers given up on one after
// another do not each leave a thread and descriptors behind.
TEST_F(JackMidi, ClientsGivenUpOnWhileTheirServerRunsDoNotPileUp)
{
    constexpr int ROUNDS = 7;
    CJackMidiDriver lister("Tessaly lister");
    std::string err;
    bool failed = true;
    lister.outputPortNames(&err, &failed);
    ASSERT_FALSE(failed);
    const SQuestionFaultOff faultOff;
    int threads = 0;
    int fds = 0;
    for (int round = 0; round < ROUNDS; ++round)
    {
        SCOPED_TRACE(round);
        // The lister, the first client asked, gets no answers until it has
        // given way.
        auto mute = std::make_shared<std::pair<std::mutex, std::string>>();
        SetJackQuestionFault(
            [mute](const std::string& client)
            {
                std::lock_guard<std::mutex> lock(mute->first);
                if (mute->second.empty())
                    mute->second = client;
                return client == mute->second;
            });
        // A lister replaced counts as a server reached anew.
        ASSERT_TRUE(ListUntilTheListerGivesWay(lister, err, failed)) << "the lister never gave way";
        SetJackQuestionFault(nullptr);
        lister.outputPortNames(&err, &failed);
        EXPECT_FALSE(failed);
        // The lister given up on in the first round may be replaced by a new
        // client (the lister of an earlier server may have been idle, or
        // none); from then on the clients given up on take turns.
        if (round == 1)
        {
            threads = ProcEntries("/proc/self/task");
            fds = ProcEntries("/proc/self/fd");
        }
    }
    // Each client kept has a thread and three descriptors.
    EXPECT_LE(ProcEntries("/proc/self/task") - threads, 1)
        << "threads after " << ROUNDS - 2 << " more rounds";
    EXPECT_LE(ProcEntries("/proc/self/fd") - fds, 2) << "descriptors after " << ROUNDS - 2 << " more rounds";
}

// The lister's questions fail and answer by turns, as a server that is busy
// now and then makes them: each failing spell gives a lister up, and the
// client given up on answers again in the next answering spell, while no
// client is opened. It is taken back then, so the clients kept stay few
// however many spells there are; nor does a failing spell longer than any
// other make more than a few.
TEST_F(JackMidi, ClientsGivenUpOnStayFewWhenQuestionsFailAndAnswerByTurns)
{
    constexpr int ROUNDS = 6;
    CJackMidiDriver lister("Tessaly lister");
    std::string err;
    bool failed = true;
    lister.outputPortNames(&err, &failed);
    ASSERT_FALSE(failed);
    const SQuestionFaultOff faultOff;
    // Every lister fails, whatever number JACK gave its name.
    const std::string listers = MIDI_OUT_CLIENT_NAME;
    const auto failListers = [&]
    {
        SetJackQuestionFault([listers](const std::string& client)
                             { return client.compare(0, listers.size(), listers) == 0; });
    };
    const CLinkTexts texts;
    int threads = 0;
    int fds = 0;
    for (int round = 0; round < ROUNDS; ++round)
    {
        SCOPED_TRACE(round);
        failListers();
        ASSERT_TRUE(ListUntilTheListerGivesWay(lister, err, failed)) << "the lister never gave way";
        SetJackQuestionFault(nullptr);
        lister.outputPortNames(&err, &failed);
        EXPECT_FALSE(failed);
        // The first rounds make the clients that take turns from then on.
        if (round == 1)
        {
            threads = ProcEntries("/proc/self/task");
            fds = ProcEntries("/proc/self/fd");
        }
    }
    EXPECT_GE(texts.count("gets no answers from a server that runs"), ROUNDS) << texts.all().toStdString();
    // Each client kept has a thread and three descriptors.
    EXPECT_LE(ProcEntries("/proc/self/task") - threads, 1)
        << "threads after " << ROUNDS - 2 << " more rounds";
    EXPECT_LE(ProcEntries("/proc/self/fd") - fds, 3) << "descriptors after " << ROUNDS - 2 << " more rounds";

    // One long failing spell, five times as long as a client takes to be
    // given up on: the process gives up on the few it keeps, and then on no
    // more; the lister in use lists again once its questions answer.
    constexpr int FEW = 2;
    constexpr int SPELL = 5;
    failListers();
    const int given = texts.count("gets no answers from a server that runs");
    QElapsedTimer spell;
    spell.start();
    while (spell.elapsed() < SPELL * JACK_UNANSWERED_LIMIT.count())
        lister.outputPortNames(&err, &failed);
    EXPECT_GE(texts.count("gets no answers from a server that runs") - given, 1) << texts.all().toStdString();
    EXPECT_LE(texts.count("gets no answers from a server that runs") - given, FEW)
        << texts.all().toStdString();
    SetJackQuestionFault(nullptr);
    lister.outputPortNames(&err, &failed);
    EXPECT_FALSE(failed);
}

// A listing asks the process's other clients only while its own gets no
// answers. A client that failed then, and was not asked again while the
// listings answered, has not gone without answers since: a later spell of
// failures gives it up only once it has got none for JACK_UNANSWERED_LIMIT
// from then on. Given up at its first failed question, an open port's
// client would have its device told gone, and it would take the room of the
// lister that needs a new client.
TEST_F(JackMidi, ClientNotAskedWhileListingsAnsweredIsNotGivenUpAtItsNextFailure)
{
    CJackMidiDriver out("Tessaly Held");
    std::string err;
    ASSERT_TRUE(out.openVirtualOutput("out", err)) << err;
    const std::string portName = out.outputPortName();
    const std::string held = portName.substr(0, portName.find(':'));
    CJackMidiDriver lister("Tessaly lister");
    bool failed = true;
    lister.outputPortNames(&err, &failed);
    ASSERT_FALSE(failed);
    const SQuestionFaultOff faultOff;
    const std::string listers = MIDI_OUT_CLIENT_NAME;
    const auto failListerAndPort = [&]
    {
        SetJackQuestionFault([listers, held](const std::string& client)
                             { return client == held || client.compare(0, listers.size(), listers) == 0; });
    };
    const CLinkTexts texts;

    // A short spell: the lister fails, and so does the port's client that
    // the listing asks then.
    failListerAndPort();
    lister.outputPortNames(&err, &failed);
    EXPECT_TRUE(failed);
    SetJackQuestionFault(nullptr);
    lister.outputPortNames(&err, &failed);
    EXPECT_FALSE(failed) << "the lister answers again";
    // Another short spell, one listing long, after more than the time that
    // gives up a client without answers.
    std::this_thread::sleep_for(JACK_UNANSWERED_LIMIT);
    failListerAndPort();
    lister.outputPortNames(&err, &failed);
    EXPECT_TRUE(failed);
    SetJackQuestionFault(nullptr);

    EXPECT_EQ(texts.count("gets no answers from a server that runs"), 0) << texts.all().toStdString();
    EXPECT_FALSE(out.isPortDead()) << "the port's client was given up at its first failed question";
    const std::vector<unsigned char> note = {0x90, 0x3C, 0x64};
    EXPECT_TRUE(out.send(note.data(), note.size(), err)) << err;
    lister.outputPortNames(&err, &failed);
    EXPECT_FALSE(failed);
}

// Idle clients that a failing listing asks after its own client have gone
// without answers longer than it when they have failed all along: they are
// not given up, as no one uses them, and the lister, once it has got no
// answers for JACK_UNANSWERED_LIMIT, still has room among the few clients
// given up on to give way to a new one.
TEST_F(JackMidi, IdleClientsWithoutAnswersLeaveTheListerRoomToGiveWay)
{
    // As many as the clients given up on that are kept at once.
    const std::vector<std::string> idle = {"Tessaly Idle A", "Tessaly Idle B"};
    std::string err;
    for (const std::string& name : idle)
    {
        std::unique_ptr<CJackClient> client = CJackClient::open(name, err);
        ASSERT_TRUE(client) << err;
    }
    CJackMidiDriver lister("Tessaly lister");
    bool failed = true;
    lister.outputPortNames(&err, &failed);
    ASSERT_FALSE(failed);
    const SQuestionFaultOff faultOff;
    // The idle clients fail from now on; the lister fails while listerFails.
    const std::string listers = MIDI_OUT_CLIENT_NAME;
    auto listerFails = std::make_shared<std::atomic<bool>>(true);
    SetJackQuestionFault(
        [listers, idle, listerFails](const std::string& client)
        {
            if (client.compare(0, listers.size(), listers) == 0)
                return listerFails->load();
            return std::find(idle.begin(), idle.end(), client) != idle.end();
        });
    const CLinkTexts texts;

    // A failing listing asks the idle clients; the lister answers again, and
    // they still fail.
    lister.outputPortNames(&err, &failed);
    EXPECT_TRUE(failed);
    listerFails->store(false);
    lister.outputPortNames(&err, &failed);
    EXPECT_FALSE(failed);
    std::this_thread::sleep_for(JACK_UNANSWERED_LIMIT);
    // The lister fails again, and gives way once it has got no answers for
    // JACK_UNANSWERED_LIMIT.
    listerFails->store(true);
    const bool gaveWay = ListUntilTheListerGivesWay(lister, err, failed);
    SetJackQuestionFault(nullptr);
    EXPECT_TRUE(gaveWay) << "the lister never gave way; " << texts.all().toStdString();
    for (const std::string& name : idle)
        EXPECT_EQ(texts.count("\"" + QString::fromStdString(name) + "\" gets no answers"), 0)
            << texts.all().toStdString();
    lister.outputPortNames(&err, &failed);
    EXPECT_FALSE(failed);
}

// A client whose server stopped under it cannot be made idle when it is let
// go. Until libjack has told it that its server went away, no client may be
// opened: libjack would close it itself inside the open (ending its
// notification thread wherever it is), or keep for the new client what it
// holds of the old server. Opens wait for it and give up meanwhile; once it
// has heard, it is closed, and the server started again is used.
TEST_F(JackMidi, NoOpenWhileALetGoClientHasNotHeardItsServerStopped)
{
    const std::string late = "Tessaly Late";
    auto holding = std::make_shared<std::atomic<bool>>(true);
    auto held = std::make_shared<std::atomic<bool>>(false);
    SetJackShutdownHold(
        [late, holding, held](const std::string& client)
        {
            if (client != late)
                return;
            held->store(true);
            while (holding->load())
                ::usleep(1000);
        });
    struct SHoldOff
    {
        std::shared_ptr<std::atomic<bool>> holding;
        ~SHoldOff()
        {
            holding->store(false);
            SetJackShutdownHold(nullptr);
        }
    } holdOff{holding};

    std::string err;
    auto out = std::make_unique<CJackMidiDriver>(late);
    ASSERT_TRUE(out->openVirtualOutput("out", err)) << err;
    ASSERT_TRUE(stopServer());
    ASSERT_TRUE(PollFor([&] { return held->load(); })) << "libjack never told the client";
    ASSERT_TRUE(restartServer());
    out.reset();

    // However late it hears: past the time after which a client without
    // answers counts as one of a server that runs, if that server is shown
    // to run.
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    int opens = 0;
    int opened = 0;
    while (sinceFirst.elapsed() < 2 * JACK_UNANSWERED_LIMIT.count())
    {
        CJackMidiDriver early("Tessaly Early");
        ++opens;
        opened += early.openVirtualOutput("out", err) ? 1 : 0;
    }
    EXPECT_EQ(opened, 0) << "of " << opens << " opens went through before the old client heard";
    holding->store(false);
    ASSERT_TRUE(PollFor(
        [&]
        {
            CJackMidiDriver early("Tessaly Early");
            return early.openVirtualOutput("out", err);
        }))
        << err;
    CJackPeer peer("Tessaly After");
    peer.device().setName("FootCtrl_7");
    ASSERT_TRUE(peer.open(err)) << err;
    const CStretchedWaits stretched;
    EXPECT_TRUE(linkWorks(peerWord())) << "the server started again runs its cycles for us";
    EXPECT_EQ(libjackCleanups(), 0) << "libjack closed a client of the stopped server itself";
}

// An open that waits for a frozen server holds the machine's lock that keeps
// two processes from opening clients at once. Once a caller gives up on the
// server, the lock is let go: other processes of the program, on servers of
// their own, do not wait for this one.
TEST_F(JackMidi, CallerWhoGivesUpOnAFrozenServerLetsGoOfTheMachinesLock)
{
    {
        // Another copy of the program opens a client as this test starts.
        COtherHolder other;
        ASSERT_TRUE(other.holds());
        EXPECT_FALSE(machineOpenLockHeldHere());
    }
    ASSERT_TRUE(freezeServer());
    std::unique_ptr<CJackClient> client;
    std::thread opener(
        [&]
        {
            std::string err;
            client = CJackClient::open("Tessaly Frozen", err);
        });
    const bool held = PollFor(&machineOpenLockHeldHere);
    // Another call finds the JACK thread stuck and gives up at once.
    const bool gaveUp = !RunOnJackThread([] {}, nullptr, std::chrono::milliseconds(1));
    const bool heldAfter = machineOpenLockHeldHere();
    // And another copy of the program takes the lock at once.
    COtherHolder other;
    const bool otherHeld = other.holds();
    EXPECT_FALSE(machineOpenLockHeldHere()) << "while another copy holds it";
    other.letGo();
    ASSERT_TRUE(thawServer());
    opener.join();
    client.reset();
    ASSERT_TRUE(held) << "the open never took the lock";
    EXPECT_TRUE(gaveUp);
    EXPECT_FALSE(heldAfter) << "the lock outlived the caller's giving up";
    EXPECT_TRUE(otherHeld);
}

// A caller may give up on the JACK thread the moment an open has taken the
// machine's lock: the lock is let go all the same, not held until the open
// is found stuck. That open then opens no client: without the lock it could
// bind the socket of another process's open of the name.
TEST_F(JackMidi, CallerWhoGivesUpAsAnOpenTakesTheMachinesLockLetsGoOfIt)
{
    auto holding = std::make_shared<std::atomic<bool>>(true);
    auto reached = std::make_shared<std::atomic<bool>>(false);
    SetJackOpenLockHold(
        [holding, reached]
        {
            reached->store(true);
            while (holding->load())
                ::usleep(1000);
        });
    struct SHoldOff
    {
        std::shared_ptr<std::atomic<bool>> holding;
        ~SHoldOff()
        {
            holding->store(false);
            SetJackOpenLockHold(nullptr);
        }
    } holdOff{holding};

    const std::string name = "Tessaly Held Open";
    std::unique_ptr<CJackClient> client;
    std::thread opener(
        [&]
        {
            std::string err;
            client = CJackClient::open(name, err);
        });
    const bool atLock = PollFor([&] { return reached->load(); });
    const bool heldThen = machineOpenLockHeldHere();
    const bool gaveUp = !RunOnJackThread([] {}, nullptr, std::chrono::milliseconds(1));
    const bool heldAfter = machineOpenLockHeldHere();
    holding->store(false);
    opener.join();
    const bool opened = client != nullptr;
    client.reset();
    ASSERT_TRUE(atLock) << "the open never took the lock";
    EXPECT_TRUE(heldThen);
    EXPECT_TRUE(gaveUp);
    EXPECT_FALSE(heldAfter) << "the lock outlived the caller's giving up";
    EXPECT_FALSE(opened) << "an open went on without the machine's lock";
    SetJackOpenLockHold(nullptr);
    std::string err;
    EXPECT_TRUE(CJackClient::open(name, err)) << "the next open of the name: " << err;
}

// An open stuck on a frozen server holds the machine's lock for one open's
// time, not until its caller gives up on the server: the open is cut then,
// so that the JACK thread is free again, and another process that waits for
// the lock gets it while the server is still frozen.
TEST_F(JackMidi, OpenStuckOnAFrozenServerLetsAnotherProcessHaveTheMachinesLock)
{
    {
        // Another copy of the program opens a client as this test starts.
        COtherHolder other;
        ASSERT_TRUE(other.holds());
        EXPECT_FALSE(machineOpenLockHeldHere());
    }
    ASSERT_TRUE(freezeServer());
    std::unique_ptr<CJackClient> client;
    std::thread opener(
        [&]
        {
            std::string err;
            client = CJackClient::open("Tessaly Frozen", err);
        });
    const bool held = PollFor(&machineOpenLockHeldHere);
    // Another process waits for the lock, as another instance of the
    // program does before it opens a client of its own.
    QProcess other;
    other.start("flock", {"-w", QString::number(TEST_BUDGET_MS / 1000), machineOpenLockPath(), "true"});
    const bool got = other.waitForFinished(TEST_BUDGET_MS) && other.exitStatus() == QProcess::NormalExit &&
                     other.exitCode() == 0;
    opener.join();
    const bool opened = client != nullptr;
    // A call after the cut open is not refused as one behind a stuck call.
    // It is given a call's whole time, not a moment a busy machine may not
    // grant the JACK thread: an open left running on the frozen server would
    // not end in it either.
    const bool threadFree = RunOnJackThread([] {});
    ASSERT_TRUE(thawServer());
    client.reset();
    ASSERT_TRUE(held) << "the open never took the lock";
    EXPECT_TRUE(got) << "the other process never had the lock: "
                     << other.readAllStandardError().toStdString();
    EXPECT_FALSE(opened) << "an open of a frozen server";
    EXPECT_TRUE(threadFree) << "the stuck open was left running";
    std::string err;
    EXPECT_TRUE(CJackClient::open("Tessaly Frozen", err)) << "once the server goes on: " << err;
}

// libjack binds a client's notification socket at a path made of the
// client's name and the user alone (jackd's: /dev/shm/jack_<name>_<uid>_0),
// and removes whatever is there first. An open stuck on a frozen server lets
// the machine's lock go; another process then opens a client of the same
// name on a server of its own, and binds that path. The stuck open, once its
// server goes on, must not take the path from it (both opens would fail): it
// was cut when the lock was let go.
TEST_F(JackMidi, StuckOpenNeverTakesTheSocketOfAnotherProcesssOpen)
{
    const std::string name = "Tessaly Clash";
    const QByteArray path = QString("%1/jack_%2_%3_0")
                                .arg(JACK_SHM_DIR, QString::fromStdString(name))
                                .arg(getuid())
                                .toLocal8Bit();
    ASSERT_TRUE(freezeServer());
    std::unique_ptr<CJackClient> client;
    std::atomic<bool> returned{false};
    std::thread opener(
        [&]
        {
            std::string err;
            client = CJackClient::open(name, err);
            returned = true;
        });
    const bool held = PollFor(&machineOpenLockHeldHere);
    const bool letGo = PollFor([] { return !machineOpenLockHeldHere(); });
    // The other process's open of the name: its socket, bound as libjack
    // binds it, while its server has yet to connect.
    const int other = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    ::unlink(path.constData());
    const bool bound =
        ::bind(other, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0 && ::listen(other, 1) == 0;
    struct stat before = {};
    ::stat(path.constData(), &before);
    ASSERT_TRUE(thawServer());
    opener.join();
    client.reset();
    struct stat after = {};
    const bool stillThere = ::stat(path.constData(), &after) == 0 && after.st_ino == before.st_ino;
    ::close(other);
    ::unlink(path.constData());
    ASSERT_TRUE(held) << "the open never took the lock";
    ASSERT_TRUE(letGo) << "the stuck open kept the lock";
    ASSERT_TRUE(bound) << std::strerror(errno);
    EXPECT_TRUE(stillThere) << "the stuck open took the other open's socket when its server went on";
    std::string err;
    EXPECT_TRUE(CJackClient::open(name, err)) << "the name opens once the server goes on: " << err;
}

// A jackd that stops keeps the semaphores of the clients it still had; one
// started again under its name takes up no such semaphore: it makes its own
// for a client of that name.
TEST_F(JackMidi, ServerStartedAgainTakesUpNoSemaphoreOfTheOneBefore)
{
    CJackMidiDriver out("Tessaly Semaphore");
    std::string err;
    ASSERT_TRUE(out.openVirtualOutput("out", err)) << err;
    const QByteArray path = QString("%1/jack_sem.%2_%3_Tessaly Semaphore")
                                .arg(JACK_SHM_DIR)
                                .arg(getuid())
                                .arg(QString::fromLocal8Bit(qgetenv("JACK_DEFAULT_SERVER")))
                                .toLocal8Bit();
    struct stat before = {};
    ASSERT_EQ(::stat(path.constData(), &before), 0) << path.constData();
    ASSERT_TRUE(restartServer());
    struct stat after = {};
    const bool kept = ::stat(path.constData(), &after) == 0 && after.st_ino == before.st_ino;
    EXPECT_FALSE(kept) << "the old server's semaphore is there for the new one";
    std::string closeErr;
    out.closeOutput(closeErr);
    CJackMidiDriver again("Tessaly Semaphore");
    EXPECT_TRUE(PollFor([&] { return again.openVirtualOutput("out", err); })) << err;
}

// A server that stops and one that starts again are each said once under
// "tessaly.link", however many listings fail in between.
TEST_F(JackMidi, GivingJackUpAndTakingItBackAreSaidOnce)
{
    CJackMidiDriver lister("Tessaly lister");
    std::string err;
    bool failed = true;
    lister.outputPortNames(&err, &failed);
    ASSERT_FALSE(failed);
    const CLinkTexts texts;
    ASSERT_TRUE(stopServer());
    for (int i = 0; i < 5; ++i)
    {
        lister.outputPortNames(&err, &failed);
        EXPECT_TRUE(failed);
    }
    ASSERT_TRUE(restartServer());
    ASSERT_TRUE(PollFor(
        [&]
        {
            lister.outputPortNames(&err, &failed);
            return !failed;
        }));
    lister.outputPortNames(&err, &failed);
    EXPECT_EQ(texts.count("JACK given up"), 1) << texts.all().toStdString();
    EXPECT_EQ(texts.count("answers again"), 1) << texts.all().toStdString();
}
