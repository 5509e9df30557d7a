#pragma once

#include "UI/Dialog/FootCtrlCommon/Data/FootMidiBank.h"
#include "UI/Dialog/FootCtrlCommon/Data/FootMidiCode.h"
#include "ZERE/BaseType.h"

#include <cstddef>

// The 4-switch foot controller keeps its whole configuration in one image in
// the control-panel area from address 0; an image offset is a device address.

// Image byte 0. Both controllers name their modes alike with other values,
// so each set lives in its editor's namespace.
namespace FootCtrlMode
{
enum EFootCtrlMode
{
    MODE_PROGRAM_CHANGE_A = 0,
    MODE_PROGRAM_CHANGE_B = 1,
    MODE_TOUCH_SCREEN = 2,
    MODE_KEYBOARD_A = 3,
    MODE_KEYBOARD_B = 4,
    MODE_MULTIMEDIA_KEYBOARD = 5,
    MODE_MANUFACTURER_CONTROL = 6,
    MODE_CUSTOM = 7,
    MODE_VIDEO = 8,
    MODE_ADVANCED_CUSTOM = 9,
    MODE_CUSTOM_KEYBOARD = 10,
    MODE_PROGRAM_CHANGE_C = 11,
};
} // namespace FootCtrlMode

#pragma pack(push, 1)
struct SFootSwitchRecord
{
    BYTE switchMode; // EFootSwitchMode
    midiCodeStruct bankA[MIDI_BANK_ENTRIES];
    midiCodeStruct bankB[MIDI_BANK_ENTRIES];
};

struct SFootCtrlCustomKey
{
    BYTE item;   // index into the 134 custom-mode items
    BYTE visual; // 0 off, 1 on
};

struct SFootCtrlKeyboardKey
{
    BYTE key; // index into the 34 key names
    BYTE reserved[3];
};

struct SFootCtrlImage
{
    BYTE mode; // EFootCtrlMode
    BYTE reserved1;
    SFootCtrlCustomKey customKey[4]; // keys A..D
    BYTE customKeyI;                 // index into the 130 items of input I
    BYTE reserved11;
    BYTE interfaceType; // 0 expression pedal, 1 TRS-MIDI
    SFootSwitchRecord footSwitch[4];
    BYTE reserved657;
    midiCodeStruct interfaceBank[MIDI_BANK_ENTRIES];
    BYTE reserved738[80];
    SCustomMidiCode customA[4]; // custom slot of bank A of each switch
    SCustomMidiCode customB[4];
    SFootCtrlKeyboardKey keyboard[4];
};
#pragma pack(pop)

constexpr UINT FOOT_CTRL_IMAGE_SIZE = 1858;
constexpr int FOOT_CTRL_SWITCHES = 4;
constexpr int FOOT_CTRL_MODE_COUNT = 12;

static_assert(sizeof(SFootSwitchRecord) == 161, "a switch record is 161 bytes");
static_assert(offsetof(SFootSwitchRecord, bankA) == 1 && offsetof(SFootSwitchRecord, bankB) == 81,
              "banks A and B follow the switch mode");
static_assert(sizeof(SFootCtrlImage) == FOOT_CTRL_IMAGE_SIZE, "the image is 1858 bytes");
static_assert(offsetof(SFootCtrlImage, customKey) == 2, "custom-mode keys from byte 2");
static_assert(offsetof(SFootCtrlImage, customKeyI) == 10, "input I at byte 10");
static_assert(offsetof(SFootCtrlImage, interfaceType) == 12, "interface type at byte 12");
static_assert(offsetof(SFootCtrlImage, footSwitch) == 13, "switch records from byte 13");
static_assert(offsetof(SFootCtrlImage, interfaceBank) == 658, "interface bank at 658");
static_assert(offsetof(SFootCtrlImage, customA) == 818, "custom slots A from 818");
static_assert(offsetof(SFootCtrlImage, customB) == 1330, "custom slots B from 1330");
static_assert(offsetof(SFootCtrlImage, keyboard) == 1842, "keyboard keys from 1842");

// Help texts of the modes, in value order.
extern const char* const FOOT_CTRL_MODE_HELP[FOOT_CTRL_MODE_COUNT];

// Indices taken from image bytes, each limited to what exists.
int FootCtrlModeIndex(BYTE mode);        // 0..11
int FootCtrlSwitchIndex(int footSwitch); // 0..3

// Which panels a mode shows: the mask over the switch area everywhere but in
// the advanced custom mode; the custom-mode keys and the keyboard keys only in
// their modes.
struct SFootCtrlPanels
{
    bool boMask;
    bool boCustomMode;
    bool boCustomKeyboard;
};
SFootCtrlPanels FootCtrlPanelsForMode(BYTE mode);

// Image offset of a switch's mode byte: 13 + 161 × switch.
UINT FootCtrlSwitchModeOffset(int footSwitch);
constexpr UINT FOOT_CTRL_INTERFACE_TYPE_OFFSET = offsetof(SFootCtrlImage, interfaceType);

// Bank A or B of a switch with its custom slot: a change writes the 80 bank
// bytes, then the 128 slot bytes.
SFootBankPlace FootCtrlBankPlace(int footSwitch, EFootBank bank);
// The interface bank: a change writes its 80 bytes.
SFootBankPlace FootCtrlInterfacePlace();
