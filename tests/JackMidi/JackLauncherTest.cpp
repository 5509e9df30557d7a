#include "JackMidi/JackServer.h"
#include "support/WidgetTestUtil.h"

#include "UI/Dialog/MainDlg/MainDlg.h"
#include "UI/Dialog/MainDlg/MainDlg_Thread.h"

#include <QTimerEvent>

#include <gtest/gtest.h>

#include <algorithm>

// The launcher on a JACK system, with its own watcher and connection attempts.
using JackLauncher = CJackServerTest;

namespace
{
// A JACK client per listing is cheap, but there is no need to ask 200 times
// a second either.
constexpr std::chrono::milliseconds WATCH_PERIOD(20);

void tick(CMainDialog& dlg)
{
    QTimerEvent e(dlg.timer_id());
    QCoreApplication::sendEvent(&dlg, &e);
}

bool contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}
} // namespace

TEST_F(JackLauncher, FindsADeviceWhoseInputAndOutputAreSeparateClients)
{
    CJackPeer peer("Tessaly Gizmo");
    peer.device().setName("Gizmo");
    peer.device().setHardwareInfo(0x010203, 10030, 0x7E000, 0x10000);
    std::string err;
    ASSERT_TRUE(peer.open(err)) << err;

    // As the host sees it, no input is named like any output.
    std::unique_ptr<CMidiDriver> lister = CreateMidiDriver("Tessaly lister");
    const std::vector<std::string> ins = lister->inputPortNames();
    const std::vector<std::string> outs = lister->outputPortNames();
    EXPECT_TRUE(contains(ins, peer.hostInputName()));
    EXPECT_TRUE(contains(outs, peer.hostOutputName()));
    for (const std::string& in : ins)
        EXPECT_FALSE(contains(outs, in)) << in;

    const std::chrono::milliseconds oldPeriod = CMidiDevDetectThread::default_period();
    CMidiDevDetectThread::set_default_period(WATCH_PERIOD);
    g_boMidiDevChanged = false;
    CMainDialog dlg;
    CMidiDevDetectThread::set_default_period(oldPeriod);

    // The watcher counts the device's port; one burst of the supervision step
    // (at most three attempts) opens and identifies it.
    ASSERT_TRUE(WaitFor([] { return g_boMidiDevChanged.load(); }));
    {
        // The identification's short queries cross real ports.
        const CStretchedWaits stretched;
        for (int attempt = 0; attempt < 3 && !dlg.link()->is_open(); ++attempt)
            tick(dlg);
    }
    ASSERT_TRUE(dlg.link()->is_open());
    EXPECT_EQ(dlg.windowTitle(), "Tessaly V2.8.10 - (Tamblet, Ver=V1.2.3)");
    ASSERT_EQ(dlg.form().m_lst->count(), 2);
    EXPECT_EQ(dlg.form().m_lst->item(0)->text(), "Tamblet");
    EXPECT_EQ(dlg.form().m_lst->item(1)->text(), "Write the firmware");
    EXPECT_TRUE(CheckConnectWithRetries(*dlg.link()));
}
