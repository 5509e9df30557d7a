/*
 * Turns foot switch numbers and mode bytes into values that index the foot controller's tables and
 * image. Numbers are clamped first, then offsets into SFootCtrlImage are built from offsetof and
 * record sizes, so they follow the struct's layout. The place functions also list the byte ranges
 * a bank occupies. Nothing here keeps state or touches an image.
 */
#include "UI/Dialog/FootCtrl/Data/FootCtrlImage.h"

#include <algorithm>

using namespace FootCtrlMode;

// clang-format off
const char* const FOOT_CTRL_MODE_HELP[FOOT_CTRL_MODE_COUNT] = {
    "A to D keys are used to send PC code,\nE and F keys are turned groups,\nA total of 8 groups of 32 timbre. \nThe PC number is displayed as an \nalphanumeric plus number.\n",
    "A to D keys are used to send PC code,\nE to F keys for the flip group, \nA total of 128 timbre. \nThe way to display PC number is a pure\nnumber.",
    "A---Swipe up     B---Swipe down  \n\nC----Swipe left     D---Swipe right",
    "A---Up     B---Down\n\nC---Left     D---Right",
    "A---Page up     B---Page down\n\nC---Space     D---Enter",
    "A---Last song     B---Next song\n\nC---Volume -     D---Volume +",
    "Control manufacturer's equipment. \nRefer to manufacturer's equipment\ninstructions for details.",
    "Set up custom MIDI CC and some common\nMIDI.\n",
    "A---Quick astern      B---Fast forward     \nC---Play/pause      D---Loop playback, \nneed to use Chrome browser and install \nthe extension, temporarily support \nYouTube, Bilibil.",
    "You can customize the way you use your \npedals more flexibly",
    "You can set common keyboard keys",
    "A to D keys are used to send CC code,\nE to F keys for the flip group, \nA total of 128 timbre. \nThe way to display CC number is a pure\nnumber.",
};
// clang-format on

namespace
{
constexpr UINT SWITCH_RECORDS = offsetof(SFootCtrlImage, footSwitch);
} // namespace

int FootCtrlModeIndex(BYTE mode)
{
    // A mode past the table, such as 255, gives the last entry instead of an index out of bounds.
    return std::min<int>(mode, FOOT_CTRL_MODE_COUNT - 1);
}

int FootCtrlSwitchIndex(int footSwitch)
{
    return std::min(std::max(footSwitch, 0), FOOT_CTRL_SWITCHES - 1);
}

// The raw mode is compared, not the clamped one, so a value matching neither constant yields true,
// false, false.
SFootCtrlPanels FootCtrlPanelsForMode(BYTE mode)
{
    return SFootCtrlPanels{mode != MODE_ADVANCED_CUSTOM, mode == MODE_CUSTOM, mode == MODE_CUSTOM_KEYBOARD};
}

UINT FootCtrlSwitchModeOffset(int footSwitch)
{
    // Clamping comes before the cast: a negative number would otherwise wrap to a huge UINT
    // offset.
    return SWITCH_RECORDS + UINT(FootCtrlSwitchIndex(footSwitch)) * sizeof(SFootSwitchRecord);
}

SFootBankPlace FootCtrlBankPlace(int footSwitch, EFootBank bank)
{
    // Clamped here too because slotOffset multiplies by s directly; -3 gives switch 0 in both
    // offsets.
    const int s = FootCtrlSwitchIndex(footSwitch);
    const bool b = bank == FOOT_BANK_B;
    const UINT bankOffset = FootCtrlSwitchModeOffset(s) +
                            UINT(b ? offsetof(SFootSwitchRecord, bankB) : offsetof(SFootSwitchRecord, bankA));
    const UINT slotOffset = UINT(b ? offsetof(SFootCtrlImage, customB) : offsetof(SFootCtrlImage, customA)) +
                            UINT(s) * CUSTOM_MIDI_CODE_LEN;
    return SFootBankPlace{
        bankOffset, slotOffset, {{bankOffset, MIDI_BANK_LEN}, {slotOffset, CUSTOM_MIDI_CODE_LEN}}, 2};
}

SFootBankPlace FootCtrlInterfacePlace()
{
    const UINT bankOffset = offsetof(SFootCtrlImage, interfaceBank);
    // The count of 1 makes only the first range valid; the zero slotOffset and {0, 0} are fillers,
    // not the image's start.
    return SFootBankPlace{bankOffset, 0, {{bankOffset, MIDI_BANK_LEN}, {0, 0}}, 1};
}
