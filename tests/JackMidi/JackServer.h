#pragma once

#include "support/SimDevice.h"
#include "support/VirtualMidiBus.h"

#include "support/TestBudget.h"

#include "USBConnect/RtMidiDriver.h"
#include "USBConnect/USBConnect.h"
#include "ZERE/GeneralFunctions.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

// A JACK server of our own with the dummy backend (started for each test,
// stopped after it), and the production driver for every transport and
// watcher the test makes.
class CJackServerTest : public ::testing::Test
{
  protected:
    static QProcessEnvironment jackEnvironment(const QString& server)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("JACK_DEFAULT_SERVER", server);
        env.insert("JACK_NO_AUDIO_RESERVATION", "1");
        return env;
    }

    static bool serverAnswers(const QString& server)
    {
        QProcess lsp;
        lsp.setProcessEnvironment(jackEnvironment(server));
        lsp.start("jack_lsp", QStringList());
        return lsp.waitForFinished(TEST_BUDGET_MS) && lsp.exitStatus() == QProcess::NormalExit &&
               lsp.exitCode() == 0;
    }

    void SetUp() override
    {
        CVirtualMidiBus::instance().reset();
        m_strServer = QString("tessaly_test_%1").arg(getpid());
        qputenv("JACK_DEFAULT_SERVER", m_strServer.toUtf8());
        qputenv("JACK_NO_AUDIO_RESERVATION", "1");
        m_jack.setProcessEnvironment(jackEnvironment(m_strServer));
        m_jack.setProcessChannelMode(QProcess::MergedChannels);
        // Non-realtime, dummy audio backend, short periods so MIDI moves quickly.
        m_jack.start("jackd", {"-n", m_strServer, "-r", "-d", "dummy", "-p", "128"});
        ASSERT_TRUE(m_jack.waitForStarted(TEST_BUDGET_MS)) << "jackd (package jackd2) must be installed";
        QElapsedTimer t;
        t.start();
        while (!serverAnswers(m_strServer) && t.elapsed() < TEST_BUDGET_MS)
            QThread::msleep(100);
        ASSERT_TRUE(serverAnswers(m_strServer)) << m_jack.readAll().toStdString();

        // Host drivers are the production ones. Without an ALSA sequencer the
        // process's own choice must fall back to JACK.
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
        CVirtualMidiBus::instance().reset();
    }

    QString m_strServer;
    QProcess m_jack;
    MidiDriverFactory m_oldFactory;
};

// A reply over real ports crosses the JACK server's cycle and two clients'
// threads, all as slow as a busy machine makes them. While one of these
// lives, every wait of the protocol (its polls and pauses) lasts this many
// times longer, so a budget made for a device on USB has headroom; a reply
// still ends a wait within one poll. Kept to the exchanges with the device:
// a wait that runs out (a port that never answers) lasts as much longer.
class CStretchedWaits
{
  public:
    static constexpr UINT STRETCH = 10;

    CStretchedWaits()
        : m_old(ZERE::SetSleepHook([](UINT ms)
                                   { std::this_thread::sleep_for(std::chrono::milliseconds(ms * STRETCH)); }))
    {
    }
    ~CStretchedWaits() { ZERE::SetSleepHook(m_old); }

    CStretchedWaits(const CStretchedWaits&) = delete;
    CStretchedWaits& operator=(const CStretchedWaits&) = delete;

  private:
    ZERE::SleepHook m_old;
};

// The connection check's budget is a few dozen polls: on a machine whose
// cores are all busy the JACK server may not run a cycle within it, so a
// device that is there gets a few tries with stretched waits, as the
// launcher's next ticks would give it.
inline bool CheckConnectWithRetries(CUSBConnect& link)
{
    const CStretchedWaits stretched;
    for (int attempt = 0; attempt < 10; ++attempt)
        if (link.check_connect())
            return true;
    return false;
}

// A device on JACK as RtMidi makes one: its input and its output are separate
// clients of one name, so JACK renames the second "<name>-01". Behind them a
// simulated device on the in-memory bus answers; the peer carries messages
// between the two.
class CJackPeer
{
  public:
    explicit CJackPeer(const std::string& name) : m_strName(name), m_sim(name) {}
    ~CJackPeer() { CVirtualMidiBus::instance().unlisten(this); }

    CJackPeer(const CJackPeer&) = delete;
    CJackPeer& operator=(const CJackPeer&) = delete;

    // Puts the device's ports on JACK, input first.
    bool open(std::string& err)
    {
        if (!m_in.openVirtualInput(m_strName, &CJackPeer::fromHost, this, err) ||
            !m_out.openVirtualOutput(m_strName, err))
            return false;
        // The simulated device's replies arrive at its input port of the bus.
        auto& bus = CVirtualMidiBus::instance();
        const std::vector<std::string> names = bus.inputNames();
        for (unsigned i = 0; i < names.size(); ++i)
            if (names[i] == m_strName)
            {
                bus.listen(bus.resolveInput(i), this, &CJackPeer::toHost, this);
                return true;
            }
        err = "the simulated device is not on the bus";
        return false;
    }

    CSimDevice& device() { return m_sim; }

    // The device's output (the host's input) as JACK renamed it, and its input.
    std::string hostInputName() const { return m_strName + "-01:" + m_strName; }
    std::string hostOutputName() const { return m_strName + ":" + m_strName; }

  private:
    static void fromHost(double, std::vector<unsigned char>* message, void* user)
    {
        static_cast<CJackPeer*>(user)->m_sim.receiveFromHost(message->data(), message->size());
    }
    static void toHost(double, std::vector<unsigned char>* message, void* user)
    {
        auto* self = static_cast<CJackPeer*>(user);
        std::string err;
        std::lock_guard<std::mutex> lock(self->m_mxOut);
        self->m_out.send(message->data(), message->size(), err);
    }

    std::string m_strName;
    // Made before the JACK clients and gone after them: their callbacks reach it.
    CSimDevice m_sim;
    CRtMidiDriver m_in{m_strName, RtMidi::UNIX_JACK};
    CRtMidiDriver m_out{m_strName, RtMidi::UNIX_JACK};
    std::mutex m_mxOut;
};
