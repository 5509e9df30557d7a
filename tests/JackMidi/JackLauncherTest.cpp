#include "JackMidi/JackServer.h"
#include "support/WidgetTestUtil.h"

#include "UI/Dialog/MainDlg/MainDlg.h"
#include "UI/Dialog/MainDlg/MainDlg_Thread.h"
#include "USBConnect/USBConnectProtocol.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimerEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <thread>

// The launcher on a JACK system, with its own watcher and connection attempts.
using JackLauncher = CJackServerTest;

namespace
{
// A JACK client per listing is cheap, but there is no need to ask 200 times
// a second either.
constexpr std::chrono::milliseconds WATCH_PERIOD(20);

// Changes the period of the watchers made from now on.
struct SWatchPeriodSwap
{
    explicit SWatchPeriodSwap(std::chrono::milliseconds period) : old(CMidiDevDetectThread::default_period())
    {
        CMidiDevDetectThread::set_default_period(period);
    }
    const std::chrono::milliseconds old;
};

// The launcher, its watcher listing every WATCH_PERIOD; watchers made after
// it get the usual period.
class CFastWatchedLauncher : private SWatchPeriodSwap, public CMainDialog
{
  public:
    CFastWatchedLauncher() : SWatchPeriodSwap(WATCH_PERIOD) { CMidiDevDetectThread::set_default_period(old); }
};

void tick(CMainDialog& dlg)
{
    QTimerEvent e(dlg.timer_id());
    QCoreApplication::sendEvent(&dlg, &e);
}

// The title of the launcher that found the device every test here makes.
const QString TAMBLET_TITLE = "Tessaly V2.8.10 - (Tamblet, Ver=V1.2.3)";

// A device that the launcher lists as that model, its ports on JACK.
void makeTamblet(CJackPeer& peer)
{
    peer.device().setName("Gizmo");
    peer.device().setHardwareInfo(0x010203, 10030, 0x7E000, 0x10000);
    std::string err;
    ASSERT_TRUE(peer.open(err)) << err;
}

// Waits until the launcher found the device. A busy PipeWire loses a few
// messages in a hundred, and the identification sends its queries once: a
// burst of the launcher's three attempts fails when each loses one of its
// messages (some one burst in several hundred at the rounds' load). A user
// then unplugs the device and plugs it in again, and so does the test on
// PipeWire, at most twice, once the burst has tried the device (it got
// requests after the first `requestsBefore`). On jackd the burst finds it.
bool waitForTheDevice(CMainDialog& dlg, const std::function<bool()>& found, CJackPeer& peer, bool onPipeWire,
                      size_t requestsBefore)
{
    for (int replugs = 0;; ++replugs)
    {
        if (WaitFor(found))
            return true;
        if (!onPipeWire || replugs >= 2 || peer.device().requests().size() <= requestsBefore)
            return false;
        std::cout << "the launcher's attempts did not find the device; " << peer.exchangeLog()
                  << "; plugged in again" << std::endl;
        // Plugged in again before the watcher looked, the device would not
        // be news to it.
        const UINT changes = dlg.detect_thread()->change_count();
        peer.unplug();
        if (!WaitFor([&] { return dlg.detect_thread()->change_count() != changes; }))
        {
            ADD_FAILURE() << "the watcher did not see the device go";
            return false;
        }
        std::string err;
        if (!peer.plugIn(err))
        {
            ADD_FAILURE() << err;
            return false;
        }
    }
}

// After its server stopped, the launcher drops the link it had and finds the
// device, which it had identified `identified` times and which had got
// `requestsAtStop` requests, on the new server. What reached the device and
// what it sent back tells a failure's way.
void expectFoundOnTheNewServer(CMainDialog& dlg, UINT identified, CJackPeer& peer, bool onPipeWire,
                               size_t requestsAtStop)
{
    ASSERT_TRUE(WaitFor([&] { return !dlg.link()->is_open(); })) << "the link outlived its server";
    ASSERT_TRUE(waitForTheDevice(
        dlg, [&] { return dlg.link()->is_open() && dlg.link()->get_identification_count() != identified; },
        peer, onPipeWire, requestsAtStop))
        << "\"" << dlg.windowTitle().toStdString() << "\" without the device on the new server; "
        << peer.exchangeLog();
    EXPECT_EQ(dlg.windowTitle().toStdString(), TAMBLET_TITLE.toStdString()) << peer.exchangeLog();
    // A busy PipeWire loses a few messages in a hundred, now and then the
    // check's question and both asked again within its 50 polls; the
    // launcher's supervision then asks again at its next period. On jackd
    // the first check answers.
    const int allowed = onPipeWire ? REQUEST_ATTEMPTS : 1;
    int checks = 1;
    bool answered = dlg.link()->check_connect();
    for (; !answered && checks < allowed; ++checks)
        answered = dlg.link()->check_connect();
    EXPECT_TRUE(answered) << checks << " connection check(s); " << peer.exchangeLog();
    if (checks > 1)
        std::cout << "connection checks: " << checks << std::endl;
}

bool contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Whether one of the names is a port of the peer's: jackd lists the second
// of its two clients as "<name>-01", PipeWire one of them as "<name>-<its
// id>", and either server may number the other one instead.
bool listsPeer(const std::vector<std::string>& names, const CJackPeer& peer)
{
    const QRegularExpression port(
        QString("^%1(-\\d+)?:%1$").arg(QRegularExpression::escape(QString::fromStdString(peer.name()))));
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& name)
                       { return port.match(QString::fromStdString(name)).hasMatch(); });
}
} // namespace

