#pragma once

#include "support/PromptRecorder.h"
#include "support/SimDevice.h"
#include "support/TestFixtures.h"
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

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

// A device unplugged in the middle of an editor's transfer, as a user meets
// it: the launcher, with its port watcher at the program's own period, looks
// after the link; the simulated device leaves the bus on a chosen request
// (without answering it). How soon the transfer fails is counted on the
// transfer's own clock, not the wall's: the port watcher notices the loss at
// the machine's pace, and a busy machine may take seconds to run it, so the
// transfer's waits stand still from the unplug until the link is told its
// device is gone. What the transfer waits after that is what it spent on a
// device it knew was gone; one that waited out its request would spend its
// whole wait, seconds at least. Every other wait is real (no sleep hook), as
// in the program: a device that answers late does so in real time.
class CUnplugHarness
{
  public:
    // How much the transfer may wait after its device was gone: well under
    // the shortest wait of a request (a read's two seconds).
    static constexpr std::chrono::milliseconds LIMIT{500};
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

    // Runs the transfer and returns how much it waited after the unplug. Its
    // waits end as soon as the simulated device has answered; from the
    // unplug they hold still until the link is told the device is gone (or
    // closes it), at most HOLD_LIMIT of real time: a watcher that never tells
    // leaves the transfer to wait its whole time on the count.
    std::chrono::milliseconds endedAfterUnplug(const CSimDevice& dev, const std::function<void()>& transfer)
    {
        CUSBConnect* const watched = link();
        std::atomic<UINT> after{0};
        std::atomic<bool> told{false};
        const auto giveUp = std::chrono::steady_clock::now() + HOLD_LIMIT;
        struct SRestore
        {
            ZERE::SleepHook old;
            ~SRestore() { ZERE::SetSleepHook(old); }
        } restore{ZERE::SetSleepHook(
            [&](UINT ms)
            {
                WaitForSimDevices();
                if (dev.isPlugged())
                    return;
                while (watched->is_open() && !watched->is_device_gone() &&
                       std::chrono::steady_clock::now() < giveUp)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (!watched->is_open() || watched->is_device_gone())
                    told = true;
                after += ms;
            })};
        transfer();
        EXPECT_FALSE(dev.isPlugged()) << "the device was to leave during the transfer";
        EXPECT_TRUE(told.load() || after.load() == 0) << "the link was never told its device is gone";
        return std::chrono::milliseconds(after.load());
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
    // Real time the port watcher gets to tell the link, however busy the
    // machine.
    static constexpr std::chrono::seconds HOLD_LIMIT{60};

    ZERE::SleepHook m_oldHook;
};
