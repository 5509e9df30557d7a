#include "UpdateDialogFixture.h"

#include "support/WindowInput.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include <functional>

namespace
{
using R = CHttpTestServer::SRoute;

// When a click on the dialog, an Esc or a close of its window by the window
// system first reached the dialog: 1 while it was busy, 0 when it was not,
// -1 not yet. onClose runs when the close has reached it.
class CInputArrivals : public QObject
{
  public:
    CInputArrivals(CUpdateDialog& dlg, std::function<void()> onClose)
        : m_dlg(dlg), m_onClose(std::move(onClose))
    {
        qApp->installEventFilter(this);
    }
    ~CInputArrivals() override { qApp->removeEventFilter(this); }

    int click = -1;
    int esc = -1;
    int close = -1;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        QWidget* w = qobject_cast<QWidget*>(watched);
        if (!w || (w != &m_dlg && !m_dlg.isAncestorOf(w)))
            return false;
        const int busy = m_dlg.is_busy() ? 1 : 0;
        if (click < 0 && event->type() == QEvent::MouseButtonPress)
            click = busy;
        if (esc < 0 && event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            esc = busy;
        if (close < 0 && w == &m_dlg && event->type() == QEvent::Close && event->spontaneous())
        {
            close = busy;
            m_onClose();
        }
        return false;
    }

  private:
    CUpdateDialog& m_dlg;
    std::function<void()> m_onClose;
};

const QString DIRECTORY = "/resources/Update/Firmware/path.xml";
const QString PACK_A = "/resources/Update/Firmware/ProHN2/10029_v1.0.dat";
const QString PACK_B = "/resources/Update/Firmware/ProHN2/10029_v1.1.dat";
const QByteArray LISTING = "<root><dir name='ProHN2'><file>10029_v1.0</file><file>10029_v1.1</file>"
                           "<file>10027_v1.0</file></dir></root>";

class UpdateDialogWeb : public CUpdateDialogTest
{
  protected:
    void SetUp() override
    {
        CUpdateDialogTest::SetUp();
        serve();
        server.route(DIRECTORY, 200, LISTING);
        server.route(PACK_A, 200, packFor(dataA));
        server.route(PACK_B, 200, packFor(dataB));
    }

