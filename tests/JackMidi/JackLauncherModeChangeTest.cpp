#include "JackMidi/JackServer.h"
#include "support/PromptRecorder.h"
#include "support/SimNand.h"
#include "support/WidgetTestUtil.h"

#include "UI/Dialog/BaseDialog/BaseDialog.h"
#include "UI/Dialog/MainDlg/MainDlg.h"
#include "UI/Dialog/MainDlg/MainDlg_Thread.h"
#include "USBConnect/JackMidiDriver.h"
#include "USBConnect/ModelInfo.h"

#include <QElapsedTimer>
#include <QListWidget>
#include <QListWidgetItem>
#include <QTimer>

#include <algorithm>
#include <atomic>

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
        ASSERT_TRUE(WaitFor([&] { return dlg.link()->is_open(); })) << "first connection";

        bool done = false;
        qint64 took = -1;
        size_t requestsWhenDone = 0;
        size_t requestsLater = 0;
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
                               if (done && r.drops < 0)
                               {
                                   // Nothing asks again while the launcher goes on watching.
                                   const UINT passes = dlg.detect_thread()->pass_count();
                                   WaitFor([&] { return dlg.detect_thread()->pass_count() >= passes + 10; });
                                   requestsLater = peer.device().packets(0x50).size();
                               }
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
        EXPECT_EQ(requestsWhenDone, r.drops < 0 ? 3u : 2u);
        if (r.drops < 0)
        {
            EXPECT_EQ(requestsLater, requestsWhenDone);
            EXPECT_EQ(CPromptRecorder::instance().messages().count(GIVEN_UP), 1);
            EXPECT_FALSE(peer.device().inUpdateMode());
        }
        else
        {
            EXPECT_EQ(CPromptRecorder::instance().messages().count(GIVEN_UP), 0);
            // The looper manager's close sends it back; its ports come back
            // before the peer goes.
            const int expected = QString(r.text) == "Looper Edit" ? 2 : 1;
            EXPECT_TRUE(WaitFor([&] { return peer.reenumerations() == expected; }))
                << peer.reenumerations() << " re-enumeration(s)";
        }
    }
}

// A mode change is the last message before the link closes: the close waits
// until the server has carried it to the device, not only until the client
// has written it. On PipeWire, on a busy machine, a client let go in the
// cycle after the one that wrote lost the message at one close in ten or
// more; a hundred closes in a row make such a loss show.
TEST_F(JackLauncherModeChange, TheLastMessageBeforeACloseArrives)
{
    constexpr int CLOSES = 100;
    const std::vector<unsigned char> request = {0xF0, 0x7D, 0x50, 0x01, 0xF7};
    std::atomic<int> arrived{0};
    CJackMidiDriver device("Tessaly Dev");
    std::string err;
    ASSERT_TRUE(device.openVirtualInput(
        "Dev", [](double, std::vector<unsigned char>*, void* n) { ++*static_cast<std::atomic<int>*>(n); },
        &arrived, err))
        << err;
    CJackMidiDriver host("Tessaly Host");
    const std::vector<std::string> outs = host.outputPortNames();
    const auto it = std::find(outs.begin(), outs.end(), device.inputPortName());
    ASSERT_NE(it, outs.end());
    const unsigned index = unsigned(it - outs.begin());
    int sent = 0;
    for (int close = 0; close < CLOSES; ++close)
    {
        ASSERT_TRUE(host.openOutput(index, MIDI_OUT_PORT_NAME, err)) << err;
        ASSERT_TRUE(host.send(request.data(), request.size(), err)) << err;
        ++sent;
        host.closeOutput(err);
    }
    EXPECT_TRUE(WaitFor([&] { return arrived.load() >= sent; }))
        << arrived.load() << " of " << sent << " arrived";
    EXPECT_EQ(arrived.load(), sent);
    device.closeInput(err);
}
