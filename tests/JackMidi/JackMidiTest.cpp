#include "support/SimDevice.h"

#include "USBConnect/RtMidiDriver.h"
#include "USBConnect/USBConnect.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <mutex>

// The production driver against real MIDI ports: a JACK server with the dummy
// backend (started here, stopped at the end), and a peer client on JACK that
// answers like a device.
namespace
{
const char* const PEER_CLIENT = "TessalyPeer";

QProcessEnvironment jackEnvironment(const QString& server)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("JACK_DEFAULT_SERVER", server);
    env.insert("JACK_NO_AUDIO_RESERVATION", "1");
    return env;
}

bool serverAnswers(const QString& server)
{
    QProcess lsp;
    lsp.setProcessEnvironment(jackEnvironment(server));
    lsp.start("jack_lsp", QStringList());
    return lsp.waitForFinished(3000) && lsp.exitStatus() == QProcess::NormalExit && lsp.exitCode() == 0;
}

// The peer: answers the name query and flash reads from a fixed pattern.
struct SPeer
{
    CRtMidiDriver in{PEER_CLIENT, RtMidi::UNIX_JACK};
    CRtMidiDriver out{PEER_CLIENT, RtMidi::UNIX_JACK};
    std::mutex mutex;
    std::atomic<int> requests{0};

    static uint8_t patternAt(uint32_t addr) { return uint8_t(addr * 31 + 7); }

    static void onMessage(double, std::vector<unsigned char>* message, void* user)
    {
        auto* self = static_cast<SPeer*>(user);
        if (message->size() < 2 || message->front() != 0xF0)
            return;
        const std::vector<uint8_t> b = SimUnpack(message->data() + 1, message->size() - 2);
        if (b.size() < 7)
            return;
        ++self->requests;
        std::vector<uint8_t> reply;
        if (b[2] == 0x11)
        {
            std::vector<uint8_t> payload(27, 0);
            const char name[] = "FootCtrl_7";
            std::copy(name, name + sizeof(name) - 1, payload.begin());
            reply = CSimDevice::makePacket(0x11, payload);
        }
        else if (b[2] == 0x23)
        {
            const uint32_t addr =
                uint32_t(b[7]) | (uint32_t(b[8]) << 8) | (uint32_t(b[9]) << 16) | (uint32_t(b[10]) << 24);
            const uint32_t len = uint32_t(b[11]) | (uint32_t(b[12]) << 8) | (uint32_t(b[13]) << 16);
            std::vector<uint8_t> data(len);
            for (uint32_t i = 0; i < len; ++i)
                data[i] = patternAt(addr + i);
            reply = CSimDevice::makeReadReply(b[6], addr, data);
        }
        else
        {
            return;
        }
        const std::vector<uint8_t> sysex = SimPack(reply);
        std::string err;
        std::lock_guard<std::mutex> lock(self->mutex);
        self->out.send(sysex.data(), sysex.size(), err);
    }
};

int indexOf(const std::vector<std::string>& names, const std::string& needle)
{
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i].find(needle) != std::string::npos)
            return int(i);
    return -1;
}
} // namespace

class JackMidi : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_strServer = QString("tessaly_test_%1").arg(getpid());
        qputenv("JACK_DEFAULT_SERVER", m_strServer.toUtf8());
        qputenv("JACK_NO_AUDIO_RESERVATION", "1");
        m_jack.setProcessEnvironment(jackEnvironment(m_strServer));
        m_jack.setProcessChannelMode(QProcess::MergedChannels);
        // Non-realtime, dummy audio backend, short periods so MIDI moves quickly.
        m_jack.start("jackd", {"-n", m_strServer, "-r", "-d", "dummy", "-p", "128"});
        ASSERT_TRUE(m_jack.waitForStarted(5000)) << "jackd (package jackd2) must be installed";
        QElapsedTimer t;
        t.start();
        while (!serverAnswers(m_strServer) && t.elapsed() < 10000)
            QThread::msleep(100);
        ASSERT_TRUE(serverAnswers(m_strServer)) << m_jack.readAll().toStdString();

        // Host drivers are the production ones. Without an ALSA sequencer the
        // default choice must fall back to JACK on its own.
        const bool alsa = access("/dev/snd/seq", R_OK | W_OK) == 0;
        m_oldFactory = SetMidiDriverFactory(
            [alsa](const std::string& client)
            {
                return std::unique_ptr<CMidiDriver>(
                    new CRtMidiDriver(client, alsa ? RtMidi::UNIX_JACK : RtMidi::UNSPECIFIED));
            });
    }

    void TearDown() override
    {
        SetMidiDriverFactory(m_oldFactory);
        if (m_jack.state() != QProcess::NotRunning)
        {
            m_jack.terminate();
            if (!m_jack.waitForFinished(5000))
                m_jack.kill();
        }
    }

    QString m_strServer;
    QProcess m_jack;
    MidiDriverFactory m_oldFactory;
};

TEST_F(JackMidi, FlashReadThroughRealPorts)
{
    SPeer peer;
    std::string err;
    ASSERT_TRUE(peer.in.openVirtualInput("dev in", &SPeer::onMessage, &peer, err)) << err;
    ASSERT_TRUE(peer.out.openVirtualOutput("dev out", err)) << err;

    std::unique_ptr<CMidiDriver> lister = CreateMidiDriver("Tessaly lister");
    // JACK renames the peer's second client ("TessalyPeer-01"), so match the port.
    const int outIdx = indexOf(lister->outputPortNames(), ":dev in");
    const int inIdx = indexOf(lister->inputPortNames(), ":dev out");
    ASSERT_GE(outIdx, 0);
    ASSERT_GE(inIdx, 0);

    // JACK makes a new connection at the start of a later cycle, so a request
    // sent at once can be lost; like the launcher, try up to three times.
    CUSBConnect link;
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt)
        opened = link.open((UINT(outIdx) << 16) | UINT(inIdx));
    ASSERT_TRUE(opened) << link.get_last_error();
    EXPECT_EQ(link.getDeviceModeOfIdentification(), 1);
    EXPECT_EQ(link.getNameDeviceInfo().strDisplayName, "Foot Ctrl");

    std::vector<BYTE> buf(2500);
    ASSERT_TRUE(link.flash_read(FLASH_TYPE_SYSTEM, 0x1000, buf.data(), UINT(buf.size())));
    for (size_t i = 0; i < buf.size(); ++i)
        ASSERT_EQ(buf[i], SPeer::patternAt(0x1000 + uint32_t(i))) << i;
    EXPECT_EQ(peer.requests.load(), 1 + 3); // name query and three chunks
    EXPECT_TRUE(link.check_connect());
    link.close();
    EXPECT_FALSE(link.check_connect());
}
