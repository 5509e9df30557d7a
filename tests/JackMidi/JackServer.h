#pragma once

#include "support/SimDevice.h"
#include "support/VirtualMidiBus.h"

#include "support/TestBudget.h"

#include "USBConnect/JackClient.h"
#include "USBConnect/JackMidiDriver.h"
#include "USBConnect/USBConnect.h"
#include "ZERE/GeneralFunctions.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryFile>
#include <QThread>

#include <gtest/gtest.h>

#include <jack/jack.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// Frames per cycle of the test's server: a cycle of about 21 ms.
constexpr int JACK_PERIOD_FRAMES = 1024;
// How long the server waits for a client to finish its cycle. The server
// runs synchronously: a cycle ends only once every client has finished it,
// so a client that a busy machine keeps from running delays the cycle
// instead of being skipped (an asynchronous server skips it, and its MIDI of
// that cycle is lost or handed again). Only a client stalled this long is
// given up.
constexpr int JACK_CLIENT_TIMEOUT_MS = 10000;
// What the server writes when it skips a client that had not finished.
constexpr const char* JACK_SKIPPED_CLIENT = "was not finished";
// Names of test servers that runs at the same time may use.
constexpr int JACK_SERVER_NAMES = 6;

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
        // Asking a server that is not there must not start one.
        env.insert("JACK_NO_START_SERVER", "1");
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

    // A lock of the machine on the server name; -1 while another run holds it.
    static int lockName(const QString& name)
    {
        const QByteArray path = QDir(QDir::tempPath()).filePath("tessaly-" + name + ".lock").toLocal8Bit();
        const int fd = ::open(path.constData(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
        if (fd < 0)
            return -1;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    // A server that stops does not always take away what it keeps in
    // /dev/shm under its name: the semaphores of clients it still had, and
    // its socket when it was killed. Once it has ended they are of no use,
    // and a machine whose test runs take turns would gather them.
    static void removeServerLeftovers(const QString& server)
    {
        const QString uid = QString::number(getuid());
        QDir shm("/dev/shm");
        const QStringList leftovers =
            shm.entryList({"jack_sem." + uid + "_" + server + "_*", "jack_" + server + "_" + uid + "_*"},
                          QDir::Files | QDir::System | QDir::Hidden);
        for (const QString& file : leftovers)
            shm.remove(file);
    }

    // Starts jackd under this name; false when it ends before it answers (a
    // server of that name is running already, say).
    bool startServer(const QString& name)
    {
        m_jack.setProcessEnvironment(jackEnvironment(name));
        // The server reports every late cycle on its output. Nobody reads a
        // pipe while the test runs, and a full pipe stops the whole server in
        // the middle of a cycle: the output goes to a file, shown when the
        // server does not start.
        m_jack.setProcessChannelMode(QProcess::MergedChannels);
        m_jack.setStandardOutputFile(m_log.fileName(), QIODevice::Append);
        // Non-realtime, synchronous, dummy audio backend; verbose, so that a
        // failure can show what the server did just before.
        m_jack.start("jackd", {"-v", "-n", name, "-r", "-S", "-t", QString::number(JACK_CLIENT_TIMEOUT_MS),
                               "-d", "dummy", "-p", QString::number(JACK_PERIOD_FRAMES)});
        if (!m_jack.waitForStarted(TEST_BUDGET_MS))
            return false;
        QElapsedTimer t;
        t.start();
        while (m_jack.state() == QProcess::Running && t.elapsed() < TEST_BUDGET_MS)
        {
            if (serverAnswers(name))
                return m_jack.state() == QProcess::Running;
            QThread::msleep(100);
        }
        return false;
    }

    void SetUp() override
    {
        CVirtualMidiBus::instance().reset();
        ASSERT_TRUE(m_log.open());
        // JACK keeps one table of eight servers for the whole machine, and a
        // server that is killed leaves its entry behind; only a new server of
        // the same name takes it back. A few fixed names keep such entries
        // from piling up; a name whose server answers belongs to a run going
        // on now.
        // Two runs that look at one free name together would both start a
        // server of it, and one would use the other's: a name is taken under
        // a lock of the machine, held until the server has stopped.
        bool triedToStart = false;
        for (int slot = 0; slot < JACK_SERVER_NAMES && m_strServer.isEmpty(); ++slot)
        {
            const QString name = QString("tessaly_test_%1").arg(slot);
            const int lock = lockName(name);
            if (lock < 0)
                continue;
            if (serverAnswers(name))
            {
                ::close(lock);
                continue;
            }
            triedToStart = true;
            if (startServer(name))
            {
                m_strServer = name;
                m_nNameLock = lock;
            }
            else
            {
                // What a server that did not start left behind is of no use.
                removeServerLeftovers(name);
                ::close(lock);
            }
        }
        ASSERT_FALSE(m_strServer.isEmpty())
            << (triedToStart
                    ? "jackd (package jackd2) must be installed; it said:\n" + m_log.readAll().toStdString()
                    : "all " + std::to_string(JACK_SERVER_NAMES) +
                          " server names of the tests are busy: other test runs hold them");
        qputenv("JACK_DEFAULT_SERVER", m_strServer.toUtf8());
        qputenv("JACK_NO_AUDIO_RESERVATION", "1");
        qputenv("JACK_NO_START_SERVER", "1");

        // Host drivers are the production ones. Without an ALSA sequencer the
        // process's own choice must fall back to JACK: the default factory.
        const bool alsa = access("/dev/snd/seq", R_OK | W_OK) == 0;
        MidiDriverFactory jack;
        if (alsa)
            jack = [](const std::string& client)
            { return std::unique_ptr<CMidiDriver>(new CJackMidiDriver(client)); };
        m_oldFactory = SetMidiDriverFactory(jack);

        // What libjack says in this process, shown when the test fails.
        SetJackMessageObserver(
            [this](const char* text)
            {
                if (std::strstr(text, "ClientNotify"))
                    return;
                std::lock_guard<std::mutex> lock(m_mxLibjack);
                if (std::strstr(text, LIBJACK_CLEANED_UP))
                    ++m_nLibjackCleanups;
                m_libjack.push_back(text);
                if (m_libjack.size() > LIBJACK_LINES_SHOWN)
                    m_libjack.pop_front();
            });
    }

    // Stops the server as its user would (SIGTERM) and waits until it ended;
    // a server that does not end is killed. jackd sometimes ends on a signal
    // of its own while it stops: gone is gone, whatever its exit status.
    bool stopServer()
    {
        m_jack.terminate();
        if (!m_jack.waitForFinished(TEST_BUDGET_MS))
        {
            m_jack.kill();
            m_jack.waitForFinished(TEST_BUDGET_MS);
        }
        return m_jack.state() == QProcess::NotRunning;
    }
    // Stops the server dead (SIGSTOP) and lets it go on (SIGCONT).
    bool freezeServer() { return ::kill(pid_t(m_jack.processId()), SIGSTOP) == 0; }
    bool thawServer() { return ::kill(pid_t(m_jack.processId()), SIGCONT) == 0; }
    // Starts the server again under its name, once it was stopped.
    bool restartServer() { return startServer(m_strServer); }

    void TearDown() override
    {
        SetMidiDriverFactory(m_oldFactory);
        SetJackMessageObserver(nullptr);
        // A server that is killed leaves its entry in JACK's table and may
        // leave JACK's shared metadata locked for every later server: it gets
        // all the time it needs to stop. A frozen one is let go on first.
        if (m_jack.state() != QProcess::NotRunning)
        {
            thawServer();
            stopServer();
        }
        if (m_jack.state() == QProcess::NotRunning && !m_strServer.isEmpty())
            removeServerLeftovers(m_strServer);
        m_log.seek(0);
        const QByteArray log = m_log.readAll();
        // Nothing here accepts a lost or repeated message: the server must
        // not have skipped a client, whatever the load.
        EXPECT_EQ(log.count(JACK_SKIPPED_CLIENT), 0) << "the server skipped a client";
        // Nor may libjack have closed clients itself inside an open: the
        // program closes those of a server that went away, in their time.
        EXPECT_EQ(libjackCleanups(), 0) << "libjack closed clients of a server that went away itself";
        if (HasFailure())
            showServerTrouble(log);
        if (m_nNameLock >= 0)
        {
            ::close(m_nNameLock);
            m_nNameLock = -1;
        }
        CVirtualMidiBus::instance().reset();
    }

    // What the server did up to its first line of trouble (or its first stop),
    // without its notifications to clients, which say nothing of the graph;
    // then what libjack said in this process.
    void showServerTrouble(const QByteArray& log)
    {
        static const char* const trouble[] = {JACK_SKIPPED_CLIENT,     "Process error",
                                              "Driver is not running", "Cannot create new client",
                                              "SuspendRefNum error",   "wait error"};
        QList<QByteArray> lines;
        for (const QByteArray& line : log.split('\n'))
            if (!line.contains("ClientNotify") && !line.contains("Notification") && !line.trimmed().isEmpty())
                lines.append(line);
        int first = lines.size();
        for (int i = 0; i < lines.size() && first == lines.size(); ++i)
            for (const char* mark : trouble)
                if (lines.at(i).contains(mark))
                {
                    first = i;
                    break;
                }
        const bool troubled = first < lines.size();
        // Without trouble, what led up to the first stop (the test's own).
        for (int i = 0; i < lines.size() && first == lines.size(); ++i)
            if (lines.at(i).contains("caught signal"))
                first = i;
        const int from = std::max(0, first - SERVER_LINES_BEFORE);
        const int to = std::min(int(lines.size()), first + SERVER_LINES_AFTER);
        std::cout << "The server reported " << log.count(JACK_SKIPPED_CLIENT) << " skipped client(s) and "
                  << log.count("Process error") << " cycle(s) that found the graph unfinished; "
                  << (troubled ? "up to its first trouble" : "up to its first stop") << ":\n";
        for (int i = from; i < to; ++i)
            std::cout << lines.at(i).toStdString() << '\n';
        std::lock_guard<std::mutex> lock(m_mxLibjack);
        std::cout << "libjack in this process said last:\n";
        for (const std::string& text : m_libjack)
            std::cout << text << '\n';
        std::cout << std::flush;
    }

    // How often libjack closed clients of a server that went away itself,
    // inside an open, instead of the program closing them.
    int libjackCleanups()
    {
        std::lock_guard<std::mutex> lock(m_mxLibjack);
        return m_nLibjackCleanups;
    }

    static constexpr const char* LIBJACK_CLEANED_UP = "clients are still allocated";
    static constexpr int SERVER_LINES_BEFORE = 80;
    static constexpr int SERVER_LINES_AFTER = 20;
    static constexpr size_t LIBJACK_LINES_SHOWN = 40;
    std::mutex m_mxLibjack;
    std::deque<std::string> m_libjack;
    int m_nLibjackCleanups = 0;
    QString m_strServer;
    int m_nNameLock = -1;
    QTemporaryFile m_log;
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

// A device on JACK as the JACK driver (and RtMidi before it) makes one: its
// input and its output are separate clients of one name, so JACK renames the
// second "<name>-01". Behind them a simulated device on the in-memory bus
// answers; the peer carries messages between the two.
class CJackPeer
{
  public:
    explicit CJackPeer(const std::string& name) : m_strName(name), m_sim(name) {}
    ~CJackPeer()
    {
        m_sim.setHandler(nullptr);
        CVirtualMidiBus::instance().unlisten(this);
    }

    CJackPeer(const CJackPeer&) = delete;
    CJackPeer& operator=(const CJackPeer&) = delete;

    // Puts the device's ports on JACK, input first.
    bool open(std::string& err)
    {
        if (!openPorts(err))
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

    // A mode change makes the device leave JACK as a USB device does: both of
    // its clients close, and after ms they come back under the same names in
    // the other mode.
    void reenumerateOnModeChange(int ms)
    {
        m_sim.setHandler(
            [this, ms](CSimDevice& dev, const SSimRequest& r)
            {
                if (r.eKind != SSimRequest::KIND_PACKET || r.cmd != 0x50)
                    return false;
                // A request the device misses: it neither answers nor leaves.
                if (m_nDropModeChanges.load() != 0)
                {
                    if (m_nDropModeChanges.load() > 0)
                        --m_nDropModeChanges;
                    return true;
                }
                dev.setMode(!dev.inUpdateMode());
                ++m_nDepartures;
                closePorts();
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                std::string err;
                if (!openPorts(err))
                    ADD_FAILURE() << "the device could not come back: " << err;
                ++m_nReenumerations;
                return true;
            });
    }
    // The next n mode changes (every one when n is negative) are missed.
    void dropModeChanges(int n) { m_nDropModeChanges = n; }
    // Re-enumerations finished (the ports are back), and begun (the ports
    // are closing or gone).
    int reenumerations() const { return m_nReenumerations.load(); }
    int departures() const { return m_nDepartures.load(); }

    // After the server went away: the device's ports come back on the
    // server that runs now, under the same names.
    bool reopen(std::string& err)
    {
        closePorts();
        return openPorts(err);
    }

    CSimDevice& device() { return m_sim; }

    // What reached the device and what it sent back, for a failure's message:
    // the command of every packet it got, and its replies sent and refused.
    std::string exchangeLog() const
    {
        std::string log = "device got:";
        char hex[4];
        for (const SSimRequest& r : m_sim.requests())
        {
            std::snprintf(hex, sizeof(hex), " %02x", r.cmd);
            log += hex;
        }
        return log + "; replies sent " + std::to_string(m_nRepliesSent.load()) + ", refused " +
               std::to_string(m_nRepliesRefused.load());
    }

    // The device's output (the host's input) as JACK renamed it, and its input.
    std::string hostInputName() const { return m_strName + "-01:" + m_strName; }
    std::string hostOutputName() const { return m_strName + ":" + m_strName; }

  private:
    bool openPorts(std::string& err)
    {
        std::unique_ptr<CJackMidiDriver> in(new CJackMidiDriver(m_strName));
        std::unique_ptr<CJackMidiDriver> out(new CJackMidiDriver(m_strName));
        if (!in->openVirtualInput(m_strName, &CJackPeer::fromHost, this, err) ||
            !out->openVirtualOutput(m_strName, err))
            return false;
        std::lock_guard<std::mutex> lock(m_mxPorts);
        m_in = std::move(in);
        m_out = std::move(out);
        return true;
    }
    void closePorts()
    {
        std::unique_ptr<CJackMidiDriver> in;
        std::unique_ptr<CJackMidiDriver> out;
        {
            std::lock_guard<std::mutex> lock(m_mxPorts);
            in = std::move(m_in);
            out = std::move(m_out);
        }
        // Closing a client waits for its JACK thread, which may be handing a
        // message to the device: not under the lock.
        in.reset();
        out.reset();
    }

    static void fromHost(double, std::vector<unsigned char>* message, void* user)
    {
        static_cast<CJackPeer*>(user)->m_sim.receiveFromHost(message->data(), message->size());
    }
    static void toHost(double, std::vector<unsigned char>* message, void* user)
    {
        auto* self = static_cast<CJackPeer*>(user);
        std::string err;
        std::lock_guard<std::mutex> lock(self->m_mxPorts);
        if (self->m_out && self->m_out->send(message->data(), message->size(), err))
            ++self->m_nRepliesSent;
        else
            ++self->m_nRepliesRefused;
    }

    std::string m_strName;
    std::atomic<int> m_nReenumerations{0};
    std::atomic<int> m_nDepartures{0};
    std::atomic<int> m_nDropModeChanges{0};
    std::atomic<int> m_nRepliesSent{0};
    std::atomic<int> m_nRepliesRefused{0};
    // Made before the JACK clients and gone after them: their callbacks reach it.
    CSimDevice m_sim;
    std::mutex m_mxPorts;
    std::unique_ptr<CJackMidiDriver> m_in;
    std::unique_ptr<CJackMidiDriver> m_out;
};
