#pragma once

// The 25-key keyboard's configuration: a 20-byte global block in the control
// panel area and eight presets of 474 bytes in the data area. Preset files
// (".mkc") hold one preset, the factory file all eight; neither holds the
// global block.

#include "UI/Dialog/MidiDeviceEditor/Data/MidiDeviceRecords.h"

constexpr int KEYBOARD_PRESET_COUNT = 8;
constexpr int KEYBOARD_KEY_COUNT = 25;
constexpr int KEYBOARD_TRANSPORT_COUNT = 3; // PLAY, STOP, REC
constexpr int KEYBOARD_KNOB_COUNT = 16;
constexpr int KEYBOARD_PAD_COUNT = 16;
constexpr UINT KEYBOARD_GLOBAL_SIZE = 20;
constexpr UINT KEYBOARD_PRESET_SIZE = 474;
constexpr UINT KEYBOARD_PRESETS_SIZE = KEYBOARD_PRESET_COUNT * KEYBOARD_PRESET_SIZE;
constexpr UINT KEYBOARD_POLL_HEAD_SIZE = 30; // keybed and keys: what the player changes on the device

constexpr SDeviceBlock KEYBOARD_GLOBAL_BLOCK = {FLASH_TYPE_CTRL_PANEL, 0, KEYBOARD_GLOBAL_SIZE};
constexpr SDeviceBlock KEYBOARD_PRESETS_BLOCK = {FLASH_TYPE_DATA, 0, KEYBOARD_PRESETS_SIZE};

constexpr const char* KEYBOARD_PRESET_FILE_FILTER = "MKC Files(*.mkc)";
constexpr const char* KEYBOARD_FACTORY_FILE = "bin/DEZ.bin"; // in the resource folder

enum EKeyboardTransport
{
    KEYBOARD_TRANSPORT_PLAY = 0,
    KEYBOARD_TRANSPORT_STOP = 1,
    KEYBOARD_TRANSPORT_REC = 2,
};

constexpr int KEYBOARD_BUTTON_MODE_MCP = 5; // after the shared EButtonMode values

enum EKeyboardKnobType
{
    KEYBOARD_KNOB_CC = KNOB_TYPE_CC,
    KEYBOARD_KNOB_AFTERTOUCH = KNOB_TYPE_AFTERTOUCH,
    KEYBOARD_KNOB_MCP = 2,
    KEYBOARD_KNOB_CW = 3, // min and max read "Left" and "Right"
};

enum EKeyboardPadType
{
    KEYBOARD_PAD_NOTE = 0,
    KEYBOARD_PAD_CC_TOGGLE = 1,
    KEYBOARD_PAD_MOMENTARY = 2,
    KEYBOARD_PAD_PROGRAM = 3,
    KEYBOARD_PAD_MCP = 4,
};

#pragma pack(push, 1)
struct SKeyboardGlobal
{
    BYTE preset;         // the current preset; taken as min(preset, 7)
    BYTE padCurve;       // 0 to 3
    BYTE keyCurve;       // 0 to 3
    BYTE pitchStep;      // 1 to 200
    BYTE padAftertouch;  // switch
    SArpScaleRecord arp; // bytes 5 to 19
};

struct SPadRecord
{
    BYTE type; // EKeyboardPadType
    BYTE channel;
    BYTE data1;
    BYTE data2;
    BYTE data3;
    BYTE red;
    BYTE green;
    BYTE blue;
};

struct SKeyboardPreset
{
    SKeybedRecord keybed;
    BYTE keys[KEYBOARD_KEY_COUNT]; // bit 7 the key's switch, bits 0 to 6 its note
    SButtonRecord transport[KEYBOARD_TRANSPORT_COUNT];
    SKnobRecord knob[KEYBOARD_KNOB_COUNT];
    SPadRecord pad[KEYBOARD_PAD_COUNT];
    BYTE pitchChannel; // pitch-bend strip
    BYTE modChannel;   // modulation strip
    BYTE modCc;
    BYTE modMin;
    BYTE modMax;
    BYTE pedalType; // 0 "Sustain", 1 "Expression"
    BYTE pedalChannel;
    BYTE pedalCc;
    BYTE pedalUp;
    BYTE pedalDown;
};
#pragma pack(pop)

