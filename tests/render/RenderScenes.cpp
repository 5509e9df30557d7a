/*
 * Holds the table of scenes that the renderer walks, and the helpers that draw them. A helper sets
 * up a simulated device, opens a link to it, builds the editor on that link and grabs it as an
 * image. Device contents are written before the editor is constructed, and device and link are
 * declared ahead of the editor so that they outlive it. The entry dialogs block their caller, so
 * they are grabbed from a timer that fires inside their modal loop.
 */
#include "render/RenderScenes.h"

#include "support/SimDevice.h"
#include "support/TestFixtures.h"
#include "support/TestWav.h"

#include "UI/Dialog/Cab/Cab.h"
#include "UI/Dialog/FennicIREdit/FennicIREdit.h"
#include "UI/Dialog/FootCtrl/FootCtrl.h"
#include "UI/Dialog/FootCtrlCommon/FootEntryDialog.h"
#include "UI/Dialog/FootCtrlPlus/FootCtrlPlus.h"
#include "UI/Dialog/Tamblet/Tamblet.h"
#include "UI/Dialog/TambletCA/TambletCA.h"
#include "UI/Dialog/Vrk25Mini/Vrk25Mini.h"
#include "UI/Dialog/Zell/Zell.h"

#include <QComboBox>
#include <QAbstractButton>
#include <QListWidget>
#include <QTimer>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstring>
#include <memory>

