#pragma once

#include "UI/Dialog/FootCtrlCommon/Data/FootMidiBank.h"
#include "UI/Dialog/FootCtrlCommon/Data/FootMidiCode.h"
#include "ZERE/BaseType.h"

#include <QString>
#include <QStringList>

#include <cstddef>

// The extended foot controller keeps its whole configuration in one image in
// the control-panel area from address 0 (an image offset is a device address);
// a ".fcp" preset file is the same image byte for byte.

// Image byte 0 (see the note at the 4-switch controller's modes).
namespace FootCtrlPlusMode
{
enum EFootCtrlPlusMode
{
    MODE_PROGRAM_CHANGE_A = 0,
    MODE_PROGRAM_CHANGE_B = 1,
    MODE_CUSTOM = 2,
    MODE_ADVANCED_CUSTOM = 3,
    MODE_MANUFACTURER_CONTROL = 4,
    MODE_TOUCH_SCREEN = 5,
    MODE_VIDEO = 6,
    MODE_KEYBOARD_A = 7,
    MODE_KEYBOARD_B = 8,
    MODE_MULTIMEDIA_KEYBOARD = 9,
    MODE_CUSTOM_KEYBOARD = 10,
    MODE_MIX_KEY = 11,
    MODE_SPEAKER = 12,
};
} // namespace FootCtrlPlusMode

// What a mix-key pedal does (byte 0 of its record).
enum EMixKeyKind
{
    MIX_KEY_CUSTOM_MIDI = 0,
    MIX_KEY_CUSTOM_KEYBOARD = 1,
    MIX_KEY_TURNER = 2,
};

#pragma pack(push, 1)
struct SAdvSwitchRecord
{
    BYTE switchMode; // EFootSwitchMode
    midiCodeStruct bankA[MIDI_BANK_ENTRIES];
    midiCodeStruct bankB[MIDI_BANK_ENTRIES];
    SCustomMidiCode customA;
    SCustomMidiCode customB;
};

struct SCustomKeyRecord
{
    BYTE modifier1; // modifier code: 0, or 63..66
    BYTE modifier2;
    BYTE key; // key code 0..62
};

struct SMixKeyRecord
{
    BYTE kind;       // EMixKeyKind
    BYTE turner;     // turner function 0..9
    BYTE modifier1;  // modifier code
    BYTE modifier2;  // modifier code
    BYTE key;        // key code 0..62
    BYTE switchMode; // EFootSwitchMode
    midiCodeStruct bankA[MIDI_BANK_ENTRIES];
    midiCodeStruct bankB[MIDI_BANK_ENTRIES];
    SCustomMidiCode customA;
    SCustomMidiCode customB;
};

struct SFootCtrlPlusCustomKey
{
    BYTE visual; // 0 off, 1 on
    BYTE item;   // index into the 134 custom-mode items
};

struct SFootCtrlPlusImage
{
    BYTE mode;          // EFootCtrlPlusMode
    BYTE interfaceType; // 0 expression pedal; any other value shows as TRS-MIDI
    BYTE channel;       // custom-mode MIDI channel 0..15
    SFootCtrlPlusCustomKey customKey[4];
    BYTE reserved11;
    BYTE customKeyI; // index into the 130 items of input I
    midiCodeStruct interfaceBank[MIDI_BANK_ENTRIES];
    SAdvSwitchRecord advSwitch[8][4];  // [group][switch]
    SCustomKeyRecord customKeys[6][4]; // [group][key]
    SMixKeyRecord mixKeys[6][4];       // [group][pedal]
    BYTE maxGroupCountA;               // "Program change A": index into "3", "7" .. "127"
    BYTE maxGroupCountB;               // "Program change B": the same list
    BYTE maxGroupCountAdv;             // "Advanced custom mode": index into "1".."8"
    BYTE advGroup;                     // selected advanced group 0..7
    BYTE customKeyGroup;               // selected custom-keyboard group 0..5
    BYTE polarity;                     // 0/1
    BYTE bankMidi;                     // 0/1
    BYTE pcDisplay;                    // 0/1
    BYTE mixKeyGroup;                  // selected mix-key group 0..5
};
#pragma pack(pop)

