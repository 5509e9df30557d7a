#include "support/HttpTestServer.h"

#include <QHostAddress>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpSocket>
#include <QUrl>

namespace
{
// A self-signed certificate for 127.0.0.1 made for these tests, and its key.
const char* const TEST_CERTIFICATE = "-----BEGIN CERTIFICATE-----\n"
                                     "MIIDHDCCAgSgAwIBAgIUNZBvpNodLbvAsSeZ1NOm3hHib7owDQYJKoZIhvcNAQEL\n"
                                     "BQAwFDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxNDExMjAwMFoYDzIxMjYx\n"
                                     "MTIwMTEyMDAwWjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwggEiMA0GCSqGSIb3DQEB\n"
                                     "AQUAA4IBDwAwggEKAoIBAQCmxs0wcd5misKl2v+o9QkGorSDwRPfA4lvSoJGkZvE\n"
                                     "bMPuDbUf/gu12L5UuAR+uO2YC7GHlV+7wXNxDSSMto9A8u8VCbY5MiQBtHyB9i6G\n"
                                     "2tQlnvkKq8BLr3ahFLUHcCuW46LJpO0xSCgIm2+VlPSb5RtU/DCJixheemZ5uQWq\n"
                                     "zBD1XVsYMQBj1Uz5CRxdgKjaeX4sl7g7u1tomAp53pWes/GtH2KnlDAcR16cslCj\n"
                                     "B9M+oHwoMVjeWR57jg8Jw4vYbwq7IG4PIYe3yGOcD54ngnK1yBWdTgyF/TehNmQf\n"
                                     "zeyYvuciCogjohj7Zxrrju5/bFqKGOBdOAYDozZhQWYbAgMBAAGjZDBiMB0GA1Ud\n"
                                     "DgQWBBTDFUchYahE5OsrF6Y+2oe5ScFUODAfBgNVHSMEGDAWgBTDFUchYahE5Osr\n"
                                     "F6Y+2oe5ScFUODAPBgNVHRMBAf8EBTADAQH/MA8GA1UdEQQIMAaHBH8AAAEwDQYJ\n"
                                     "KoZIhvcNAQELBQADggEBAGhORIE2bTzr+jYiIii1hpOPCkSHhymlkyT9VmRGQkwl\n"
                                     "5kLHxFNN1g6U/ZlM4f/nlka9BeWwuXGyXfbIvZ8d3q1ykjo8XeMq8Cuue8RaRO+X\n"
                                     "a0g7gjK1CbXz1rqPNjEeVV4VH/xFQaN86SJqjePds5gjoGzCxaZhe9jEhkoBqFXR\n"
                                     "AcF8xe1tLfTUcNAbmfB4mctKT0Sl1aFt0D3+sk5AuccT/2QpbUyP/TJ7r/wbiaiM\n"
                                     "ozG03TqvHpsWdygpdjDyFffSvqviy8fxjAWZsZfdXJUAaHUZhRNADiYvGgiHGzfR\n"
                                     "las7pWb/NbS2NrIs8uqZ8YtSk7hWpHsS4pPV0iu9k1g=\n"
                                     "-----END CERTIFICATE-----\n";
const char* const TEST_PRIVATE_KEY = "-----BEGIN PRIVATE KEY-----\n"
                                     "MIIEuwIBADANBgkqhkiG9w0BAQEFAASCBKUwggShAgEAAoIBAQCmxs0wcd5misKl\n"
                                     "2v+o9QkGorSDwRPfA4lvSoJGkZvEbMPuDbUf/gu12L5UuAR+uO2YC7GHlV+7wXNx\n"
                                     "DSSMto9A8u8VCbY5MiQBtHyB9i6G2tQlnvkKq8BLr3ahFLUHcCuW46LJpO0xSCgI\n"
                                     "m2+VlPSb5RtU/DCJixheemZ5uQWqzBD1XVsYMQBj1Uz5CRxdgKjaeX4sl7g7u1to\n"
                                     "mAp53pWes/GtH2KnlDAcR16cslCjB9M+oHwoMVjeWR57jg8Jw4vYbwq7IG4PIYe3\n"
                                     "yGOcD54ngnK1yBWdTgyF/TehNmQfzeyYvuciCogjohj7Zxrrju5/bFqKGOBdOAYD\n"
                                     "ozZhQWYbAgMBAAECgf8Xc91m8pxTzy+QIzvQhqS+SiMYZA5nThgFjnTDd7Zv6Nuk\n"
                                     "nkjaNt9uswwQ3c/EAj1nJD3S0y6jOJEDVNXO890xRPhZ/QOjB2oI01iu7e+dByjO\n"
                                     "IYzj80MXYZVNEZxjb2Kx1VEPCiJQy9TVYQZQAqJjSdSOHui0btr+bjf65gnl+pI8\n"
                                     "hKCv7Y8WH/Fegq372S33Rk/rA/UB8NeRrG569yAeILMmtIsBb0hPJ7oP3pvd9pb1\n"
                                     "iBjIpu+LY1c/vUXDu01lv8PjRxUpxJICKjcBd+61FxagohIbzGZ2x78cgUer67u3\n"
                                     "itMmzBPGtVMW9Gv97mPd40KyHtCwuAbbzwvL6AECgYEA19+I6/a8y81zk0dPcfsT\n"
                                     "4QF2WATky9uEumHBroig0NQ4wvp6vaM4cWEAsrSuoCd9imWh4+dyJTXQmYdIg3vz\n"
                                     "A4lMrJrXXwjj6esUX7OUR74lKgggLyspE5kwtHGaD18Q0ow095357sZqLnQvQG57\n"
                                     "tPDi17UODG586kTeVEo0CQECgYEAxcb49MgrWApooNkrGKXIEEePZMjss1K3srwP\n"
                                     "PmdOy0/Ks9NRfGgSleLUo0A3zszOJdghwK0y+V8eqxdB1jFXKvJS/ScXfarb9LlA\n"
                                     "pkARHEWl2OiGfZ29zGRndbwLU39PjmcGFT+kTiz3MxN0N0/l13Ad8HXjo4BEOzG3\n"
                                     "Vqy5cxsCgYEAvreylCXM7pF4xml9+slD6soL7/+C08gBH1k2cCgtS9Hyw+/feKM3\n"
                                     "PpPgtgGDNeMtupPHzz2vTsiYnssyeVeMf1dR8jxqgn+sPAGAYnyZSDjpRJUhOgr7\n"
                                     "o2D38rNa1LG8fwd31Dwxj46kSJ5FELuLd3RKNSC0ZK9IlQB7HCTijAECgYAy/d74\n"
                                     "NZe/Rke9mOBcpXmUgO6+nHMytNP5+DSx8S7GipcHkCdFPQv1qxsJ0CfTYMiRx0zE\n"
                                     "gaNP2i9tCz0FPYls4Dd3X5nV47R8Pzsk4gXHVUmySBlMz9u8k/J8z3PYHk3juDpA\n"
                                     "Rj1VjpBZkd132Vi4GAcQFUUQxaRR4rqTVUsnGwKBgGeonEvTFRWCcPRJW474QSCj\n"
                                     "d0F1/YpBXTfsCp0oZ6YriIJk53XXWYsq57uj+cbfiO+rsbqMUeg2ltx0CfIqbOhf\n"
                                     "5F2fEH6uxlcB95auYzWhus+xBtZh7loxR3mEkCQLDJ1CnlspobAn70+C1jr6hiR4\n"
                                     "ThtxZTISurO70FFOl25M\n"
                                     "-----END PRIVATE KEY-----\n";
} // namespace