namespace
{
// A simulated device of the chip, opened on a new link.
struct SRenderDevice
{
    // Name and chip are set before the link opens, so the device has its identity from the first
    // exchange on.
    SRenderDevice(DWORD chip, DWORD irBase = 0x40000) : dev("Render Device")
    {
        dev.setName("Gizmo");
        dev.setHardwareInfo(0x010203, chip, 0x7E000, irBase);
        link.open(PortOf(dev));
    }
    // The link is declared after the device and so is destroyed before it.
    CSimDevice dev;
    CUSBConnect link;
};

// Shows the dialog offscreen, lets it lay out and grabs it.
QImage Grab(QWidget& w)
{
    w.show();
    // Handles whatever is pending, zero-delay timers included, so a timer meant for a later modal
    // loop must not be waiting when this runs.
    QCoreApplication::processEvents();
    return w.grab().toImage();
}

// An IR editor with two files listed and the first one selected.
template <class T> QImage IrEditorWithFiles(DWORD chip)
{
    SRenderDevice d(chip);
    T dlg(&d.link);
    // The type of dlg depends on T, so the template keyword is needed for the call to parse. Each
    // editor used here must name its list m_lstPath.
    QListWidget* list = dlg.template findChild<QListWidget*>("m_lstPath");
    list->addItem("/home/user/IR/Greenback 4x12.wav");
    list->addItem("/home/user/IR/Open back 1x12.wav");
    // Selected after the items are added, since a row can become current only once it exists.
    list->setCurrentRow(0);
    return Grab(dlg);
}

// The mini keyboard editor on a page, with a few lines in its monitor.
QImage MiniKeyboard(int page, int susMode = BUTTON_MODE_CC_TOGGLE, bool connected = true)
{
    // A static setting of the editors' base class, so it is made before the editor is built. An
    // hour keeps the timers out of the picture.
    CMidiDeviceEditorBase::set_timer_periods(3600 * 1000, 3600 * 1000);
    CSimDevice dev("Render Keys");
    dev.setName("VRK25Mini");
    CUSBConnect link;
    link.open(PortOf(dev));
    SMiniKeyboardGlobal g;
    std::memset(&g, 0, sizeof(g));
    g.keyCurve = 1;
    g.arp = {0, 3, 1, 2, 1, 60, 55, 1, 4, 0, 0, 120, 0, 0};
    SMiniKeyboardUser u;
    std::memset(&u, 0, sizeof(u));
    u.keybed_para = {0, -1, 2, 1, 127};
    // The button mode is the part that varies between the "mini-glob" scenes; the other values
    // stay the same, so those pictures differ by mode alone.
    u.btn_para = {BYTE(susMode), 0, 64, 0, 127, {6, {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}}};
    u.encoder_para = {0, 2, 0, 74, 0, 127};
    u.pitch_para = {0, 1};
    u.mod_para = {0, 1, 1, 0, 127};
    u.pedal_para = MINI_SUSTAIN_PEDAL_MODE;
    // The editor gets its settings as raw bytes from the device, so both structures are stored
    // before it is constructed.
    dev.setMemory(
        FLASH_TYPE_CTRL_PANEL, 0,
        std::vector<uint8_t>(reinterpret_cast<uint8_t*>(&g), reinterpret_cast<uint8_t*>(&g) + sizeof(g)));
    dev.setMemory(
        FLASH_TYPE_DATA, 0,
        std::vector<uint8_t>(reinterpret_cast<uint8_t*>(&u), reinterpret_cast<uint8_t*>(&u) + sizeof(u)));
    Vrk25MiniDlg dlg(&link);
    dlg.findChild<QTabWidget*>("m_tabAlone")->setCurrentIndex(page);
    // Called explicitly because selecting the page that is already current emits no signal.
    dlg.tabAloneToggle(page);
    dev.sendRaw({0x90, 0x3C, 0x64, 0x80, 0x3C, 0x00, 0xB0, 0x01, 0x40, 0xC0, 0x05});
    dev.sendRaw({0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7, 0xE0, 0x00, 0x40, 0xD0, 0x30});
    // Stands in for the held-off timer and follows both sends, so their bytes can be shown.
    dlg.monitor_tick();
    if (!connected)
        dlg.OnDeviceConnectStatusChanged(0);
    const QImage image = Grab(dlg);
    // Reached on the single way out; a return added above it would leave the timers held off for
    // the scenes that follow.
    CMidiDeviceEditorBase::set_timer_periods(0, 0);
    return image;
}

// A bank of three entries, and a custom slot.
void FillBank(midiCodeStruct* bank)
{
    // Writes the first three entries and leaves the rest as the caller zeroed them. The bank must
    // have room for three.
    bank[0] = {1, 0, FOOT_MIDI_CC, 11, 64};
    bank[1] = {1, 1, FOOT_MIDI_PC, 5, 0};
    bank[2] = {1, 9, FOOT_MIDI_NOTE_ON, 60, 100};
}

// The bank entry carries just the custom type, while its bytes go to a separate slot. Callers pair
// them by position: entry 0 of a switch's bank B goes with its customB.
void FillCustom(midiCodeStruct* bank, SCustomMidiCode& slot)
{
    bank[0] = {1, 0, FOOT_MIDI_CUSTOM, 0, 0};
    const BYTE code[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    // Taken from the array, here 6, so length and data stay in step when the bytes are edited. The
    // slot must have room for them.
    slot.length = BYTE(sizeof(code));
    std::memcpy(slot.data, code, sizeof(code));
}

// Takes the structure itself by reference, so sizeof covers all of it. A pointer would yield the
// bytes of the pointer, which is why FootCtrlPlus passes *image.
template <class TImage> std::vector<uint8_t> BytesOf(const TImage& image)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&image);
    return std::vector<uint8_t>(p, p + sizeof(image));
}

// A controller found by its name, holding an image in its control-panel
// area, opened on a new link.
struct SRenderFootDevice
{
    template <class TImage> SRenderFootDevice(const char* name, const TImage& image) : dev("Render Foot")
    {
        dev.setName(name);
        // Stored before the link opens, so an editor built on the link finds the image complete.
        dev.setMemory(FLASH_TYPE_CTRL_PANEL, 0, BytesOf(image));
        link.open(PortOf(dev));
    }
    CSimDevice dev;
    CUSBConnect link;
};

