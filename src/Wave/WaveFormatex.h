#pragma once

#include "ZERE/BaseType.h"

// The standard WAVEFORMATEX fields, back to back as a RIFF "fmt " chunk holds
// them (18 bytes, little-endian).
#pragma pack(push, 1)
struct SWaveFormatex
{
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
#pragma pack(pop)

static_assert(sizeof(SWaveFormatex) == 18, "SWaveFormatex must match the file layout");
