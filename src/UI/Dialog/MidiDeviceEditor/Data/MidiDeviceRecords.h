#pragma once

// Records that the keyboard, the mini keyboard and the control surface store
// alike, and the small rules their editors share to show and address them.
// Every struct is the device's bytes as they lie in its flash, so the mirrors
// are copied to and from the device and files without conversion.

#include "USBConnect/USBConnectProtocol.h"
#include "ZERE/BaseType.h"

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Multi-byte fields (the tempo) are little-endian in the device; the mirrors
// hold them as native numbers, which only a little-endian host gets right.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the configuration mirrors assume a little-endian host");

constexpr int SYSEX_DATA_SIZE = 64;      // bytes a custom message field can carry
constexpr int SYSEX_TEXT_MAX_BYTES = 32; // the text conversion keeps 64 hex digits, so 32 bytes
constexpr int MIDI_CHANNEL_COUNT = 16;   // channel bytes 0 to 15, shown as "Channel 1" to "Channel 16"
constexpr int MIDI_NUMBER_COUNT = 128;   // controller and note numbers 0 to 127

#pragma pack(push, 1)
// A custom SysEx message typed by the user.
struct t_sys
{
    BYTE len;                   // valid bytes in data
    BYTE data[SYSEX_DATA_SIZE]; // zero past len once a conversion wrote it
};

// What a button sends; the meaning of mode and the values is each device's.
struct SButtonRecord
{
    BYTE mode;
    BYTE channel;
    BYTE value1;
    BYTE value2;
    BYTE value3;
    t_sys sysex; // sent by the custom mode
};

// A knob or encoder.
struct SKnobRecord
{
    BYTE type;
    BYTE speed;
    BYTE channel;
    BYTE cc;
    BYTE min;
    BYTE max;
};

// The keys of both keyboards: channel, octave and transpose (two's
// complement), velocity range.
struct SKeybedRecord
{
    BYTE channel;
    qint8 octave;    // -3 to 3
    qint8 transpose; // -12 to 12
    BYTE minVel;
    BYTE maxVel;
};

// Scale and chord, arpeggiator, tempo and pedal port: the same 15 bytes end
// the global block of both keyboards (from byte 5 on the keyboard, from
// byte 1 on the mini keyboard).
struct SArpScaleRecord
{
    BYTE scaleType; // 0 "Major", 1 "Minor"
    BYTE scaleRoot; // OFF_BYTE or 0 to 11
    BYTE chord;     // OFF_BYTE or 0 to 3
    BYTE arpMode;   // 0 to 6
    BYTE arpOctave; // 0 to 3
    BYTE gate;      // 20 to 100
    BYTE swing;     // 50 to 75
    BYTE latch;     // switch
    BYTE timeDiv;   // 0 to 7
    BYTE sync;      // switch
    BYTE reserved1; // never written alone
    WORD tempo;     // 30 to 300, little-endian
    BYTE imputMode; // 0 "Pedal", 1 "Midi Out"
    BYTE reserved2; // never written alone
};
#pragma pack(pop)

static_assert(sizeof(t_sys) == 65, "t_sys is a length byte and 64 data bytes");
static_assert(offsetof(t_sys, data) == 1, "t_sys data follows its length byte");
static_assert(sizeof(SButtonRecord) == 70, "SButtonRecord is 70 bytes");
static_assert(offsetof(SButtonRecord, channel) == 1 && offsetof(SButtonRecord, value1) == 2 &&
                  offsetof(SButtonRecord, value2) == 3 && offsetof(SButtonRecord, value3) == 4 &&
                  offsetof(SButtonRecord, sysex) == 5,
              "SButtonRecord fields are back to back");
static_assert(sizeof(SKnobRecord) == 6, "SKnobRecord is 6 bytes");
static_assert(offsetof(SKnobRecord, speed) == 1 && offsetof(SKnobRecord, channel) == 2 &&
                  offsetof(SKnobRecord, cc) == 3 && offsetof(SKnobRecord, min) == 4 &&
                  offsetof(SKnobRecord, max) == 5,
              "SKnobRecord fields are back to back");
static_assert(sizeof(SKeybedRecord) == 5, "SKeybedRecord is 5 bytes");
static_assert(offsetof(SKeybedRecord, octave) == 1 && offsetof(SKeybedRecord, transpose) == 2 &&
                  offsetof(SKeybedRecord, minVel) == 3 && offsetof(SKeybedRecord, maxVel) == 4,
              "SKeybedRecord fields are back to back");

// Button modes the three devices share; mode 5 is each device's own.
enum EButtonMode
{
    BUTTON_MODE_CC_SINGLE = 0,
    BUTTON_MODE_CC_TOGGLE = 1,
    BUTTON_MODE_CC_PUSH = 2,
    BUTTON_MODE_PROGRAM = 3,
    BUTTON_MODE_CUSTOM = 4, // sends the sysex field
};

// Knob types the three devices share; types 2 and 3 are each device's own.
enum EKnobType
{
    KNOB_TYPE_CC = 0,
    KNOB_TYPE_AFTERTOUCH = 1,
};

static_assert(sizeof(SArpScaleRecord) == 15, "SArpScaleRecord is 15 bytes");
// clang-format off
static_assert(offsetof(SArpScaleRecord, scaleRoot) == 1 &&
              offsetof(SArpScaleRecord, chord) == 2 &&
              offsetof(SArpScaleRecord, arpMode) == 3 &&
              offsetof(SArpScaleRecord, arpOctave) == 4 &&
              offsetof(SArpScaleRecord, gate) == 5 &&
              offsetof(SArpScaleRecord, swing) == 6 &&
              offsetof(SArpScaleRecord, latch) == 7 &&
              offsetof(SArpScaleRecord, timeDiv) == 8 &&
              offsetof(SArpScaleRecord, sync) == 9 &&
              offsetof(SArpScaleRecord, reserved1) == 10 &&
              offsetof(SArpScaleRecord, tempo) == 11 &&
              offsetof(SArpScaleRecord, imputMode) == 13 &&
              offsetof(SArpScaleRecord, reserved2) == 14,
              "SArpScaleRecord layout");
// clang-format on

enum EInputMode
{
    INPUT_MODE_PEDAL = 0, // the pedal settings apply
    INPUT_MODE_MIDI_OUT = 1,
};

// One block of a device's configuration: where it lies and how long it is.
struct SDeviceBlock
{
    EFlashType eArea;
    DWORD dwAddress;
    UINT nLength;
};

// The device address of a field of a mirror: its distance from the start of
// the mirror, which holds the area's image from address 0. Taking addresses
// this way keeps every write on the layout the mirror declares.
template <class TImage> DWORD image_offset(const TImage& image, const void* field)
{
    static_assert(std::is_trivially_copyable<TImage>::value, "a mirror is plain bytes");
    const uintptr_t base = reinterpret_cast<uintptr_t>(&image);
    const uintptr_t at = reinterpret_cast<uintptr_t>(field);
    Q_ASSERT(at >= base && at < base + sizeof(TImage));
    return DWORD(at - base);
}

// The name shown beside a controller or note number. Numbers come from
// device bytes and may exceed the 128-entry tables; those get the
// placeholder instead of a read past the table.
QString midi_controller_name(int cc);
QString midi_note_name(int note);
extern const char* const MIDI_NAME_PLACEHOLDER;

// A table index taken from a device byte, held to the table: below 0 gives
// 0, past the end gives the last entry.
int clamp_table_index(int value, int count);

// The byte of "OFF", the first item of the scale root and chord lists (the
// binding table's none item): any other byte b is item b + 1.
constexpr BYTE OFF_BYTE = 0xFF;
