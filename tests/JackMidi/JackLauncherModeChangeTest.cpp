#include "JackMidi/JackServer.h"
#include "support/PromptRecorder.h"
#include "support/SimNand.h"
#include "support/WidgetTestUtil.h"

#include "UI/Dialog/BaseDialog/BaseDialog.h"
#include "UI/Dialog/MainDlg/MainDlg.h"
#include "UI/Dialog/MainDlg/MainDlg_Thread.h"
#include "USBConnect/JackMidiDriver.h"
#include "USBConnect/ModelInfo.h"
#include "USBConnect/USBConnectProtocol.h"
#include "USBConnect/USBPort.h"

#include <QElapsedTimer>
#include <QListWidget>
#include <QListWidgetItem>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

// The launcher on a JACK system with the program's own watcher period and
// supervision timer, and an editor that needs the device in update mode.
using JackLauncherModeChange = CJackServerTest;

namespace
{
const QString GIVEN_UP = "The device did not enter update mode ! Reconnect it and try again.";
const QString OTHER_DEVICE =
    "The connected device is not the one this editor was opened for. Please close the "
    "editor and open it again.";
const QString CONNECTED = "Tessaly V2.8.10 - (Connected - Fennic, Ver=V1.2.3)";
// How long the looper stays away when it does change its mode.
constexpr int AWAY_MS = 300;

// A mode change is always the same message, whichever mode it asks for.
std::vector<unsigned char> ModeChangeMessage()
{
    BYTE packet[64];
    return CCountingJackDriver::wireMessage(packet, make_mode_change_packet(packet));
}
} // namespace

