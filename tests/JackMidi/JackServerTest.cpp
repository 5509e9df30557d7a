#include "JackMidi/JackServer.h"
#include "support/PromptRecorder.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/file.h>
#include <unistd.h>

// The tests' own server beside servers it did not start: one started by
// hand under a name of the tests, running or stopped, and other runs that
// hold names.
namespace
{
// Names of these tests alone, so that no fixture of another run takes them.
const QStringList NAMES = {"tessaly_fixture_0", "tessaly_fixture_1"};

// Runs of these tests that share a /dev/shm take turns: each starts servers
// under the same names.
class CTurn
{
  public:
    CTurn()
        : m_fd(::open(
              QString("%1/tessaly-fixture-tests-%2.lock").arg(JACK_SHM_DIR).arg(getuid()).toLocal8Bit(),
              O_CREAT | O_RDWR | O_CLOEXEC, 0600))
    {
        if (m_fd >= 0)
            flock(m_fd, LOCK_EX);
    }
    ~CTurn()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CTurn(const CTurn&) = delete;
    CTurn& operator=(const CTurn&) = delete;

  private:
    int m_fd;
};

// A server started as a person starts one, outside the tests' own; let go
// on and stopped however the test ends.
class CForeignServer
{
  public:
    explicit CForeignServer(const QString& name) : m_strName(name)
    {
        m_jack.setProcessEnvironment(CTestJackServer::environment(name));
        m_jack.setProcessChannelMode(QProcess::MergedChannels);
        m_jack.setStandardOutputFile(QProcess::nullDevice());
        m_jack.start("jackd", {"-n", name, "-r", "-d", "dummy", "-p", QString::number(JACK_PERIOD_FRAMES)});
    }
    ~CForeignServer() { end(); }
    CForeignServer(const CForeignServer&) = delete;
    CForeignServer& operator=(const CForeignServer&) = delete;

    // True once its own process answers as the server of its name.
    bool up()
    {
        if (!m_jack.waitForStarted(TEST_BUDGET_MS))
            return false;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < TEST_BUDGET_MS)
        {
            if (m_jack.state() == QProcess::NotRunning || m_jack.waitForFinished(JACK_START_LOOK_MS))
                return false;
            if (CTestJackServer::serverProcess(m_strName) == pid() && CTestJackServer::answers(m_strName))
                return true;
        }
        return false;
    }
    pid_t pid() const { return pid_t(m_jack.processId()); }
    bool freeze() { return m_jack.state() != QProcess::NotRunning && ::kill(pid(), SIGSTOP) == 0; }
    bool thaw() { return m_jack.state() != QProcess::NotRunning && ::kill(pid(), SIGCONT) == 0; }
    // Lets it go on and stops it; true once it has ended.
    bool end()
    {
        if (m_jack.state() != QProcess::NotRunning)
        {
            thaw();
            m_jack.terminate();
            if (!m_jack.waitForFinished(TEST_BUDGET_MS))
            {
                m_jack.kill();
                m_jack.waitForFinished(TEST_BUDGET_MS);
            }
        }
        return m_jack.state() == QProcess::NotRunning;
    }

  private:
    QString m_strName;
    QProcess m_jack;
};

// A lock on a name, as another run holds it.
class CHeldName
{
  public:
    explicit CHeldName(const QString& name) : m_fd(CTestJackServer::lockName(name)) {}
    ~CHeldName() { letGo(); }
    CHeldName(const CHeldName&) = delete;
    CHeldName& operator=(const CHeldName&) = delete;

    bool held() const { return m_fd >= 0; }
    void letGo()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

  private:
    int m_fd;
};
} // namespace

// A stopped server answers no question, yet its name is taken: the tests'
// server starts under the next name, and the stopped one keeps every file it
// has and answers once it goes on.
TEST(JackMidiFixture, StoppedServerItDidNotStartKeepsItsNameAndFiles)
{
    CTurn turn;
    CForeignServer foreign(NAMES[0]);
    ASSERT_TRUE(foreign.up());
    ASSERT_TRUE(foreign.freeze());
    const std::map<QString, ino_t> files = CTestJackServer::filesOf(NAMES[0]);
    ASSERT_FALSE(files.empty());

    int looks = 0;
    std::string why;
    CTestJackServer server(NAMES);
    ASSERT_TRUE(server.start(
        [&]
        {
            ++looks;
            return false;
        },
        why))
        << why;
    EXPECT_EQ(server.name(), NAMES[1]);
    EXPECT_EQ(looks, 0) << "a name was free";
    EXPECT_EQ(CTestJackServer::serverProcess(NAMES[1]), server.processId());
    EXPECT_TRUE(CTestJackServer::answers(NAMES[1]));
    server.release();
    EXPECT_TRUE(CTestJackServer::filesOf(NAMES[1]).empty()) << "the run's own server left files behind";

    EXPECT_EQ(CTestJackServer::filesOf(NAMES[0]), files) << "the stopped server's files changed";
    ASSERT_TRUE(foreign.thaw());
    EXPECT_EQ(CTestJackServer::serverProcess(NAMES[0]), foreign.pid());
    EXPECT_TRUE(CTestJackServer::answers(NAMES[0])) << "the stopped server no longer answers once it goes on";
    EXPECT_TRUE(foreign.end());
}

