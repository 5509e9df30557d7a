/*
 * Drives the engine's web update against a local HTTP server and a simulated device: a directory
 * XML becomes a list of rows and URL suffixes, a chosen suffix is downloaded into a cache file,
 * and the cached pack is written to the device. Each test registers its routes, plugs a model,
 * calls the engine and then compares the server's request log, the prompts and the device memory.
 * The server address sits in the configuration and the idle timeout in the CMyHttp singleton, so
 * the fixture sets both before a test body runs and puts the timeout back afterwards.
 */
#include "UpdateEngineFixture.h"

#include "support/HttpTestServer.h"

#include "Http/MyHttp.h"

#include <QTimer>

namespace
{
using R = CHttpTestServer::SRoute;
// Path the engine must ask for, exactly as the server logs it. The folder part is also the start
// of the pack suffixes expected below.
const QString DIRECTORY = "/resources/Update/Firmware/path.xml";

class UpdateEngineWeb : public CUpdateEngineTest
{
  protected:
    void SetUp() override
    {
        CUpdateEngineTest::SetUp();
        ASSERT_TRUE(server.listening());
        // The base address ends in "/" and the suffixes start with one, yet the tests expect
        // logged paths with a single leading slash, so the engine has to join the two without
        // doubling it.
        ZERE::writeConfig(CUpdateEngine::FIRMWARE_SERVER_KEY, server.baseUrl() + "/");
        oldTimeout = CMyHttp::get_instance()->idle_timeout_ms();
        CMyHttp::get_instance()->set_idle_timeout_ms(PATIENT_IDLE_TIMEOUT_MS);
    }
    void TearDown() override
    {
        // The singleton outlives the fixture; without this, a short timeout chosen for one case
        // would carry over into later tests.
        CMyHttp::get_instance()->set_idle_timeout_ms(oldTimeout);
        CUpdateEngineTest::TearDown();
    }

    static QByteArray packFor(const QByteArray& product, const QByteArray& data)
    {
        // The tests read the data back with memory(0, 0x6000, ...), so the first two layout
        // numbers and those reads must change together.
        return packOf({{Layout(0, 0x6000, 0x8000, 0x1000), data}}, product).build();
    }

    bool cacheExists() const { return ZERE::is_path_file_exist(CUpdateEngine::web_firmware_cache_path()); }

    CHttpTestServer server;
    int oldTimeout = 0;
};

TEST_F(UpdateEngineWeb, TheListHoldsThePacksOfTheConnectedModel)
{
    plug(10026);
    // The listing mixes the cases of the filter: a number followed by "_" or by a space, another
    // model (10027, dropped), a nested folder, a ".." entry (dropped), and "latest", which is kept
    // because its folder is named 10026.
    server.route(DIRECTORY, 200,
                 "<root>"
                 "<dir name='Cyclet Mini'><file>10026_v1.0</file><file>10027_v1.0</file>"
                 "<dir name='beta'><file>10026 v1.1</file><file>..</file></dir></dir>"
                 "<dir name='10026'><file>latest</file></dir>"
                 "</root>");
    // Both lists start with an old entry, so the comparisons also prove that a successful fetch
    // replaces the contents instead of appending.
    QStringList rows{"stale"};
    QStringList suffixes{"stale"};
    ASSERT_EQ(engine->fetch_firmware_list(rows, suffixes), CUpdateEngine::FIRMWARE_LIST_OK);
    EXPECT_EQ(rows, (QStringList{"10026_v1.0", "10026 v1.1", "latest"}));
    // A suffix is the folder path, the file name and ".dat", with spaces percent-encoded: "10026
    // v1.1" in beta under "Cyclet Mini" ends in Cyclet%20Mini/beta/10026%20v1.1.dat. Rows and
    // suffixes share their index.
    EXPECT_EQ(suffixes, (QStringList{"/resources/Update/Firmware/Cyclet%20Mini/10026_v1.0.dat",
                                     "/resources/Update/Firmware/Cyclet%20Mini/beta/10026%20v1.1.dat",
                                     "/resources/Update/Firmware/10026/latest.dat"}));
    EXPECT_EQ(server.requests(), QStringList{DIRECTORY});
    EXPECT_EQ(prompts().messageCount(), 0);

    // A row's pack is fetched by exactly that path and written to the device.
    const QByteArray data = PatternBytes(4000, 9);
    server.route("/resources/Update/Firmware/Cyclet%20Mini/beta/10026%20v1.1.dat", 200,
                 packFor("10026", data));
    ASSERT_TRUE(engine->update_web_firmware(suffixes[1]));
    EXPECT_EQ(memory(0, 0x6000, data.size()), data);
    EXPECT_EQ(server.requests().last(), "/resources/Update/Firmware/Cyclet%20Mini/beta/10026%20v1.1.dat");
}

TEST_F(UpdateEngineWeb, DirectoryFailures)
{
    struct SCase
    {
        const char* name;
        R route;
        CUpdateEngine::EFirmwareListResult result;
        // Empty where the engine stays silent: a failed download is told by the return value
        // alone, while a body that arrives but does not parse also raises a prompt.
        QStringList messages;
    };
    // clang-format off
    const SCase cases[] = {
        {"404",                {404, "<html><body>Not Found</body></html>"},   CUpdateEngine::FIRMWARE_LIST_DOWNLOAD_FAILED, {}},
        {"server error page",  {500, "<html><body>Oops</body></html>"},        CUpdateEngine::FIRMWARE_LIST_DOWNLOAD_FAILED, {}},
        {"body cut short",     {200, "<root><dir name='a'><file>10026</file></dir></root>", R::CUT_SHORT}, CUpdateEngine::FIRMWARE_LIST_DOWNLOAD_FAILED, {}},
        {"never answers",      {200, "<root/>", R::NEVER_ANSWER},              CUpdateEngine::FIRMWARE_LIST_DOWNLOAD_FAILED, {}},
        {"HTML page with 200", {200, "<html><body>Please log in<br></body></html>"}, CUpdateEngine::FIRMWARE_LIST_PARSE_FAILED, {"Open web firmware info failed !"}},
        {"root never closed",  {200, "<root><dir name='a'><file>10026</file></dir>"}, CUpdateEngine::FIRMWARE_LIST_PARSE_FAILED, {"Open web firmware info failed !"}},
    };
    // clang-format on
    plug(10026);
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        prompts().reset();
        server.route(DIRECTORY, c.route);
        // A route that never answers ends only when the idle timeout expires, so the limit is
        // chosen by route.
        CMyHttp::get_instance()->set_idle_timeout_ms(CHttpTestServer::idleTimeoutFor(c.route));
        QStringList rows{"kept"};
        QStringList suffixes{"kept"};
        EXPECT_EQ(engine->fetch_firmware_list(rows, suffixes), c.result);
        EXPECT_EQ(prompts().messages(), c.messages);
        // A list that cannot be had leaves the old one alone.
        EXPECT_EQ(rows, QStringList{"kept"});
        EXPECT_EQ(suffixes, QStringList{"kept"});
        // The busy state must be dropped on failure too, or the next case would get
        // FIRMWARE_LIST_BUSY instead of its own result.
        EXPECT_FALSE(engine->is_busy());
    }
}

