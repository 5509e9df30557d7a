#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QNetworkAccessManager;

// Blocking HTTP download on the GUI thread: a local event loop runs until the
// request's own reply is finished, so user input and timers keep being
// handled meanwhile. One manager for the whole run.
class CMyHttp : public QObject
{
    Q_OBJECT

  public:
    // A download that receives nothing for this long is given up.
    static constexpr int DEFAULT_IDLE_TIMEOUT_MS = 30000;

    static CMyHttp* get_instance();

    // Empties out, then GETs the URL. True only for a 2xx reply whose whole
    // body arrived (as long as its Content-Length says), with the body in
    // out; false otherwise, with out empty.
    bool download_file(const QString& url, QByteArray& out);

    // The idle time-out of later downloads (tests shorten it).
    void set_idle_timeout_ms(int ms) { m_nIdleTimeoutMs = ms; }
    int idle_timeout_ms() const { return m_nIdleTimeoutMs; }
    // Downloads waiting right now (nested ones included).
    int active_downloads() const { return m_nActive; }

  private:
    CMyHttp();

    QNetworkAccessManager* m_pcManager;
    int m_nIdleTimeoutMs = DEFAULT_IDLE_TIMEOUT_MS;
    int m_nActive = 0;
};
