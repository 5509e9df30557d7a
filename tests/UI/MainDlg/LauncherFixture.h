#pragma once

#include "support/TestFixtures.h"
#include "support/WidgetTestUtil.h"

#include "UI/Dialog/MainDlg/MainDlg.h"
#include "UI/Dialog/MainDlg/MainDlg_Thread.h"

#include <QCoreApplication>
#include <QTimerEvent>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

// The watcher counts the in-memory bus's ports far more often than the
// program's 200 ms, so a change shows within a few milliseconds.
constexpr std::chrono::milliseconds FAST_WATCH(5);

// A launcher on the in-memory bus, with a fast port watcher, and its
// supervision step run by hand.
class Launcher : public CBusTest
{
  protected:
    void SetUp() override
    {
        CBusTest::SetUp();
        g_boMidiDevChanged = false;
        m_oldPeriod = CMidiDevDetectThread::default_period();
        CMidiDevDetectThread::set_default_period(FAST_WATCH);
        m_microphone = CMainDialog::microphone_editor_factory();
    }
    void TearDown() override
    {
        dlg.reset();
        CMidiDevDetectThread::set_default_period(m_oldPeriod);
        CMainDialog::microphone_editor_factory() = m_microphone;
        CBusTest::TearDown();
    }

    void start() { dlg.reset(new CMainDialog()); }
    void tick()
    {
        QTimerEvent e(dlg->timer_id());
        QCoreApplication::sendEvent(dlg.get(), &e);
    }
    // The watcher notices a port change within a few of its periods. Its
    // thread needs no events, and none run meanwhile: a launcher timer that
    // fired on a loaded machine would take the flag before it is seen.
    bool watcherRaisesFlag()
    {
        return WaitWithoutEvents([] { return g_boMidiDevChanged.load(); });
    }
    // Lets the launcher find the device that was plugged.
    void findDevice()
    {
        ASSERT_TRUE(watcherRaisesFlag());
        tick();
        ASSERT_TRUE(dlg->link()->is_open());
    }

    std::unique_ptr<CMainDialog> dlg;
    std::chrono::milliseconds m_oldPeriod{0};
    EditorFactory m_microphone;
};