typedef SKeyboardPreset TKeyboardPresets[KEYBOARD_PRESET_COUNT];

static_assert(sizeof(SKeyboardGlobal) == KEYBOARD_GLOBAL_SIZE, "SKeyboardGlobal is 20 bytes");
// clang-format off
static_assert(offsetof(SKeyboardGlobal, padCurve) == 1 &&
              offsetof(SKeyboardGlobal, keyCurve) == 2 &&
              offsetof(SKeyboardGlobal, pitchStep) == 3 &&
              offsetof(SKeyboardGlobal, padAftertouch) == 4 &&
              offsetof(SKeyboardGlobal, arp.scaleType) == 5 &&
              offsetof(SKeyboardGlobal, arp.scaleRoot) == 6 &&
              offsetof(SKeyboardGlobal, arp.chord) == 7 &&
              offsetof(SKeyboardGlobal, arp.arpMode) == 8 &&
              offsetof(SKeyboardGlobal, arp.sync) == 14 &&
              offsetof(SKeyboardGlobal, arp.reserved1) == 15 &&
              offsetof(SKeyboardGlobal, arp.tempo) == 16 &&
              offsetof(SKeyboardGlobal, arp.imputMode) == 18 &&
              offsetof(SKeyboardGlobal, arp.reserved2) == 19,
              "SKeyboardGlobal layout");
// clang-format on
static_assert(sizeof(SPadRecord) == 8, "SPadRecord is 8 bytes");
static_assert(offsetof(SPadRecord, red) == 5 && offsetof(SPadRecord, green) == 6 &&
                  offsetof(SPadRecord, blue) == 7,
              "pad colour is red, green, blue");
static_assert(sizeof(SKeyboardPreset) == KEYBOARD_PRESET_SIZE, "SKeyboardPreset is 474 bytes");
// clang-format off
static_assert(offsetof(SKeyboardPreset, keys) == 5 &&
              offsetof(SKeyboardPreset, transport) == 30 &&
              offsetof(SKeyboardPreset, transport[2]) == 170 &&
              offsetof(SKeyboardPreset, knob) == 240 &&
              offsetof(SKeyboardPreset, knob[15]) == 330 &&
              offsetof(SKeyboardPreset, pad) == 336 &&
              offsetof(SKeyboardPreset, pad[15]) == 456 &&
              offsetof(SKeyboardPreset, pitchChannel) == 464 &&
              offsetof(SKeyboardPreset, modChannel) == 465 &&
              offsetof(SKeyboardPreset, modCc) == 466 &&
              offsetof(SKeyboardPreset, modMin) == 467 &&
              offsetof(SKeyboardPreset, modMax) == 468 &&
              offsetof(SKeyboardPreset, pedalType) == 469 &&
              offsetof(SKeyboardPreset, pedalChannel) == 470 &&
              offsetof(SKeyboardPreset, pedalCc) == 471 &&
              offsetof(SKeyboardPreset, pedalUp) == 472 &&
              offsetof(SKeyboardPreset, pedalDown) == 473,
              "SKeyboardPreset layout");
// clang-format on
static_assert(offsetof(SKeyboardPreset, transport) == KEYBOARD_POLL_HEAD_SIZE,
              "the poll reads keybed and keys");
static_assert(sizeof(TKeyboardPresets) == KEYBOARD_PRESETS_SIZE, "the preset area is 3792 bytes");

// The preset the editor shows and edits for the global byte 0.
int keyboard_current_preset(BYTE presetByte);

// Area-5 address of preset p (held to 0 to 7 as the current preset is).
DWORD keyboard_preset_address(int p);

// Key bytes: bit 7 switches the key, bits 0 to 6 are its note; each part
// changes without the other.
constexpr BYTE KEY_SWITCH_BIT = 0x80;
constexpr BYTE KEY_NOTE_MASK = 0x7F;
bool key_is_on(BYTE key);
int key_note(BYTE key);
BYTE key_with_switch(BYTE key, bool on);
BYTE key_with_note(BYTE key, int note);
