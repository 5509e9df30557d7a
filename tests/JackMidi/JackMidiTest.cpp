#include "JackMidi/JackServer.h"

#include "USBConnect/RtMidiDriver.h"
#include "USBConnect/USBConnect.h"

#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

// The production driver against real MIDI ports: a JACK server with the dummy
// backend, and a device on JACK whose input and output are separate clients.
using JackMidi = CJackServerTest;

namespace
{
constexpr uint32_t READ_AT = 0x1000;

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
    ASSERT_TRUE(ExchangeOverJack(peer, "open", [&] { return link.open(word); })) << link.get_last_error();
    EXPECT_EQ(link.getDeviceModeOfIdentification(), 1);
    EXPECT_EQ(link.getNameDeviceInfo().strDisplayName, "Foot Ctrl");

    std::vector<BYTE> buf(pattern.size());
    ASSERT_TRUE(ExchangeOverJack(peer, "flash_read",
                                 [&]
                                 {
                                     peer.device().clearLog();
                                     return link.flash_read(FLASH_TYPE_SYSTEM, READ_AT, buf.data(),
                                                            UINT(buf.size()));
                                 }));
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.end()), pattern);
    EXPECT_EQ(peer.device().requestCount(), 3u); // three chunks
    EXPECT_TRUE(ExchangeOverJack(peer, "check_connect", [&] { return link.check_connect(); }));
    link.close();
    EXPECT_FALSE(link.check_connect());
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
        CRtMidiDriver early("Tessaly Early", RtMidi::UNIX_JACK);
        ASSERT_TRUE(early.openVirtualOutput("gone soon", err)) << err;
        ASSERT_TRUE(peer.open(err)) << err;
    }
    const UINT word = peerWord();

    const CStretchedWaits stretched;
    CUSBConnect link;
    ASSERT_TRUE(ExchangeOverJack(peer, "open", [&] { return link.open(word); })) << link.get_last_error();
    EXPECT_EQ(link.getNameDeviceInfo().strDisplayName, "Foot Ctrl");

    // The shift really happened: our own output now comes first.
    std::unique_ptr<CMidiDriver> lister = CreateMidiDriver("Tessaly lister");
    const std::vector<std::string> ins = lister->inputPortNames();
    ASSERT_EQ(ins.size(), 2u);
    EXPECT_EQ(ins[PortWordInput(word)].rfind(MIDI_OUT_CLIENT_NAME, 0), 0u) << ins[0];
    EXPECT_EQ(ins[PortWordInput(word) + 1], peer.hostInputName());
}

// Trying an API that cannot start prints error lines every time; the process
// decides once, so making and using further drivers prints none.
TEST_F(JackMidi, MidiSystemIsChosenOncePerProcess)
{
    CRtMidiDriver::process_api();
    CStderrCapture capture;
    for (int i = 0; i < 3; ++i)
    {
        CRtMidiDriver driver("Tessaly probe");
        driver.inputPortNames();
        driver.outputPortNames();
    }
    const std::string printed = capture.text();
    EXPECT_EQ(printed.find("ALSA"), std::string::npos) << printed;
}

// RtMidi only warns when its JACK client finds no server, and lists no
// ports: the driver says such a listing failed, so that it is never taken
// as every device gone.
TEST_F(JackMidi, ListingWithoutAServerFails)
{
    const QByteArray server = qgetenv("JACK_DEFAULT_SERVER");
    qputenv("JACK_DEFAULT_SERVER", "tessaly_no_such_server");
    CRtMidiDriver driver("Tessaly lister", RtMidi::UNIX_JACK);
    std::string err;
    bool inFailed = false;
    bool outFailed = false;
    EXPECT_TRUE(driver.inputPortNames(&err, &inFailed).empty());
    EXPECT_TRUE(driver.outputPortNames(&err, &outFailed).empty());
    qputenv("JACK_DEFAULT_SERVER", server);
    EXPECT_TRUE(inFailed);
    EXPECT_TRUE(outFailed);
    EXPECT_EQ(err, "") << "no error for the user: there are simply no ports";

    // With the server there, the same listing works.
    CJackPeer peer("Tessaly Listed");
    ASSERT_TRUE(peer.open(err)) << err;
    CRtMidiDriver lister("Tessaly lister", RtMidi::UNIX_JACK);
    bool failed = true;
    const std::vector<std::string> outs = lister.outputPortNames(&err, &failed);
    EXPECT_FALSE(failed);
    EXPECT_NE(std::find(outs.begin(), outs.end(), peer.hostOutputName()), outs.end());
}