// A server of another that takes the name while the tests' own is stopped:
// jackd, started again, says the name is taken and ends; the other server
// and its files are left as they are.
TEST(JackMidiFixture, StartAgainUnderANameAnotherServerTookSaysSoAndEnds)
{
    CTurn turn;
    CTestJackServer server({NAMES[0]});
    std::string why;
    ASSERT_TRUE(server.start([] { return false; }, why)) << why;
    ASSERT_TRUE(server.stop());
    CForeignServer foreign(NAMES[0]);
    ASSERT_TRUE(foreign.up());
    ASSERT_TRUE(foreign.freeze());
    const std::map<QString, ino_t> files = CTestJackServer::filesOf(NAMES[0]);

    EXPECT_FALSE(server.restart(why));
    EXPECT_EQ(why,
              "a server that this run did not start took tessaly_fixture_0 while this run's was stopped: "
              "jackd said \"server already active\"");
    EXPECT_EQ(server.processId(), 0) << "the jackd that found its name taken still runs";
    server.release();

    EXPECT_EQ(CTestJackServer::filesOf(NAMES[0]), files) << "the other server's files changed";
    ASSERT_TRUE(foreign.thaw());
    EXPECT_EQ(CTestJackServer::serverProcess(NAMES[0]), foreign.pid());
    EXPECT_TRUE(CTestJackServer::answers(NAMES[0]));
    EXPECT_TRUE(foreign.end());
}

// A jackd that cannot start is said in its own words, or as missing when it
// cannot be run at all, and no other name is tried; one that says its name
// is taken is ended even if it lingers, and the next name is tried. No
// jackd of a failed start is left running.
TEST(JackMidiFixture, JackdThatDoesNotStartIsSaidAsItIsAndEnded)
{
    CTurn turn;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pids = dir.filePath("pids");
    // Stand-ins for jackd, called with its arguments ("-v -n NAME ..."); each
    // notes its process.
    const auto script = [&](const QString& name, const QByteArray& body)
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\necho $$ >>'" + pids.toLocal8Bit() + "'\n" + body);
        file.close();
        EXPECT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        return file.fileName();
    };
    const QString failing = script("failing", "echo 'cannot lock down memory'\nexit 3\n");
    const QString lingering = script("lingering", "echo \"\\`$3' server already active\"\nexec sleep 600\n");
    const QString missing = dir.filePath("no-jackd");
    const struct
    {
        QString program;
        std::string why;
        int looks;
    } cases[] = {
        {missing,
         missing.toStdString() + " could not be run (execve: No such file or directory): "
                                 "jackd (package jackd2) must be installed",
         0},
        {failing,
         failing.toStdString() + " ended (exit code 3) before it answered as tessaly_fixture_0; "
                                 "it said:\ncannot lock down memory",
         0},
        {lingering,
         "all 2 server names of the tests stayed busy for 4 minutes: tessaly_fixture_0: jackd said \"server "
         "already active\"; tessaly_fixture_1: jackd said \"server already active\"",
         1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.program.toStdString());
        QFile::remove(pids);
        int looks = 0;
        std::string why;
        CTestJackServer server(NAMES, c.program);
        EXPECT_FALSE(server.start(
            [&]
            {
                ++looks;
                return false;
            },
            why));
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(looks, c.looks);
        EXPECT_EQ(server.processId(), 0);
        QFile started(pids);
        const QList<QByteArray> noted =
            started.open(QIODevice::ReadOnly) ? started.readAll().split('\n') : QList<QByteArray>();
        for (const QByteArray& pid : noted)
        {
            if (!pid.trimmed().isEmpty())
            {
                EXPECT_NE(::kill(pid_t(pid.trimmed().toInt()), 0), 0)
                    << "process " << pid.trimmed().toStdString() << " still runs";
            }
        }
        CHeldName name(NAMES[0]);
        EXPECT_TRUE(name.held()) << "the name stayed taken";
    }
}

// While every name is busy (another run holds one, a server that the tests
// did not start has the other, stopped) the run waits, and takes the first
// name that frees up; a wait that runs out says which name was busy and why.
TEST(JackMidiFixture, RunWaitsWhileEveryNameIsBusy)
{
    CTurn turn;
    enum EFrees
    {
        NOTHING,
        THE_OTHER_RUN,
        THE_SERVER
    };
    const struct
    {
        const char* what;
        EFrees frees;
        QString name;
    } cases[] = {
        {"the wait runs out", NOTHING, QString()},
        {"the other run lets go of its name", THE_OTHER_RUN, NAMES[0]},
        {"the server ends", THE_SERVER, NAMES[1]},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CHeldName held(NAMES[0]);
        ASSERT_TRUE(held.held());
        CForeignServer foreign(NAMES[1]);
        ASSERT_TRUE(foreign.up());
        ASSERT_TRUE(foreign.freeze());
        const std::map<QString, ino_t> files = CTestJackServer::filesOf(NAMES[1]);

        int looks = 0;
        std::string why;
        CTestJackServer server(NAMES);
        const bool started = server.start(
            [&]
            {
                if (++looks > 1)
                    return false;
                if (c.frees == THE_OTHER_RUN)
                    held.letGo();
                if (c.frees == THE_SERVER)
                {
                    EXPECT_TRUE(foreign.end());
                }
                return c.frees != NOTHING;
            },
            why);
        EXPECT_EQ(looks, 1);
        EXPECT_EQ(server.name(), c.name);
        if (c.frees == NOTHING)
        {
            EXPECT_FALSE(started);
            EXPECT_EQ(why,
                      "all 2 server names of the tests stayed busy for 4 minutes: tessaly_fixture_0: another "
                      "test run holds it; tessaly_fixture_1: a server that this run did not start has it "
                      "(process " +
                          std::to_string(foreign.pid()) + ")");
        }
        else
        {
            EXPECT_TRUE(started) << why;
        }
        if (c.frees != THE_SERVER)
        {
            EXPECT_EQ(CTestJackServer::filesOf(NAMES[1]), files) << "the stopped server's files changed";
            ASSERT_TRUE(foreign.thaw());
            EXPECT_TRUE(CTestJackServer::answers(NAMES[1]));
        }
        server.release();
        EXPECT_TRUE(foreign.end());
    }
}
