#pragma once

#include "support/PromptRecorder.h"
#include "support/SimDevice.h"
#include "support/WidgetTestUtil.h"

#include "UI/Dialog/BaseDialog/BaseDialog.h"
#include "UI/Dialog/MainDlg/MainDlg.h"
#include "UI/Dialog/MainDlg/MainDlg_Thread.h"
#include "ZERE/GeneralFunctions.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QTimerEvent>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

// A device unplugged in the middle of an editor's transfer, as a user meets
// it: the launcher, with its port watcher at the program's own period, looks
// after the link; the simulated device leaves the bus on a chosen request
// (without answering it) and the test measures from that moment with a
// steady clock. Every wait is real (no sleep hook): a wait that only its
// time-out could end would take its whole budget, seconds at least.
class CUnplugHarness
{
  public:
    // How soon after the unplug the transfer must have ended with its failure.
    static constexpr std::chrono::milliseconds LIMIT{1500};
    static constexpr const char* NO_DEVICE_TITLE = "Tessaly V2.8.10 - (No device connected !)";

    CUnplugHarness()
    {
        g_boMidiDevChanged = false;
        m_oldHook = ZERE::SetSleepHook(nullptr);
    }
    ~CUnplugHarness()
    {
        launcher.reset();
        ZERE::SetSleepHook(m_oldHook);
        g_boMidiDevChanged = false;
    }

    // Starts the launcher and lets it find the plugged device.
    bool start()
    {
        launcher.reset(new CMainDialog());
        return findDevice();
    }
    CUSBConnect* link() const { return launcher->link(); }

    // One supervision step of the launcher, as its timer makes it.
    void tick()
    {
        QTimerEvent e(launcher->timer_id());
        QCoreApplication::sendEvent(launcher.get(), &e);
    }

    // The watcher saw the ports change and the launcher's next step opened
    // the device.
    bool findDevice()
    {
        // The launcher's own timer may have made the step already.
        WaitFor([this] { return g_boMidiDevChanged.load() || link()->is_open(); });
        if (!link()->is_open())
            tick();
        return link()->is_open();
    }

    // Runs body with the editor as the launcher's open editor (modal, as the
    // launcher runs it); the editor is closed and deleted afterwards (it may
    // close itself on the way).
    void runAsOpenEditor(BaseDialog* editor, const std::function<void()>& body)
    {
        QPointer<BaseDialog> open(editor);
        QTimer::singleShot(0, editor,
                           [open, body]
                           {
                               body();
                               if (open)
                                   open->close();
                           });
        launcher->exec_child_dialog(editor);
    }

    // Runs the transfer and returns how long after the unplug it ended.
    static std::chrono::milliseconds endedAfterUnplug(const CSimDevice& dev,
                                                      const std::function<void()>& transfer)
    {
        transfer();
        const auto end = std::chrono::steady_clock::now();
        EXPECT_FALSE(dev.isPlugged()) << "the device was to leave during the transfer";
        return std::chrono::duration_cast<std::chrono::milliseconds>(end - dev.lastUnplug());
    }

    // The launcher's step after the failure: the link closed, the title and
    // the disconnection label say so, the open editor was told.
    void expectLauncherShowsTheLoss()
    {
        // The launcher's own timer may have made the step already.
        ASSERT_TRUE(WaitFor([this] { return g_boMidiDevChanged.load() || !link()->is_open(); }));
        if (link()->is_open())
            tick();
        EXPECT_FALSE(link()->is_open());
        EXPECT_EQ(launcher->windowTitle(), NO_DEVICE_TITLE);
        EXPECT_FALSE(launcher->form().labelDisconnect->isHidden());
    }

    // The device is plugged in again and the launcher finds it.
    bool deviceBack(CSimDevice& dev)
    {
        dev.clearFaults();
        dev.plug();
        return findDevice();
    }

    std::unique_ptr<CMainDialog> launcher;

  private:
    ZERE::SleepHook m_oldHook;
};
