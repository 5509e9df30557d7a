// The managers opened from the launcher on a device in application mode:
// the device is sent to update mode, re-enumerates, the launcher finds it
// again and the list loads; closing returns to application mode only the
// models that ask for it.
#include "support/SimNand.h"
#include "support/TestFixtures.h"
#include "support/WidgetTestUtil.h"

#include "Orvandel.h"
#include "UI/Dialog/LooperDrum/EditDrum.h"
#include "UI/Dialog/LooperDrum/LooperDrum.h"
#include "UI/Dialog/MainDlg/MainDlg.h"
#include "UI/Dialog/MainDlg/MainDlg_Thread.h"

#include <QListWidget>
#include <QTimer>
#include <QTimerEvent>

#include <gtest/gtest.h>

#include <chrono>

namespace
{
// Both titles checked below are this text plus a state in brackets, and they are compared whole,
// so it must match the editors' own title base to the character.
const QString B = "Tessaly V2.8.10";
// The in-memory bus's ports are counted far more often than the program's
// 200 ms, so a re-enumeration shows within milliseconds.
constexpr std::chrono::milliseconds FAST_WATCH(5);
} // namespace

// The launcher's supervision is stepped by hand: the watcher raises g_boMidiDevChanged, and a test
// answers with tick(). The watcher's default period is shared by the whole program, so SetUp keeps
// the old value and TearDown puts it back.
class LooperHandshake : public CBusTest
{
  protected:
    void SetUp() override
    {
        CBusTest::SetUp();
        // A flag still raised from earlier would end the first wait before this test's device had
        // been seen.
        g_boMidiDevChanged = false;
        m_oldPeriod = CMidiDevDetectThread::default_period();
        CMidiDevDetectThread::set_default_period(FAST_WATCH);
    }
    void TearDown() override
    {
        // The launcher goes first, while the bus that the base fixture looks after is still in
        // place.
        launcher.reset();
        CMidiDevDetectThread::set_default_period(m_oldPeriod);
        CBusTest::TearDown();
    }
    void tick()
    {
        // The event carries the launcher's own timer id, and sendEvent delivers it directly, so
        // the step is over when tick() returns.
        QTimerEvent e(launcher->timer_id());
        QCoreApplication::sendEvent(launcher.get(), &e);
    }
    // One supervision step whenever the watcher has seen the ports change.
    void supervise()
    {
        if (g_boMidiDevChanged.load())
            tick();
    }

    std::unique_ptr<CMainDialog> launcher;
    std::chrono::milliseconds m_oldPeriod{0};
};

TEST_F(LooperHandshake, ManagersSwitchTheDeviceAndLoadWhenTheLauncherFindsItAgain)
{
    struct
    {
        const char* text;
        DWORD chip;
        const char* model;
        int slotCount;
        // Whether closing the editor sends the device back: two mode changes in all if so,
        // otherwise just the one into update mode.
        bool backToApp;
        // clang-format off
    } rows[] = {
        {"Looper Edit", 10014, "Fennic",      9, true},
        {"Looper Edit", 10625, "Cyclet Auto", 3, false},
        {"Drum",        10626, "Drum",        4, false},
    };
    // clang-format on
    CInstantWaits instant;
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.chip);
        CVirtualMidiBus::instance().reset();
        g_boMidiDevChanged = false;
        CSimDevice dev("Looper Port");
        dev.setName("Gizmo");
        // The first number is the firmware version, one byte to each part: 0x010203 appears in the
        // loaded title as V1.2.3.
        dev.setHardwareInfo(0x010203, r.chip, 0x7E000, 0);
        dev.setMode(false);
        dev.attachNand(std::make_shared<CSimNand>(*get_model_info(r.chip)->pNand));
        launcher.reset(new CMainDialog());
        ASSERT_TRUE(WaitFor([&] { return g_boMidiDevChanged.load(); }));
        tick();
        ASSERT_TRUE(launcher->link()->is_open());

        QString titleFirst, titleLoaded;
        int count = -1;
        bool rightEditor = false;
        // Queued before OnFunctionSelected, which holds control until the editor closes, so this
        // runs while the editor is open. If it finds no editor, count stays at -1 and the checks
        // below fail.
        QTimer::singleShot(0, launcher.get(),
                           [&]
                           {
                               BaseDialog* ed = launcher->child_dialog();
                               if (!ed)
                                   return;
                               // The QString makes this a comparison of text; two plain char
                               // pointers would be compared by address.
                               rightEditor = r.text == QString("Drum")
                                                 ? dynamic_cast<LooperDrumDlg*>(ed) != nullptr
                                                 : dynamic_cast<CLooperEditDlg*>(ed) != nullptr;
                               titleFirst = ed->windowTitle();
                               QListWidget* list = ed->findChild<QListWidget*>("m_lstSong");
                               // The launcher has to be stepped inside the wait, since it is the
                               // launcher that finds the device again after the change of mode.
                               // The exact slot count is awaited because a filled list alone need
                               // not be a loaded one.
                               WaitFor(
                                   [&]
                                   {
                                       supervise();
                                       return list->count() == r.slotCount;
                                   },
                                   5000);
                               count = list->count();
                               titleLoaded = ed->windowTitle();
                               // Closed even when the wait ran out, so that OnFunctionSelected can
                               // return and the checks can report the failure.
                               ed->close();
                           });
        QListWidgetItem item(r.text);
        launcher->OnFunctionSelected(&item);
        EXPECT_TRUE(rightEditor);
        EXPECT_EQ(titleFirst, B + " - (Please enter update mode !)");
        EXPECT_EQ(count, r.slotCount);
        EXPECT_EQ(titleLoaded, B + QString(" - (Connected - %1, Ver=V1.2.3)").arg(r.model));
        EXPECT_EQ(launcher->child_dialog(), nullptr);
        if (r.backToApp)
        {
            EXPECT_TRUE(WaitFor([&] { return dev.modeChangeCount() == 2; }));
        }
        else
        {
            // Nothing is expected here, so there is no event to wait for: a fixed 100 ms gives an
            // unwanted second change time to show.
            WaitFor([] { return false; }, 100);
        }
        EXPECT_EQ(dev.modeChangeCount(), r.backToApp ? 2 : 1);
        EXPECT_EQ(dev.inUpdateMode(), !r.backToApp);
        // The launcher is a member and would outlive this row's device, so it is destroyed before
        // dev leaves scope.
        launcher.reset();
    }
}

TEST_F(LooperHandshake, LauncherTextsMakeTheLooperEditors)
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
        ASSERT_TRUE(make);
        // Declared inside the loop, each editor is destroyed before the link it was given.
        std::unique_ptr<BaseDialog> editor(make(&link));
        EXPECT_TRUE(r.is(editor.get()));
    }
}
