// The launcher's rows of the foot controllers: a controller found by its
// name lists its display name, and a click on it opens its editor modally.
#include "support/TestFixtures.h"
#include "support/WidgetTestUtil.h"

#include "UI/Dialog/FootCtrl/FootCtrl.h"
#include "UI/Dialog/FootCtrlPlus/FootCtrlPlus.h"
#include "UI/Dialog/MainDlg/MainDlg.h"
#include "UI/Dialog/MainDlg/MainDlg_Thread.h"

#include <QListWidget>
#include <QTimer>
#include <QTimerEvent>

#include <gtest/gtest.h>

#include <chrono>

class FootCtrlLauncher : public CBusTest
{
  protected:
    void SetUp() override
    {
        CBusTest::SetUp();
        g_boMidiDevChanged = false;
        m_oldPeriod = CMidiDevDetectThread::default_period();
        // The in-memory bus's ports are counted far more often than the
        // program's 200 ms, so a plugged device shows within milliseconds.
        CMidiDevDetectThread::set_default_period(std::chrono::milliseconds(5));
    }
    void TearDown() override
    {
        CMidiDevDetectThread::set_default_period(m_oldPeriod);
        CBusTest::TearDown();
    }

    std::chrono::milliseconds m_oldPeriod{0};
};

TEST_F(FootCtrlLauncher, NameDevicesOpenTheirEditors)
{
    CInstantWaits instant;
    const struct
    {
        const char* name;
        const char* text;
        bool plus;
        // clang-format off
    } cases[] = {
        {"FootCtrl",     "Foot Ctrl",    false},
        {"FootCtrlPlus", "FootCtrlPlus", true},
        {"WIR-30",       "WIR-30",       true},
        {"SKYLET",       "SKYLET",       true},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CVirtualMidiBus::instance().reset();
        g_boMidiDevChanged = false;
        CSimDevice dev("Foot Device");
        dev.setName(c.name);
        CMainDialog launcher;
        ASSERT_TRUE(WaitFor([] { return g_boMidiDevChanged.load(); }));
        QTimerEvent tick(launcher.timer_id());
        QCoreApplication::sendEvent(&launcher, &tick);
        ASSERT_TRUE(launcher.link()->is_open());
        QListWidget* list = launcher.form().m_lst;
        ASSERT_EQ(list->count(), 1);
        EXPECT_EQ(list->item(0)->text(), c.text);

        bool opened = false;
        bool modal = false;
        // The editor's load processes events: look until its modal loop runs.
        QTimer closer;
        closer.setInterval(5);
        QObject::connect(&closer, &QTimer::timeout,
                         [&]
                         {
                             BaseDialog* open = launcher.child_dialog();
                             if (!open || !open->isVisible())
                                 return;
                             closer.stop();
                             opened = c.plus ? dynamic_cast<FootCtrlPlusDlg*>(open) != nullptr
                                             : dynamic_cast<CFootCtrlDlg*>(open) != nullptr;
                             modal = open->isModal();
                             open->close();
                         });
        closer.start();
        launcher.OnFunctionSelected(list->item(0));
        EXPECT_TRUE(opened);
        EXPECT_TRUE(modal);
        // The editor read its image from the controller it was opened for.
        bool read = false;
        for (const SSimRequest& r : dev.packets(PACKET_CMD_FLASH_READ))
            read = read || (r.type == FLASH_TYPE_CTRL_PANEL && r.addr == 0);
        EXPECT_TRUE(read);
        EXPECT_TRUE(WaitFor([&] { return launcher.child_dialog() == nullptr; }));
    }
}
