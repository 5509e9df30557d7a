#include "LauncherFixture.h"

#include "support/SimNand.h"

#include "UI/Dialog/BaseDialog/BaseDialog.h"
#include "UI/Dialog/BaseDialog/DeviceEditorBase.h"
#include "UI/Dialog/MainDlg/MainDlg.h"
#include "UI/Dialog/MainDlg/MainDlg_Thread.h"
#include "UI/IconFont.h"
#include "Orvandel.h"
#include "UI/Dialog/Cab/Cab.h"
#include "UI/Dialog/FennicIREdit/FennicIREdit.h"
#include "UI/Dialog/LooperDrum/LooperDrum.h"
#include "UI/Dialog/IRBox/IRBox.h"
#include "UI/Dialog/MicPhone/MicPhone.h"
#include "UI/Dialog/Speaker/Speaker.h"
#include "UI/Dialog/Tamblet/Tamblet.h"
#include "UI/Dialog/TambletBass/TambletBass.h"
#include "UI/Dialog/TambletCA/TambletCA.h"
#include "UI/Dialog/TambletVey/TambletVey.h"
#include "UI/Dialog/Tornel/Tornel.h"
#include "UI/Dialog/Zell/Zell.h"
#include "UI/Dialog/ZellVey/ZellVey.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QTimerEvent>
#include <QPointer>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <utility>

namespace
{
const QString B = "Tessaly V2.8.10";

// An editor that only records what the launcher tells it.
class CStandInEditor : public BaseDialog
{
  public:
    explicit CStandInEditor(std::vector<int>* statuses) : m_pStatuses(statuses) {}
    void OnDeviceConnectStatusChanged(int status) override { m_pStatuses->push_back(status); }

  private:
    std::vector<int>* m_pStatuses;
};

// An output port with nothing that answers: an unrelated MIDI device.
class CSilentEndpoint : public CVirtualMidiBus::IEndpoint
{
  public:
    std::atomic<int> received{0};
    std::function<void()> onReceive;
    void receiveFromHost(const uint8_t*, size_t) override
    {
        ++received;
        if (onReceive)
            onReceive();
    }
};

QStringList listTexts(CMainDialog& dlg)
{
    QStringList texts;
    for (int i = 0; i < dlg.form().m_lst->count(); ++i)
        texts << dlg.form().m_lst->item(i)->text();
    return texts;
}

int countCmd(const CSimDevice& dev, uint8_t cmd)
{
    return int(dev.packets(cmd).size());
}
} // namespace

