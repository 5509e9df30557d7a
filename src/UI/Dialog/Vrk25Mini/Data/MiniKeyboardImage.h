#pragma once

// The 25-key mini keyboard's configuration: a 16-byte global block in the
// control panel area and a 93-byte user block in the data area. The factory
// file holds the two blocks back to back.

#include "UI/Dialog/MidiDeviceEditor/Data/MidiDeviceRecords.h"

constexpr UINT MINI_GLOBAL_SIZE = 16;
constexpr UINT MINI_USER_SIZE = 93;
constexpr UINT MINI_FACTORY_SIZE = MINI_GLOBAL_SIZE + MINI_USER_SIZE;
constexpr UINT MINI_POLL_USER_SIZE = 5; // keybed_para: what the player changes on the device

constexpr SDeviceBlock MINI_GLOBAL_BLOCK = {FLASH_TYPE_CTRL_PANEL, 0, MINI_GLOBAL_SIZE};
constexpr SDeviceBlock MINI_USER_BLOCK = {FLASH_TYPE_DATA, 0, MINI_USER_SIZE};

constexpr const char* MINI_FACTORY_FILE = "bin/DADU.bin"; // in the resource folder

enum EMiniEncoderType
{
    MINI_ENCODER_CC = KNOB_TYPE_CC,
    MINI_ENCODER_AFTERTOUCH = KNOB_TYPE_AFTERTOUCH,
    MINI_ENCODER_CW = 2, // min and max read "Left" and "Right"
};

#pragma pack(push, 1)
struct SMiniKeyboardGlobal
{
    BYTE keyCurve;       // 0 to 3
    SArpScaleRecord arp; // bytes 1 to 15
};

struct SMiniPitchPara
{
    BYTE channel;
    BYTE speed; // 0 "Slow" to 3 "Fastest"
};

struct SMiniModPara
{
    BYTE channel;
    BYTE speed; // 0 "Slow" to 3 "Fastest"
    BYTE cc;
    BYTE min;
    BYTE max;
};

struct SMiniPedalPara
{
    BYTE type; // 0 "Switch", 1 "Expression"
    BYTE channel;
    BYTE cc;
    BYTE up;
    BYTE down;
};

struct SMiniKeyboardUser
{
    SKeybedRecord keybed_para;
    SButtonRecord btn_para; // the SUS button; modes 0 to 4 only
    SKnobRecord encoder_para;
    SMiniPitchPara pitch_para;
    SMiniModPara mod_para;
    SMiniPedalPara pedal_para;
};

// The factory file.
struct SMiniKeyboardFactory
{
    SMiniKeyboardGlobal glob;
    SMiniKeyboardUser usr;
};
#pragma pack(pop)

static_assert(sizeof(SMiniKeyboardGlobal) == MINI_GLOBAL_SIZE, "the global block is 16 bytes");
// clang-format off
static_assert(offsetof(SMiniKeyboardGlobal, arp.scaleType) == 1 &&
              offsetof(SMiniKeyboardGlobal, arp.scaleRoot) == 2 &&
              offsetof(SMiniKeyboardGlobal, arp.chord) == 3 &&
              offsetof(SMiniKeyboardGlobal, arp.arpMode) == 4 &&
              offsetof(SMiniKeyboardGlobal, arp.arpOctave) == 5 &&
              offsetof(SMiniKeyboardGlobal, arp.gate) == 6 &&
              offsetof(SMiniKeyboardGlobal, arp.swing) == 7 &&
              offsetof(SMiniKeyboardGlobal, arp.latch) == 8 &&
              offsetof(SMiniKeyboardGlobal, arp.timeDiv) == 9 &&
              offsetof(SMiniKeyboardGlobal, arp.sync) == 10 &&
              offsetof(SMiniKeyboardGlobal, arp.reserved1) == 11 &&
              offsetof(SMiniKeyboardGlobal, arp.tempo) == 12 &&
              offsetof(SMiniKeyboardGlobal, arp.imputMode) == 14 &&
              offsetof(SMiniKeyboardGlobal, arp.reserved2) == 15,
              "SMiniKeyboardGlobal layout");
static_assert(sizeof(SMiniKeyboardUser) == MINI_USER_SIZE, "the user block is 93 bytes");
static_assert(offsetof(SMiniKeyboardUser, btn_para) == 5 &&
              offsetof(SMiniKeyboardUser, btn_para.sysex) == 10 &&
              offsetof(SMiniKeyboardUser, btn_para.sysex.data) == 11 &&
              offsetof(SMiniKeyboardUser, encoder_para) == 75 &&
              offsetof(SMiniKeyboardUser, pitch_para) == 81 &&
              offsetof(SMiniKeyboardUser, pitch_para.speed) == 82 &&
              offsetof(SMiniKeyboardUser, mod_para) == 83 &&
              offsetof(SMiniKeyboardUser, mod_para.cc) == 85 &&
              offsetof(SMiniKeyboardUser, pedal_para) == 88 &&
              offsetof(SMiniKeyboardUser, pedal_para.down) == 92,
              "SMiniKeyboardUser layout");
// clang-format on
static_assert(sizeof(SMiniKeyboardFactory) == MINI_FACTORY_SIZE && offsetof(SMiniKeyboardFactory, usr) == 16,
              "the factory file is the global block, then the user block");
static_assert(sizeof(SKeybedRecord) == MINI_POLL_USER_SIZE, "the poll reads keybed_para");

// "Sustain Pedal Mode": switch pedal on channel 1, controller 64, up 0, down 127.
constexpr SMiniPedalPara MINI_SUSTAIN_PEDAL_MODE = {0, 0, 64, 0, 127};
