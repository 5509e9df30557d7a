// Any bytes as an IMA ADPCM stream: decoding must stay within its buffers and
// give two samples per byte, whatever the codes; the samples must code back to
// one byte per pair; and what CWave makes of the stream, in whatever format
// it is told, must convert safely.
//
// Input: channels (1 byte), bits per sample (1 byte), a sample-rate choice
// (1 byte), flags (1 byte: bit 0 codes an odd number of samples, bit 1 asks
// for a stereo conversion), then the ADPCM bytes.
#include "Wave/WavADPCM.h"
#include "Wave/Wave.h"
#include "ZERE/GeneralFunctions.h"

#include <QtGlobal>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
// The rates a stream is taken at; kept to real ones, since the converter's
// output grows with the ratio of the rates and that is not what is fuzzed.
const DWORD RATES[] = {8000, 22050, 44100, 46875, 48000, 96000};
const size_t HEADER = 4;

void require(bool condition)
{
    if (!condition)
        abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Diagnostics would only slow the fuzzing down; failed assertions still abort.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    ZERE::SetPromptHandler([](QWidget*, const ZERE::SPrompt&) { return ZERE::SPromptAnswer(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < HEADER)
        return 0;
    const DWORD channels = data[0];
    const DWORD bits = data[1];
    const DWORD rate = RATES[data[2] % (sizeof(RATES) / sizeof(RATES[0]))];
    const bool oddCount = data[3] & 1;
    const UINT targetChannels = (data[3] & 2) ? 2 : 1;
    const BYTE* codes = data + HEADER;
    const int len = int(size - HEADER);

    // The codec on its own.
    std::vector<short> samples(size_t(len) * 2 + 1);
    adpcm_state decodeState;
    require(adpcm_decoder(codes, len, samples.data(), &decodeState) == len * 2);
    require(decodeState.index >= 0 && decodeState.index <= ADPCM_MAX_INDEX);
    const int count = len * 2 - (oddCount && len > 0 ? 1 : 0);
    std::vector<BYTE> recoded(size_t(len) + 1);
    adpcm_state codeState;
    require(adpcm_coder(samples.data(), count, recoded.data(), &codeState) == (count + 1) / 2);
    require(codeState.index >= 0 && codeState.index <= ADPCM_MAX_INDEX);

    // The stream as a wave object.
    CWave wave;
    if (!wave.LoadFromADPCM(codes, DWORD(len), channels, rate, bits))
        return 0;
    std::vector<double> doubles;
    wave.get_double_samples(doubles, 4096);
    BYTE* out = nullptr;
    DWORD outLen = 0;
    if (wave.SaveAsADPCM(out, outLen))
        delete[] out;
    wave.ResampleLiner(targetChannels, 44100, 24);
    wave.get_double_samples(doubles, 4096);
    return 0;
}
