// The launcher's rows of the foot controllers: a controller found by its
// name lists its display name, and a click on it opens its editor modally.
#include "LauncherFixture.h"

#include "UI/Dialog/FootCtrl/FootCtrl.h"
#include "UI/Dialog/FootCtrlPlus/FootCtrlPlus.h"

#include <QListWidget>
#include <QTimer>

#include <gtest/gtest.h>

TEST_F(Launcher, NameDevicesOpenTheirFootControllerEditors)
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
        start();
        findDevice();
        QListWidget* list = dlg->form().m_lst;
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
                             BaseDialog* open = dlg->child_dialog();
                             if (!open || !open->isVisible())
                                 return;
                             closer.stop();
                             opened = c.plus ? dynamic_cast<FootCtrlPlusDlg*>(open) != nullptr
                                             : dynamic_cast<CFootCtrlDlg*>(open) != nullptr;
                             modal = open->isModal();
                             open->close();
                         });
        closer.start();
        dlg->OnFunctionSelected(list->item(0));
        EXPECT_TRUE(opened);
        EXPECT_TRUE(modal);
        // The editor read its image from the controller it was opened for.
        bool read = false;
        for (const SSimRequest& r : dev.packets(PACKET_CMD_FLASH_READ))
            read = read || (r.type == FLASH_TYPE_CTRL_PANEL && r.addr == 0);
        EXPECT_TRUE(read);
        EXPECT_TRUE(WaitFor([&] { return dlg->child_dialog() == nullptr; }));
        dlg.reset();
    }
}
