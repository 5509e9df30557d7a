#pragma once

#include "JackMidi/TestServer.h"
#include "support/TestBudget.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>

#include <jack/jack.h>
#include <signal.h>

#include <cstring>
#include <memory>
#include <string>

// What PipeWire's libjack says its version is; jackd's says none of it.
constexpr const char* PIPEWIRE_JACK_VERSION = "PipeWire";
// How often a PipeWire that is starting or stopping is looked at.
constexpr int PIPEWIRE_LOOK_MS = 50;

// Whether this process runs PipeWire's libjack (as pw-jack makes a program
// do, through the library path) rather than jackd's.
inline bool RunsPipeWiresLibjack()
{
    const char* version = jack_get_version_string();
    return version && std::strstr(version, PIPEWIRE_JACK_VERSION);
}

// A private PipeWire as a desktop runs one, with its session manager
// (wireplumber) and the session bus that the latter needs, all under a
// runtime folder of their own: no other PipeWire, bus or test is reached,
// and none reaches them. PipeWire's libjack finds its server through
// XDG_RUNTIME_DIR (it ignores JACK_DEFAULT_SERVER): enter() points this
// process at it.
class CTestPipeWire : public CTestServer
{
  public:
    CTestPipeWire() = default;
    ~CTestPipeWire() override { release(); }

    CTestPipeWire(const CTestPipeWire&) = delete;
    CTestPipeWire& operator=(const CTestPipeWire&) = delete;

    bool start(std::string& why) override
    {
        if (!RunsPipeWiresLibjack())
        {
            why = "this process runs jackd's libjack, not PipeWire's: run it as pw-jack runs a program "
                  "(LD_LIBRARY_PATH to PipeWire's libjack; package pipewire-jack)";
            return false;
        }
        if (!m_dir.isValid() || !m_log.open())
        {
            why = "the PipeWire's folder or log could not be made";
            return false;
        }
        // A socket's path has room for about 100 bytes.
        if (m_dir.path().size() > 60)
        {
            why = "the temporary folder's path is too long for PipeWire's socket: " +
                  m_dir.path().toStdString();
            return false;
        }
        QDir(m_dir.path()).mkpath("state");
        QDir(m_dir.path()).mkpath("config");
        m_bus = launch("dbus-daemon",
                       {"--session", "--nofork", "--nopidfile", "--address=unix:path=" + busPath()});
        if (!m_bus || !waitFor([this] { return QFileInfo::exists(busPath()); }))
        {
            why = "the session bus did not start (package dbus): " + said();
            return false;
        }
        return startDaemons(why);
    }

    // Stops PipeWire as its user does (SIGTERM) and waits until it and its
    // session manager, which ends with it, have ended.
    bool stop() override
    {
        sayIfEnded(m_pipewire, "pipewire");
        sayIfEnded(m_session, "wireplumber");
        if (m_pipewire && m_pipewire->state() != QProcess::NotRunning)
        {
            ::kill(pid_t(m_pipewire->processId()), SIGCONT);
            m_pipewire->terminate();
            if (!m_pipewire->waitForFinished(TEST_BUDGET_MS))
                end(*m_pipewire);
        }
        if (m_session && m_session->state() != QProcess::NotRunning &&
            !m_session->waitForFinished(TEST_BUDGET_MS))
            end(*m_session);
        const bool stopped = (!m_pipewire || m_pipewire->state() == QProcess::NotRunning) &&
                             (!m_session || m_session->state() == QProcess::NotRunning);
        if (stopped)
        {
            m_pipewire.reset();
            m_session.reset();
        }
        return stopped;
    }
    bool freeze() override { return running(m_pipewire) && stopWholly(pid_t(m_pipewire->processId())); }
    bool thaw() override { return signal(SIGCONT); }
    bool restart(std::string& why) override
    {
        if (!m_bus || !stop())
        {
            why = "no PipeWire of this test to start again";
            return false;
        }
        return startDaemons(why);
    }
    void release() override
    {
        stop();
        if (m_bus)
        {
            m_bus->terminate();
            if (!m_bus->waitForFinished(TEST_BUDGET_MS))
                end(*m_bus);
            m_bus.reset();
        }
        m_pipewire.reset();
        m_session.reset();
    }
    void enter() override
    {
        qputenv("XDG_RUNTIME_DIR", m_dir.path().toLocal8Bit());
        qunsetenv("PIPEWIRE_REMOTE");
        qunsetenv("PIPEWIRE_RUNTIME_DIR");
    }
    QByteArray log() override { return wholeLog(m_log); }