TEST_F(Launcher, StartsWithoutDevice)
{
    start();
    EXPECT_EQ(dlg->windowTitle(), B + " - (No device connected !)");
    EXPECT_EQ(dlg->form().m_lst->count(), 0);
    EXPECT_TRUE(dlg->form().labelDisconnect->isVisibleTo(dlg.get()));
    EXPECT_FALSE(dlg->form().m_labelLoading->isVisibleTo(dlg.get()));
    EXPECT_FALSE(dlg->form().m_ver_low_tips->isVisibleTo(dlg.get()));
    EXPECT_EQ(dlg->size(), QSize(647, 430));
    EXPECT_FALSE(dlg->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(iconFont.family(), "FontAwesome");
}

TEST_F(Launcher, DevicePluggedBeforeStartOpensOnFirstTick)
{
    CSimDevice dev("Tamblet Port");
    dev.setName("Gizmo");
    dev.setHardwareInfo(0x010203, 10030, 0x7E000, 0x10000);
    start();
    findDevice();
    EXPECT_EQ(dlg->windowTitle(), B + " - (Tamblet, Ver=V1.2.3)");
    EXPECT_EQ(listTexts(*dlg), QStringList({"Tamblet", "Write the firmware"}));
    EXPECT_FALSE(dlg->form().labelDisconnect->isVisibleTo(dlg.get()));
    EXPECT_FALSE(g_boMidiDevChanged.load());
    EXPECT_EQ(dlg->form().m_lst->item(0)->sizeHint(), QSize(200, 100));
    EXPECT_EQ(dlg->form().m_lst->item(0)->font().pixelSize(), 30);
}

TEST_F(Launcher, TitleAndListByIdentification)
{
    struct
    {
        const char* name;
        DWORD chip; // 0: no hardware block
        DWORD version;
        QString title;
        QStringList list;
        bool tooOld;
        // clang-format off
    } cases[] = {
        {"FootCtrl_1_2", 0, 0, B + " - [FootCtrl,1]", {"Foot Ctrl"}, false},
        {"CycletProX_5", 0, 0, B + " - (Cyclet Pro, Ver=V0.0.5)", {}, true},
        {"CycletProX_6", 0, 0, B + " - (Cyclet Pro, Ver=V0.0.6)", {"Looper Edit"}, false},
        {"CycletAutoX_21", 0, 0, B + " - (Cyclet Auto, Ver=V0.0.21)", {"Looper Edit"}, false},
        {"CycletAutoX_20", 0, 0, B + " - (Cyclet Auto, Ver=V0.0.20)", {}, true},
        {"Gizmo", 12345, 0x020001, B + " - (Unknown Device, Ver=V2.0.1)", {"Firmware Update"}, false},
        {"Gizmo", 19000, 13, B + " - (Unknown Device, Ver=V0.0.13)", {}, true},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        CVirtualMidiBus::instance().reset();
        CSimDevice dev("Dev");
        dev.setName(c.name);
        if (c.chip)
            dev.setHardwareInfo(c.version, c.chip, 0, 0);
        start();
        findDevice();
        EXPECT_EQ(dlg->windowTitle(), c.title) << c.name;
        EXPECT_EQ(listTexts(*dlg), c.list) << c.name;
        EXPECT_EQ(dlg->form().m_ver_low_tips->isVisibleTo(dlg.get()), c.tooOld) << c.name;
        dlg.reset();
    }
}

TEST_F(Launcher, UnplugAndReplugAreForwardedToTheOpenEditor)
{
    CSimDevice dev("Dev");
    dev.setName("FootCtrl_1");
    start();
    findDevice();

    std::vector<int> statuses;
    bool closedLink = false, reopened = false;
    auto* editor = new CStandInEditor(&statuses);
    QTimer::singleShot(0,
                       [&]
                       {
                           dev.unplug();
                           if (watcherRaisesFlag())
                           {
                               tick();
                               closedLink = !dlg->link()->is_open();
                           }
                           dev.plug();
                           if (watcherRaisesFlag())
                           {
                               tick();
                               reopened = dlg->link()->is_open();
                           }
                           editor->close();
                       });
    dlg->exec_child_dialog(editor);
    EXPECT_TRUE(closedLink);
    EXPECT_TRUE(reopened);
    EXPECT_EQ(statuses, std::vector<int>({0, 1}));
    EXPECT_EQ(dlg->child_dialog(), nullptr);
}

TEST_F(Launcher, UnrelatedDeviceGetsThreeAttemptsThenNone)
{
    CInstantWaits instant;
    CSilentEndpoint other;
    CVirtualMidiBus::instance().addInputPort("Synth");
    CVirtualMidiBus::instance().addOutputPort("Synth", &other);
    start();
    ASSERT_TRUE(watcherRaisesFlag());
    for (int i = 0; i < 5; ++i)
        tick();
    EXPECT_EQ(other.received.load(), 3);
    EXPECT_FALSE(g_boMidiDevChanged.load());
    EXPECT_FALSE(dlg->link()->is_open());

    // A new change of the port count gives a new burst.
    CVirtualMidiBus::instance().addOutputPort("Printer", nullptr);
    ASSERT_TRUE(watcherRaisesFlag());
    tick();
    EXPECT_EQ(other.received.load(), 4);
}

// The launcher's three attempts at one plug-in share one box; the device
// plugged again is a new plug-in and shows its box again.
TEST_F(Launcher, ADeviceThatSpoilsEveryReplyShowsOneBoxPerPlugIn)
{
    CInstantWaits instant;
    CSimDevice dev("Spoiler");
    dev.setName("Gizmo");
    dev.injectFault({SSimFault::BAD_CHECKSUM, -1, 0, -1, 0});
    start();
    ASSERT_TRUE(watcherRaisesFlag());
    for (int i = 0; i < 5; ++i)
        tick();
    EXPECT_EQ(countCmd(dev, 0x11), 3);
    EXPECT_FALSE(dlg->link()->is_open());
    ASSERT_EQ(prompts().messageCount(), 1);
    EXPECT_TRUE(prompts().lastMessage().startsWith("Checksum error"))
        << prompts().lastMessage().toStdString();

    dev.unplug();
    ASSERT_TRUE(watcherRaisesFlag());
    for (int i = 0; i < 3; ++i)
        tick();
    ASSERT_FALSE(g_boMidiDevChanged.load());
    dev.plug();
    ASSERT_TRUE(watcherRaisesFlag());
    for (int i = 0; i < 5; ++i)
        tick();
    EXPECT_EQ(countCmd(dev, 0x11), 6);
    EXPECT_EQ(prompts().messageCount(), 2);
}

// Devices plugged in together each have their own box: one device's fault
// does not silence another's.
TEST_F(Launcher, DevicesPluggedInTogetherShowOneBoxEach)
{
    CInstantWaits instant;
    CSimDevice spoiler("Spoiler");
    spoiler.setName("Gizmo");
    spoiler.injectFault({SSimFault::BAD_CHECKSUM, -1, 0, -1, 0});
    CSimDevice other("Other");
    other.setName("Gizmo");
    other.injectFault({SSimFault::WRONG_COMMAND, 0x11, 0, -1, 0x12});
    start();
    ASSERT_TRUE(watcherRaisesFlag());
    for (int i = 0; i < 5; ++i)
        tick();
    EXPECT_EQ(countCmd(spoiler, 0x11), 3);
    EXPECT_EQ(countCmd(other, 0x11), 3);
    EXPECT_FALSE(dlg->link()->is_open());
    ASSERT_EQ(prompts().messageCount(), 2);
    QStringList said = prompts().messages();
    said.sort();
    EXPECT_TRUE(said[0].startsWith("Checksum error")) << said[0].toStdString();
    EXPECT_EQ(said[1], "Cmd type error");
}

TEST_F(Launcher, PairsPortsOfEqualNamesInputFirst)
{
    CInstantWaits instant;
    CSilentEndpoint outB, outA;
    auto& bus = CVirtualMidiBus::instance();
    bus.addInputPort("A");
    bus.addInputPort("B");
    bus.addOutputPort("B", &outB);
    bus.addOutputPort("A", &outA);
    std::vector<char> order;
    outA.onReceive = [&] { order.push_back('A'); };
    outB.onReceive = [&] { order.push_back('B'); };
    start();
    EXPECT_FALSE(dlg->auto_connect());
    // Input 0 ("A") pairs with output 1: port word 65,536, tried first.
    EXPECT_EQ(order, std::vector<char>({'A', 'B'}));
}

TEST_F(Launcher, SecondInputOfTheSameNameIsTriedWhenTheFirstFails)
{
    CInstantWaits instant;
    CSimDevice dev("Dev");
    dev.setName("FootCtrl_1");
    // A dead input port of the same name ahead of the device's own.
    CVirtualMidiBus::instance().addInputPort("Dev", 0);
    start();
    EXPECT_TRUE(dlg->auto_connect());
    EXPECT_EQ(countCmd(dev, 0x11), 2);
}

TEST_F(Launcher, MidiServiceFailureIsShownAndCountsAsAFailedAttempt)
{
    CVirtualMidiBus::instance().setFailure("MidiInAlsa::getPortCount: error");
    start();
    g_boMidiDevChanged = true;
    tick();
    EXPECT_EQ(prompts().lastMessage(), "MidiInAlsa::getPortCount: error");
    EXPECT_FALSE(dlg->link()->is_open());
    EXPECT_TRUE(g_boMidiDevChanged.load()); // the burst goes on
}

TEST_F(Launcher, ChangeDuringTheLastAttemptStartsANewBurst)
{
    CInstantWaits instant;
    CSilentEndpoint other;
    auto& bus = CVirtualMidiBus::instance();
    bus.addInputPort("Synth");
    bus.addOutputPort("Synth", &other);
    start();
    ASSERT_TRUE(watcherRaisesFlag());
    tick();
    tick();
    // A device re-enumerates while the third attempt waits for its reply: the
    // attempt's waits last until the watcher has counted the new port.
    const UINT changesBefore = dlg->detect_thread()->change_count();
    bool replugged = false;
    other.onReceive = [&]
    {
        if (!replugged)
            bus.addOutputPort("Printer", nullptr);
        replugged = true;
    };
    const ZERE::SleepHook instantHook = ZERE::SetSleepHook(
        [&](UINT)
        {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(TEST_BUDGET_MS);
            while (replugged && dlg->detect_thread()->change_count() == changesBefore &&
                   std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    tick();
    ZERE::SetSleepHook(instantHook);
    other.onReceive = nullptr;
    ASSERT_NE(dlg->detect_thread()->change_count(), changesBefore);
    EXPECT_TRUE(g_boMidiDevChanged.load());
    tick();
    EXPECT_EQ(other.received.load(), 4);
}

// A listing of the MIDI system may glitch once (an unrelated client leaving
// while the ports are named, a rename) or fail for a while; the device's link
// stays open and works.
TEST_F(Launcher, ListingGlitchesLeaveAHealthyLinkOpen)
{
    // The link's checks wait for the device however late a loaded machine
    // runs its thread; the watcher lists at its own pace.
    CInstantWaits instant;
    auto& bus = CVirtualMidiBus::instance();
    CSimDevice dev("Dev");
    dev.setName("FootCtrl_1");
    dev.setMemory(FLASH_TYPE_SYSTEM, 0x100, Bytes({1, 2, 3, 4}));
    start();
    findDevice();
    struct
    {
        const char* what;
        bool inputs;
        CVirtualMidiBus::EListingGlitch glitch;
        const char* name;
        // clang-format off
    } cases[] = {
        {"one empty input listing",              true,  CVirtualMidiBus::LISTING_EMPTY,        ""},
        {"one empty output listing",             false, CVirtualMidiBus::LISTING_EMPTY,        ""},
        {"one input listing without the device", true,  CVirtualMidiBus::LISTING_WITHOUT_NAME, "Dev"},
        {"one output listing without the device",false, CVirtualMidiBus::LISTING_WITHOUT_NAME, "Dev"},
        {"an input listing that fails",          true,  CVirtualMidiBus::LISTING_FAILED,       ""},
        {"an output listing that fails",         false, CVirtualMidiBus::LISTING_FAILED,       ""},
    };
    // clang-format on
    const UINT identified = dlg->link()->get_identification_count();
    const auto expectLinkWorks = [&]
    {
        // Whatever the watcher raised is handled, as the timer would.
        if (g_boMidiDevChanged.load())
            tick();
        EXPECT_TRUE(dlg->link()->is_open());
        EXPECT_FALSE(dlg->link()->is_device_gone());
        EXPECT_EQ(dlg->link()->get_identification_count(), identified) << "the same link, not a new one";
        EXPECT_FALSE(dlg->form().labelDisconnect->isVisibleTo(dlg.get()));
        BYTE buf[4] = {};
        EXPECT_TRUE(dlg->link()->flash_read(FLASH_TYPE_SYSTEM, 0x100, buf, 4, nullptr));
        EXPECT_EQ(std::vector<uint8_t>(buf, buf + 4), Bytes({1, 2, 3, 4}));
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const UINT passes = dlg->detect_thread()->pass_count();
        bus.glitchNextListing(c.inputs, c.glitch, c.name);
        // The glitch is taken, and the watcher has listed again since.
        ASSERT_TRUE(WaitFor([&] { return dlg->detect_thread()->pass_count() >= passes + 3; }));
        expectLinkWorks();
    }

    // A MIDI system that fails for longer than two listings apart.
    QElapsedTimer failing;
    failing.start();
    bus.setFailure("MidiInAlsa::getPortCount: error");
    const UINT passes = dlg->detect_thread()->pass_count();
    ASSERT_TRUE(WaitFor(
        [&]
        {
            return dlg->detect_thread()->pass_count() >= passes + 3 &&
                   failing.elapsed() > 2 * PORTS_GONE_CONFIRM.count();
        }));
    tick();
    bus.setFailure(std::string());
    expectLinkWorks();
    EXPECT_EQ(prompts().messageCount(), 0);
}

namespace
{
struct SReplugCase
{
    const char* what;
    // Another device's port comes as the device goes and goes as it comes,
    // so the number of ports never changes.
    bool steadyCount;
    // The device is back before the launcher's step that closes its link.
    bool backBeforeTheStep;
    // The device is back after one listing without it (too soon for the
    // watcher to call it gone).
    bool withinOnePass;
};
} // namespace

// A device unplugged and plugged back is found again however the watcher
// happened to see it: its old port handles are dead, so the link is opened
// anew and works.
TEST_F(Launcher, DevicePluggedBackIsFoundAgain)
{
    // clang-format off
    const SReplugCase cases[] = {
        {"back within one pass",                          false, false, true},
        {"back with the same number of ports",            true,  false, false},
        {"back before the step that closes the link",     false, true,  false},
        {"back before the step, same number of ports",    true,  true,  false},
    };
    // clang-format on
    auto& bus = CVirtualMidiBus::instance();
    CSimDevice dev("Dev");
    dev.setName("FootCtrl_1");
    dev.setMemory(FLASH_TYPE_SYSTEM, 0x100, Bytes({5, 6, 7, 8}));
    start();
    findDevice();
    for (const SReplugCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(dlg->link()->is_open());
        const UINT identified = dlg->link()->get_identification_count();
        int other = 0;
        UINT passes = 0;
        {
            auto still = bus.hold();
            dev.unplug();
            if (c.steadyCount)
                other = bus.addOutputPort("Synth", nullptr);
            passes = dlg->detect_thread()->pass_count();
        }
        if (c.withinOnePass)
            ASSERT_TRUE(WaitWithoutEvents([&] { return dlg->detect_thread()->pass_count() > passes; }));
        else
            ASSERT_TRUE(WaitWithoutEvents([&] { return dlg->link()->is_device_gone(); }));
        if (!c.withinOnePass && !c.backBeforeTheStep)
        {
            tick();
            ASSERT_FALSE(dlg->link()->is_open());
            EXPECT_EQ(dlg->windowTitle(), B + " - (No device connected !)");
        }
        {
            auto still = bus.hold();
            dev.plug();
            if (other)
                bus.removePort(other);
            passes = dlg->detect_thread()->pass_count();
        }
        ASSERT_TRUE(WaitWithoutEvents([&] { return dlg->detect_thread()->pass_count() >= passes + 2; }));
        // The launcher's steps, as its timer makes them.
        EXPECT_TRUE(WaitFor(
            [&]
            {
                if (g_boMidiDevChanged.load())
                    tick();
                return dlg->link()->is_open() && dlg->link()->get_identification_count() != identified;
            }))
            << dlg->windowTitle().toStdString();
        EXPECT_FALSE(dlg->form().labelDisconnect->isVisibleTo(dlg.get()));
        BYTE buf[4] = {};
        EXPECT_TRUE(dlg->link()->flash_read(FLASH_TYPE_SYSTEM, 0x100, buf, 4, nullptr));
        EXPECT_EQ(std::vector<uint8_t>(buf, buf + 4), Bytes({5, 6, 7, 8}));
    }
}

TEST_F(Launcher, SupervisionWaitsWhileTheLinkIsBusy)
{
    CSimDevice dev("Dev");
    dev.setName("FootCtrl_1");
    start();
    findDevice();
    dev.clearLog();

    g_boMidiDevChanged = true;
    CProgressRecorder progress;
    progress.onEvent = [&] { tick(); };
    std::vector<BYTE> data(3000, 1);
    ASSERT_TRUE(dlg->link()->flash_write(FLASH_TYPE_SYSTEM, 0, data.data(), 3000, &progress));
    EXPECT_EQ(countCmd(dev, 0x11), 0) << "no check inside the write";
    EXPECT_TRUE(g_boMidiDevChanged.load());
    tick();
    EXPECT_EQ(countCmd(dev, 0x11), 1);
    EXPECT_FALSE(g_boMidiDevChanged.load());
}

TEST_F(Launcher, MicrophoneGetsItsEditorOnceAndTheLauncherHides)
{
    int made = 0;
    std::vector<int> statuses;
    QPointer<BaseDialog> editor;
    CMainDialog::microphone_editor_factory() = [&](CUSBConnect*)
    {
        ++made;
        editor = new CStandInEditor(&statuses);
        return editor.data();
    };
    CSimDevice dev("Mic");
    dev.setName("Micphone");
    start();
    dlg->show();
    findDevice();
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(dlg->isHidden());
    EXPECT_EQ(dlg->form().m_lst->count(), 0);
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->testAttribute(Qt::WA_DeleteOnClose));
    tick();
    tick();
    EXPECT_EQ(made, 1);

    // Once it is gone the launcher forgets it.
    editor->close();
    ASSERT_TRUE(WaitFor([&] { return editor.isNull(); }));
    EXPECT_EQ(dlg->child_dialog(), nullptr);
}

template <typename T> bool is(BaseDialog* d)
{
    return dynamic_cast<T*>(d) != nullptr;
}

// Without a stand-in the launcher opens the microphone's own editor; it
// reloads on reconnection, and closing it ends the program.
TEST_F(Launcher, MicrophoneOpensItsEditorAndClosingItEndsTheProgram)
{
    CSimDevice dev("Mic");
    dev.setName("Micphone");
    dev.setMemory(FLASH_TYPE_CTRL_PANEL, 0, Bytes({0x02, 0xFE, 0x05, 0x00, 0x01, 0x01}));
    start();
    dlg->show();
    findDevice();
    QPointer<MicPhone> mic = dynamic_cast<MicPhone*>(dlg->child_dialog());
    ASSERT_TRUE(mic);
    EXPECT_TRUE(dlg->isHidden());
    EXPECT_EQ(dlg->form().m_lst->count(), 0);
    EXPECT_TRUE(mic->isVisible());
    EXPECT_FALSE(mic->isModal());
    EXPECT_TRUE(mic->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(mic->form().m_treble->value(), 2);
    EXPECT_EQ(mic->form().m_bass->value(), -2);
    EXPECT_TRUE(dev.packets(0x22).empty()) << "opening writes nothing";

    // The device goes and comes back with another bass: the editor shows it
    // and writes it back once.
    dev.unplug();
    ASSERT_TRUE(watcherRaisesFlag());
    tick();
    ASSERT_FALSE(dlg->link()->is_open());
    dev.setMemory(FLASH_TYPE_CTRL_PANEL, 1, Bytes({0x04}));
    dev.clearLog();
    dev.plug();
    ASSERT_TRUE(watcherRaisesFlag());
    tick();
    ASSERT_TRUE(dlg->link()->is_open());
    EXPECT_EQ(dlg->child_dialog(), mic.data()) << "no second editor";
    EXPECT_EQ(mic->form().m_bass->value(), 4);
    const std::vector<SSimRequest> writes = dev.packets(0x22);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].addr, 1u);
    EXPECT_EQ(writes[0].data, Bytes({0x04}));

    QTimer::singleShot(0, mic.data(), [&] { mic->close(); });
    // The test's own timer: a pending exit() would end a later test's loop.
    QTimer budget;
    budget.setSingleShot(true);
    QObject::connect(&budget, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    budget.start(TEST_BUDGET_MS);
    EXPECT_EQ(QCoreApplication::exec(), 0) << "the last window closed ends the event loop";
    EXPECT_TRUE(WaitFor([&] { return mic.isNull(); }));
    EXPECT_EQ(dlg->child_dialog(), nullptr);
}

// The amp modellers' rows open the importer, modally.
TEST_F(Launcher, AmpModellerRowsOpenTheImporter)
{
    for (const char* name : {"TORNEL", "TORNEL-FX"})
    {
        SCOPED_TRACE(name);
        CVirtualMidiBus::instance().reset();
        CSimDevice dev("Amp");
        dev.setName(name);
        start();
        findDevice();
        ASSERT_EQ(listTexts(*dlg), QStringList{name});
        bool opened = false;
        QTimer::singleShot(0,
                           [&]
                           {
                               BaseDialog* open = dlg->child_dialog();
                               opened = is<Tornel>(open) && open->isModal();
                               if (open)
                                   open->close();
                           });
        dlg->OnFunctionSelected(dlg->form().m_lst->item(0));
        EXPECT_TRUE(opened);
        EXPECT_EQ(dlg->child_dialog(), nullptr);
        dlg.reset();
    }
}

TEST_F(Launcher, DispatchByWholeText)
{
    start();
    for (const char* text : {"Midi Keyboard", "Vrk25 Mini", "Vrk25 II", "Drx Mixer"})
    {
        prompts().reset();
        QListWidgetItem item(text);
        dlg->OnFunctionSelected(&item);
        EXPECT_EQ(prompts().lastMessage(), "This software no longer supports this device, please use Galdrin")
            << text;
        EXPECT_TRUE(CMainDialog::is_message_text(text));
    }
    prompts().reset();
    for (const char* text : {"Write the firmware", "CAB", "IRBox", "KT-40", "Murra", "QUILLO", "tamblet"})
    {
        QListWidgetItem item(text);
        dlg->OnFunctionSelected(&item);
        EXPECT_FALSE(CMainDialog::editor_for_text(text)) << text;
        EXPECT_FALSE(CMainDialog::is_message_text(text)) << text;
    }
    EXPECT_EQ(prompts().messageCount(), 0);
    EXPECT_EQ(dlg->child_dialog(), nullptr);
}

// Every list text with an editor opens exactly that editor; texts are whole.
TEST_F(Launcher, DispatchTableOpensTheMatchingEditor)
{
    CInstantWaits instant;
    CSimDevice dev("Dev");
    dev.setName("Gizmo");
    dev.setHardwareInfo(0x010000, 10030, 0, 0x40000);
    start();
    findDevice();
    struct
    {
        const char* text;
        std::function<bool(BaseDialog*)> check;
        // clang-format off
    } cases[] = {
        {"Tamblet", is<CTambletIREditDlg>},
        {"Zell", is<CZellIREditDlg>},
        {"Tamblet*", is<CTambletVeyIREditDlg>},
        {"VELLORY mini FX", is<CTambletVeyIREditDlg>},
        {"Zell*", is<CZellVeyIREditDlg>},
        {"Kestrin Valo", is<CZellVeyIREditDlg>},
        {"Tamblet AC", is<CTambletCAIREditDlg>},
        {"Speaker", is<CSpeakerIREditDlg>},
        {"Tamblet Bass", is<TambletBassDlg>},
        {"IR Edit", is<CFennicIREditDlg>},
        {"IR CAB", is<CabDlg>},
        {"IR Box", is<IRBox>},
        {"ZENTRA-R", is<IRBox>},
        {"TORNEL", is<Tornel>},
        {"TORNEL-FX", is<Tornel>},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        const EditorFactory make = CMainDialog::editor_for_text(c.text);
        ASSERT_TRUE(make) << c.text;
        std::unique_ptr<BaseDialog> editor(make(dlg->link()));
        EXPECT_TRUE(c.check(editor.get())) << c.text;
    }
    // A click runs the editor modally as the open editor and forgets it after.
    bool openedTamblet = false;
    QTimer::singleShot(0,
                       [&]
                       {
                           BaseDialog* open = dlg->child_dialog();
                           openedTamblet = is<CTambletIREditDlg>(open) && open->isModal();
                           if (open)
                               open->close();
                       });
    QListWidgetItem item("Tamblet");
    dlg->OnFunctionSelected(&item);
    EXPECT_TRUE(openedTamblet);
    EXPECT_EQ(dlg->child_dialog(), nullptr);
}

TEST_F(Launcher, CloseDuringATransferWaitsUntilTheLinkIsIdle)
{
    CSimDevice dev("Dev");
    dev.setName("Gizmo");
    dev.setHardwareInfo(0x010000, 10014, 0, 0); // returns to application mode on close
    dev.setMode(true);
    start();
    dlg->show();
    findDevice();
    dev.clearLog();

    bool acceptedInside = true;
    bool visibleAfterInnerTick = false;
    CProgressRecorder progress;
    progress.onEvent = [&]
    {
        if (progress.events.size() == 1)
        {
            QCloseEvent e;
            QCoreApplication::sendEvent(dlg.get(), &e);
            acceptedInside = e.isAccepted();
        }
        else if (progress.events.size() == 2)
        {
            tick(); // the transfer is still running
            visibleAfterInnerTick = dlg->isVisible();
        }
    };
    std::vector<BYTE> data(3000, 1);
    ASSERT_TRUE(dlg->link()->flash_write(FLASH_TYPE_SYSTEM, 0, data.data(), 3000, &progress));
    EXPECT_FALSE(acceptedInside);
    EXPECT_TRUE(visibleAfterInnerTick);
    EXPECT_EQ(countCmd(dev, 0x50), 0) << "no mode change inside the write";
    EXPECT_TRUE(dlg->is_close_pending());

    // The first step after the transfer makes the close.
    tick();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_FALSE(dlg->is_close_pending());
    dev.waitForRequests(1, TEST_BUDGET_MS);
    EXPECT_EQ(countCmd(dev, 0x50), 1);
}

namespace
{
// An editor whose save is a long operation, and whose value control sends
// through the guard (a value that comes during the save waits for it).
class CSavingEditor : public CDeviceEditorBase
{
  public:
    explicit CSavingEditor(CUSBConnect* link) : CDeviceEditorBase(link, nullptr, Qt::WindowFlags())
    {
        resize(200, 100);
    }

    // Runs inside the save's transfer (between its chunks), and in the pass
    // that ends the save (the link idle, the operation not yet over).
    std::function<void()> duringTransfer;
    std::function<void()> atTheEnd;

    void save()
    {
        CDeviceOperation op(this, OP_LONG);
        if (!op)
            return;
        std::vector<BYTE> block(3000, 0x5A);
        m_pUSB->flash_write(FLASH_TYPE_SYSTEM, 0x1000, block.data(), UINT(block.size()), this);
        // Handled by the pass that ends the operation, like input held meanwhile.
        QMetaObject::invokeMethod(
            this,
            [this]
            {
                if (atTheEnd)
                    atTheEnd();
            },
            Qt::QueuedConnection);
    }
    void send_value(BYTE value)
    {
        run_operation(
            OP_LIVE_EDIT, [this, value] { m_pUSB->flash_write(FLASH_TYPE_CTRL_PANEL, 0x20, &value, 1); },
            "value");
    }

  protected:
    void customEvent(QEvent* event) override
    {
        CDeviceEditorBase::customEvent(event);
        if (duringTransfer)
            std::exchange(duringTransfer, nullptr)();
    }
};
} // namespace

// An editor's operation ends with a pass that handles what was held meanwhile
// while the link is already idle. The launcher's close (asked for during the
// transfer) and its supervision wait until the operation has wholly ended:
// the value that waited for the save reaches the device before the close's
// mode change or the supervision's query.
TEST_F(Launcher, CloseAndSupervisionWaitForTheEditorsWholeOperation)
{
    for (const bool closing : {true, false})
    {
        SCOPED_TRACE(closing ? "the launcher is closed" : "the ports changed");
        CVirtualMidiBus::instance().reset();
        g_boMidiDevChanged = false;
        CSimDevice dev("Dev");
        dev.setName("Gizmo");
        dev.setHardwareInfo(0x010000, 10014, 0, 0); // returns to application mode on close
        dev.setMode(true);
        start();
        dlg->show();
        findDevice();
        dev.clearLog();

        auto* editor = new CSavingEditor(dlg->link());
        bool pendingInside = false;
        bool visibleAtTheEnd = false;
        size_t requestsAtTheEnd = 0;
        editor->duringTransfer = [&]
        {
            if (closing)
                dlg->close();
            else
                g_boMidiDevChanged = true;
            pendingInside = dlg->is_close_pending();
        };
        editor->atTheEnd = [&]
        {
            editor->send_value(7);
            // The launcher's timer comes due in that pass.
            QTimerEvent e(dlg->timer_id());
            QCoreApplication::sendEvent(dlg.get(), &e);
            visibleAtTheEnd = dlg->isVisible();
            requestsAtTheEnd = dev.requestCount();
        };
        QTimer::singleShot(0, editor,
                           [&]
                           {
                               editor->save();
                               editor->close();
                           });
        dlg->exec_child_dialog(editor);
        EXPECT_EQ(pendingInside, closing);
        EXPECT_TRUE(visibleAtTheEnd);
        WaitForSimDevices();
        EXPECT_EQ(countCmd(dev, 0x50), 0);
        EXPECT_EQ(countCmd(dev, 0x11), 0);
        ASSERT_EQ(countCmd(dev, 0x22), 4) << "three chunks of the save, then the value";
        EXPECT_EQ(dev.packets(0x22).back().type, FLASH_TYPE_CTRL_PANEL);
        EXPECT_EQ(dev.requestCount(), requestsAtTheEnd + 1) << "only the value after the save's pass";

        // The next step does what waited.
        tick();
        WaitForSimDevices();
        if (closing)
        {
            EXPECT_FALSE(dlg->isVisible());
            EXPECT_EQ(countCmd(dev, 0x50), 1);
        }
        else
        {
            EXPECT_TRUE(dlg->link()->is_open());
            EXPECT_EQ(countCmd(dev, 0x11), 1);
        }
        EXPECT_EQ(dev.requests().back().cmd, closing ? 0x50 : 0x11);
        dlg.reset();
    }
}

struct SCloseCase
{
    DWORD chip;
    bool updateMode;
    bool expectModeChange;
};

TEST_F(Launcher, CloseReturnsAnUpdateModeDeviceOnlyWhenItsModelAsks)
{
    // clang-format off
    const SCloseCase cases[] = {
        {10014, true, true},   // Fennic: returns to application mode
        {10030, true, false},  // Tamblet: stays
        {10014, false, false}, // already in application mode
    };
    // clang-format on
    for (const SCloseCase& c : cases)
    {
        CVirtualMidiBus::instance().reset();
        CSimDevice dev("Dev");
        dev.setName("Gizmo");
        dev.setHardwareInfo(0x010000, c.chip, 0, 0);
        dev.setMode(c.updateMode);
        start();
        findDevice();
        dev.clearLog();
        QCloseEvent e;
        QCoreApplication::sendEvent(dlg.get(), &e);
        EXPECT_TRUE(e.isAccepted());
        dev.waitForRequests(1, c.expectModeChange ? TEST_BUDGET_MS : 100);
        EXPECT_EQ(countCmd(dev, 0x50), c.expectModeChange ? 1 : 0) << c.chip;
        dlg.reset();
    }
}

// The looper managers opened on a device in application mode: the device is
// sent to update mode, re-enumerates, the launcher finds it again and the
// list loads; closing returns to application mode only the models that ask.
TEST_F(Launcher, LooperManagersSwitchTheDeviceAndLoadWhenFoundAgain)
{
    struct
    {
        const char* text;
        DWORD chip;
        const char* model;
        int slotCount;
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
        dev.setHardwareInfo(0x010203, r.chip, 0x7E000, 0);
        dev.setMode(false);
        dev.attachNand(std::make_shared<CSimNand>(*get_model_info(r.chip)->pNand));
        start();
        ASSERT_TRUE(watcherRaisesFlag());
        tick();
        ASSERT_TRUE(dlg->link()->is_open());

        QString titleFirst, titleLoaded;
        int count = -1;
        bool rightEditor = false;
        QTimer::singleShot(0, dlg.get(),
                           [&]
                           {
                               BaseDialog* ed = dlg->child_dialog();
                               if (!ed)
                                   return;
                               rightEditor = r.text == QString("Drum")
                                                 ? dynamic_cast<LooperDrumDlg*>(ed) != nullptr
                                                 : dynamic_cast<CLooperEditDlg*>(ed) != nullptr;
                               titleFirst = ed->windowTitle();
                               QListWidget* list = ed->findChild<QListWidget*>("m_lstSong");
                               WaitFor(
                                   [&]
                                   {
                                       if (g_boMidiDevChanged.load())
                                           tick();
                                       return list->count() == r.slotCount;
                                   },
                                   5000);
                               count = list->count();
                               titleLoaded = ed->windowTitle();
                               ed->close();
                           });
        QListWidgetItem item(r.text);
        dlg->OnFunctionSelected(&item);
        EXPECT_TRUE(rightEditor);
        EXPECT_EQ(titleFirst, B + " - (Please enter update mode !)");
        EXPECT_EQ(count, r.slotCount);
        EXPECT_EQ(titleLoaded, B + QString(" - (Connected - %1, Ver=V1.2.3)").arg(r.model));
        EXPECT_EQ(dlg->child_dialog(), nullptr);
        if (r.backToApp)
        {
            EXPECT_TRUE(WaitFor([&] { return dev.modeChangeCount() == 2; }));
        }
        else
        {
            WaitFor([] { return false; }, 100);
        }
        EXPECT_EQ(dev.modeChangeCount(), r.backToApp ? 2 : 1);
        EXPECT_EQ(dev.inUpdateMode(), !r.backToApp);
        dlg.reset();
    }
}

// A device that does not act on the request for update mode never leaves the
// ports, and no count changes: the editor's close of the link starts the
// launcher's search all the same, and whenever the link is closed the
// launcher's title says so. A request dropped once is made again once the
// device is found again in application mode; a device that drops every one
// is asked a few times, then the editor says so and asks no more.
TEST_F(Launcher, EditorsAskAgainForUpdateModeAndSayWhenTheDeviceNeverChanges)
{
    const QString givenUp = "The device did not enter update mode ! Reconnect it and try again.";
    struct
    {
        const char* text;
        DWORD chip;
        const char* model;
        int slotCount; // -1: the update dialog, which lists no slots
        // clang-format off
    } rows[] = {
        {"Looper Edit",     10014, "Fennic",      9},
        {"Drum",            10626, "Drum",        4},
        {"Firmware Update", 10014, "Fennic",     -1},
    };
    // clang-format on
    CInstantWaits instant;
    for (const auto& r : rows)
        for (const bool dropsAll : {false, true})
        {
            SCOPED_TRACE(std::string(r.text) + (dropsAll ? ", every request dropped" : ", one dropped"));
            CVirtualMidiBus::instance().reset();
            prompts().reset();
            g_boMidiDevChanged = false;
            CSimDevice dev("Looper Port");
            dev.setName("Gizmo");
            dev.setHardwareInfo(0x010203, r.chip, 0x7E000, 0);
            dev.setMode(false);
            dev.attachNand(std::make_shared<CSimNand>(*get_model_info(r.chip)->pNand));
            SSimFault drop;
            drop.eKind = SSimFault::NO_REPLY;
            drop.nCmd = 0x50;
            drop.nTimes = dropsAll ? -1 : 1;
            dev.injectFault(drop);
            start();
            findDevice();
            // The supervision steps are the test's: each comes once the device
            // has dealt with every request (acted on it or missed it), as the
            // launcher's own do, a second apart, with a device that is not
            // starved of time.
            dlg->killTimer(dlg->timer_id());

            QStringList closedTitles;
            bool reached = false;
            int requestsWhenReached = -1;
            int requestsWhenGivenUp = -1;
            int requestsAfter = -1;
            QTimer::singleShot(0, dlg.get(),
                               [&]
                               {
                                   BaseDialog* ed = dlg->child_dialog();
                                   if (!ed)
                                       return;
                                   QListWidget* list = ed->findChild<QListWidget*>("m_lstSong");
                                   const QString connected =
                                       B + QString(" - (Connected - %1, Ver=V1.2.3)").arg(r.model);
                                   // After a supervision step the link may be closed (by
                                   // the editor, for its request): the title says so.
                                   const auto step = [&]
                                   {
                                       if (!g_boMidiDevChanged.load() || CSimDevice::pendingWork() != 0)
                                           return;
                                       tick();
                                       if (!dlg->link()->is_open())
                                           closedTitles << dlg->windowTitle();
                                   };
                                   if (!dropsAll)
                                   {
                                       reached = WaitFor(
                                           [&]
                                           {
                                               step();
                                               return ed->windowTitle() == connected &&
                                                      (!list || list->count() == r.slotCount);
                                           });
                                       requestsWhenReached = countCmd(dev, 0x50);
                                   }
                                   else if (WaitFor(
                                                [&]
                                                {
                                                    step();
                                                    return prompts().messages().contains(givenUp);
                                                }))
                                   {
                                       requestsWhenGivenUp = countCmd(dev, 0x50);
                                       // The launcher goes on watching; nothing asks again.
                                       const UINT passes = dlg->detect_thread()->pass_count();
                                       WaitFor(
                                           [&]
                                           {
                                               step();
                                               return dlg->detect_thread()->pass_count() >= passes + 20;
                                           });
                                       tick();
                                       requestsAfter = countCmd(dev, 0x50);
                                   }
                                   ed->close();
                               });
            QListWidgetItem item(r.text);
            dlg->OnFunctionSelected(&item);
            if (!dropsAll)
            {
                EXPECT_TRUE(reached);
                EXPECT_EQ(requestsWhenReached, 2) << "asked once more";
                EXPECT_EQ(prompts().messages().count(givenUp), 0);
            }
            else
            {
                EXPECT_EQ(requestsWhenGivenUp, 3);
                EXPECT_EQ(requestsAfter, 3);
                EXPECT_EQ(prompts().messages().count(givenUp), 1)
                    << prompts().messages().join(" | ").toStdString();
                EXPECT_FALSE(dev.inUpdateMode());
            }
            EXPECT_FALSE(closedTitles.isEmpty()) << "the link was closed for each request";
            for (const QString& title : closedTitles)
                EXPECT_EQ(title.toStdString(), (B + " - (No device connected !)").toStdString());
            dlg.reset();
        }
}

// ---- the editor base class ----------------------------------------------------

class EditorBase : public CBusTest
{
  protected:
    void writeFactory(const QString& stem, const QByteArray& bytes)
    {
        QDir().mkpath(ZERE::GetAppDir() + "bin");
        QFile f(ZERE::GetAppDir() + "bin/" + stem + ".bin");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    BaseDialog dlg;
};

TEST_F(EditorBase, DefaultReactionToConnectionChanges)
{
    dlg.OnDeviceConnectStatusChanged(1);
    EXPECT_EQ(prompts().messageCount(), 0);
    dlg.OnDeviceConnectStatusChanged(0);
    EXPECT_EQ(prompts().messages(), QStringList({"Device Disconnection !"}));
}

TEST_F(EditorBase, FactoryRestore)
{
    writeFactory("GWE", QByteArray("0123456789"));
    char buf[8];
    int written = 0;
    std::string seen;
    auto writer = [&]
    {
        ++written;
        seen.assign(buf, 8);
        return true;
    };

    // No: nothing read, nothing written.
    prompts().answerNo();
    std::fill(buf, buf + 8, 'x');
    dlg.ResetFactory("GWE", buf, 8, writer, "", "");
    EXPECT_EQ(written, 0);
    EXPECT_EQ(std::string(buf, 8), "xxxxxxxx");
    EXPECT_EQ(prompts().prompts().back().strTitle, "Revert Config Tip");
    EXPECT_EQ(prompts().prompts().back().strText, "Continue to Config to factory setting ?");

    // A longer file: only the first length bytes.
    prompts().answerYes();
    dlg.ResetFactory("GWE", buf, 8, writer, "", "");
    EXPECT_EQ(written, 1);
    EXPECT_EQ(seen, "01234567");
    EXPECT_EQ(prompts().lastMessage(), "Successful recovery");

    // The writer's failure is reported.
    prompts().answerYes();
    dlg.ResetFactory(
        "GWE", buf, 8, [] { return false; }, "", "");
    EXPECT_EQ(prompts().lastMessage(), "Recovery failure!");
}

TEST_F(EditorBase, FactoryRestoreRefusesMissingAndShortFiles)
{
    char buf[16] = {};
    int written = 0;
    auto writer = [&]
    {
        ++written;
        return true;
    };
    prompts().answerYes();
    dlg.ResetFactory("Missing", buf, 16, writer, "", "");
    EXPECT_EQ(prompts().messages(),
              QStringList({"Open file 'Missing.bin' failed, it may be occupied by other process",
                           "Recovery failure! Configuration file loss!"}));

    for (const QByteArray& content : {QByteArray("short"), QByteArray()})
    {
        prompts().reset();
        writeFactory("Short", content);
        prompts().answerYes();
        dlg.ResetFactory("Short", buf, 16, writer, "", "");
        EXPECT_EQ(prompts().lastMessage(), "Recovery failure! Configuration file loss!");
    }
    EXPECT_EQ(written, 0);
}

// ---- the online version check (nothing calls it) -------------------------------

namespace
{
// A finished reply with a fixed body.
class CFakeReply : public QNetworkReply
{
  public:
    explicit CFakeReply(const QByteArray& body, NetworkError error = NoError) : m_body(body)
    {
        setError(error, QString());
        open(QIODevice::ReadOnly);
        setFinished(true);
    }
    void abort() override {}
    qint64 bytesAvailable() const override { return m_body.size() - m_pos + QIODevice::bytesAvailable(); }

  protected:
    qint64 readData(char* data, qint64 max) override
    {
        const qint64 n = qMin<qint64>(max, m_body.size() - m_pos);
        memcpy(data, m_body.constData() + m_pos, size_t(n));
        m_pos += n;
        return n;
    }

  private:
    QByteArray m_body;
    qint64 m_pos = 0;
};
} // namespace

TEST_F(Launcher, OnlineVersionCheckOffersOnlyANewerVersion)
{
    start();
    struct
    {
        QByteArray body;
        QNetworkReply::NetworkError error;
        QString question; // empty: no question
        // clang-format off
    } cases[] = {
        {"name=x\nversion=2.9\n", QNetworkReply::NoError,
         "A new version(V2.90) is available, would you like to download ?"},
        {"version=2.9.1", QNetworkReply::NoError,
         "A new version(V2.90) is available, would you like to download ?"},
        {"version=2.8", QNetworkReply::NoError, ""},
        {"version=2.8.10", QNetworkReply::NoError, ""},
        // Parts beyond every integer type count as the numbers they spell.
        {"version=10000000000", QNetworkReply::NoError,
         "A new version(V10000000000.00) is available, would you like to download ?"},
        {"version=4294967298", QNetworkReply::NoError,
         "A new version(V4294967298.00) is available, would you like to download ?"},
        {"version=2.8.10000000000", QNetworkReply::NoError,
         "A new version(V2.80) is available, would you like to download ?"},
        {"version=2.8.99999999999999999999999", QNetworkReply::NoError,
         "A new version(V2.80) is available, would you like to download ?"},
        {"version=2.7.99999999999999999999999", QNetworkReply::NoError, ""},
        {"version=1.99999999999999999999999.0", QNetworkReply::NoError, ""},
        // Leading zeros and trailing zero parts change nothing.
        {"version=0002.0008.0010", QNetworkReply::NoError, ""},
        {"version=2.8.10.0", QNetworkReply::NoError, ""},
        {"version=2.8.09", QNetworkReply::NoError, ""},
        {"version=2.8.10.1", QNetworkReply::NoError,
         "A new version(V2.80) is available, would you like to download ?"},
        {"version=00000000000000000000003", QNetworkReply::NoError,
         "A new version(V3.00) is available, would you like to download ?"},
        // Only the digits 0-9 belong to the number.
        {"version=2.8.\xd9\xa3\xd9\xa3", QNetworkReply::NoError, ""},
        {"no version here", QNetworkReply::NoError, ""},
        {"version=3.0", QNetworkReply::ContentNotFoundError, ""},
    };
    // clang-format on
    for (const auto& c : cases)
    {
        prompts().reset();
        if (!c.question.isEmpty())
            prompts().answerNo();
        CFakeReply* reply = new CFakeReply(c.body, c.error);
        dlg->OnDownloadFinished(reply);
        EXPECT_EQ(prompts().questions(), c.question.isEmpty() ? QStringList() : QStringList{c.question})
            << c.body.constData();
    }
    // Without a configured server nothing is fetched at all.
    dlg->init_online_update();
    EXPECT_EQ(dlg->findChild<QNetworkAccessManager*>(), nullptr);
}