TEST_F(JackLauncher, FindsADeviceWhoseInputAndOutputAreSeparateClients)
{
    CJackPeer peer("Tessaly Gizmo");
    ASSERT_NO_FATAL_FAILURE(makeTamblet(peer));

    // As the host sees it, no input is named like any output.
    std::unique_ptr<CMidiDriver> lister = CreateMidiDriver("Tessaly lister");
    const std::vector<std::string> ins = lister->inputPortNames();
    const std::vector<std::string> outs = lister->outputPortNames();
    EXPECT_TRUE(listsPeer(ins, peer)) << "the device's output among the host's inputs";
    EXPECT_TRUE(listsPeer(outs, peer)) << "the device's input among the host's outputs";
    for (const std::string& in : ins)
        EXPECT_FALSE(contains(outs, in)) << in;

    g_boMidiDevChanged = false;
    CFastWatchedLauncher dlg;

    // The watcher counts the device's port; the supervision step opens and
    // identifies it. The identification's queries go out once, so a message
    // a busy server lost fails an attempt: the burst has three.
    ASSERT_TRUE(WaitFor([] { return g_boMidiDevChanged.load(); }));
    // The identification's short queries cross real ports.
    const CStretchedWaits stretched;
    // Each attempt that fails says in the output what had reached the device
    // and what it had sent back, so a run of rounds tells how often a busy
    // server cost one, and which way the message was lost.
    int attempts = 0;
    while (attempts < 3 && !dlg.link()->is_open())
    {
        tick(dlg);
        ++attempts;
        if (!dlg.link()->is_open())
            std::cout << "attempt " << attempts << " failed; " << peer.exchangeLog() << std::endl;
    }
    ASSERT_TRUE(dlg.link()->is_open()) << dlg.link()->get_last_error();
    std::cout << "identified at attempt " << attempts << " of 3" << std::endl;
    EXPECT_EQ(dlg.windowTitle(), TAMBLET_TITLE);
    ASSERT_EQ(dlg.form().m_lst->count(), 2);
    EXPECT_EQ(dlg.form().m_lst->item(0)->text(), "Tamblet");
    EXPECT_EQ(dlg.form().m_lst->item(1)->text(), "Write the firmware");
    EXPECT_TRUE(dlg.link()->check_connect()) << peer.exchangeLog();
}

