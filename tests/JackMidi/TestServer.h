#pragma once

#include <QByteArray>
#include <QFile>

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
    // Everything written so far to a server's log, which stays open for more.
    static QByteArray wholeLog(QFile& log)
    {
        if (!log.isOpen())
            return QByteArray();
        log.seek(0);
        return log.readAll();
    }
};
