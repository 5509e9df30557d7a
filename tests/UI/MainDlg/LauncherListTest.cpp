// The launcher's list between supervision steps: it keeps its items while it
// shows the same rows, so a click is not lost to a step, and it follows the
// device at once when the device changes.
#include "LauncherFixture.h"

#include "support/PromptRecorder.h"
#include "support/WindowInput.h"

#include <QApplication>
#include <QListWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
const QString NO_LONGER_SUPPORTED = "This software no longer supports this device, please use Galdrin";

QStringList listTexts(CMainDialog& dlg)
{
    QStringList texts;
    for (int i = 0; i < dlg.form().m_lst->count(); ++i)
        texts << dlg.form().m_lst->item(i)->text();
    return texts;
}

// A mark that only the items there now carry: an item made anew has none,
// whatever address it gets.
constexpr int MARK_ROLE = Qt::UserRole + 1;

void markItems(CMainDialog& dlg)
{
    for (int i = 0; i < dlg.form().m_lst->count(); ++i)
        dlg.form().m_lst->item(i)->setData(MARK_ROLE, i + 1);
}

bool itemsMarked(CMainDialog& dlg)
{
    for (int i = 0; i < dlg.form().m_lst->count(); ++i)
        if (dlg.form().m_lst->item(i)->data(MARK_ROLE).toInt() != i + 1)
            return false;
    return true;
}

// Delivers what the window system's queue holds, as the event loop would.
void deliverInput()
{
    QWindowSystemInterface::flushWindowSystemEvents();
    QCoreApplication::processEvents();
}
} // namespace

// A row pressed before a supervision step and released after it is clicked:
// the step leaves the row's item in place, so Qt sees the press and the
// release on the same row and the row does its work.
TEST_F(Launcher, AClickWhosePressAndReleaseSpanASupervisionStepOpensItsRow)
{
    CSimDevice dev("Keys");
    dev.setName("VRK25");
    start();
    findDevice();
    QListWidget* list = dlg->form().m_lst;
    ASSERT_EQ(listTexts(*dlg), QStringList{"Midi Keyboard"});
    dlg->show();
    dlg->activateWindow();
    QApplication::setActiveWindow(dlg.get());
    ASSERT_TRUE(WaitFor([&] { return dlg->isActiveWindow(); }));

    const TWindowInput click =
        CWindowInput::click(list->viewport(), list->visualItemRect(list->item(0)).center());
    ASSERT_EQ(click.size(), 2u);
    CWindowInput::send({click[0]});
    deliverInput();
    ASSERT_EQ(list->selectedItems().size(), 1) << "the press reached the row";
    tick();
    CWindowInput::send({click[1]});
    deliverInput();

    EXPECT_EQ(prompts().messages(), QStringList{NO_LONGER_SUPPORTED});
    EXPECT_TRUE(list->selectedItems().isEmpty()) << "a row stays selected no longer than its work";
    EXPECT_TRUE(dlg->isVisible());
}