constexpr UINT FOOT_CTRL_PLUS_IMAGE_SIZE = 23646;
constexpr int FOOT_CTRL_PLUS_MODE_COUNT = 13;
constexpr int ADV_GROUPS = 8;
constexpr int KEY_GROUPS = 6; // custom-keyboard and mix-key groups
constexpr int FOOT_CTRL_PLUS_PEDALS = 4;
constexpr int FOOT_KEY_NAME_COUNT = 63;
constexpr int FOOT_MODIFIER_COUNT = 5;
constexpr int FOOT_TURNER_COUNT = 10;
constexpr int MIX_KEY_KIND_COUNT = 3;
constexpr int MAX_GROUP_COUNT31_ITEMS = 32;
constexpr int MAX_GROUP_COUNT15_ITEMS = 8;
constexpr BYTE MODIFIER_CODE_BASE = 62; // modifiers follow the last key code

static_assert(sizeof(SAdvSwitchRecord) == 417, "an advanced switch record is 417 bytes");
static_assert(offsetof(SAdvSwitchRecord, bankB) == 81 && offsetof(SAdvSwitchRecord, customA) == 161 &&
                  offsetof(SAdvSwitchRecord, customB) == 289,
              "advanced switch record layout");
static_assert(sizeof(SCustomKeyRecord) == 3, "a custom key record is 3 bytes");
static_assert(sizeof(SMixKeyRecord) == 422, "a mix-key record is 422 bytes");
static_assert(offsetof(SMixKeyRecord, switchMode) == 5 && offsetof(SMixKeyRecord, bankA) == 6 &&
                  offsetof(SMixKeyRecord, bankB) == 86 && offsetof(SMixKeyRecord, customA) == 166 &&
                  offsetof(SMixKeyRecord, customB) == 294,
              "mix-key record layout");
static_assert(sizeof(SFootCtrlPlusImage) == FOOT_CTRL_PLUS_IMAGE_SIZE, "the image is 23,646 bytes");
static_assert(offsetof(SFootCtrlPlusImage, customKey) == 3, "visual A at byte 3, key A at 4");
static_assert(offsetof(SFootCtrlPlusImage, customKeyI) == 12, "input I at byte 12");
static_assert(offsetof(SFootCtrlPlusImage, interfaceBank) == 13, "interface bank at 13");
static_assert(offsetof(SFootCtrlPlusImage, advSwitch) == 93, "advanced area at 93");
static_assert(offsetof(SFootCtrlPlusImage, customKeys) == 13437, "custom keyboard keys at 13,437");
static_assert(offsetof(SFootCtrlPlusImage, mixKeys) == 13509, "mix keys at 13,509");
static_assert(offsetof(SFootCtrlPlusImage, maxGroupCountA) == 23637, "group counts from 23,637");
static_assert(offsetof(SFootCtrlPlusImage, advGroup) == 23640, "advanced group at 23,640");
static_assert(offsetof(SFootCtrlPlusImage, customKeyGroup) == 23641, "custom-keyboard group at 23,641");
static_assert(offsetof(SFootCtrlPlusImage, polarity) == 23642, "switches from 23,642");
static_assert(offsetof(SFootCtrlPlusImage, mixKeyGroup) == 23645, "mix-key group at 23,645");

// The two areas a bank change writes whole.
constexpr SImageRange FOOT_CTRL_PLUS_ADV_AREA = {offsetof(SFootCtrlPlusImage, advSwitch),
                                                 sizeof(SAdvSwitchRecord) * ADV_GROUPS * 4};
constexpr SImageRange FOOT_CTRL_PLUS_MIX_AREA = {offsetof(SFootCtrlPlusImage, mixKeys),
                                                 sizeof(SMixKeyRecord) * KEY_GROUPS* FOOT_CTRL_PLUS_PEDALS};
static_assert(FOOT_CTRL_PLUS_ADV_AREA.length == 13344 && FOOT_CTRL_PLUS_MIX_AREA.length == 10128,
              "the write units of bank changes");

