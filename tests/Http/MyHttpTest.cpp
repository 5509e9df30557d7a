#include "support/HttpTestServer.h"

#include "Http/MyHttp.h"

#include <QElapsedTimer>
#include <QSslConfiguration>
#include <QTimer>

#include <gtest/gtest.h>

namespace
{
class MyHttp : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listening());
        http = CMyHttp::get_instance();
        oldTimeout = http->idle_timeout_ms();
        http->set_idle_timeout_ms(PATIENT_IDLE_TIMEOUT_MS);
    }
    void TearDown() override { http->set_idle_timeout_ms(oldTimeout); }

    CHttpTestServer server;
    CMyHttp* http = nullptr;
    int oldTimeout = 0;
};

TEST_F(MyHttp, OnlyAWhole2xxReplyCounts)
{
    const QByteArray body = QByteArray(100000, 'p') + "end";
    using R = CHttpTestServer::SRoute;
    struct SCase
    {
        const char* name;
        R route;
        bool ok;
    };
    // clang-format off
    const SCase cases[] = {
        {"200 with its body",        {200, body},                                    true},
        {"204 without a body",       {204, QByteArray()},                            true},
        {"body ends with the close", {200, body, R::NO_LENGTH},                      true},
        {"404",                      {404, "missing"},                               false},
        {"HTML error page",          {500, "<html><body>Internal Server Error</body></html>"}, false},
        {"redirect",                 {302, "moved"},                                 false},
        {"body cut short",           {200, body, R::CUT_SHORT},                      false},
        {"never answers",            {200, body, R::NEVER_ANSWER},                   false},
    };
    // clang-format on
    int n = 0;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString path = QString("/case%1").arg(n++);
        server.route(path, c.route);
        http->set_idle_timeout_ms(CHttpTestServer::idleTimeoutFor(c.route));
        QByteArray out = "stale";
        EXPECT_EQ(http->download_file(server.baseUrl() + path, out), c.ok);
        EXPECT_EQ(out, c.ok ? c.route.body : QByteArray());
        EXPECT_TRUE(server.requests().contains(path));
    }

    QByteArray out = "stale";
    EXPECT_FALSE(http->download_file("http://127.0.0.1:1/refused", out));
    EXPECT_TRUE(out.isEmpty());
}

TEST_F(MyHttp, ASlowServerIsWaitedForUntilTheIdleTimeOut)
{
    using R = CHttpTestServer::SRoute;
    // A server that answers only once the test lets it: the download waits
    // for it as long as the idle time-out allows.
    R slow{200, "slow body"};
    slow.boHeld = true;
    server.route("/slow", slow);
    int heldCount = 0;
    const QMetaObject::Connection releaser = QObject::connect(&server, &CHttpTestServer::held, &server,
                                                              [&](const QString& path)
                                                              {
                                                                  ++heldCount;
                                                                  EXPECT_EQ(http->active_downloads(), 1);
                                                                  server.release(path);
                                                              });
    QByteArray out;
    EXPECT_TRUE(http->download_file(server.baseUrl() + "/slow", out));
    EXPECT_EQ(out, "slow body");
    EXPECT_EQ(heldCount, 1);

    // One that stays silent past the idle time-out is given up, no earlier.
    QObject::disconnect(releaser);
    server.route("/late", slow);
    http->set_idle_timeout_ms(SHORT_IDLE_TIMEOUT_MS);
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(http->download_file(server.baseUrl() + "/late", out));
    // (A coarse timer may fire up to a twentieth early.)
    EXPECT_GE(t.elapsed(), SHORT_IDLE_TIMEOUT_MS * 9 / 10);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_TRUE(server.requests().contains("/late"));
}

TEST_F(MyHttp, EachDownloadWaitsForItsOwnReply)
{
    using R = CHttpTestServer::SRoute;
    R outerRoute{200, "outer body"};
    outerRoute.boHeld = true;
    server.route("/outer", outerRoute);
    server.route("/inner", R{200, "inner body"});
    // A download started from an event handled while another one waits (a
    // click, a timer) finishes first; the outer one must keep waiting for its
    // own reply rather than end with the inner one.
    bool innerOk = false;
    QByteArray inner;
    QObject::connect(&server, &CHttpTestServer::held, &server,
                     [&](const QString& path)
                     {
                         innerOk = http->download_file(server.baseUrl() + "/inner", inner);
                         EXPECT_EQ(http->active_downloads(), 1) << "the outer one still waits";
                         // The outer reply comes only after the inner download has ended.
                         QTimer::singleShot(0, &server, [&, path] { server.release(path); });
                     });
    QByteArray outer;
    EXPECT_TRUE(http->download_file(server.baseUrl() + "/outer", outer));
    EXPECT_EQ(outer, "outer body");
    EXPECT_TRUE(innerOk);
    EXPECT_EQ(inner, "inner body");
    EXPECT_EQ(http->active_downloads(), 0);
}

TEST_F(MyHttp, HttpsChecksTheServersCertificate)
{
    CHttpTestServer tls(true);
    ASSERT_TRUE(tls.listening());
    tls.route("/fw.dat", 200, "over TLS");
    // A certificate that nobody vouches for ends the download before any request.
    QByteArray out;
    EXPECT_FALSE(http->download_file(tls.baseUrl() + "/fw.dat", out));
    EXPECT_TRUE(out.isEmpty());
    EXPECT_TRUE(tls.requests().isEmpty());

    // Once its issuer is trusted, such a server is reached. (A server of its
    // own: the manager keeps its connections by host and port.)
    CHttpTestServer trusted(true);
    trusted.route("/fw.dat", 200, "over TLS");
    const QSslConfiguration old = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = old;
    trusting.setCaCertificates(old.caCertificates() << CHttpTestServer::certificate());
    QSslConfiguration::setDefaultConfiguration(trusting);
    EXPECT_TRUE(http->download_file(trusted.baseUrl() + "/fw.dat", out));
    QSslConfiguration::setDefaultConfiguration(old);
    EXPECT_EQ(out, "over TLS");
    EXPECT_EQ(trusted.requests(), QStringList{"/fw.dat"});
}
// The firmware tests rely on a server that reads paths as ordinary web
// servers do: what the program sends encoded is served decoded and resolved.
TEST_F(MyHttp, TheDecodingServerResolvesPathsAsAWebServerDoes)
{
    server.set_decode_paths(true);
    server.route("/resources/Update/escape.dat", 200, "outside");
    server.route("/resources/Update/Firmware/a b/x?.dat", 200, "inside");
    // clang-format off
    const std::pair<QString, QByteArray> cases[] = {
        {"/resources/Update/Firmware/A/..%2F..%2Fescape.dat",     "outside"},
        {"/resources/Update/Firmware/A/..%5C..%5Cescape.dat",     "outside"},
        {"/resources/Update/Firmware/..%2Fescape.dat",            "outside"},
        {"/resources/Update/Firmware/a%20b/x%3F.dat",             "inside"},
        {"/resources/Update/Firmware/./a%20b//x%3F.dat?v=1",      "inside"},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.first.toStdString());
        QByteArray out;
        EXPECT_TRUE(http->download_file(server.baseUrl() + c.first, out));
        EXPECT_EQ(out, c.second);
    }
    EXPECT_EQ(server.requests().first(), "/resources/Update/Firmware/A/..%2F..%2Fescape.dat");
    EXPECT_EQ(server.served().first(), "/resources/Update/escape.dat");
}
} // namespace
