#pragma once

#include "Wave/WaveFormatex.h"
#include "ZERE/BaseType.h"

#include <QByteArray>

#include <cstddef>

class IRUtils;

// The cab IR record that the IR and EQ box, the cab IR unit and the
// amp-and-cab loaders write as one piece: this header, then N samples of three
// bytes (signed 24-bit, low byte first, mono at 44,100 Hz).
#pragma pack(push, 1)
struct SCabHeader
{
    char tag[4];     // "CAB\0"
    char name[14];   // cab name; not always terminated
    BYTE lengthCode; // CAB_LENGTH_CODE_2048 or CAB_LENGTH_CODE_1024
    BYTE level;      // cab output level
};
#pragma pack(pop)

constexpr UINT CAB_HEADER_LEN = 20;
constexpr UINT CAB_SAMPLE_BYTES = 3;
constexpr BYTE CAB_LENGTH_CODE_1024 = 1;
constexpr BYTE CAB_LENGTH_CODE_2048 = 2;
constexpr UINT CAB_IR_RATE = 44100;
constexpr UINT CAB_IR_BITS = 24;

static_assert(sizeof(SCabHeader) == CAB_HEADER_LEN, "the cab header is 20 bytes");
static_assert(offsetof(SCabHeader, name) == 4 && offsetof(SCabHeader, lengthCode) == 18 &&
                  offsetof(SCabHeader, level) == 19,
              "cab header layout");

// Samples that follow a length code: 2,048 for 2, 1,024 for 1, none for any
// other code.
int CabSampleCount(BYTE lengthCode);
// Header and samples: 6,164 bytes for 2,048 samples, 3,092 for 1,024.
UINT CabRecordLength(BYTE lengthCode);

// Sets the tag and the length code; name and level keep their bytes.
void InitCabHeader(SCabHeader& header, BYTE lengthCode);
// The first 14 bytes of a name of at most 16 characters: up to 13 characters
// arrive with their terminating zero (the rest of the field zero), 14 to 16
// are cut to 14 without terminator.
void SetCabName(SCabHeader& header, const char* name);

// {PCM, 1 channel, 44,100 Hz, 132,300 bytes per second, block align 3,
// 24 bits, extra size 18}: what every cab record's samples are made for.
SWaveFormatex CabTargetFormat();

// Converts the impulse response loaded in ir into n packed samples at out
// (n × 3 bytes): the first channel resampled to 44,100 Hz, at most n samples,
// zeros behind them.
void PackCabSamples(IRUtils& ir, int n, BYTE* out);

// The record of header and packed samples as it goes to the device; empty
// when the header's length code names no sample count or the samples fall
// short of it.
QByteArray AssembleCabRecord(const SCabHeader& header, const BYTE* samples, UINT sampleBytes);

// The IR file dialog of the cab IR unit and the amp-and-cab loaders.
constexpr const char* IR_FILE_CAPTION = "Open IR wav sample files";
constexpr const char* IR_FILE_FILTER = "IR Files(*.wav)";
constexpr const char* IR_FILE_DIR_KEY = "/Config/OpenIrFileDir";