// The 4-switch controller's editor with a filled image in a mode.
QImage FootCtrl(BYTE mode, bool interfaceShown = false)
{
    SFootCtrlImage image;
    // Clears padding and unused entries too, since every byte of the structure is sent to the
    // device.
    std::memset(&image, 0, sizeof(image));
    image.mode = mode;
    image.interfaceType = 1;
    image.customKey[0] = {7, 1};
    image.customKey[1] = {64, 0};
    image.customKey[2] = {128, 1};
    image.customKey[3] = {1, 0};
    image.customKeyI = 129;
    image.keyboard[0].key = 26;
    image.keyboard[1].key = 27;
    image.keyboard[2].key = 32;
    image.keyboard[3].key = 33;
    // Switch 0 gets both kinds of content: ordinary entries in bank A and a custom one in bank B.
    // The other switches stay zero.
    image.footSwitch[0].switchMode = SWITCH_PRESS_RELEASE;
    FillBank(image.footSwitch[0].bankA);
    FillCustom(image.footSwitch[0].bankB, image.customB[0]);
    image.interfaceBank[0] = {1, 0, 4, 0, 127};
    image.interfaceBank[1] = {1, 2, 7, 10, 90};
    SRenderFootDevice d("FootCtrl", image);
    CFootCtrlDlg dlg(&d.link);
    // Clicked once the editor is built, so the interface part is opened through the editor's own
    // handler.
    if (interfaceShown)
        dlg.findChild<QAbstractButton*>("m_btnInterface")->click();
    return Grab(dlg);
}

// The extended controller's editor with a filled image in a mode; a button
// may be clicked before the picture is taken.
QImage FootCtrlPlus(BYTE mode, BYTE mixKind = MIX_KEY_CUSTOM_MIDI, const char* click = nullptr)
{
    // Kept on the heap; the parentheses value-initialise it, which takes the place of the memset
    // in FootCtrl.
    std::unique_ptr<SFootCtrlPlusImage> image(new SFootCtrlPlusImage());
    image->mode = mode;
    image->channel = 3;
    // The pairs are in the opposite order to those in FootCtrl: {1, 7} here is {7, 1} there.
    image->customKey[0] = {1, 7};
    image->customKey[1] = {0, 64};
    image->customKey[2] = {1, 128};
    image->customKey[3] = {0, 1};
    image->customKeyI = 128;
    image->maxGroupCountA = 7;
    image->maxGroupCountB = 31;
    image->maxGroupCountAdv = 3;
    image->advGroup = 1;
    image->polarity = 1;
    image->pcDisplay = 1;
    // The first index equals advGroup, set to 1 above, so the filled record belongs to the
    // selected group. Change the two together.
    SAdvSwitchRecord& adv = image->advSwitch[1][0];
    adv.switchMode = SWITCH_SINGLE_STEP_TWO_BANKS;
    FillBank(adv.bankA);
    FillCustom(adv.bankB, adv.customB);
    // Fields for every kind are filled at once, so the three "foot-plus-mix" scenes differ in the
    // kind alone.
    SMixKeyRecord& mix = image->mixKeys[0][0];
    mix.kind = mixKind;
    mix.turner = 6;
    mix.modifier1 = 63;
    mix.modifier2 = 64;
    mix.key = 19;
    mix.switchMode = SWITCH_SHORT_OR_LONG;
    FillBank(mix.bankA);
    FillBank(mix.bankB);
    image->customKeys[0][0] = {63, 0, 3};
    image->interfaceBank[0] = {1, 0, 4, 0, 127};
    SRenderFootDevice d("FootCtrlPlus", *image);
    FootCtrlPlusDlg dlg(&d.link);
    // Null means no click. A given name must be the object name of a button in the editor.
    if (click)
        dlg.findChild<QAbstractButton*>(click)->click();
    return Grab(dlg);
}