// Each attempt opens the transport's ports and closes them again; ALSA and
// JACK list those among the others. A device that does not answer still
// gets three attempts, one burst, and then none until something changes.
TEST_F(JackLauncher, DeviceThatDoesNotAnswerGetsThreeAttemptsThenNone)
{
    CJackPeer peer("Tessaly Silent");
    peer.device().setName("Gizmo");
    SSimFault silent;
    silent.eKind = SSimFault::NO_REPLY;
    silent.nTimes = -1;
    peer.device().injectFault(silent);
    std::string err;
    ASSERT_TRUE(peer.open(err)) << err;
    // Each attempt's name query is the first message of a new link, which a
    // busy PipeWire now and then loses: the attempts are counted as they
    // leave the program, and on jackd each must also reach the device.
    BYTE packet[64];
    const auto queries = std::make_shared<std::atomic<size_t>>(0);
    const MidiDriverFactory fixtures = SetMidiDriverFactory(CCountingJackDriver::factory(
        CCountingJackDriver::wireMessage(packet, make_query_packet(packet, QUERY_DEVICE_NAME)), queries));
    const auto restore = qScopeGuard([&] { SetMidiDriverFactory(fixtures); });
    const auto reached = [&] { return peer.device().packets(0x11).size(); };

    g_boMidiDevChanged = false;
    CFastWatchedLauncher dlg;
    ASSERT_TRUE(WaitFor([] { return g_boMidiDevChanged.load(); }));
    for (int attempt = 0; attempt < 3; ++attempt)
        tick(dlg);
    EXPECT_FALSE(dlg.link()->is_open());
    EXPECT_EQ(*queries, 3u) << "one name query per attempt";
    EXPECT_LE(reached(), *queries);
    if (!RunsOnPipeWire())
    {
        EXPECT_EQ(reached(), *queries) << "name queries that left the program and never reached the device";
    }
    // The watcher has listed the ports since the last attempt closed its pair.
    const UINT passes = dlg.detect_thread()->pass_count();
    ASSERT_TRUE(WaitFor([&] { return dlg.detect_thread()->pass_count() >= passes + 2; }));
    EXPECT_FALSE(g_boMidiDevChanged.load()) << "the burst is over";
    tick(dlg);
    EXPECT_EQ(*queries, 3u) << "no attempt after the burst";
}

// The JACK server stops under an open link and starts again; the device's
// ports come back on the new server only after the launcher has looked at
// it. The link is reported gone, nothing crashes (not the close of ports
// whose server went away, nor the drivers' end with the launcher), and the
// launcher finds the device on the new server.
TEST_F(JackLauncher, FindsTheDeviceOnAServerStartedAgain)
{
    CJackPeer peer("Tessaly Restart");
    ASSERT_NO_FATAL_FAILURE(makeTamblet(peer));

    g_boMidiDevChanged = false;
    CFastWatchedLauncher dlg;
    // The identification's short queries cross real ports.
    const CStretchedWaits stretched;
    ASSERT_TRUE(waitForTheDevice(
        dlg, [&] { return dlg.link()->is_open(); }, peer, RunsOnPipeWire(), 0))
        << "first connection";
    const UINT identified = dlg.link()->get_identification_count();
    const size_t requestsAtStop = peer.device().requests().size();

    ASSERT_TRUE(stopServer());
    ASSERT_TRUE(restartServer());
    ASSERT_TRUE(WaitFor([&] { return !dlg.link()->is_open(); })) << "the link outlived its server";
    std::string err;
    ASSERT_TRUE(peer.reopen(err)) << err;
    ASSERT_NO_FATAL_FAILURE(
        expectFoundOnTheNewServer(dlg, identified, peer, RunsOnPipeWire(), requestsAtStop));
}

