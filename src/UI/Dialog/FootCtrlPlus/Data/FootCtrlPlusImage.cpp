/*
 * Translates between the extended controller's image and what its editor shows: list texts, list
 * indexes, records and their byte offsets. Image bytes can hold values that no control offers, so
 * they are limited before they index a list or an array. The Current functions take the group from
 * the image and hand it to the record functions. The offset functions limit group and pedal in the
 * same way, so a record's reference and its offset name the same bytes.
 */
#include "UI/Dialog/FootCtrlPlus/Data/FootCtrlPlusImage.h"

#include "UI/Dialog/FootCtrlCommon/Data/FootNameTables.h"

#include <algorithm>

using namespace FootCtrlPlusMode;

// clang-format off
const char* const FOOT_CTRL_PLUS_MODE_HELP[FOOT_CTRL_PLUS_MODE_COUNT] = {
    "A to D keys are used to send PC code,E and F keys are \nturned groups, A total of 128 timbre.\nThe way to display PC number is a pure number.",
    "A to D keys are used to send CC code,E to F keys for \nthe flip group, A total of 128 timbre.\nThe way to display CC number is a pure number.",
    "Set up custom MIDI CC and some common MIDI.",
    "Allows you more freedom to define how the pedals are used,\nE and F keys are turned groups",
    "Control manufacturer's equipment.\nRefer to manufacturer's equipment instructions for details.",
    "A---Swipe up     B---Swipe down\nC----Swipe left     D---Swipe right",
    "A---Quick astern     B---Fast forward     C---Play/pause\nD---Loop playback,need to use the chrome browser\nand install extension plug-ins,temporarily support youtube",
    "A---Up     B---Down     C---Left     D---Right",
    "A---Page up     B---Page down     C---Space     D---Enter",
    "A---Last song     B---Next song\nC---Volume -     D---Volume +",
    "You can set common keyboard keys,\nE and F keys are turned groups",
    "Mix key,each pedal has three functions to choose from,\nCustom Midi,Custom Keyboard,Turner,\nE and F keys are turned groups",
    "Speaker mode can control speaker",
};
// clang-format on

namespace
{
int clampIndex(int v, int count)
{
    // count has to be at least 1, as 0 would give -1. With a count of 4, -2 becomes 0 and 7
    // becomes 3.
    return std::min(std::max(v, 0), count - 1);
}

// Channels are stored from 0 and shown from 1.
constexpr int MIN_CHANNEL = 0;
constexpr int MAX_CHANNEL = 15;

QStringList fromList(std::initializer_list<const char*> texts)
{
    QStringList out;
    // FootTurnerNames passes arrows from outside ASCII, hence the UTF-8 conversion.
    for (const char* t : texts)
        out << QString::fromUtf8(t);
    return out;
}
} // namespace

QStringList FootKeyNames()
{
    // A name's position is its key code, so the order must not change. "null" is 0, the 34
    // keyboard names take 1 to 34, "ESC" is 35, the digits are 39 to 48, "+" and "-" are 49 and
    // 50, and F1 to F12 are 51 to 62.
    QStringList names = QStringList{"null"} + FootKeyboardKeyNames();
    names << fromList({"ESC", "Delete", "Capslock", "Tab"});
    for (char c = '0'; c <= '9'; ++c)
        names << QString(QChar(c));
    names << "+"
          << "-";
    for (int i = 1; i <= 12; ++i)
        names << QStringLiteral("F%1").arg(i);
    return names;
}

QStringList FootModifierNames()
{
    return fromList({"null", "ctrl", "shift", "alt", "win/command"});
}

QStringList FootTurnerNames()
{
    return fromList({"\u2191", "\u2193", "\u2190", "\u2192", "Page up", "Page down", "Last song", "Next song",
                     "Vol-", "Vol+"});
}

QStringList FootMaxGroupCount31Items()
{
    QStringList items;
    // The item's index is what the image stores, not the number shown: index 0 reads 3, index 1
    // reads 7 and index 5 reads 23.
    for (int i = 0; i < MAX_GROUP_COUNT31_ITEMS; ++i)
        items << QString::number(4 * i + 3);
    return items;
}

QStringList FootNumberItems(int count)
{
    QStringList items;
    for (int i = 1; i <= count; ++i)
        items << QString::number(i);
    return items;
}

int FootCtrlPlusModeIndex(BYTE mode)
{
    // A BYTE cannot be negative, so only the upper end needs a limit; a mode beyond the table
    // counts as the last one.
    return std::min<int>(mode, FOOT_CTRL_PLUS_MODE_COUNT - 1);
}