// An entry dialog over its editor, grabbed while its modal loop runs.
QImage FootEntry(bool interfaceEntry, int type)
{
    SFootCtrlImage image;
    std::memset(&image, 0, sizeof(image));
    image.mode = 9;
    // The same entry serves every type; with the custom type the bytes come from customA[0],
    // filled below in each case.
    image.footSwitch[0].bankA[0] = {1, 2, BYTE(type), 20, 90};
    image.customA[0].length = 3;
    image.customA[0].data[0] = 0xC0;
    image.customA[0].data[1] = 0x05;
    image.customA[0].data[2] = 0xF7;
    image.interfaceBank[0] = {1, 0, 4, 0, 127};
    SRenderFootDevice d("FootCtrl", image);
    CFootCtrlDlg dlg(&d.link);
    dlg.show();
    QImage shot;
    // Queued before the dialog opens, because the edit call below does not return until the dialog
    // closes. The timer fires in that modal loop.
    QTimer::singleShot(0,
                       [&]
                       {
                           // Without a dialog the shot stays null, which the renderer reports as
                           // not rendered.
                           QDialog* entry = dlg.entry_dialog();
                           if (!entry)
                               return;
                           shot = Grab(*entry);
                           // Ends the modal loop so the edit call can return. It follows the grab,
                           // since a rejected dialog is hidden.
                           entry->reject();
                       });
    // Either way item 0 is the entry filled above: interfaceBank[0] or bankA[0] of switch 0.
    QListWidget* list = dlg.findChild<QListWidget*>(interfaceEntry ? "m_listInterface" : "m_listBankA");
    if (interfaceEntry)
        dlg.editInterface(list->item(0));
    else
        dlg.editBankA(list->item(0));
    return shot;
}
} // namespace

const std::vector<SRenderScene>& RenderScenes()
{
    // Built on the first call and kept until exit, so the returned reference stays valid. The
    // order is the order of rendering, and each name becomes a PNG file name, so a repeated name
    // would overwrite the earlier picture.
    static const std::vector<SRenderScene> s_scenes = {
        {"ir-basic", [] { return IrEditorWithFiles<CTambletIREditDlg>(10030); }},
        {"ir-ten-slot", [] { return IrEditorWithFiles<CZellIREditDlg>(10031); }},
        {"ir-bank", [] { return IrEditorWithFiles<CFennicIREditDlg>(10014); }},
        {"ir-cab", [] { return IrEditorWithFiles<CabDlg>(10827); }},
        {"ir-acoustic", [] { return IrEditorWithFiles<CTambletCAIREditDlg>(20430); }},
        {"mini-keybed", [] { return MiniKeyboard(0); }},
        {"mini-knob", [] { return MiniKeyboard(1); }},
        {"mini-arp", [] { return MiniKeyboard(2); }},
        {"mini-scch", [] { return MiniKeyboard(3); }},
        {"mini-glob", [] { return MiniKeyboard(4); }},
        {"mini-glob-program", [] { return MiniKeyboard(4, BUTTON_MODE_PROGRAM); }},
        {"mini-glob-custom", [] { return MiniKeyboard(4, BUTTON_MODE_CUSTOM); }},
        {"mini-disconnected", [] { return MiniKeyboard(0, BUTTON_MODE_CC_TOGGLE, false); }},
        {"foot-advanced", [] { return FootCtrl(9); }},
        {"foot-custom", [] { return FootCtrl(7, true); }},
        {"foot-keyboard", [] { return FootCtrl(10); }},
        {"foot-plus-advanced", [] { return FootCtrlPlus(3); }},
        {"foot-plus-custom", [] { return FootCtrlPlus(2, MIX_KEY_CUSTOM_MIDI, "m_btnInterface"); }},
        {"foot-plus-pc", [] { return FootCtrlPlus(0); }},
        {"foot-plus-keys", [] { return FootCtrlPlus(10, MIX_KEY_CUSTOM_MIDI, "m_custom_keyA"); }},
        {"foot-plus-mix-midi", [] { return FootCtrlPlus(11); }},
        {"foot-plus-mix-keyboard", [] { return FootCtrlPlus(11, MIX_KEY_CUSTOM_KEYBOARD); }},
        {"foot-plus-mix-turner", [] { return FootCtrlPlus(11, MIX_KEY_TURNER); }},
        {"foot-entry", [] { return FootEntry(false, FOOT_MIDI_CC); }},
        {"foot-entry-custom", [] { return FootEntry(false, FOOT_MIDI_CUSTOM); }},
        {"foot-entry-interface", [] { return FootEntry(true, 0); }},
    };
    return s_scenes;
}