// Names in value order: mode explanations, the 63 key names ("null", then
// the 4-switch controller's keyboard keys and more), the five modifiers, the
// ten turner functions.
extern const char* const FOOT_CTRL_PLUS_MODE_HELP[FOOT_CTRL_PLUS_MODE_COUNT];
QStringList FootKeyNames();
QStringList FootModifierNames();
QStringList FootTurnerNames();
// "3", "7" .. "127" (4 × i + 3), and "1".."count".
QStringList FootMaxGroupCount31Items();
QStringList FootNumberItems(int count);

// Indices taken from image bytes, each limited to what exists.
int FootCtrlPlusModeIndex(BYTE mode);                     // radio 0..12
int AdvGroupIndex(const SFootCtrlPlusImage& image);       // byte 23,640, 0..7
int CustomKeyGroupIndex(const SFootCtrlPlusImage& image); // byte 23,641, 0..5
int MixKeyGroupIndex(const SFootCtrlPlusImage& image);    // byte 23,645, 0..5
int FootKeyIndex(BYTE key);                               // 0..62
int FootTurnerIndex(BYTE turner);                         // 0..9
int MixKeyKindIndex(BYTE kind);                           // 0..2

// Records addressed with group and switch, key or pedal, each limited to its
// range, so no stored byte can reach outside the image.
SAdvSwitchRecord& AdvSwitchRecord(SFootCtrlPlusImage& image, int group, int footSwitch);
SCustomKeyRecord& CustomKeyRecord(SFootCtrlPlusImage& image, int group, int key);
SMixKeyRecord& MixKeyRecord(SFootCtrlPlusImage& image, int group, int pedal);
// The same records with the groups that the image selects.
SAdvSwitchRecord& CurrentAdvSwitchRecord(SFootCtrlPlusImage& image, int footSwitch);
SCustomKeyRecord& CurrentCustomKeyRecord(SFootCtrlPlusImage& image, int key);
SMixKeyRecord& CurrentMixKeyRecord(SFootCtrlPlusImage& image, int pedal);
// Image offsets of the records that hold banks.
UINT AdvSwitchRecordOffset(int group, int footSwitch);
UINT MixKeyRecordOffset(int group, int pedal);

// Bank A or B that the lists show: in the advanced custom mode those of the
// selected advanced group's switch, in every other mode those of the selected
// mix-key group's pedal. A change writes the whole area that holds it.
SFootBankPlace FootCtrlPlusBankPlace(const SFootCtrlPlusImage& image, int switchOrPedal, EFootBank bank);
SFootBankPlace FootCtrlPlusInterfacePlace();

// Which panels a mode shows.
struct SFootCtrlPlusPanels
{
    bool boMask;           // the frame that blocks the switch editor
    bool boCustomMode;     // mode 2
    bool boCustomKeyboard; // mode 10
    bool boMixKey;         // mode 11
    bool boPcDisplay;      // mode 0
    bool boMaxGroup31;     // modes 0 and 1
    bool boMaxGroup15;     // mode 3
};
SFootCtrlPlusPanels FootCtrlPlusPanelsForMode(BYTE mode);
// The byte m_maxGroupCount31 stores in this mode (23,637 in mode 0, 23,638 in
// mode 1); false in every other mode, where it stores nothing.
bool FootCtrlPlusMaxGroup31Offset(BYTE mode, UINT& offset);
// The index the group-count combo shows in this mode, limited to its list;
// -1 in modes that show neither combo.
int FootCtrlPlusMaxGroupIndex(const SFootCtrlPlusImage& image);

// "-" and "+" of the MIDI channel: false (nothing stored or written) at 0 and
// 15 respectively; 8-bit steps otherwise.
bool FootChannelDown(BYTE& channel);
bool FootChannelUp(BYTE& channel);
QString FootChannelText(BYTE channel); // "Send on MIDI Channel:" and channel + 1

// Modifiers: index 0 "null" is code 0, index i is code 62 + i; a stored code
// shows as index 0 when 0, else code - 62 limited to 0..4.
BYTE FootModifierCode(int index);
int FootModifierIndex(BYTE code);
// A modifier choice equal to the other modifier (and not "null") is refused.
bool FootModifierAllowed(int index, BYTE otherCode);
