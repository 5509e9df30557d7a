#include "Http/MyHttp.h"

#include "ZERE/Logging.h"

#include <QDebug>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

CMyHttp::CMyHttp() : m_pcManager(new QNetworkAccessManager()) {}

CMyHttp* CMyHttp::get_instance()
{
    // Lives until the process ends, like the manager it holds.
    static CMyHttp* s_instance = new CMyHttp();
    return s_instance;
}

bool CMyHttp::download_file(const QString& url, QByteArray& out)
{
    out.clear();
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    QNetworkReply* reply = m_pcManager->get(request);

    // Waits for this reply only: another download finishing meanwhile (a
    // nested one, started from an event handled inside this loop) must not
    // end this wait with a reply that is still running.
    QEventLoop loop;
    QTimer idle;
    idle.setSingleShot(true);
    bool timedOut = false;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connect(reply, &QNetworkReply::downloadProgress, &idle, [&idle]() { idle.start(); });
    connect(&idle, &QTimer::timeout, reply,
            [reply, &timedOut]()
            {
                timedOut = true;
                reply->abort();
            });
    ++m_nActive;
    idle.start(m_nIdleTimeoutMs);
    if (!reply->isFinished())
        loop.exec();
    idle.stop();
    --m_nActive;

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    bool ok = !timedOut && reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
    if (ok)
    {
        out = reply->readAll();
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() != out.size())
            ok = false;
    }
    if (!ok)
    {
        qCDebug(lcFirmware) << __FILE__ << __LINE__ << "download failed:" << url << "status" << status
                            << "error" << reply->error() << (timedOut ? "timed out" : "") << "bytes"
                            << out.size();
        out.clear();
    }
    reply->deleteLater();
    return ok;
}
