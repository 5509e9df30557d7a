// The launcher texts that open the looper editors, and the launcher closing
// over an open song manager.
#include "support/SimNand.h"
#include "support/TestFixtures.h"
#include "UI/MainDlg/LauncherFixture.h"

#include "Orvandel.h"
#include "UI/Dialog/LooperDrum/EditDrum.h"
#include "UI/Dialog/LooperDrum/LooperDrum.h"
#include "UI/Dialog/MainDlg/MainDlg.h"

#include <QCloseEvent>
#include <QListWidgetItem>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

// The bus fixture is enough here: the editors come straight from the factories, with no launcher
// dialog and no simulated device.
class LooperLauncherRows : public CBusTest
{
};

TEST_F(LooperLauncherRows, TextsMakeTheLooperEditors)
{
    CInstantWaits instant;
    CUSBConnect link;
    struct
    {
        const char* text;
        std::function<bool(BaseDialog*)> is;
        // clang-format off
    } rows[] = {
        {"Looper Edit", [](BaseDialog* d) { return dynamic_cast<CLooperEditDlg*>(d) != nullptr; }},
        {"Drum",        [](BaseDialog* d) { return dynamic_cast<LooperDrumDlg*>(d) != nullptr; }},
        {"Edit Drum",   [](BaseDialog* d) { return dynamic_cast<EditDrum*>(d) != nullptr; }},
    };
    // clang-format on
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.text);
        const EditorFactory make = CMainDialog::editor_for_text(r.text);
        // Stops the test before an empty factory could be called.
        ASSERT_TRUE(make);
        std::unique_ptr<BaseDialog> editor(make(&link));
        // A null editor fails here too, because dynamic_cast of a null pointer gives null.
        EXPECT_TRUE(r.is(editor.get()));
    }
}

class LooperLauncherClose : public Launcher
{
};

// The launcher returns this model to application mode when it closes, and
// so does its song manager: whichever goes first, the device gets one mode
// change.
TEST_F(LooperLauncherClose, LauncherAndManagerClosingReturnTheDeviceOnce)
{
    CInstantWaits instant;
    for (const bool launcherFirst : {true, false})
    {
        SCOPED_TRACE(launcherFirst ? "launcher first" : "manager first");
        CVirtualMidiBus::instance().reset();
        g_boMidiDevChanged = false;
        CSimDevice dev("Looper Port");
        dev.setName("Gizmo");
        dev.setHardwareInfo(0x010203, 10014, 0x7E000, 0);
        // Already in update mode, so opening the manager needs no mode change and the one counted
        // below can come only from closing.
        dev.setMode(true);
        dev.attachNand(std::make_shared<CSimNand>(*get_model_info(10014)->pNand));
        start();
        ASSERT_NO_FATAL_FAILURE(findDevice());
        ASSERT_TRUE(dlg->link()->is_in_update_mode());

        bool opened = false;
        bool launcherAccepted = false;
        int changesAfterFirst = -1;
        // Counts only once the simulated device has no work pending; an earlier count could miss a
        // second change still on its way. If the wait runs out, the count is returned as it
        // stands.
        auto settled = [&]
        {
            WaitFor([] { return CSimDevice::pendingWork() == 0; });
            return dev.modeChangeCount();
        };
        // The manager loads its list while it is built, which runs this
        // early: it waits until the manager runs.
        std::function<void()> closeBoth = [&]
        {
            BaseDialog* manager = dlg->child_dialog();
            if (!manager || !manager->isVisible())
            {
                QTimer::singleShot(1, dlg.get(), closeBoth);
                return;
            }
            opened = dynamic_cast<CLooperEditDlg*>(manager) != nullptr;
            QCloseEvent e;
            if (launcherFirst)
            {
                // Sent as an event instead of calling close(), so that the launcher's answer can
                // be read from e afterwards. A QCloseEvent starts out accepted, and stays so
                // unless the launcher ignores it.
                QCoreApplication::sendEvent(dlg.get(), &e);
                // Counted between the two closings: a 1 here shows that the first to close sent
                // the device back, without help from the second.
                changesAfterFirst = settled();
                manager->close();
            }
            else
            {
                manager->close();
                changesAfterFirst = settled();
                QCoreApplication::sendEvent(dlg.get(), &e);
            }
            launcherAccepted = e.isAccepted();
        };
        QTimer::singleShot(0, dlg.get(), closeBoth);
        QListWidgetItem item("Looper Edit");
        dlg->OnFunctionSelected(&item);
        EXPECT_TRUE(opened);
        EXPECT_TRUE(launcherAccepted);
        EXPECT_EQ(changesAfterFirst, 1);
        // Still 1 after both have closed; a 2 would mean that the second had asked again.
        EXPECT_EQ(settled(), 1);
        // Destroying the launcher must not add a change either, and it has to happen while dev
        // still exists.
        dlg.reset();
        EXPECT_EQ(settled(), 1);
        EXPECT_FALSE(dev.inUpdateMode());
    }
}