// A looper manager's close sends the device back to application mode and
// leaves the link open; the device's ports close and come back under the same
// names. With the program's own watcher period and supervision timer, the
// launcher must find it again after every such re-enumeration, also when its
// thread was busy elsewhere until the device was back.
TEST_F(JackLauncher, FindsTheDeviceAgainAfterEveryReenumeration)
{
    // How long the device stays away, as the looper does.
    constexpr int AWAY_MS = 1500;
    constexpr int CYCLES = 8;
    // Requests for one mode change, as many as an editor makes.
    constexpr int MODE_REQUESTS = 3;
    CJackPeer peer("Tessaly Looper");
    peer.device().setName("Gizmo");
    peer.device().setHardwareInfo(0x010203, 10014, 0x7E000, 0);
    peer.device().setMode(true);
    peer.reenumerateOnModeChange(AWAY_MS);
    std::string err;
    ASSERT_TRUE(peer.open(err)) << err;

    g_boMidiDevChanged = false;
    CMainDialog dlg;
    // The identification's short queries cross real ports.
    const CStretchedWaits stretched;
    ASSERT_TRUE(waitForTheDevice(
        dlg, [&] { return dlg.link()->is_open(); }, peer, RunsOnPipeWire(), 0))
        << "first connection; " << peer.exchangeLog();

    qint64 longest = 0;
    int askedAgain = 0;
    for (int cycle = 0; cycle < CYCLES; ++cycle)
    {
        SCOPED_TRACE(cycle);
        const bool busy = cycle % 2 == 1;
        const bool wasUpdate = dlg.link()->is_in_update_mode();
        const int before = peer.reenumerations();
        const auto back = [&] { return peer.reenumerations() != before; };
        UINT identified = 0;
        bool arrived = false;
        // A busy server may lose the request on its way: the device then
        // never leaves and goes on answering. An editor would close the link,
        // the launcher finds the device in its old mode, and the editor asks
        // again, as many times as an editor does.
        for (int request = 1; !arrived && request <= MODE_REQUESTS; ++request)
        {
            const int departed = peer.departures();
            identified = dlg.link()->get_identification_count();
            ASSERT_TRUE(dlg.link()->set_system_mode(wasUpdate ? SYSTEM_MODE_APP : SYSTEM_MODE_UPDATE));
            if (busy)
            {
                // No event is processed until the device is back: the
                // launcher sees the loss only afterwards.
                WaitWithoutEvents(back);
            }
            arrived = WaitFor(back);
            if (arrived)
                break;
            // The device answers in order: an answer to a question asked
            // after the request, with the device still there, means the
            // request never reached it.
            ASSERT_TRUE(dlg.link()->check_connect() && peer.departures() == departed)
                << "the device neither came back nor answers; it saw "
                << peer.device().packets(PACKET_CMD_MODE_CHANGE).size() << " mode change(s) in all; "
                << peer.exchangeLog();
            ++askedAgain;
            std::cout << "cycle " << cycle << ": mode change " << request << " never reached the device"
                      << std::endl;
            dlg.link()->close_for_mode_change();
            ASSERT_TRUE(WaitFor(
                [&]
                { return dlg.link()->is_open() && dlg.link()->get_identification_count() != identified; }))
                << "the device was not found again after the link's close; " << peer.exchangeLog();
            ASSERT_EQ(dlg.link()->is_in_update_mode(), wasUpdate) << "found in another mode without leaving";
        }
        ASSERT_TRUE(arrived) << MODE_REQUESTS << " mode changes never reached the device; "
                             << peer.exchangeLog();
        QElapsedTimer since;
        since.start();
        // A busy PipeWire now and then loses a message of each of the
        // launcher's three attempts; the user then plugs the device in again.
        // What the device got after the mode change it left for is the
        // launcher's.
        const std::vector<SSimRequest> got = peer.device().requests();
        size_t requestsAtChange = got.size();
        while (requestsAtChange > 0 && (got[requestsAtChange - 1].eKind != SSimRequest::KIND_PACKET ||
                                        got[requestsAtChange - 1].cmd != PACKET_CMD_MODE_CHANGE))
            --requestsAtChange;
        const bool found = waitForTheDevice(
            dlg,
            [&] { return dlg.link()->is_open() && dlg.link()->get_identification_count() != identified; },
            peer, RunsOnPipeWire(), requestsAtChange);
        longest = std::max(longest, since.elapsed());
        ASSERT_TRUE(found) << "still \"" << dlg.windowTitle().toStdString() << "\" " << since.elapsed()
                           << " ms after the device came back; " << peer.exchangeLog()
                           << "; link: " << dlg.link()->get_last_error();
        EXPECT_NE(dlg.link()->is_in_update_mode(), wasUpdate);
    }
    std::cout << "mode changes asked again: " << askedAgain << std::endl;
    std::cout << "longest time to find the device again: " << longest << " ms" << std::endl;
}

