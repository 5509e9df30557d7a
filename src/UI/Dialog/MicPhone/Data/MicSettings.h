#pragma once

#include "ZERE/BaseType.h"

#include <cstddef>
#include <cstdint>

// The microphone's settings: one 6-byte block in the control-panel area from
// address 0; byte k is written alone at address k.
#pragma pack(push, 1)
struct SMicSettings
{
    int8_t treble;  // -8..8
    int8_t bass;    // -8..8
    BYTE hpvol;     // monitor volume 0..16
    BYTE reserved3; // written only by handlers nothing connects
    BYTE loopback;  // USB loopback: non-zero on
    BYTE monitor;   // non-zero on
};
#pragma pack(pop)

constexpr UINT MIC_SETTINGS_SIZE = 6;
constexpr int MIC_TONE_MIN = -8;
constexpr int MIC_TONE_MAX = 8;
constexpr int MIC_VOLUME_MIN = 0;
constexpr int MIC_VOLUME_MAX = 16;

static_assert(sizeof(SMicSettings) == MIC_SETTINGS_SIZE, "the settings block is 6 bytes");
static_assert(offsetof(SMicSettings, bass) == 1 && offsetof(SMicSettings, hpvol) == 2 &&
                  offsetof(SMicSettings, loopback) == 4 && offsetof(SMicSettings, monitor) == 5,
              "settings block layout");