TEST_F(UpdateEngineWeb, NothingIsFetchedWithoutAServerOrOutsideUpdateMode)
{
    // A valid route is in place, so an empty request log at the end means the engine held back,
    // not that the server had nothing to offer.
    server.route(DIRECTORY, 200, "<root/>");
    QStringList rows, suffixes;
    plug(10026, false);
    EXPECT_EQ(engine->fetch_firmware_list(rows, suffixes), CUpdateEngine::FIRMWARE_LIST_NOT_IN_UPDATE_MODE);

    plug(10026);
    ZERE::writeConfig(CUpdateEngine::FIRMWARE_SERVER_KEY, QString());
    EXPECT_EQ(engine->fetch_firmware_list(rows, suffixes), CUpdateEngine::FIRMWARE_LIST_NO_SERVER);
    EXPECT_FALSE(engine->update_web_firmware("/resources/Update/Firmware/a/10026.dat"));
    // One message for three refused calls: it comes from the update, since a refused list fetch
    // reports only through its result.
    EXPECT_EQ(prompts().messages(), QStringList{"Download firmware failed !"});
    EXPECT_TRUE(server.requests().isEmpty());

    // Local packs still work.
    prompts().reset();
    const QByteArray data = PatternBytes(100);
    EXPECT_TRUE(engine->update_firmware(writePackBytes(packFor("10026", data)), false));
    EXPECT_EQ(memory(0, 0x6000, data.size()), data);
}

