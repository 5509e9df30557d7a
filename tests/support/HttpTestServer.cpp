#include "support/HttpTestServer.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

CHttpTestServer::CHttpTestServer()
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &CHttpTestServer::onConnection);
}

QString CHttpTestServer::baseUrl() const
{
    return QString("http://127.0.0.1:%1").arg(m_server.serverPort());
}

void CHttpTestServer::onConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection())
    {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { onReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void CHttpTestServer::onReadable(QTcpSocket* socket)
{
    // One request per connection: the request line and headers, no body.
    QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    socket->setProperty("head", head);
    if (!head.contains("\r\n\r\n") || socket->property("seen").toBool())
        return;
    socket->setProperty("seen", true);
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    const QString path = requestLine.size() >= 2 ? QString::fromLatin1(requestLine[1]) : QString();
    m_lstRequests.append(path);
    const auto it = m_mapRoutes.find(path);
    const SRoute r =
        it == m_mapRoutes.end() ? SRoute{404, "<html><body>Not Found</body></html>"} : it->second;
    if (r.eMode == SRoute::NEVER_ANSWER)
        return;
    if (r.nDelayMs <= 0)
    {
        answer(socket, r);
        return;
    }
    QPointer<QTcpSocket> guard(socket);
    QTimer::singleShot(r.nDelayMs, this,
                       [this, guard, r]()
                       {
                           if (guard)
                               answer(guard, r);
                       });
}

void CHttpTestServer::answer(QTcpSocket* socket, const SRoute& r)
{
    QByteArray reply =
        "HTTP/1.1 " + QByteArray::number(r.nStatus) + (r.nStatus < 300 ? " OK" : " Error") + "\r\n";
    if (r.eMode != SRoute::NO_LENGTH)
        reply += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
    reply += "Connection: close\r\n\r\n";
    reply += r.eMode == SRoute::CUT_SHORT ? r.body.left(r.body.size() / 2) : r.body;
    socket->write(reply);
    socket->flush();
    socket->disconnectFromHost();
}