  private:
    QString busPath() const { return m_dir.path() + "/bus"; }
    QString socketPath() const { return m_dir.path() + "/pipewire-0"; }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", m_dir.path());
        env.insert("XDG_STATE_HOME", m_dir.path() + "/state");
        env.insert("XDG_CONFIG_HOME", m_dir.path() + "/config");
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + busPath());
        env.remove("PIPEWIRE_REMOTE");
        env.remove("PIPEWIRE_RUNTIME_DIR");
        env.remove("DISPLAY");
        return env;
    }

    std::unique_ptr<QProcess> launch(const QString& program, const QStringList& args)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = environment();
        // The daemons are not JACK programs: PipeWire's libjack is for this
        // process and the JACK tools it runs.
        env.remove("LD_LIBRARY_PATH");
        process->setProcessEnvironment(env);
        // Nobody reads a pipe while the test runs: the output goes to the
        // log, shown when something fails.
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->setStandardOutputFile(m_log.fileName(), QIODevice::Append);
        process->start(program, args);
        if (!process->waitForStarted(TEST_BUDGET_MS))
            return nullptr;
        return process;
    }

    // Starts PipeWire and its session manager, and waits until a JACK client
    // is taken: a client that opens while a new server is still setting up
    // would fail as no user's does.
    bool startDaemons(std::string& why)
    {
        QFile::remove(socketPath());
        m_pipewire = launch("pipewire", QStringList());
        if (!m_pipewire)
        {
            why = "pipewire could not be run (package pipewire)";
            return false;
        }
        if (!waitFor([this] { return QFileInfo::exists(socketPath()) || !running(m_pipewire); }) ||
            !running(m_pipewire))
        {
            why = "pipewire did not start: " + said();
            return false;
        }
        m_session = launch("wireplumber", QStringList());
        if (!m_session)
        {
            why = "wireplumber could not be run (package wireplumber)";
            return false;
        }
        if (!waitFor([this] { return takesClients() || !running(m_pipewire) || !running(m_session); }) ||
            !running(m_pipewire) || !running(m_session))
        {
            why = "PipeWire did not take a JACK client: " + said();
            return false;
        }
        return true;
    }

    // A JACK tool of PipeWire's libjack gets an answer.
    bool takesClients()
    {
        QProcess lsp;
        QProcessEnvironment env = environment();
        lsp.setProcessEnvironment(env);
        lsp.setProcessChannelMode(QProcess::MergedChannels);
        lsp.start("jack_lsp", QStringList());
        if (!lsp.waitForFinished(TEST_BUDGET_MS))
        {
            end(lsp);
            return false;
        }
        return lsp.exitStatus() == QProcess::NormalExit && lsp.exitCode() == 0;
    }

    template <typename F> static bool waitFor(F&& done)
    {
        QElapsedTimer t;
        t.start();
        while (!done())
        {
            if (t.elapsed() >= TEST_BUDGET_MS)
                return false;
            QThread::msleep(PIPEWIRE_LOOK_MS);
        }
        return true;
    }

    // A daemon that ended before the test stopped it says how in the log,
    // which a failing test shows: PipeWire and its session manager say
    // nothing when a signal ends them.
    void sayIfEnded(const std::unique_ptr<QProcess>& p, const char* name)
    {
        if (!p || (p->state() != QProcess::NotRunning && !p->waitForFinished(0)))
            return;
        QFile log(m_log.fileName());
        if (log.open(QIODevice::Append))
            log.write(QString("%1 ended before the test stopped it (%2 %3)\n")
                          .arg(name, p->exitStatus() == QProcess::NormalExit ? "exit code" : "signal")
                          .arg(p->exitCode())
                          .toLocal8Bit());
    }

    static bool running(const std::unique_ptr<QProcess>& p)
    {
        return p && p->state() != QProcess::NotRunning;
    }

    static void end(QProcess& process)
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.kill();
        process.waitForFinished(TEST_BUDGET_MS);
    }

    bool signal(int sig) { return running(m_pipewire) && ::kill(pid_t(m_pipewire->processId()), sig) == 0; }

    std::string said() { return QString::fromLocal8Bit(log()).toStdString(); }

    QTemporaryDir m_dir{QDir::tempPath() + "/tessaly-pw-XXXXXX"};
    QTemporaryFile m_log;
    std::unique_ptr<QProcess> m_bus;
    std::unique_ptr<QProcess> m_pipewire;
    std::unique_ptr<QProcess> m_session;
};
