#pragma once

#include "ZERE/BaseType.h"

#include <QString>

#include <cstddef>

// What a foot switch or the interface input of both foot controllers sends:
// banks of short MIDI messages and one slot of raw bytes per bank, kept in the
// controller's configuration image. The device acts on the image; the editors
// only change it.

// The entry type byte. A byte read from an image is checked before it is
// compared with these; anything above FOOT_MIDI_NOTE_OFF is shown as it.
enum EFootMidiType
{
    FOOT_MIDI_PC = 0,
    FOOT_MIDI_CC = 1,
    FOOT_MIDI_NOTE_ON = 2,
    FOOT_MIDI_NOTE_OFF = 3,
    FOOT_MIDI_CUSTOM = 4, // the bank stands for its custom slot alone
};

// Byte 0 of a switch record and of a mix-key pedal.
enum EFootSwitchMode
{
    SWITCH_SINGLE_STEP = 0,
    SWITCH_SINGLE_STEP_TWO_BANKS = 1,
    SWITCH_PRESS_RELEASE = 2,
    SWITCH_LONG_STEP = 3,
    SWITCH_SHORT_OR_LONG = 4,
};

#pragma pack(push, 1)
// One bank entry. In the interface bank the same bytes are used, channel,
// controller number, loosen value and step-on value.
struct midiCodeStruct
{
    BYTE used;    // 0 empty; the editors write 1
    BYTE channel; // 0..15, shown as 1..16
    BYTE type;    // EFootMidiType; in the interface bank the controller number
    BYTE data1;   // 0..127
    BYTE data2;   // 0..127
};

// Raw MIDI bytes entered as hexadecimal text, sent as they stand.
struct SCustomMidiCode
{
    BYTE length; // valid bytes in data; more than 127 is read as 127
    BYTE data[127];
};
#pragma pack(pop)

constexpr int MIDI_CODE_LEN = 5;
constexpr int MIDI_BANK_ENTRIES = 16;
constexpr int MIDI_BANK_LEN = MIDI_BANK_ENTRIES * MIDI_CODE_LEN;
constexpr int CUSTOM_MIDI_CODE_LEN = 128;
constexpr int CUSTOM_MIDI_CODE_MAX = 127; // data bytes behind the length byte
constexpr int FOOT_MIDI_TYPE_COUNT = 5;   // items of the entry dialog's type list
constexpr int FOOT_SWITCH_MODE_COUNT = 5; // radios of the switch-mode group
constexpr int FOOT_MIDI_CHANNEL_COUNT = 16;
constexpr int FOOT_MIDI_DATA_MAX = 127;

static_assert(sizeof(midiCodeStruct) == MIDI_CODE_LEN, "a bank entry is 5 bytes");
static_assert(offsetof(midiCodeStruct, data2) == 4, "data2 is the last entry byte");
static_assert(sizeof(SCustomMidiCode) == CUSTOM_MIDI_CODE_LEN, "a custom slot is 128 bytes");
static_assert(offsetof(SCustomMidiCode, data) == 1, "the data follow the length byte");

// "%02X " per byte for min(length, 127) bytes: three characters a byte,
// ending with a space; an empty slot gives "".
QString midiX16CodeToStr(const BYTE* slot);

// Parses hexadecimal text into a slot: whitespace removed, upper-cased, cut to
// its first nMaxChars characters (a negative count keeps all); pairs of digits
// make bytes, a non-digit drops a pending half byte, a half byte at the end is
// dropped, and the walk stops at 127 bytes. The data bytes are cleared first.
// Returns the number of bytes stored, which is also the new length byte.
int strToX16MidiCode(const QString& text, BYTE* slot, int nMaxChars);

// Normalises up to length bytes of text (until the first zero byte) to pairs
// of upper-case digits each followed by a space, by the same digit rules.
QString midiCodeToStr(const BYTE* data, int length);

// Display texts of the type list and the help texts of the switch modes, in
// value order.
extern const char* const FOOT_MIDI_TYPE_NAMES[FOOT_MIDI_TYPE_COUNT];
extern const char* const FOOT_SWITCH_MODE_HELP[FOOT_SWITCH_MODE_COUNT];

// The name a list line gives a stored type byte: above FOOT_MIDI_NOTE_OFF the
// name of FOOT_MIDI_NOTE_OFF.
const char* FootMidiTypeListName(BYTE type);
// The switch-mode radio (0..4) a stored byte checks: above 4 the last one.
int FootSwitchModeIndex(BYTE mode);
// The interface-type radio a stored byte checks: 0 the expression pedal, any
// other value TRS-MIDI (1).
int FootInterfaceIndex(BYTE type);
// Bank B is in use (and shown) only for these switch modes: 1, 2 and 4.
bool FootSwitchModeUsesBankB(BYTE mode);
