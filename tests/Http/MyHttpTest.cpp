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
        http->set_idle_timeout_ms(400);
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
        QByteArray out = "stale";
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(http->download_file(server.baseUrl() + path, out), c.ok);
        EXPECT_EQ(out, c.ok ? c.route.body : QByteArray());
        // Every answer, and the time-out, ends the wait well within the test's time.
        EXPECT_LT(t.elapsed(), 5000);
        EXPECT_TRUE(server.requests().contains(path));
    }

    QByteArray out = "stale";
    EXPECT_FALSE(http->download_file("http://127.0.0.1:1/refused", out));
    EXPECT_TRUE(out.isEmpty());
}

TEST_F(MyHttp, ASlowServerIsNotGivenUpWhileItSends)
{
    using R = CHttpTestServer::SRoute;
    // Answers after 300 ms, within the 400 ms idle time-out.
    server.route("/slow", R{200, "slow body", R::NORMAL, 300});
    QByteArray out;
    EXPECT_TRUE(http->download_file(server.baseUrl() + "/slow", out));
    EXPECT_EQ(out, "slow body");
    // The same answer after 600 ms comes too late.
    server.route("/late", R{200, "late body", R::NORMAL, 600});
    EXPECT_FALSE(http->download_file(server.baseUrl() + "/late", out));
}

TEST_F(MyHttp, EachDownloadWaitsForItsOwnReply)
{
    using R = CHttpTestServer::SRoute;
    server.route("/outer", R{200, "outer body", R::NORMAL, 250});
    server.route("/inner", R{200, "inner body"});
    // A download started from an event handled while another one waits (a
    // click, a timer) finishes first; the outer one must keep waiting for its
    // own reply rather than end with the inner one.
    bool innerOk = false;
    QByteArray inner;
    QTimer::singleShot(50, [&]() { innerOk = http->download_file(server.baseUrl() + "/inner", inner); });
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
