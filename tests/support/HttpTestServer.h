#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QSslCertificate>
#include <QTcpServer>

#include <map>
#include <vector>

class QTcpSocket;

// Accepts connections as TLS with a self-signed certificate for 127.0.0.1.
class CTlsTcpServer : public QTcpServer
{
  protected:
    void incomingConnection(qintptr descriptor) override;
};

// Idle time-outs for the downloads of a test. A reply the test waits for gets
// the patient one, so a busy machine cannot turn it into a failure; only a
// server that never answers meets the short one, and its outcome is a failure
// however fast the machine is.
constexpr int PATIENT_IDLE_TIMEOUT_MS = 60000;
constexpr int SHORT_IDLE_TIMEOUT_MS = 300;

// A small HTTP/1.1 responder on 127.0.0.1 for the download tests. It runs on
// the test's own thread: a download's local event loop serves it. Paths
// without a route get a 404.
class CHttpTestServer : public QObject
{
    Q_OBJECT

  public:
    struct SRoute
    {
        enum EMode
        {
            NORMAL,       // status, Content-Length and the whole body
            CUT_SHORT,    // the full Content-Length, half the body, then the connection closes
            NEVER_ANSWER, // reads the request and stays silent
            NO_LENGTH,    // no Content-Length: the body ends when the connection closes
        };
        int nStatus = 200;
        QByteArray body;
        EMode eMode = NORMAL;
        // The request is answered only when the test calls release(): the
        // download is known to be running, and for as long as the test needs.
        bool boHeld = false;
    };

    // The idle time-out a download of this route needs (see above).
    static int idleTimeoutFor(const SRoute& r)
    {
        return r.eMode == SRoute::NEVER_ANSWER ? SHORT_IDLE_TIMEOUT_MS : PATIENT_IDLE_TIMEOUT_MS;
    }

    // With tls, the server speaks HTTPS with its own self-signed certificate.
    explicit CHttpTestServer(bool tls = false);

    bool listening() const { return m_pServer->isListening(); }
    // "http://127.0.0.1:<port>" (or https)
    QString baseUrl() const;
    // The certificate of the TLS server, for a client that is to trust it.
    static QSslCertificate certificate();
    void route(const QString& path, const SRoute& r) { m_mapRoutes[path] = r; }
    void route(const QString& path, int status, const QByteArray& body) { route(path, SRoute{status, body}); }
    // The request paths as they arrived (still percent-encoded), in order.
    const QStringList& requests() const { return m_lstRequests; }
    // Makes the server read request paths as an ordinary web server does:
    // the query is cut off, the rest percent-decoded ("%2F" is "/"), "\"
    // taken for "/" as servers on some systems do, empty and "." segments
    // dropped and ".." resolved (never above "/"). Routes then match the
    // path so resolved. Off by default: routes match the path as it arrived.
    void set_decode_paths(bool on) { m_boDecodePaths = on; }
    // The paths the routes were matched with, in order.
    const QStringList& served() const { return m_lstServed; }
    // The path as a decoding server resolves it.
    static QString resolved_path(const QByteArray& requestPath);
    // Answers the held requests for path (a held request that arrives later is
    // still held).
    void release(const QString& path);

  signals:
    // A request for a held route has arrived and waits for release().
    void held(const QString& path);

  private:
    void onConnection();
    void onReadable(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const SRoute& r);

    bool m_boTls;
    QTcpServer* m_pServer;
    struct SHeld
    {
        QString path;
        QPointer<QTcpSocket> socket;
        SRoute route;
    };

    std::map<QString, SRoute> m_mapRoutes;
    std::vector<SHeld> m_vecHeld;
    QStringList m_lstRequests;
    QStringList m_lstServed;
    bool m_boDecodePaths = false;
};