TEST_F(UpdateEngineWeb, TheDownloadedPackIsCachedUntilItFails)
{
    plug(10029);
    const QString suffix = "/resources/Update/Firmware/a/10029.dat";
    const QByteArray data = PatternBytes(3000, 5);
    server.route(suffix, 200, packFor("10029", data));
    ASSERT_TRUE(engine->update_web_firmware(suffix));
    EXPECT_TRUE(cacheExists());
    EXPECT_EQ(memory(0, 0x6000, data.size()), data);
    // The second Update takes the cached pack without asking the server.
    dev->eraseAll();
    // The device was erased just before, so matching memory proves that the cached pack was really
    // written a second time.
    ASSERT_TRUE(engine->update_web_firmware(suffix));
    EXPECT_EQ(memory(0, 0x6000, data.size()), data);
    EXPECT_EQ(server.requests().size(), 1);

    // A cached pack made for another device stays for an Update with Shift.
    ZERE::remove_if_exist(CUpdateEngine::web_firmware_cache_path());
    // The route changes under the same suffix; the cache had to be removed first, because the
    // engine would otherwise use the old pack and never see this one.
    server.route(suffix, 200, packFor("10027", data));
    prompts().reset();
    EXPECT_FALSE(engine->update_web_firmware(suffix));
    EXPECT_EQ(prompts().messages(), QStringList{"File not match the connected device,please confirm"});
    EXPECT_TRUE(cacheExists());

    // A cached pack that does not open is deleted and fetched anew next time.
    ZERE::remove_if_exist(CUpdateEngine::web_firmware_cache_path());
    // Status 200 makes this a successful download, so the failure appears only when the file is
    // opened as a pack, hence the header message rather than the download one.
    server.route(suffix, 200, "<html><body>Please log in</body></html>");
    prompts().reset();
    EXPECT_FALSE(engine->update_web_firmware(suffix));
    EXPECT_EQ(prompts().messages(), QStringList{"File header incomplete"});
    EXPECT_FALSE(cacheExists());
    server.route(suffix, 200, packFor("10029", data));
    dev->eraseAll();
    // Earlier steps already made requests, so only the increase is checked: one more shows that
    // the rejected file was not reused.
    const int before = server.requests().size();
    ASSERT_TRUE(engine->update_web_firmware(suffix));
    EXPECT_EQ(server.requests().size(), before + 1);
    EXPECT_EQ(memory(0, 0x6000, data.size()), data);
}

TEST_F(UpdateEngineWeb, FailedDownloadsLeaveNoCache)
{
    struct SCase
    {
        const char* name;
        R route;
    };
    // The pack itself is valid for the plugged model, so in the 200 cases only the broken transfer
    // can cause the refusal.
    const QByteArray pack = packFor("10029", PatternBytes(3000));
    // clang-format off
    const SCase cases[] = {
        {"404",               {404, "<html><body>Not Found</body></html>"}},
        {"server error page", {500, "<html><body>Oops</body></html>"}},
        {"body cut short",    {200, pack, R::CUT_SHORT}},
        {"never answers",     {200, pack, R::NEVER_ANSWER}},
    };
    // clang-format on
    plug(10029);
    const QString suffix = "/resources/Update/Firmware/a/10029.dat";
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        prompts().reset();
        // Empties the log per case, so that the zero below speaks for this download alone: the
        // device is not contacted until a pack has fully arrived.
        dev->clearLog();
        server.route(suffix, c.route);
        CMyHttp::get_instance()->set_idle_timeout_ms(CHttpTestServer::idleTimeoutFor(c.route));
        EXPECT_FALSE(engine->update_web_firmware(suffix));
        EXPECT_EQ(prompts().messages(), QStringList{"Download firmware failed !"});
        EXPECT_FALSE(cacheExists());
        EXPECT_EQ(dev->requestCount(), 0u);
        EXPECT_EQ(host.nBegins, 0);
    }
}

TEST_F(UpdateEngineWeb, ASecondUpdateWhileTheDownloadRunsIsRefused)
{
    plug(10029);
    const QString suffix = "/resources/Update/Firmware/a/10029.dat";
    const QByteArray data = PatternBytes(3000, 6);
    R held{200, packFor("10029", data)};
    // The server keeps this reply back until release() is called, which holds the engine in the
    // middle of its download.
    held.boHeld = true;
    server.route(suffix, held);
    bool checked = false;
    // The handler runs while the outer update_web_firmware() call below has not yet returned, so
    // the local variables it captures by reference are still alive.
    QObject::connect(&server, &CHttpTestServer::held, &server,
                     [&](const QString& path)
                     {
                         // The user clicks Update again, and a reconnection asks for the list.
                         EXPECT_TRUE(engine->is_busy());
                         EXPECT_FALSE(engine->update_web_firmware(suffix));
                         QStringList rows, suffixes;
                         EXPECT_EQ(engine->fetch_firmware_list(rows, suffixes),
                                   CUpdateEngine::FIRMWARE_LIST_BUSY);
                         checked = true;
                         // Must come after the checks: once the reply is released the outer
                         // download can finish and the engine would no longer be busy.
                         server.release(path);
                     });
    ASSERT_TRUE(engine->update_web_firmware(suffix));
    // Without this the test could pass with the handler never having run.
    EXPECT_TRUE(checked);
    EXPECT_EQ(server.requests(), QStringList{suffix});
    EXPECT_EQ(memory(0, 0x6000, data.size()), data);
    EXPECT_EQ(prompts().messageCount(), 0);
    // Busy goes on once and off once, so the refused calls neither signalled it again nor ended it
    // early for the running update.
    EXPECT_EQ(host.vecBusy, (std::vector<bool>{true, false}));
}
} // namespace