    const QByteArray dataA = PatternBytes(3000, 10);
    const QByteArray dataB = PatternBytes(3000, 11);
};

TEST_F(UpdateDialogWeb, TheListOffersThePacksOfTheDevice)
{
    open();
    EXPECT_EQ(rows(), (QStringList{"10029_v1.0", "10029_v1.1"}));
    EXPECT_EQ(dlg->url_suffixes(), (QStringList{PACK_A, PACK_B}));
    EXPECT_EQ(ui().m_comNewSoftware->currentIndex(), 0);
    EXPECT_FALSE(ui().m_labelListState->isVisibleTo(dlg.get()));
    EXPECT_EQ(server.requests(), QStringList{DIRECTORY});

    // Loaded once: a later connection change keeps the list.
    dlg->OnDeviceConnectStatusChanged(1);
    EXPECT_EQ(server.requests(), QStringList{DIRECTORY});

    // A device in application mode gets no list and the server is not asked.
    open(OUR_CHIP, false);
    EXPECT_EQ(ui().m_comNewSoftware->count(), 0);
    EXPECT_EQ(server.requests(), QStringList{DIRECTORY});
    EXPECT_EQ(prompts().messageCount(), 0);
}

TEST_F(UpdateDialogWeb, WhenTheListCannotBeHad)
{
    struct SCase
    {
        const char* name;
        R route;
        bool server;
        QStringList messages;
        bool note; // the list says it cannot be fetched
    };
    // clang-format off
    const SCase cases[] = {
        {"no server set",       {200, LISTING},                 false, {},                                 true},
        {"server says 404",     {404, "<html>Not Found</html>"}, true,  {},                                 true},
        {"server never answers",{200, LISTING, R::NEVER_ANSWER}, true,  {},                                 true},
        {"not a directory",     {200, "<html><body>"},           true,  {"Open web firmware info failed !"}, false},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        prompts().reset();
        server.route(DIRECTORY, c.route);
        CMyHttp::get_instance()->set_idle_timeout_ms(CHttpTestServer::idleTimeoutFor(c.route));
        ZERE::writeConfig(CUpdateEngine::FIRMWARE_SERVER_KEY, c.server ? server.baseUrl() : QString());
        open();
        EXPECT_EQ(prompts().messages(), c.messages);
        EXPECT_EQ(ui().m_comNewSoftware->count(), 0);
        EXPECT_EQ(ui().m_labelListState->isVisibleTo(dlg.get()), c.note);
        // Update in web mode without a row does nothing; a local pack still works.
        dev->clearLog();
        ui().m_btnUpdate->click();
        EXPECT_EQ(dev->requestCount(), 0u);
        EXPECT_EQ(prompts().messages(), c.messages);
        local(writePack(packOf({{Layout(0, 0x6000, 0x8000, 0x1000), dataA}})));
        ui().m_btnUpdate->click();
        EXPECT_EQ(prompts().messages().last(), "Successful!");
    }
}

TEST_F(UpdateDialogWeb, TheDownloadedPackIsReusedUntilTheRowChanges)
{
    open();
    ui().m_btnUpdate->click();
    EXPECT_EQ(prompts().messages(), QStringList{"Successful!"});
    EXPECT_EQ(memory(0, 0x6000, dataA.size()), dataA);
    EXPECT_EQ(server.requests(), (QStringList{DIRECTORY, PACK_A}));
    EXPECT_TRUE(cacheExists());

    // The same row again: the cached pack, no download.
    dev->setMemory(0, 0x6000, std::vector<uint8_t>(0x2000, 0x00));
    ui().m_btnUpdate->click();
    EXPECT_EQ(memory(0, 0x6000, dataA.size()), dataA);
    EXPECT_EQ(server.requests().size(), 2);

    // Another row: the cache goes at once and that row's pack is fetched.
    ui().m_comNewSoftware->setCurrentIndex(1);
    EXPECT_FALSE(cacheExists());
    ui().m_btnUpdate->click();
    EXPECT_EQ(memory(0, 0x6000, dataB.size()), dataB);
    EXPECT_EQ(server.requests(), (QStringList{DIRECTORY, PACK_A, PACK_B}));

    // A failed download is reported and followed by "Failed!".
    prompts().reset();
    ui().m_comNewSoftware->setCurrentIndex(0);
    server.route(PACK_A, 404, "<html>Not Found</html>");
    ui().m_btnUpdate->click();
    EXPECT_EQ(prompts().messages(), (QStringList{"Download firmware failed !", "Failed!"}));

    // A dialog opened with no unfinished update starts without a cache.
    server.route(PACK_A, 200, packFor(dataA));
    ui().m_btnUpdate->click();
    ASSERT_TRUE(cacheExists());
    makeDialog();
    EXPECT_FALSE(cacheExists());
}

// The user clicks Update again, presses Esc and closes the window while the
// server holds the pack back: the download's wait hands that input to the
// dialog, which starts nothing and stays open, then and afterwards. A start
// by a timer or a reconnection, and a close() from code, are refused too.
TEST_F(UpdateDialogWeb, NothingElseStartsWhileTheDownloadRuns)
{
    R held{200, packFor(dataA)};
    held.boHeld = true;
    server.route(PACK_A, held);
    open();
    dlg->show();
    dlg->activateWindow();
    QApplication::setActiveWindow(dlg.get());
    ASSERT_TRUE(WaitFor([&] { return dlg->isActiveWindow(); }));
    QString heldPath;
    bool released = false;
    auto release = [&]
    {
        if (released)
            return;
        released = true;
        server.release(heldPath);
    };
    // Should the input never arrive, the test still ends. The timer also
    // carries the release, so nothing of this test runs after it.
    QTimer fallback;
    fallback.setSingleShot(true);
    QObject::connect(&fallback, &QTimer::timeout, release);
    // Whether the dialog was busy when the input reached it; the pack comes
    // once the close, the last of it, has been handled.
    CInputArrivals arrivals(*dlg,
                            [&] { QMetaObject::invokeMethod(&fallback, release, Qt::QueuedConnection); });
    bool checked = false;
    QObject::connect(
        &server, &CHttpTestServer::held, &server,
        [&](const QString& path)
        {
            EXPECT_TRUE(dlg->is_busy());
            EXPECT_EQ(dlg->work_state(), CUpdateDialog::WORK_STATE_IDLE) << "nothing erased yet";
            EXPECT_FALSE(ui().m_btnUpdate->isEnabled());
            EXPECT_FALSE(ui().m_comNewSoftware->isEnabled());
            EXPECT_FALSE(ui().m_btnSelLocal->isEnabled());
            dlg->OnUpdateFirmware();
            dlg->update_continue_not_finished();
            EXPECT_FALSE(dlg->close());
            heldPath = path;
            TWindowInput input = CWindowInput::click(ui().m_btnUpdate);
            CWindowInput::append(input, CWindowInput::key(dlg.get(), Qt::Key_Escape));
            CWindowInput::send(input);
            QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(
                CWindowInput::window_of(dlg.get()));
            fallback.start(TEST_BUDGET_MS);
            checked = true;
        });
    ui().m_btnUpdate->click();
    EXPECT_TRUE(checked);
    EXPECT_EQ(arrivals.click, 1) << "the click reached the dialog during the download";
    EXPECT_EQ(arrivals.esc, 1) << "the Esc reached the dialog during the download";
    EXPECT_EQ(arrivals.close, 1) << "the close reached the dialog during the download";
    EXPECT_EQ(server.requests(), (QStringList{DIRECTORY, PACK_A}));
    EXPECT_EQ(prompts().messages(), QStringList{"Successful!"});
    EXPECT_EQ(memory(0, 0x6000, dataA.size()), dataA);
    EXPECT_TRUE(ui().m_btnUpdate->isEnabled());
    // The refused close is not made later.
    for (int i = 0; i < 3; ++i)
    {
        QWindowSystemInterface::flushWindowSystemEvents();
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(dlg->isVisible());
}

// The launcher's detection goes on during a download: another device that it
// has put on the link by the time the pack arrives is not touched, even one
// without a chip id, which the product check lets through.
TEST_F(UpdateDialogWeb, ADeviceFoundDuringTheDownloadIsNotErased)
{
    R held{200, packFor(dataA)};
    held.boHeld = true;
    server.route(PACK_A, held);
    open();
    bool swapped = false;
    QObject::connect(&server, &CHttpTestServer::held, &server,
                     [&](const QString& path)
                     {
                         link->close();
                         dev.reset(new CSimDevice("Other"));
                         dev->setName("Other");
                         dev->setMode(true);
                         swapped = link->open(PortOf(*dev));
                         dlg->OnDeviceConnectStatusChanged(1);
                         server.release(path);
                     });
    ui().m_btnUpdate->click();
    ASSERT_TRUE(swapped);
    EXPECT_EQ(server.requests(), (QStringList{DIRECTORY, PACK_A}));
    EXPECT_EQ(prompts().messages(), (QStringList{NOT_MINE, "Failed!"}));
    EXPECT_TRUE(erases().empty());
    EXPECT_TRUE(writes().empty());
    EXPECT_TRUE(unfinished().isEmpty());
}

// Shift is read when the pack is checked: after its download.
TEST_F(UpdateDialogWeb, ShiftCountsWhenThePackIsChecked)
{
    server.route(PACK_A, 200, packOf({{Layout(0, 0x6000, 0x8000, 0x1000), dataA}}, "10027").build());
    open();
    bool downloadedWhenAsked = false;
    ZERE::ShiftStateFn old = ZERE::SetShiftStateFn(
        [&]
        {
            downloadedWhenAsked = server.requests().contains(PACK_A);
            return downloadedWhenAsked;
        });
    ui().m_btnUpdate->click();
    ZERE::SetShiftStateFn(old);
    EXPECT_TRUE(downloadedWhenAsked);
    EXPECT_EQ(prompts().messages(), QStringList{"Successful!"});
    EXPECT_EQ(memory(0, 0x6000, dataA.size()), dataA);
}

// A web update cut off by the program's end left its pack in the cache; the
// list that fills when the dialog opens does not take it away from the resume,
// and an Update of a row never writes it in place of that row's pack.
TEST_F(UpdateDialogWeb, ThePackOfACutOffWebUpdateStaysForItsResume)
{
    plug();
    const QByteArray cut = PatternBytes(3000, 12);
    const QString cache = CUpdateEngine::web_firmware_cache_path();
    ASSERT_TRUE(WriteBytes(cache, packFor(cut)));
    ZERE::writeConfig(CUpdateEngine::UPDATE_NOT_FINISHED_KEY, cache);

    makeDialog(false, AUTO_ACTION_CONTINUE_NOT_FINISHED);
    EXPECT_EQ(rows().size(), 2);
    EXPECT_TRUE(cacheExists());
    fire(dlg->auto_action_timer_id());
    EXPECT_EQ(prompts().messages(), QStringList{"Successful!"});
    EXPECT_EQ(memory(0, 0x6000, cut.size()), cut);

    // The record is gone, the cache is not this row's: Update downloads.
    prompts().reset();
    ui().m_btnUpdate->click();
    EXPECT_EQ(prompts().messages(), QStringList{"Successful!"});
    EXPECT_EQ(memory(0, 0x6000, dataA.size()), dataA);
    EXPECT_EQ(server.requests(), (QStringList{DIRECTORY, PACK_A}));
}

// With an automatic action the dialog reconnects by itself: the device it
// switched comes back, the list loads and the update starts.
TEST_F(UpdateDialogWeb, AnAutomaticStartAfterTheDialogsOwnReconnection)
{
    plug(OUR_CHIP, false);
    makeDialog(false, AUTO_ACTION_START_UPDATE);
    EXPECT_FALSE(link->is_open());
    ASSERT_TRUE(backFromModeChange());
    EXPECT_EQ(dev->modeChangeCount(), 1);
    // Nothing changed on the ports yet: the reconnection waits.
    fire(dlg->reconnect_timer_id());
    EXPECT_FALSE(link->is_open());
    // Nor does it look before the device could have acted on the request.
    g_boMidiDevChanged = true;
    if (link->is_settling_after_mode_change())
    {
        fire(dlg->reconnect_timer_id());
        EXPECT_FALSE(link->is_open());
    }
    ASSERT_TRUE(WaitFor([&] { return !link->is_settling_after_mode_change(); }));
    fire(dlg->reconnect_timer_id());
    ASSERT_TRUE(link->is_in_update_mode());
    EXPECT_FALSE(g_boMidiDevChanged.load());
    EXPECT_EQ(dlg->windowTitle(), B + " - (Connected - Cyclet ProHN2, Ver=V1.2.3)");
    EXPECT_EQ(rows().size(), 2);

    CUSBConnect::s_dwWritePacketSize = 1024;
    fire(dlg->auto_action_timer_id());
    EXPECT_EQ(prompts().messages(), QStringList{"Successful!"});
    EXPECT_EQ(memory(0, 0x6000, dataA.size()), dataA);
    EXPECT_EQ(dlg->auto_action_timer_id(), -1);

    // The device goes away: the next change closes the link.
    dev->unplug();
    g_boMidiDevChanged = true;
    fire(dlg->reconnect_timer_id());
    EXPECT_FALSE(link->is_open());
    EXPECT_EQ(dlg->windowTitle(), B + " - (No device connected !)");
    // Three failed attempts end the burst.
    g_boMidiDevChanged = true;
    fire(dlg->reconnect_timer_id());
    fire(dlg->reconnect_timer_id());
    EXPECT_TRUE(g_boMidiDevChanged.load());
    fire(dlg->reconnect_timer_id());
    EXPECT_FALSE(g_boMidiDevChanged.load());
}
} // namespace