// A press on the row released off it is no click: the row does nothing, and
// it is not left highlighted (the list keeps its items across steps, so no
// step would clear it). Wherever the press ends, the next press on the row
// still opens it.
TEST_F(Launcher, APressReleasedOffTheRowLeavesNoRowHighlighted)
{
    CSimDevice dev("Keys");
    dev.setName("VRK25");
    start();
    findDevice();
    QListWidget* list = dlg->form().m_lst;
    ASSERT_EQ(listTexts(*dlg), QStringList{"Midi Keyboard"});
    dlg->show();
    dlg->activateWindow();
    QApplication::setActiveWindow(dlg.get());
    ASSERT_TRUE(WaitFor([&] { return dlg->isActiveWindow(); }));

    QWidget* viewport = list->viewport();
    const QRect row = list->visualItemRect(list->item(0));
    ASSERT_LT(row.bottom() + 40, viewport->height()) << "room below the only row";
    struct
    {
        const char* what;
        QPoint release; // in the list's viewport
        Qt::MouseButton button;
        // clang-format off
    } cases[] = {
        {"below the row, in the list", QPoint(row.center().x(), row.bottom() + 40), Qt::LeftButton},
        {"above the list",             QPoint(row.center().x(), -20),               Qt::LeftButton},
        {"on the row, right button",   row.center(),                                Qt::RightButton},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TWindowInput press = CWindowInput::click(viewport, row.center());
        TWindowInput release = CWindowInput::click(viewport, c.release);
        ASSERT_EQ(press.size(), 2u);
        ASSERT_EQ(release.size(), 2u);
        press[0].button = c.button;
        press[0].buttons = c.button;
        release[1].button = c.button;
        CWindowInput::send({press[0]});
        deliverInput();
        ASSERT_EQ(list->selectedItems().size(), 1) << "the press reached the row";
        CWindowInput::send({release[1]});
        deliverInput();
        EXPECT_TRUE(prompts().messages().isEmpty()) << "no click";
        EXPECT_TRUE(list->selectedItems().isEmpty()) << "the row is not left highlighted";
        tick();
        EXPECT_TRUE(list->selectedItems().isEmpty());
    }

    CWindowInput::send(CWindowInput::click(viewport, row.center()));
    deliverInput();
    EXPECT_EQ(prompts().messages(), QStringList{NO_LONGER_SUPPORTED});
    EXPECT_TRUE(list->selectedItems().isEmpty());
}

// Whatever device comes or goes, the next step shows its rows (or none, or
// the too-old-firmware note); steps that change nothing keep the items and
// their look.
TEST_F(Launcher, ListFollowsTheDeviceAtOnceAndKeepsItsItemsOtherwise)
{
    struct
    {
        const char* what;
        const char* name;
        DWORD chip; // 0: a device known by its name
        DWORD version;
        QStringList rows;
        bool tooOld;
        // clang-format off
    } cases[] = {
        {"a keyboard known by its name", "VRK25",      0,     0,        {"Midi Keyboard"},                 false},
        {"another one-row device",       "FootCtrl_1", 0,     0,        {"Foot Ctrl"},                     false},
        {"a device known by its chip",   "Gizmo",      10030, 0x010203, {"Tamblet", "Write the firmware"}, false},
        {"a firmware too old",           "Gizmo",      19000, 13,       {},                                true},
        {"a device after the note",      "Gizmo",      10030, 0x010203, {"Tamblet", "Write the firmware"}, false},
    };
    // clang-format on
    CInstantWaits instant;
    start();
    std::unique_ptr<CSimDevice> dev;
    int port = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (dev)
        {
            dev->unplug();
            ASSERT_TRUE(watcherRaisesFlag());
            tick();
            ASSERT_FALSE(dlg->link()->is_open());
            EXPECT_TRUE(listTexts(*dlg).isEmpty()) << "the device is gone";
            EXPECT_FALSE(dlg->form().m_ver_low_tips->isVisibleTo(dlg.get()));
            dev.reset();
        }
        // Each device on ports of its own name, so none is taken for the last.
        dev.reset(new CSimDevice("Dev " + std::to_string(++port)));
        dev->setName(c.name);
        if (c.chip)
            dev->setHardwareInfo(c.version, c.chip, 0, 0);
        findDevice();
        EXPECT_EQ(listTexts(*dlg), c.rows);
        EXPECT_EQ(dlg->form().m_ver_low_tips->isVisibleTo(dlg.get()), c.tooOld);

        markItems(*dlg);
        tick();
        tick();
        EXPECT_EQ(listTexts(*dlg), c.rows);
        EXPECT_TRUE(itemsMarked(*dlg)) << "steps that change nothing keep the items";
        EXPECT_EQ(dlg->form().m_ver_low_tips->isVisibleTo(dlg.get()), c.tooOld);
        for (int i = 0; i < dlg->form().m_lst->count(); ++i)
        {
            EXPECT_EQ(dlg->form().m_lst->item(i)->sizeHint(), QSize(200, 100));
            EXPECT_EQ(dlg->form().m_lst->item(i)->font().pixelSize(), 30);
        }
    }
}
