#pragma once

// The control surface's configuration: the current-preset byte in the
// control panel area and eleven presets of 3,098 bytes in the data area.
// ".bin" files hold all eleven presets (as the factory file does), ".drx"
// files one; no file holds the current-preset byte.

#include "UI/Dialog/MidiDeviceEditor/Data/MidiDeviceRecords.h"

constexpr int SURFACE_PRESET_COUNT = 11;
constexpr int SURFACE_TRACK_COUNT = 8;
constexpr int SURFACE_TRACK_BUTTONS = 4; // buttons of one track, from the top
constexpr int SURFACE_GLOBE_COUNT = 11;
constexpr int SURFACE_KNOB_COUNT = 8;
constexpr int SURFACE_SLIDER_COUNT = 8;
constexpr UINT SURFACE_PRESET_SIZE = 3098;
constexpr UINT SURFACE_PRESETS_SIZE = SURFACE_PRESET_COUNT * SURFACE_PRESET_SIZE;

constexpr SDeviceBlock SURFACE_CURRENT_PRESET_BLOCK = {FLASH_TYPE_CTRL_PANEL, 0, 1};
constexpr SDeviceBlock SURFACE_PRESETS_BLOCK = {FLASH_TYPE_DATA, 0, SURFACE_PRESETS_SIZE};

constexpr const char* SURFACE_ALL_FILE_FILTER = "Bin Files(*.bin)";
constexpr const char* SURFACE_PRESET_FILE_FILTER = "DRX Files(*.drx)";
constexpr const char* SURFACE_FACTORY_FILE = "bin/VRKB.bin"; // in the resource folder

constexpr int SURFACE_BUTTON_MODE_NOTE = 5; // after the shared EButtonMode values

enum ESurfaceKnobType
{
    SURFACE_KNOB_CC = KNOB_TYPE_CC,
    SURFACE_KNOB_AFTERTOUCH = KNOB_TYPE_AFTERTOUCH,
    SURFACE_KNOB_NOTE = 2,
    SURFACE_KNOB_CW = 3, // min and max read "Left" and "Right"
};

enum ESurfaceSliderType
{
    SURFACE_SLIDER_CC = 0,
    SURFACE_SLIDER_AFTERTOUCH = 1,
    SURFACE_SLIDER_DAW = 2,
};

#pragma pack(push, 1)
struct SSliderRecord
{
    BYTE type; // ESurfaceSliderType
    BYTE channel;
    BYTE cc;
    BYTE min;
    BYTE max;
};

struct SSurfacePreset
{
    SButtonRecord track[SURFACE_TRACK_COUNT][SURFACE_TRACK_BUTTONS];
    SButtonRecord globe[SURFACE_GLOBE_COUNT];
    SKnobRecord knob[SURFACE_KNOB_COUNT];
    SSliderRecord slider[SURFACE_SLIDER_COUNT];
};
#pragma pack(pop)

typedef SSurfacePreset TSurfacePresets[SURFACE_PRESET_COUNT];

static_assert(sizeof(SSliderRecord) == 5, "SSliderRecord is 5 bytes");
static_assert(offsetof(SSliderRecord, channel) == 1 && offsetof(SSliderRecord, cc) == 2 &&
                  offsetof(SSliderRecord, min) == 3 && offsetof(SSliderRecord, max) == 4,
              "SSliderRecord fields are back to back");
static_assert(sizeof(SSurfacePreset) == SURFACE_PRESET_SIZE, "SSurfacePreset is 3098 bytes");
// clang-format off
static_assert(offsetof(SSurfacePreset, track[1][0]) == 280 &&
              offsetof(SSurfacePreset, track[7][3]) == 7 * 280 + 3 * 70 &&
              offsetof(SSurfacePreset, globe) == 2240 &&
              offsetof(SSurfacePreset, globe[10]) == 2940 &&
              offsetof(SSurfacePreset, knob) == 3010 &&
              offsetof(SSurfacePreset, knob[7]) == 3052 &&
              offsetof(SSurfacePreset, slider) == 3058 &&
              offsetof(SSurfacePreset, slider[7]) == 3093,
              "SSurfacePreset layout");
// clang-format on
static_assert(sizeof(TSurfacePresets) == SURFACE_PRESETS_SIZE, "the preset area is 34078 bytes");

// The preset the editor uses for a current-preset byte: above 10 is 10.
int surface_current_preset(BYTE presetByte);

// Area-5 address of preset p (held to 0 to 10 as the current preset is).
DWORD surface_preset_address(int p);
