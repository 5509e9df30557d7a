/*
 * Builds cab records from a header and packed samples. The length code in the header fixes the
 * sample count through CabSampleCount, and from it the bytes AssembleCabRecord demands.
 * PackCabSamples must have filled the sample buffer before the record is assembled.
 */
#include "UI/Dialog/IRBox/Data/CabRecord.h"

#include "Wave/Resample/irUtils.h"
#include "ZERE/GeneralFunctions.h"

#include <cstring>

namespace
{
constexpr char CAB_TAG[4] = {'C', 'A', 'B', '\0'};
constexpr int SAMPLES_2048 = 2048;
constexpr int SAMPLES_1024 = 1024;
} // namespace

int CabSampleCount(BYTE lengthCode)
{
    switch (lengthCode)
    {
    case CAB_LENGTH_CODE_2048:
        return SAMPLES_2048;
    case CAB_LENGTH_CODE_1024:
        return SAMPLES_1024;
    default:
        return 0;
    }
}

UINT CabRecordLength(BYTE lengthCode)
{
    // An unknown code counts no samples, which leaves the 20 bytes of the header.
    return CAB_HEADER_LEN + UINT(CabSampleCount(lengthCode)) * CAB_SAMPLE_BYTES;
}

void InitCabHeader(SCabHeader& header, BYTE lengthCode)
{
    std::memcpy(header.tag, CAB_TAG, sizeof(header.tag));
    header.lengthCode = lengthCode;
}

void SetCabName(SCabHeader& header, const char* name)
{
    // Cleared first, so a shorter name keeps no tail of the old one; a null name leaves the field
    // empty.
    std::memset(header.name, 0, sizeof(header.name));
    if (!name)
        return;
    const size_t n = strnlen(name, sizeof(header.name));
    std::memcpy(header.name, name, n);
}

SWaveFormatex CabTargetFormat()
{
    SWaveFormatex format;
    ZERE::get_wave_format_ex(1, CAB_IR_RATE, CAB_IR_BITS, format);
    return format;
}

void PackCabSamples(IRUtils& ir, int n, BYTE* out)
{
    ir.buildIrFormat(CabTargetFormat(), n);
    ir.getUInt8SamplesDataByBit(out, BYTE(CAB_IR_BITS));
}

QByteArray AssembleCabRecord(const SCabHeader& header, const BYTE* samples, UINT sampleBytes)
{
    const UINT want = UINT(CabSampleCount(header.lengthCode)) * CAB_SAMPLE_BYTES;
    // Without the zero test an unknown code would pass as a bare header. Surplus sample bytes are
    // left out.
    if (want == 0 || sampleBytes < want)
        return QByteArray();
    QByteArray record(reinterpret_cast<const char*>(&header), int(sizeof(header)));
    record.append(reinterpret_cast<const char*>(samples), int(want));
    return record;
}
