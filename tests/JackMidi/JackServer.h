#pragma once

#include "JackMidi/PipeWireServer.h"
#include "JackMidi/TestServer.h"
#include "support/SimDevice.h"
#include "support/VirtualMidiBus.h"

#include "support/TestBudget.h"

#include "USBConnect/JackClient.h"
#include "USBConnect/JackMidiDriver.h"
#include "USBConnect/USBConnect.h"
#include "USBConnect/USBPort.h"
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
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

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
// What jackd writes when a cycle begins and finds the last one unfinished.
constexpr const char* JACK_UNFINISHED_CYCLE = "Process error";
// The launcher's burst of connection attempts at one plug-in.
constexpr int LAUNCHER_ATTEMPTS = 3;
// Names of test servers that runs at the same time may use.
constexpr int JACK_SERVER_NAMES = 6;
// What jackd says before it ends when a server of its name exists, running
// or stopped: the name is taken, jackd itself is fine.
constexpr const char* JACK_NAME_TAKEN = "server already active";
// How long a run waits for a name while every one is busy, and how often it
// looks again. Another run holds a name for one test at a time, so a name
// frees up within a test's time; CTest ends a test after 300 s, and a wait
// that runs out says so before that.
constexpr int JACK_NAME_WAIT_MINUTES = 4;
constexpr int JACK_NAME_LOOK_AGAIN_MS = 500;
// How often a server that is starting is looked at.
constexpr int JACK_START_LOOK_MS = 100;
// Where JACK keeps what its servers share: their sockets and semaphores, and
// the table of servers. A server's name is one within one /dev/shm, so the
// locks of our names live there too: programs that each have a /dev/shm of
// their own never wait for each other's names.
constexpr const char* JACK_SHM_DIR = "/dev/shm";

// A JACK server of the tests with the dummy backend. It takes a name that no
// other run and no other server has, starts jackd under it, and stops it.
// Nothing of a server it did not start is touched: a name whose server
// exists, running or stopped, is busy and is never asked anything, and the
// only files removed are those that its own servers made and left behind.
class CTestJackServer : public CTestServer
{
  public:
    // Pauses while every name is busy; false once the wait has run out.
    using LookAgain = std::function<bool()>;

    explicit CTestJackServer(QStringList names = defaultNames(), QString program = "jackd")
        : m_names(std::move(names)), m_strProgram(std::move(program))
    {
    }
    ~CTestJackServer() override { release(); }

    CTestJackServer(const CTestJackServer&) = delete;
    CTestJackServer& operator=(const CTestJackServer&) = delete;

    // JACK keeps one table of eight servers for each /dev/shm, and a server
    // that is killed leaves its entry behind; only a new server of the same
    // name takes it back. A few fixed names keep such entries from piling up.
    static QStringList defaultNames()
    {
        QStringList names;
        for (int slot = 0; slot < JACK_SERVER_NAMES; ++slot)
            names.append(QString("tessaly_test_%1").arg(slot));
        return names;
    }

    // Looks again every JACK_NAME_LOOK_AGAIN_MS, for JACK_NAME_WAIT_MINUTES.
    static LookAgain waitForAName()
    {
        auto since = std::make_shared<QElapsedTimer>();
        since->start();
        return [since]
        {
            if (since->elapsed() >= qint64(JACK_NAME_WAIT_MINUTES) * 60 * 1000)
                return false;
            QThread::msleep(JACK_NAME_LOOK_AGAIN_MS);
            return true;
        };
    }

