#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QSslCertificate>
#include <QTcpServer>

#include <map>

class QTcpSocket;

// Accepts connections as TLS with a self-signed certificate for 127.0.0.1.
class CTlsTcpServer : public QTcpServer
{
  protected:
    void incomingConnection(qintptr descriptor) override;
};

// A small HTTP/1.1 responder on 127.0.0.1 for the download tests. It runs on
// the test's own thread: a download's local event loop serves it. Paths
// without a route get a 404.
class CHttpTestServer : public QObject
{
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
        int nDelayMs = 0; // wait this long before answering
    };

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

  private:
    void onConnection();
    void onReadable(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const SRoute& r);

    bool m_boTls;
    QTcpServer* m_pServer;
    std::map<QString, SRoute> m_mapRoutes;
    QStringList m_lstRequests;
    QStringList m_lstServed;
    bool m_boDecodePaths = false;
};
