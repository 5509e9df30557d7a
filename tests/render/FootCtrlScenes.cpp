/*
 * Builds pictures of two foot controller editors and of the entry dialogs one of them opens. A
 * scene fills a settings image in memory, SRenderFootDevice copies its bytes into a simulated
 * device, and the editor is constructed on the link to that device. What a picture shows is
 * therefore set through the image, the button clicked or the entry opened. Each call builds its
 * own image, device and link, so scenes share nothing and can run in any order.
 */
#include "render/RenderScenes.h"

#include "UI/Dialog/FootCtrl/FootCtrl.h"
#include "UI/Dialog/FootCtrlCommon/FootEntryDialog.h"
#include "UI/Dialog/FootCtrlPlus/FootCtrlPlus.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QListWidget>
#include <QTimer>

#include <cstring>

namespace
{
// A bank of three entries, and a custom slot.
void FillBank(midiCodeStruct* bank)
{
    // Only the first three entries are written, so the rest keep the zeros the image was cleared
    // to.
    bank[0] = {1, 0, FOOT_MIDI_CC, 11, 64};
    bank[1] = {1, 1, FOOT_MIDI_PC, 5, 0};
    bank[2] = {1, 9, FOOT_MIDI_NOTE_ON, 60, 100};
}

void FillCustom(midiCodeStruct* bank, SCustomMidiCode& slot)
{
    // The entry holds only the custom type; the message bytes go into the slot, which the caller
    // must pick to match the bank, as bankB with customB.
    bank[0] = {1, 0, FOOT_MIDI_CUSTOM, 0, 0};
    const BYTE code[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    // The length comes from the array, here 6, so it follows when bytes are added; slot.data must
    // have room for them.
    slot.length = BYTE(sizeof(code));
    std::memcpy(slot.data, code, sizeof(code));
}

// Copies the object's raw bytes, so TImage must be a plain struct without pointers. Pass the
// struct itself: a smart pointer would yield only the bytes of the pointer.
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
        // Name and memory are in place before the link opens, so the editor built on it later
        // finds a finished device.
        dev.setName(name);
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
    std::memset(&image, 0, sizeof(image));
    image.mode = mode;
    image.interfaceType = 1;
    // These pairs hold the 0 or 1 second, as in {7, 1}; FootCtrlPlus fills its pairs the other way
    // round, as in {1, 7}.
    image.customKey[0] = {7, 1};
    image.customKey[1] = {64, 0};
    image.customKey[2] = {128, 1};
    image.customKey[3] = {1, 0};
    image.customKeyI = 129;
    image.keyboard[0].key = 26;
    image.keyboard[1].key = 27;
    image.keyboard[2].key = 32;
    image.keyboard[3].key = 33;
    image.footSwitch[0].switchMode = SWITCH_PRESS_RELEASE;
    FillBank(image.footSwitch[0].bankA);
    FillCustom(image.footSwitch[0].bankB, image.customB[0]);
    image.interfaceBank[0] = {1, 0, 4, 0, 127};
    image.interfaceBank[1] = {1, 2, 7, 10, 90};
    SRenderFootDevice d("FootCtrl", image);
    CFootCtrlDlg dlg(&d.link);
    // The click comes after construction, when the child buttons exist; the text must be the
    // object name of a button in the dialog.
    if (interfaceShown)
        dlg.findChild<QAbstractButton*>("m_btnInterface")->click();
    return Grab(dlg);
}

// The extended controller's editor with a filled image in a mode; a button
// may be clicked before the picture is taken.
QImage FootCtrlPlus(BYTE mode, BYTE mixKind = MIX_KEY_CUSTOM_MIDI, const char* click = nullptr)
{
    // The parentheses value-initialise the image, which zeroes a plain struct, so only the fields
    // that differ from zero are set below.
    std::unique_ptr<SFootCtrlPlusImage> image(new SFootCtrlPlusImage());
    image->mode = mode;
    image->channel = 3;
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
    // The first index is the value given to advGroup above; keep the two equal when changing
    // either.
    SAdvSwitchRecord& adv = image->advSwitch[1][0];
    adv.switchMode = SWITCH_SINGLE_STEP_TWO_BANKS;
    FillBank(adv.bankA);
    FillCustom(adv.bankB, adv.customB);
    SMixKeyRecord& mix = image->mixKeys[0][0];
    // The fields of each kind are filled whatever mixKind is, so one image serves the three mix
    // scenes and only this value tells them apart.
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
    // The timer is queued before the edit call below, because that call does not return while the
    // entry dialog is open. Its modal loop then runs the lambda, which takes the picture and
    // rejects the dialog, and this lets the edit call return. The captured references stay valid
    // since this function is still waiting.
    QTimer::singleShot(0,
                       [&]
                       {
                           QDialog* entry = dlg.entry_dialog();
                           // Without an entry dialog, shot stays a null image.
                           if (!entry)
                               return;
                           shot = Grab(*entry);
                           entry->reject();
                       });
    // Row 0 must exist in the chosen list, as item() gives null for a missing row; the first entry
    // of each bank is filled above.
    QListWidget* list = dlg.findChild<QListWidget*>(interfaceEntry ? "m_listInterface" : "m_listBankA");
    if (interfaceEntry)
        dlg.editInterface(list->item(0));
    else
        dlg.editBankA(list->item(0));
    return shot;
}
} // namespace

// The first number is the mode stored in the image. For "foot-entry-interface" the type 0 still
// goes into bankA, but the entry opened comes from the interface list.
const CRenderScenes SCENES = {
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
