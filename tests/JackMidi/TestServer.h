#pragma once

#include "support/TestBudget.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <signal.h>
#include <sys/types.h>

#include <string>

// A JACK server that a real-JACK test starts for itself and stops: jackd
// (CTestJackServer) or a private PipeWire (CTestPipeWire).
class CTestServer
{
  public:
    virtual ~CTestServer() = default;

    // Starts the server; false, with why, when it did not start.
    virtual bool start(std::string& why) = 0;
    // Stops it as its user would (SIGTERM) and waits until it has ended.
    virtual bool stop() = 0;
    // Stops it dead (SIGSTOP), and lets it go on (SIGCONT).
    virtual bool freeze() = 0;
    virtual bool thaw() = 0;
    // Starts it again, once it was stopped, where this process finds it.
    virtual bool restart(std::string& why) = 0;
    // Stops it however it is, and lets go of what it took.
    virtual void release() = 0;
    // Points this process's libjack at the server.
    virtual void enter() = 0;
    // Everything the server said.
    virtual QByteArray log() = 0;

  protected:
    // Stops a process dead and returns once every thread of it has stopped.
    // kill() only asks for the stop: on a busy machine a thread of the server
    // may still answer a client for a moment after it, and an open meant to
    // meet a frozen server would then succeed.
    static bool stopWholly(pid_t pid)
    {
        if (pid <= 0 || ::kill(pid, SIGSTOP) != 0)
            return false;
        const QString tasks = QString("/proc/%1/task").arg(pid);
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < TEST_BUDGET_MS)
        {
            bool all = true;
            for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            {
                QFile stat(tasks + "/" + tid + "/stat");
                if (!stat.open(QIODevice::ReadOnly))
                    continue; // a thread that has ended
                // "tid (name) S ...": the name may hold spaces and brackets.
                const QByteArray line = stat.readAll();
                const int close = line.lastIndexOf(')');
                const char state = close >= 0 && close + 2 < line.size() ? line.at(close + 2) : '?';
                if (state != 'T' && state != 't')
                    all = false;
            }
            if (all)
                return true;
            QThread::msleep(1);
        }
        return false;
    }

    // Everything written so far to a server's log, which stays open for more.
    static QByteArray wholeLog(QFile& log)
    {
        if (!log.isOpen())
            return QByteArray();
        log.seek(0);
        return log.readAll();
    }
};
