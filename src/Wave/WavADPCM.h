#pragma once

#include "ZERE/BaseType.h"

// 4-bit IMA ADPCM (IMA/DVI) for 16-bit PCM. The stream is a plain run of
// codes, two per byte with the earlier sample in the high nibble, all samples
// of a buffer in order with one shared state; it has none of the block
// headers of the WAV ADPCM format.

// The codec state carried from call to call.
struct adpcm_state
{
    short valprev;     // predicted (previous) sample value
    signed char index; // index into the step-size table

    adpcm_state() : valprev(0), index(0) {}
};

// Step sizes and index moves of the published algorithm.
constexpr int ADPCM_STEP_COUNT = 89;
constexpr int ADPCM_MAX_INDEX = ADPCM_STEP_COUNT - 1;
extern const int g_nAdpcmStepSize[ADPCM_STEP_COUNT];
extern const int g_nAdpcmIndexTable[16];

// Codes len samples, two per output byte; an odd count leaves the low nibble
// of the last byte 0. Returns the bytes written, ceil(len / 2).
int adpcm_coder(const short* indata, int len, BYTE* outdata, adpcm_state* state);

// Decodes len bytes, high nibble first, into len × 2 samples; returns the
// samples written.
int adpcm_decoder(const BYTE* indata, int len, short* outdata, adpcm_state* state);
