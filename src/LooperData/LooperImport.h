#pragma once

#include "LooperData/LooperDefine.h"
#include "USBConnect/ModelInfo.h"
#include "ZERE/BaseType.h"

#include <cstdint>
#include <functional>

class CWave;

// A loaded WAV file made into a song of a looper model: 24-bit samples at
// the NAND's rate and channel count. The managers' import and its fuzz
// harness go through here, so that both convert exactly the same files.

// Bits per sample of the NAND audio.
constexpr UINT LOOPER_IMPORT_BITS = 24;

enum ELooperImportResult
{
    LOOPER_IMPORT_READY,      // converted: the wave holds the song
    LOOPER_IMPORT_BAD_RATE,   // the file's rate is outside the convertible range
    LOOPER_IMPORT_NO_ROOM,    // the song would not fit where it is to be stored
    LOOPER_IMPORT_TOO_LITTLE, // not converted, or less than one unit of audio
};

// Bytes the loaded wave becomes once converted for the model, in 64 bits
// (a file can claim more than 4 GiB of output); nothing is converted.
uint64_t looper_import_length(const CWave& wave, const SNandFlashConfig& cfg);

// The result a write of that many bytes would meet for want of room, asked
// before any device access.
typedef std::function<ELooperActionResult(uint64_t len)> CLooperRoomCheck;

// Converts the wave for the model. A rate outside the convertible range and
// a song the room check refuses (its result in roomResult) are turned away
// before anything is allocated; the wave then stays as loaded.
ELooperImportResult looper_convert_import(CWave& wave, const SNandFlashConfig& cfg,
                                          const CLooperRoomCheck& room, ELooperActionResult& roomResult);