int AdvGroupIndex(const SFootCtrlPlusImage& image)
{
    return clampIndex(image.advGroup, ADV_GROUPS);
}

int CustomKeyGroupIndex(const SFootCtrlPlusImage& image)
{
    return clampIndex(image.customKeyGroup, KEY_GROUPS);
}

int MixKeyGroupIndex(const SFootCtrlPlusImage& image)
{
    return clampIndex(image.mixKeyGroup, KEY_GROUPS);
}

int FootKeyIndex(BYTE key)
{
    return clampIndex(key, FOOT_KEY_NAME_COUNT);
}

int FootTurnerIndex(BYTE turner)
{
    return clampIndex(turner, FOOT_TURNER_COUNT);
}

int MixKeyKindIndex(BYTE kind)
{
    return clampIndex(kind, MIX_KEY_KIND_COUNT);
}

SAdvSwitchRecord& AdvSwitchRecord(SFootCtrlPlusImage& image, int group, int footSwitch)
{
    // The result refers into the image, so assigning through it edits the image directly. It sends
    // nothing to the device.
    return image.advSwitch[clampIndex(group, ADV_GROUPS)][clampIndex(footSwitch, FOOT_CTRL_PLUS_PEDALS)];
}

SCustomKeyRecord& CustomKeyRecord(SFootCtrlPlusImage& image, int group, int key)
{
    return image.customKeys[clampIndex(group, KEY_GROUPS)][clampIndex(key, FOOT_CTRL_PLUS_PEDALS)];
}

SMixKeyRecord& MixKeyRecord(SFootCtrlPlusImage& image, int group, int pedal)
{
    return image.mixKeys[clampIndex(group, KEY_GROUPS)][clampIndex(pedal, FOOT_CTRL_PLUS_PEDALS)];
}

SAdvSwitchRecord& CurrentAdvSwitchRecord(SFootCtrlPlusImage& image, int footSwitch)
{
    return AdvSwitchRecord(image, AdvGroupIndex(image), footSwitch);
}

SCustomKeyRecord& CurrentCustomKeyRecord(SFootCtrlPlusImage& image, int key)
{
    return CustomKeyRecord(image, CustomKeyGroupIndex(image), key);
}

SMixKeyRecord& CurrentMixKeyRecord(SFootCtrlPlusImage& image, int pedal)
{
    return MixKeyRecord(image, MixKeyGroupIndex(image), pedal);
}

UINT AdvSwitchRecordOffset(int group, int footSwitch)
{
    // The records lie group after group with four foot switches each: group 1, foot switch 2 is
    // record 6, counted from 0. The factor 4 has to match the array's second dimension.
    return UINT(offsetof(SFootCtrlPlusImage, advSwitch)) +
           UINT(clampIndex(group, ADV_GROUPS) * 4 + clampIndex(footSwitch, FOOT_CTRL_PLUS_PEDALS)) *
               UINT(sizeof(SAdvSwitchRecord));
}

UINT MixKeyRecordOffset(int group, int pedal)
{
    return UINT(offsetof(SFootCtrlPlusImage, mixKeys)) +
           UINT(clampIndex(group, KEY_GROUPS) * 4 + clampIndex(pedal, FOOT_CTRL_PLUS_PEDALS)) *
               UINT(sizeof(SMixKeyRecord));
}

SFootBankPlace FootCtrlPlusBankPlace(const SFootCtrlPlusImage& image, int switchOrPedal, EFootBank bank)
{
    const bool b = bank == FOOT_BANK_B;
    // Only the advanced custom mode uses its own records; any other mode falls through to the
    // mix-key records.
    if (image.mode == MODE_ADVANCED_CUSTOM)
    {
        const UINT r = AdvSwitchRecordOffset(AdvGroupIndex(image), switchOrPedal);
        return SFootBankPlace{
            r + UINT(b ? offsetof(SAdvSwitchRecord, bankB) : offsetof(SAdvSwitchRecord, bankA)),
            r + UINT(b ? offsetof(SAdvSwitchRecord, customB) : offsetof(SAdvSwitchRecord, customA)),
            {FOOT_CTRL_PLUS_ADV_AREA, {0, 0}},
            1};
    }
    // bankOffset and slotOffset point at one bank of one record, while the single write range is
    // the whole mix area. The {0, 0} pair merely fills the unused second range.
    const UINT r = MixKeyRecordOffset(MixKeyGroupIndex(image), switchOrPedal);
    return SFootBankPlace{r + UINT(b ? offsetof(SMixKeyRecord, bankB) : offsetof(SMixKeyRecord, bankA)),
                          r + UINT(b ? offsetof(SMixKeyRecord, customB) : offsetof(SMixKeyRecord, customA)),
                          {FOOT_CTRL_PLUS_MIX_AREA, {0, 0}},
                          1};
}