// As above, but the server is back and the device's ports with it before the
// watcher lists the ports again, so it never sees them missing: the link's
// dead ports still make the launcher drop it, and it finds the device again.
TEST_F(JackLauncher, FindsTheDeviceWhenTheServerIsBackBeforeTheWatcherLooks)
{
    CJackPeer peer("Tessaly Restart");
    ASSERT_NO_FATAL_FAILURE(makeTamblet(peer));

    g_boMidiDevChanged = false;
    CFastWatchedLauncher dlg;
    const CStretchedWaits stretched;
    ASSERT_TRUE(waitForTheDevice(
        dlg, [&] { return dlg.link()->is_open(); }, peer, RunsOnPipeWire(), 0))
        << "first connection";
    const UINT identified = dlg.link()->get_identification_count();
    const size_t requestsAtStop = peer.device().requests().size();

    {
        // The watcher lists nothing from the stop until the device's ports
        // are on the new server.
        const auto held = dlg.detect_thread()->hold();
        ASSERT_TRUE(stopServer());
        ASSERT_TRUE(restartServer());
        std::string err;
        ASSERT_TRUE(peer.reopen(err)) << err;
    }
    ASSERT_NO_FATAL_FAILURE(
        expectFoundOnTheNewServer(dlg, identified, peer, RunsOnPipeWire(), requestsAtStop));
}

// A server that is stopped dead (SIGSTOP) answers nothing. jackd's libjack
// waits for its answers without end: the window goes on answering meanwhile,
// the launcher says the device is gone, and finds it again once the server
// goes on. PipeWire's libjack answers listings from what it knows: the
// window goes on answering through a freeze as long as a call to jackd is
// waited for, and the device works once PipeWire goes on.
TEST_F(JackLauncher, WindowAnswersWhileTheServerIsFrozen)
{
    // The longest the window may stop answering: a close waits up to a
    // second for the last messages to go out.
    constexpr qint64 LONGEST_STALL_MS = 2500;
    constexpr int TICK_MS = 20;
    // The watcher's listings while PipeWire is frozen: about as long as a
    // call to jackd is waited for before it is given up.
    const UINT PIPEWIRE_FROZEN_PASSES = UINT(JACK_ANSWER_LIMIT / WATCH_PERIOD);
    CJackPeer peer("Tessaly Frozen");
    ASSERT_NO_FATAL_FAILURE(makeTamblet(peer));

    g_boMidiDevChanged = false;
    CFastWatchedLauncher dlg;
    {
        const CStretchedWaits stretched;
        ASSERT_TRUE(WaitFor([&] { return dlg.link()->is_open(); })) << "first connection";
    }
    const UINT identified = dlg.link()->get_identification_count();

    QElapsedTimer sinceTick;
    sinceTick.start();
    qint64 longest = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { longest = std::max(longest, sinceTick.restart()); });
    ticker.start(TICK_MS);
    const UINT passes = dlg.detect_thread()->pass_count();
    ASSERT_TRUE(freezeServer());
    const bool gone =
        RunsOnPipeWire()
            ? WaitFor([&] { return dlg.detect_thread()->pass_count() >= passes + PIPEWIRE_FROZEN_PASSES; })
            : WaitFor([&] { return dlg.windowTitle().contains("No device connected"); });
    const qint64 longestWhileFrozen = std::max(longest, sinceTick.elapsed());
    ASSERT_TRUE(thawServer());
    EXPECT_TRUE(gone) << "\"" << dlg.windowTitle().toStdString() << "\" with the server frozen";
    EXPECT_LT(longestWhileFrozen, LONGEST_STALL_MS) << "the window stopped answering";

    const CStretchedWaits stretched;
    if (RunsOnPipeWire())
        EXPECT_TRUE(WaitFor([&] { return dlg.link()->is_open() && dlg.link()->check_connect(); }))
            << "\"" << dlg.windowTitle().toStdString() << "\" after PipeWire went on";
    else
        EXPECT_TRUE(WaitFor(
            [&] { return dlg.link()->is_open() && dlg.link()->get_identification_count() != identified; }))
            << "\"" << dlg.windowTitle().toStdString() << "\" after the server went on";
    std::cout << "longest time the window did not answer: " << longestWhileFrozen << " ms" << std::endl;
}