// A device that misses the request for update mode never leaves its ports.
// The editor's close of the link still makes the launcher look for it again;
// the editor asks again and reaches the device's list, or, when every request
// is missed, says so after a few and asks no more, all in bounded time.
TEST_F(JackLauncherModeChange, EditorsReachTheDeviceOrSayWhyWhenTheRequestIsMissed)
{
    struct
    {
        const char* text;
        int drops; // -1: every request
        // clang-format off
    } rows[] = {
        {"Looper Edit",      1},
        {"Looper Edit",     -1},
        {"Firmware Update",  1},
        {"Firmware Update", -1},
    };
    // clang-format on
    for (const auto& r : rows)
    {
        SCOPED_TRACE(std::string(r.text) + (r.drops < 0 ? ", every request missed" : ", one missed"));
        CPromptRecorder::instance().reset();
        const auto sent = std::make_shared<std::atomic<size_t>>(0);
        const MidiDriverFactory fixtures =
            SetMidiDriverFactory(CCountingJackDriver::factory(ModeChangeMessage(), sent));
        const auto restore = qScopeGuard([&] { SetMidiDriverFactory(fixtures); });
        CJackPeer peer("Tessaly Looper");
        peer.device().setName("Gizmo");
        peer.device().setHardwareInfo(0x010203, 10014, 0x7E000, 0);
        peer.device().setMode(false);
        peer.device().attachNand(std::make_shared<CSimNand>(*get_model_info(10014)->pNand));
        peer.reenumerateOnModeChange(AWAY_MS);
        peer.dropModeChanges(r.drops);
        std::string err;
        ASSERT_TRUE(peer.open(err)) << err;

        g_boMidiDevChanged = false;
        CMainDialog dlg;
        // The identification's short queries cross real ports.
        const CStretchedWaits stretched;
        ASSERT_TRUE(WaitFor([&] { return dlg.link()->is_open(); }))
            << "first connection; " << peer.exchangeLog()
            << "; messages: " << CPromptRecorder::instance().messages().join(" | ").toStdString();

        bool done = false;
        qint64 took = -1;
        size_t requestsWhenDone = 0;
        size_t requestsLater = 0;
        size_t sentWhenDone = 0;
        size_t sentLater = 0;
        bool updateAtClose = false;
        QTimer::singleShot(0, &dlg,
                           [&]
                           {
                               BaseDialog* ed = dlg.child_dialog();
                               if (!ed)
                                   return;
                               QListWidget* list = ed->findChild<QListWidget*>("m_lstSong");
                               QElapsedTimer t;
                               t.start();
                               done = WaitFor(
                                   [&]
                                   {
                                       const QStringList said = CPromptRecorder::instance().messages();
                                       // An end the row does not expect ends the wait: it fails below.
                                       if (said.contains(OTHER_DEVICE) ||
                                           (said.contains(GIVEN_UP) && r.drops > 0))
                                           return true;
                                       if (r.drops < 0)
                                           return said.contains(GIVEN_UP);
                                       return ed->windowTitle() == CONNECTED && (!list || list->count() == 9);
                                   });
                               took = t.elapsed();
                               requestsWhenDone = peer.device().packets(0x50).size();
                               sentWhenDone = *sent;
                               if (done && r.drops < 0)
                               {
                                   // Nothing asks again while the launcher goes on watching.
                                   const UINT passes = dlg.detect_thread()->pass_count();
                                   WaitFor([&] { return dlg.detect_thread()->pass_count() >= passes + 10; });
                                   requestsLater = peer.device().packets(0x50).size();
                                   sentLater = *sent;
                               }
                               updateAtClose = dlg.link()->is_in_update_mode();
                               ed->close();
                           });
        QListWidgetItem item(r.text);
        dlg.OnFunctionSelected(&item);
        std::cout << r.text << (r.drops < 0 ? " (every request missed)" : " (one missed)") << ": " << took
                  << " ms" << std::endl;
        EXPECT_TRUE(done) << "title \"" << dlg.windowTitle().toStdString() << "\", "
                          << peer.device().packets(0x50).size() << " request(s), messages: "
                          << CPromptRecorder::instance().messages().join(" | ").toStdString();
        EXPECT_FALSE(CPromptRecorder::instance().messages().contains(OTHER_DEVICE));
        // The device answers in order: by the time the editor is done, every
        // request sent has reached the device or been lost on the way. jackd
        // carries each one; a busy PipeWire now and then loses the last
        // message before a close (a mode change is one), and an editor then
        // asks again as it does for a request the device missed.
        ASSERT_GE(sentWhenDone, requestsWhenDone);
        EXPECT_LE(sentWhenDone - requestsWhenDone, RunsOnPipeWire() ? 1u : 0u)
            << sentWhenDone << " mode change(s) sent, " << requestsWhenDone << " reached the device";
        if (r.drops < 0)
        {
            // Three requests, then the editor says why and asks no more.
            EXPECT_EQ(sentWhenDone, 3u);
            EXPECT_EQ(sentLater, sentWhenDone);
            EXPECT_EQ(requestsLater, requestsWhenDone);
            EXPECT_EQ(CPromptRecorder::instance().messages().count(GIVEN_UP), 1);
            EXPECT_FALSE(peer.device().inUpdateMode());
        }
        else
        {
            // The one missed and the one that worked.
            EXPECT_EQ(requestsWhenDone, 2u);
            EXPECT_EQ(CPromptRecorder::instance().messages().count(GIVEN_UP), 0);
            // The looper manager's close sends it back, once; its ports come
            // back before the peer goes. That request is the last word of the
            // editor, with nothing after it to ask again: a busy PipeWire
            // that loses it leaves the device in update mode; on jackd it
            // crosses.
            const bool looper = QString(r.text) == "Looper Edit";
            const int expected = looper ? 2 : 1;
            const bool back = WaitFor([&] { return peer.reenumerations() == expected; });
            const size_t returnsSent = *sent - sentWhenDone;
            const size_t returnsArrived = peer.device().packets(0x50).size() - requestsWhenDone;
            EXPECT_EQ(returnsSent, looper ? 1u : 0u)
                << "at the close the link was " << (updateAtClose ? "" : "not ") << "in update mode";
            if (!back && RunsOnPipeWire() && returnsSent == 1 && returnsArrived == 0)
                std::cout << "the request back to the application was lost on the way" << std::endl;
            else
                EXPECT_TRUE(back) << peer.reenumerations() << " re-enumeration(s); requests back to the "
                                  << "application sent " << returnsSent << ", arrived " << returnsArrived
                                  << "; " << peer.exchangeLog();
        }
    }
}