SFootBankPlace FootCtrlPlusInterfacePlace()
{
    // The interface bank has no custom slot, so its slot offset of 0 is a filler and must not be
    // used as an address. Here the write range is just the bank.
    const UINT bankOffset = offsetof(SFootCtrlPlusImage, interfaceBank);
    return SFootBankPlace{bankOffset, 0, {{bankOffset, MIDI_BANK_LEN}, {0, 0}}, 1};
}

SFootCtrlPlusPanels FootCtrlPlusPanelsForMode(BYTE mode)
{
    SFootCtrlPlusPanels p;
    // The flags are independent and several can be set at once: MODE_CUSTOM sets both boMask and
    // boCustomMode.
    p.boMask = mode != MODE_ADVANCED_CUSTOM && mode != MODE_MIX_KEY;
    p.boCustomMode = mode == MODE_CUSTOM;
    p.boCustomKeyboard = mode == MODE_CUSTOM_KEYBOARD;
    p.boMixKey = mode == MODE_MIX_KEY;
    p.boPcDisplay = mode == MODE_PROGRAM_CHANGE_A;
    p.boMaxGroup31 = mode == MODE_PROGRAM_CHANGE_A || mode == MODE_PROGRAM_CHANGE_B;
    p.boMaxGroup15 = mode == MODE_ADVANCED_CUSTOM;
    return p;
}

bool FootCtrlPlusMaxGroup31Offset(BYTE mode, UINT& offset)
{
    // The two program-change modes keep separate counts. For other modes offset is left as it was,
    // so the caller has to test the result before using it.
    if (mode == MODE_PROGRAM_CHANGE_A)
        offset = offsetof(SFootCtrlPlusImage, maxGroupCountA);
    else if (mode == MODE_PROGRAM_CHANGE_B)
        offset = offsetof(SFootCtrlPlusImage, maxGroupCountB);
    else
        return false;
    return true;
}

int FootCtrlPlusMaxGroupIndex(const SFootCtrlPlusImage& image)
{
    switch (image.mode)
    {
    case MODE_PROGRAM_CHANGE_A:
        return clampIndex(image.maxGroupCountA, MAX_GROUP_COUNT31_ITEMS);
    case MODE_PROGRAM_CHANGE_B:
        return clampIndex(image.maxGroupCountB, MAX_GROUP_COUNT31_ITEMS);
    case MODE_ADVANCED_CUSTOM:
        return clampIndex(image.maxGroupCountAdv, MAX_GROUP_COUNT15_ITEMS);
    default:
        // -1 means that the mode has no group count, which no limited index can be mistaken for.
        return -1;
    }
}

bool FootChannelDown(BYTE& channel)
{
    // The test comes before the decrement because a BYTE of 0 would wrap to 255. False tells the
    // caller that nothing changed.
    if (channel == MIN_CHANNEL)
        return false;
    --channel;
    return true;
}

bool FootChannelUp(BYTE& channel)
{
    if (channel == MAX_CHANNEL)
        return false;
    ++channel;
    return true;
}

QString FootChannelText(BYTE channel)
{
    // A stored 0 reads "Channel:1" and a stored 15 reads "Channel:16".
    return QStringLiteral("Send on MIDI Channel:%1").arg(int(channel) + 1);
}

BYTE FootModifierCode(int index)
{
    const int i = clampIndex(index, FOOT_MODIFIER_COUNT);
    // "null" is stored as plain 0 and not as the base; the others follow the base, so index 3
    // becomes MODIFIER_CODE_BASE + 3.
    return i == 0 ? BYTE(0) : BYTE(MODIFIER_CODE_BASE + i);
}

int FootModifierIndex(BYTE code)
{
    // Reverses FootModifierCode. An unknown code below the base shows as "null", one above the
    // last modifier as the last.
    return code == 0 ? 0 : clampIndex(int(code) - MODIFIER_CODE_BASE, FOOT_MODIFIER_COUNT);
}

bool FootModifierAllowed(int index, BYTE otherCode)
{
    // Two modifiers of a key may both be "null", but no other modifier can be chosen twice.
    return index == 0 || otherCode != FootModifierCode(index);
}