    static QProcessEnvironment environment(const QString& server)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("JACK_DEFAULT_SERVER", server);
        env.insert("JACK_NO_AUDIO_RESERVATION", "1");
        // Asking a server that is not there must not start one.
        env.insert("JACK_NO_START_SERVER", "1");
        return env;
    }

    // Whether the server of this name serves a client. A stopped server keeps
    // the question waiting: only a server known to run is asked.
    static bool answers(const QString& server)
    {
        QProcess lsp;
        lsp.setProcessEnvironment(environment(server));
        lsp.start("jack_lsp", QStringList());
        const bool finished = lsp.waitForFinished(TEST_BUDGET_MS);
        if (!finished)
        {
            lsp.kill();
            lsp.waitForFinished(TEST_BUDGET_MS);
        }
        return finished && lsp.exitStatus() == QProcess::NormalExit && lsp.exitCode() == 0;
    }

    // The process of the server that has this name, running or stopped; 0
    // when none has it (no socket, or only the socket of one that ended); -1
    // when one has it whose process cannot be told. The kernel takes a
    // connection for a stopped server too, so nothing waits on it; the
    // connection closes without a request, which jackd drops once it runs.
    static pid_t serverProcess(const QString& server)
    {
        const QByteArray path = serverSocket(server);
        sockaddr_un addr{};
        if (size_t(path.size()) >= sizeof(addr.sun_path))
            return -1;
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        pid_t pid = -1;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0)
        {
            ucred cred{};
            socklen_t length = sizeof(cred);
            if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0)
                pid = cred.pid;
        }
        else if (errno == ENOENT || errno == ECONNREFUSED)
            pid = 0;
        ::close(fd);
        return pid;
    }

    // What JACK keeps in /dev/shm under a server's name, with the identity of
    // each file: the semaphores of its clients and its socket.
    static std::map<QString, ino_t> filesOf(const QString& server)
    {
        const QString uid = QString::number(getuid());
        const QDir shm(JACK_SHM_DIR);
        std::map<QString, ino_t> files;
        for (const QString& file :
             shm.entryList({"jack_sem." + uid + "_" + server + "_*", "jack_" + server + "_" + uid + "_*"},
                           QDir::Files | QDir::System | QDir::Hidden))
        {
            struct stat st = {};
            if (::lstat(shm.filePath(file).toLocal8Bit().constData(), &st) == 0)
                files[file] = st.st_ino;
        }
        return files;
    }

    // A lock on the name for the runs that share this /dev/shm; -1 while
    // another run holds it.
    static int lockName(const QString& name)
    {
        const QByteArray path =
            QString("%1/tessaly-%2-%3.lock").arg(JACK_SHM_DIR, name).arg(getuid()).toLocal8Bit();
        const int fd = ::open(path.constData(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0)
            return -1;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    // Waits for a name as long as JACK_NAME_WAIT_MINUTES.
    bool start(std::string& why) override { return start(waitForAName(), why); }

    // Takes a name that is free and starts a server under it. While every
    // name is busy, lookAgain() pauses before the names are looked at again.
    // False, with why, when a server did not start or the wait ran out.
    bool start(const LookAgain& lookAgain, std::string& why)
    {
        if (!m_log.isOpen() && !m_log.open())
        {
            why = "the server's log could not be made: " + m_log.errorString().toStdString();
            return false;
        }
        for (;;)
        {
            QStringList busy;
            for (const QString& name : m_names)
            {
                // Two runs that look at one free name together would both
                // start a server of it, and one would use the other's: a name
                // is taken under a lock, held until the server has stopped.
                const int lock = lockName(name);
                if (lock < 0)
                {
                    busy.append(name + ": another test run holds it");
                    continue;
                }
                const pid_t other = serverProcess(name);
                if (other != 0)
                {
                    ::close(lock);
                    busy.append(name + ": a server that this run did not start has it" +
                                (other > 0 ? QString(" (process %1)").arg(other) : QString()));
                    continue;
                }
                m_filesBefore = filesOf(name);
                std::string said;
                switch (startUnder(name, said))
                {
                case EStart::STARTED:
                    m_strName = name;
                    m_nNameLock = lock;
                    return true;
                case EStart::NAME_TAKEN:
                    ::close(lock);
                    busy.append(name + ": jackd said \"" + JACK_NAME_TAKEN + "\"");
                    continue;
                case EStart::FAILED:
                    removeLeftovers(name);
                    ::close(lock);
                    why = said;
                    return false;
                }
            }
            if (!lookAgain())
            {
                why = QString("all %1 server names of the tests stayed busy for %2 minutes: %3")
                          .arg(m_names.size())
                          .arg(JACK_NAME_WAIT_MINUTES)
                          .arg(busy.join("; "))
                          .toStdString();
                return false;
            }
        }
    }

    // Stops the server as its user would (SIGTERM) and waits until it ended;
    // a server that does not end is killed. jackd sometimes ends on a signal
    // of its own while it stops: gone is gone, whatever its exit status.
    bool stop() override
    {
        if (!m_jack)
            return true;
        if (m_jack->state() != QProcess::NotRunning)
        {
            m_jack->terminate();
            if (!m_jack->waitForFinished(TEST_BUDGET_MS))
                end(*m_jack);
        }
        return m_jack->state() == QProcess::NotRunning;
    }
    // Stops the server dead (SIGSTOP) and lets it go on (SIGCONT). Until Qt
    // has seen it end, its process is not reaped and its id stays its own.
    bool freeze() override { return stopWholly(processId()); }
    bool thaw() override { return signal(SIGCONT); }
    // Starts the server again under its name, once it was stopped.
    bool restart(std::string& why) override
    {
        if (m_strName.isEmpty() || !stop())
        {
            why = "no server of this run to start again";
            return false;
        }
        // The server that stopped left the semaphores of the clients it still
        // had. The new one would take them up as they are, posts that no
        // client took included: a client of the name that such a post wakes
        // runs out of turn, the cycle is left unfinished, and the server
        // refuses new clients ("Driver is not running") until it gives the
        // cycle up. Only this run's server made them.
        removeLeftovers(m_strName);
        std::string said;
        switch (startUnder(m_strName, said))
        {
        case EStart::STARTED:
            return true;
        case EStart::NAME_TAKEN:
            why = "a server that this run did not start took " + m_strName.toStdString() +
                  " while this run's was stopped: jackd said \"" + JACK_NAME_TAKEN + "\"";
            return false;
        case EStart::FAILED:
            why = said;
            return false;
        }
        return false;
    }

    // Stops the server, removes what it left behind and lets go of its name.
    // A server that is killed leaves its entry in JACK's table and may leave
    // JACK's shared metadata locked for every later server: it gets all the
    // time it needs to stop. A frozen one is let go on first.
    void release() override
    {
        if (m_jack && m_jack->state() != QProcess::NotRunning)
        {
            thaw();
            stop();
        }
        if (!m_strName.isEmpty() && (!m_jack || m_jack->state() == QProcess::NotRunning))
            removeLeftovers(m_strName);
        if (m_nNameLock >= 0)
        {
            ::close(m_nNameLock);
            m_nNameLock = -1;
        }
    }

    void enter() override
    {
        qputenv("JACK_DEFAULT_SERVER", m_strName.toUtf8());
        qputenv("JACK_NO_AUDIO_RESERVATION", "1");
        qputenv("JACK_NO_START_SERVER", "1");
    }

    // The name taken; empty until a server started.
    const QString& name() const { return m_strName; }
    // The process of the server of this run; 0 when none runs.
    pid_t processId() const
    {
        return m_jack && m_jack->state() != QProcess::NotRunning ? pid_t(m_jack->processId()) : 0;
    }
    // Everything the servers of this run said.
    QByteArray log() override { return wholeLog(m_log); }

  private:
    enum class EStart
    {
        STARTED,
        NAME_TAKEN,
        FAILED
    };

    static QByteArray serverSocket(const QString& server)
    {
        return QString("%1/jack_%2_%3_0").arg(JACK_SHM_DIR, server).arg(getuid()).toLocal8Bit();
    }

    // Ends a process of ours and reaps it.
    static void end(QProcess& process)
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.kill();
        process.waitForFinished(TEST_BUDGET_MS);
    }

    bool signal(int sig)
    {
        const pid_t pid = processId();
        return pid > 0 && ::kill(pid, sig) == 0;
    }

    // What the servers of this run wrote from a place of the log on.
    QByteArray saidSince(qint64 from)
    {
        m_log.seek(from);
        return m_log.readAll().trimmed();
    }

    // Starts jackd under the name and waits until it answers as that name's
    // server. Whatever the outcome, no jackd of this attempt runs but one
    // that started.
    EStart startUnder(const QString& name, std::string& said)
    {
        m_log.seek(m_log.size());
        const qint64 from = m_log.size();
        auto jack = std::make_unique<QProcess>();
        jack->setProcessEnvironment(environment(name));
        // The server reports every late cycle on its output. Nobody reads a
        // pipe while the test runs, and a full pipe stops the whole server in
        // the middle of a cycle: the output goes to a file, shown when the
        // server does not start.
        jack->setProcessChannelMode(QProcess::MergedChannels);
        jack->setStandardOutputFile(m_log.fileName(), QIODevice::Append);
        // Non-realtime, synchronous, dummy audio backend; verbose, so that a
        // failure can show what the server did just before.
        jack->start(m_strProgram,
                    {"-v", "-n", name, "-r", "-S", "-t", QString::number(JACK_CLIENT_TIMEOUT_MS), "-d",
                     "dummy", "-p", QString::number(JACK_PERIOD_FRAMES)});
        if (!jack->waitForStarted(TEST_BUDGET_MS))
        {
            const bool missing = jack->error() == QProcess::FailedToStart;
            const std::string error = jack->errorString().toStdString();
            end(*jack);
            said = missing ? m_strProgram.toStdString() + " could not be run (" + error +
                                 "): jackd (package jackd2) must be installed"
                           : m_strProgram.toStdString() + " did not start: " + error;
            return EStart::FAILED;
        }
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < TEST_BUDGET_MS)
        {
            // A jackd that ends before it answers did not start: its own
            // words say why.
            if (jack->state() == QProcess::NotRunning || jack->waitForFinished(JACK_START_LOOK_MS))
            {
                const QByteArray words = saidSince(from);
                if (words.contains(JACK_NAME_TAKEN))
                    return EStart::NAME_TAKEN;
                said = QString("%1 ended (%2 %3) before it answered as %4; it said:\n%5")
                           .arg(m_strProgram)
                           .arg(jack->exitStatus() == QProcess::NormalExit ? "exit code" : "signal")
                           .arg(jack->exitCode())
                           .arg(name)
                           .arg(QString::fromLocal8Bit(words))
                           .toStdString();
                return EStart::FAILED;
            }
            // A jackd that found its name taken has nothing more to do; it
            // ends at once, and is ended here should it linger.
            if (saidSince(from).contains(JACK_NAME_TAKEN))
            {
                end(*jack);
                return EStart::NAME_TAKEN;
            }
            // Only our own jackd's server is asked whether it answers: one of
            // another that has the name meanwhile may be stopped.
            if (serverProcess(name) == pid_t(jack->processId()) && answers(name))
            {
                m_jack = std::move(jack);
                return EStart::STARTED;
            }
        }
        end(*jack);
        said = QString("%1 did not answer as %2 within %3 s; it said:\n%4")
                   .arg(m_strProgram, name)
                   .arg(TEST_BUDGET_MS / 1000)
                   .arg(QString::fromLocal8Bit(saidSince(from)))
                   .toStdString();
        return EStart::FAILED;
    }

    // A server that stops does not always take away what it keeps in
    // /dev/shm under its name: the semaphores of clients it still had, and
    // its socket when it was killed. Once it has ended they are of no use,
    // and a machine whose test runs take turns would gather them. Only files
    // that were not there before this run took the name are ours, and none
    // is removed while a server has the name (another may have taken it).
    void removeLeftovers(const QString& name)
    {
        if (serverProcess(name) != 0)
            return;
        QDir shm(JACK_SHM_DIR);
        for (const auto& file : filesOf(name))
        {
            const auto before = m_filesBefore.find(file.first);
            if (before == m_filesBefore.end() || before->second != file.second)
                shm.remove(file.first);
        }
    }

    QStringList m_names;
    QString m_strProgram;
    QString m_strName;
    int m_nNameLock = -1;
    // The files of the name before this run's first server of it started.
    std::map<QString, ino_t> m_filesBefore;
    QTemporaryFile m_log;
    std::unique_ptr<QProcess> m_jack;
};