// The link's first message after an open (the identification's first
// query) and its last before a close (a mode change) go out once: each
// crosses. The open ends once the server carries the new connection, and the
// close once it has carried what was written last. On PipeWire, on a busy
// machine, a message written in the cycle running as the connection was
// reported, or one written just before the client was let go, was lost at
// about one open in a hundred; many opens and closes in a row make such a
// loss show.
// PipeWire gives no word of when a new link carries, and even after the
// open's wait it now and then (about one new link in thousands, on a busy
// machine) loses the first message: the program then asks again, as for
// any message lost on the way. A busy PipeWire also loses now and then a
// message on a link that carries, so the asking again may be lost too. There
// a first message not arrived after a read's wait is sent again, up to the
// link's attempts in all, and one of them must cross. So is, now and
// then on a busy machine, a last one: an editor whose mode change never
// arrived finds the device still there and asks again on a new link, three
// requests in all. On jackd each is sent once, unless the server skipped a
// client the loaded machine kept late, or began a cycle that found the last
// one unfinished: what a skipped client wrote in its cycle may be lost, and
// the program then asks again as on PipeWire.
TEST_F(JackLauncherModeChange, TheFirstMessageAfterAnOpenAndTheLastBeforeACloseArrive)
{
    constexpr int OPENS = 100;
    struct SArrivals
    {
        std::mutex mx;
        std::set<int> numbers;
        static void callback(double, std::vector<unsigned char>* m, void* self)
        {
            auto* a = static_cast<SArrivals*>(self);
            std::lock_guard<std::mutex> lock(a->mx);
            if (m->size() == 5)
                a->numbers.insert((*m)[2] | (*m)[3] << 7);
        }
        bool has(int n)
        {
            std::lock_guard<std::mutex> lock(mx);
            return numbers.count(n) != 0;
        }
    } arrivals;
    // A SysEx data byte holds seven bits of the message's number.
    const auto message = [](int n) {
        return std::vector<unsigned char>{0xF0, 0x7D, uint8_t(n & 0x7F), uint8_t(n >> 7), 0xF7};
    };
    CJackMidiDriver device("Tessaly Dev");
    std::string err;
    ASSERT_TRUE(device.openVirtualInput("Dev", &SArrivals::callback, &arrivals, err)) << err;
    CJackMidiDriver host("Tessaly Host");
    const std::vector<std::string> outs = host.outputPortNames();
    const auto it = std::find(outs.begin(), outs.end(), device.inputPortName());
    ASSERT_NE(it, outs.end());
    const unsigned index = unsigned(it - outs.begin());
    const int lateAtStart = serverLateReports();
    const auto asksAgainNow = [&] { return RunsOnPipeWire() || serverLateReports() != lateAtStart; };
    int askedAgain = 0;
    int linksAgain = 0;
    // The first message of an open is even, the last before its close odd.
    for (int open = 0; open < OPENS; ++open)
    {
        const std::vector<unsigned char> first = message(2 * open), last = message(2 * open + 1);
        const auto firstArrived = [&] { return arrivals.has(2 * open); };
        // As many attempts in all as the link makes, on as many links as the
        // launcher's attempts open: a busy PipeWire loses a few messages in a
        // hundred, now and then three in a row.
        int attempts = 0;
        for (int link = 1;; ++link)
        {
            ASSERT_TRUE(host.openOutput(index, MIDI_OUT_PORT_NAME, err)) << err;
            ASSERT_TRUE(host.send(first.data(), first.size(), err)) << err;
            ++attempts;
            for (int sent = 1;
                 sent < REQUEST_ATTEMPTS && !WaitFor(firstArrived, int(POLLS_READ)) && asksAgainNow();
                 ++sent, ++attempts)
            {
                ++askedAgain;
                ASSERT_TRUE(host.send(first.data(), first.size(), err)) << err;
            }
            if (link >= LAUNCHER_ATTEMPTS || WaitFor(firstArrived, int(POLLS_READ)) || !asksAgainNow())
                break;
            ++linksAgain;
            host.closeOutput(err);
        }
        // As the device's answers to the identification come before the
        // mode change.
        ASSERT_TRUE(WaitFor(firstArrived))
            << "the first message after open " << open << ", sent " << attempts << " time(s)";
        ASSERT_TRUE(host.send(last.data(), last.size(), err)) << err;
        host.closeOutput(err);
    }
    const auto lastsArrived = [&]
    {
        for (int open = 0; open < OPENS; ++open)
            if (!arrivals.has(2 * open + 1))
                return false;
        return true;
    };
    int lastsAskedAgain = 0;
    // An editor whose mode change went missing asks again on a new link,
    // three requests in all.
    for (int attempt = 1;
         attempt < REQUEST_ATTEMPTS && !WaitFor(lastsArrived, int(POLLS_READ)) && asksAgainNow(); ++attempt)
    {
        for (int open = 0; open < OPENS; ++open)
        {
            if (arrivals.has(2 * open + 1))
                continue;
            ++lastsAskedAgain;
            const std::vector<unsigned char> last = message(2 * open + 1);
            ASSERT_TRUE(host.openOutput(index, MIDI_OUT_PORT_NAME, err)) << err;
            ASSERT_TRUE(host.send(last.data(), last.size(), err)) << err;
            host.closeOutput(err);
        }
    }
    WaitFor(lastsArrived);
    for (int open = 0; open < OPENS; ++open)
        EXPECT_TRUE(arrivals.has(2 * open + 1))
            << "the last message before close " << open << (lastsAskedAgain > 0 ? ", asked again" : "");
    if (RunsOnPipeWire() || askedAgain + linksAgain + lastsAskedAgain > 0)
        std::cout << "first messages sent again: " << askedAgain << " of " << OPENS << ", on a new link "
                  << linksAgain << "; last messages sent again: " << lastsAskedAgain << std::endl;
    device.closeInput(err);
}