void CTlsTcpServer::incomingConnection(qintptr descriptor)
{
    QSslSocket* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor))
    {
        delete socket;
        return;
    }
    socket->setLocalCertificate(CHttpTestServer::certificate());
    socket->setPrivateKey(QSslKey(QByteArray(TEST_PRIVATE_KEY), QSsl::Rsa));
    addPendingConnection(socket);
    socket->startServerEncryption();
}

CHttpTestServer::CHttpTestServer(bool tls)
    : m_boTls(tls), m_pServer(tls ? new CTlsTcpServer() : new QTcpServer())
{
    m_pServer->setParent(this);
    m_pServer->listen(QHostAddress::LocalHost, 0);
    connect(m_pServer, &QTcpServer::newConnection, this, &CHttpTestServer::onConnection);
}

QString CHttpTestServer::baseUrl() const
{
    return QString("%1://127.0.0.1:%2").arg(m_boTls ? "https" : "http").arg(m_pServer->serverPort());
}

QSslCertificate CHttpTestServer::certificate()
{
    return QSslCertificate(QByteArray(TEST_CERTIFICATE));
}

QString CHttpTestServer::resolved_path(const QByteArray& requestPath)
{
    const int query = requestPath.indexOf('?');
    QString path = QUrl::fromPercentEncoding(query < 0 ? requestPath : requestPath.left(query));
    path.replace('\\', '/');
    QStringList segments;
    for (const QString& segment : path.split('/', Qt::SkipEmptyParts))
    {
        if (segment == "..")
        {
            if (!segments.isEmpty())
                segments.removeLast();
        }
        else if (segment != ".")
            segments.append(segment);
    }
    return "/" + segments.join('/');
}

void CHttpTestServer::onConnection()
{
    while (QTcpSocket* socket = m_pServer->nextPendingConnection())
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
    const QByteArray target = requestLine.size() >= 2 ? requestLine[1] : QByteArray();
    m_lstRequests.append(QString::fromLatin1(target));
    const QString path = m_boDecodePaths ? resolved_path(target) : QString::fromLatin1(target);
    m_lstServed.append(path);
    const auto it = m_mapRoutes.find(path);
    const SRoute r =
        it == m_mapRoutes.end() ? SRoute{404, "<html><body>Not Found</body></html>"} : it->second;
    if (r.eMode == SRoute::NEVER_ANSWER)
        return;
    if (!r.boHeld)
    {
        answer(socket, r);
        return;
    }
    m_vecHeld.push_back(SHeld{path, socket, r});
    emit held(path);
}

void CHttpTestServer::release(const QString& path)
{
    std::vector<SHeld> due;
    for (auto it = m_vecHeld.begin(); it != m_vecHeld.end();)
    {
        if (it->path == path)
        {
            due.push_back(*it);
            it = m_vecHeld.erase(it);
        }
        else
        {
            ++it;
        }
    }
    for (const SHeld& h : due)
        if (h.socket)
            answer(h.socket, h.route);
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