// A JACK server of our own with the dummy backend (started for each test,
// stopped after it), and the production driver for every transport and
// watcher the test makes.
class CJackServerTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        CVirtualMidiBus::instance().reset();
        for (const char* name : SERVER_ENVIRONMENT)
            m_environment.emplace_back(name, qgetenv(name), qEnvironmentVariableIsSet(name));
        if (RunsOnPipeWire())
            m_server = std::make_unique<CTestPipeWire>();
        else
            m_server = std::make_unique<CTestJackServer>();
        // jackd's servers are reached only through jackd's libjack: a run
        // meant for jackd that loaded PipeWire's would test PipeWire.
        ASSERT_EQ(RunsPipeWiresLibjack(), RunsOnPipeWire())
            << "the libjack this process loaded (" << jack_get_version_string()
            << ") is not the one of the server the run asks for (" << TEST_SERVER_VARIABLE << ")";
        std::string why;
        ASSERT_TRUE(m_server->start(why)) << why;
        m_server->enter();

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

    // Whether the run asks for PipeWire's JACK, as CTest does for the runs
    // that load its libjack; else the tests start jackd.
    static bool RunsOnPipeWire() { return qgetenv(TEST_SERVER_VARIABLE) == "pipewire"; }

    bool stopServer() { return m_server->stop(); }
    bool freezeServer() { return m_server->freeze(); }
    bool thawServer() { return m_server->thaw(); }
    // How often the server has so far skipped a client that ran late, or
    // begun a cycle that found the last one unfinished: while it does, the
    // machine keeps it from finishing its cycles, and it takes up no new
    // connection.
    int serverLateReports()
    {
        const QByteArray log = m_server->log();
        return log.count(JACK_SKIPPED_CLIENT) + log.count(JACK_UNFINISHED_CYCLE);
    }
    ::testing::AssertionResult restartServer()
    {
        std::string why;
        if (m_server->restart(why))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << why;
    }

    void TearDown() override
    {
        SetMidiDriverFactory(m_oldFactory);
        SetJackMessageObserver(nullptr);
        QByteArray log;
        if (m_server)
        {
            m_server->release();
            log = m_server->log();
        }
        for (const auto& variable : m_environment)
        {
            if (std::get<2>(variable))
                qputenv(std::get<0>(variable), std::get<1>(variable));
            else
                qunsetenv(std::get<0>(variable));
        }
        // A busy server skips a client that runs late, and what the client
        // wrote in that cycle may be lost: the program asks again then, and
        // each test's own checks judge what arrived. A skip alone fails no
        // test; it is told, and shown in full when the test fails.
        if (const int skipped = log.count(JACK_SKIPPED_CLIENT))
            std::cout << "The server skipped " << skipped << " client(s) that ran late" << std::endl;
        // Nor may libjack have closed clients itself inside an open: the
        // program closes those of a server that went away, in their time.
        EXPECT_EQ(libjackCleanups(), 0) << "libjack closed clients of a server that went away itself";
        if (HasFailure())
            showServerTrouble(log);
        CVirtualMidiBus::instance().reset();
    }

    // What the server did up to its first line of trouble (or its first stop),
    // without its notifications to clients, which say nothing of the graph;
    // then what libjack said in this process.
    void showServerTrouble(const QByteArray& log)
    {
        static const char* const trouble[] = {JACK_SKIPPED_CLIENT,     JACK_UNFINISHED_CYCLE,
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
                  << log.count(JACK_UNFINISHED_CYCLE) << " cycle(s) that found the graph unfinished; "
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

    static constexpr const char* TEST_SERVER_VARIABLE = "TESSALY_TEST_JACK";
    // What the servers' enter() sets, put back after the test.
    static constexpr const char* SERVER_ENVIRONMENT[] = {"JACK_DEFAULT_SERVER",  "JACK_NO_AUDIO_RESERVATION",
                                                         "JACK_NO_START_SERVER", "XDG_RUNTIME_DIR",
                                                         "PIPEWIRE_REMOTE",      "PIPEWIRE_RUNTIME_DIR"};
    static constexpr const char* LIBJACK_CLEANED_UP = "clients are still allocated";
    static constexpr int SERVER_LINES_BEFORE = 80;
    static constexpr int SERVER_LINES_AFTER = 20;
    static constexpr size_t LIBJACK_LINES_SHOWN = 40;
    std::mutex m_mxLibjack;
    std::deque<std::string> m_libjack;
    int m_nLibjackCleanups = 0;
    std::vector<std::tuple<const char*, QByteArray, bool>> m_environment;
    std::unique_ptr<CTestServer> m_server;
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

// The program's own JACK driver, counting the messages it sent that are
// the one it is given: what left the program, whether or not the server
// carried it to the device. A busy PipeWire loses a message now and then
// where jackd carries each; a test on both counts at both ends.
class CCountingJackDriver : public CMidiDriver
{
  public:
    CCountingJackDriver(const std::string& client, std::vector<unsigned char> counted,
                        std::shared_ptr<std::atomic<size_t>> sent)
        : m_driver(client), m_counted(std::move(counted)), m_sent(std::move(sent))
    {
    }

    // A factory of such drivers, for SetMidiDriverFactory().
    static MidiDriverFactory factory(const std::vector<unsigned char>& counted,
                                     const std::shared_ptr<std::atomic<size_t>>& sent)
    {
        return [counted, sent](const std::string& client)
        { return std::unique_ptr<CMidiDriver>(new CCountingJackDriver(client, counted, sent)); };
    }
    // The message a packet of the protocol makes on the wire.
    static std::vector<unsigned char> wireMessage(const BYTE* packet, UINT len)
    {
        BYTE message[128];
        return std::vector<unsigned char>(message, message + u8ToMidi(packet, len, message));
    }

    std::vector<std::string> inputPortNames(std::string* err, bool* failed) override
    {
        return m_driver.inputPortNames(err, failed);
    }
    std::vector<std::string> outputPortNames(std::string* err, bool* failed) override
    {
        return m_driver.outputPortNames(err, failed);
    }
    bool openOutput(unsigned index, const std::string& portName, std::string& err) override
    {
        return m_driver.openOutput(index, portName, err);
    }
    bool openInput(unsigned index, const std::string& portName, unsigned queueLimit, InputCallback cb,
                   void* user, std::string& err) override
    {
        return m_driver.openInput(index, portName, queueLimit, cb, user, err);
    }
    void closeOutput(std::string& err) override { m_driver.closeOutput(err); }
    void closeInput(std::string& err) override { m_driver.closeInput(err); }
    bool isOutputOpen() const override { return m_driver.isOutputOpen(); }
    bool isInputOpen() const override { return m_driver.isInputOpen(); }
    bool send(const unsigned char* data, size_t len, std::string& err) override
    {
        const bool sent = m_driver.send(data, len, err);
        if (sent && len == m_counted.size() && std::equal(data, data + len, m_counted.begin()))
            ++*m_sent;
        return sent;
    }
    bool isPortDead() const override { return m_driver.isPortDead(); }
    unsigned systemGeneration() const override { return m_driver.systemGeneration(); }
    EMidiPortNaming portNaming() const override { return m_driver.portNaming(); }

  private:
    CJackMidiDriver m_driver;
    std::vector<unsigned char> m_counted;
    std::shared_ptr<std::atomic<size_t>> m_sent;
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
        unplug();
        return plugIn(err);
    }
    // The device's ports leave the server, as when it is unplugged, and come
    // back under the same names.
    void unplug() { closePorts(); }
    bool plugIn(std::string& err) { return openPorts(err); }

    CSimDevice& device() { return m_sim; }
    // The name of its clients and ports.
    const std::string& name() const { return m_strName; }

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
