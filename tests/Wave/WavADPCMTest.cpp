// The 4-bit IMA ADPCM codec and the CWave conversions built on it.

#include "WaveTestSupport.h"

#include "Wave/WavADPCM.h"
#include "Wave/Wave.h"

#include <cmath>
#include <cstring>
#include <memory>

using namespace wavetest;

namespace
{
// The published IMA index moves, indexed by the code's magnitude bits.
const int INDEX_MOVE[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

CWave wave16(WORD channels, const std::vector<short>& samples)
{
    CWave w;
    w.BuildFormat(channels, 44100, 16);
    BYTE* p = new BYTE[samples.size() * 2];
    for (size_t i = 0; i < samples.size(); ++i)
    {
        p[2 * i] = BYTE(samples[i]);
        p[2 * i + 1] = BYTE(uint16_t(samples[i]) >> 8);
    }
    w.SetBuffer(p, DWORD(samples.size() / channels), false);
    return w;
}

std::vector<short> samplesOf(const CWave& w)
{
    std::vector<short> s(w.GetBufferLength() / 2);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = short(ReadLe(w.GetBuffer() + 2 * i, 2));
    return s;
}

// Encodes through CWave and decodes the stream again; checks the sizes.
std::vector<short> roundTrip(const std::vector<short>& in, std::vector<BYTE>* pCodes = nullptr)
{
    CWave w = wave16(1, in);
    BYTE* p = nullptr;
    DWORD len = 0;
    EXPECT_TRUE(w.SaveAsADPCM(p, len));
    std::unique_ptr<BYTE[]> owned(p);
    EXPECT_EQ(len, DWORD((in.size() + 1) / 2));
    if (pCodes)
        pCodes->assign(p, p + len);
    CWave back;
    EXPECT_TRUE(back.LoadFromADPCM(p, len, 1, 44100, 16));
    return samplesOf(back);
}

// Checks each decoded sample against the codec's quantisation bound: a code
// below the largest magnitude leaves an error of at most an eighth of the
// step it was coded with (plus the integer halvings). Returns the number of
// samples coded with the largest magnitude (slope overload).
int checkErrorBound(const std::vector<short>& in, const std::vector<short>& out,
                    const std::vector<BYTE>& codes)
{
    int index = 0;
    int overloads = 0;
    for (size_t i = 0; i < in.size(); ++i)
    {
        const int code = (i % 2 == 0) ? codes[i / 2] >> 4 : codes[i / 2] & 0x0F;
        const int step = g_nAdpcmStepSize[index];
        if ((code & 7) == 7)
        {
            ++overloads;
        }
        else
        {
            EXPECT_LE(std::abs(int(in[i]) - int(out[i])), (step >> 3) + 2)
                << "sample " << i << " step " << step << " code " << code;
        }
        index = std::min(ADPCM_MAX_INDEX, std::max(0, index + INDEX_MOVE[code & 7]));
    }
    return overloads;
}
} // namespace

class CWavADPCMTest : public CWaveTest
{
};

TEST_F(CWavADPCMTest, TablesAreThePublishedOnes)
{
    EXPECT_EQ(g_nAdpcmStepSize[0], 7);
    EXPECT_EQ(g_nAdpcmStepSize[8], 16);
    EXPECT_EQ(g_nAdpcmStepSize[57], 1707);
    EXPECT_EQ(g_nAdpcmStepSize[ADPCM_MAX_INDEX], 32767);
    for (int i = 1; i < ADPCM_STEP_COUNT; ++i)
        EXPECT_GT(g_nAdpcmStepSize[i], g_nAdpcmStepSize[i - 1]) << i;
    for (int code = 0; code < 16; ++code)
        EXPECT_EQ(g_nAdpcmIndexTable[code], INDEX_MOVE[code & 7]) << code;
}

TEST_F(CWavADPCMTest, StreamLayoutSizesAndFormat)
{
    // 1000 mono samples: 500 bytes, decoded to 1000 samples of the given format.
    std::vector<short> sine(1000);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = short(12000 * std::sin(2 * M_PI * 440 * double(i) / 44100));
    CWave w = wave16(1, sine);
    BYTE* p = nullptr;
    DWORD len = 0;
    ASSERT_TRUE(w.SaveAsADPCM(p, len));
    std::unique_ptr<BYTE[]> owned(p);
    EXPECT_EQ(len, 500u);
    CWave back;
    ASSERT_TRUE(back.LoadFromADPCM(p, len, 2, 22050, 16));
    const SWaveFormatex f = back.GetFormat();
    EXPECT_EQ(f.wFormatTag, 1);
    EXPECT_EQ(f.nChannels, 2);
    EXPECT_EQ(f.nSamplesPerSec, 22050u);
    EXPECT_EQ(f.wBitsPerSample, 16);
    EXPECT_EQ(f.nBlockAlign, 4);
    EXPECT_EQ(f.cbSize, 18);
    EXPECT_EQ(back.GetNumSamples(), 500u); // 1000 samples as stereo frames
    EXPECT_EQ(back.GetBufferLength(), 2000u);

    // The earlier sample is in the high nibble: +1000 from rest codes 7,
    // then -1000 codes the sign and all magnitude bits.
    const short two[] = {1000, -1000};
    BYTE byte = 0xAA;
    adpcm_state st;
    EXPECT_EQ(adpcm_coder(two, 2, &byte, &st), 1);
    EXPECT_EQ(byte, 0x7F);

    // An odd count ends with a zero low nibble; a stereo buffer is one stream.
    const short three[] = {1000, -1000, 500};
    BYTE bytes[2] = {0xAA, 0xAA};
    adpcm_state st3;
    EXPECT_EQ(adpcm_coder(three, 3, bytes, &st3), 2);
    EXPECT_EQ(bytes[0], 0x7F);
    EXPECT_EQ(bytes[1] & 0x0F, 0);
    std::vector<short> interleaved(600);
    for (size_t i = 0; i < interleaved.size(); ++i)
        interleaved[i] = short((i % 2 ? -1 : 1) * int(i) * 40);
    CWave stereo = wave16(2, interleaved);
    ASSERT_TRUE(stereo.SaveAsADPCM(p, len));
    std::unique_ptr<BYTE[]> owned2(p);
    EXPECT_EQ(len, 300u);
    std::vector<BYTE> expected(300);
    adpcm_state one;
    adpcm_coder(interleaved.data(), int(interleaved.size()), expected.data(), &one);
    EXPECT_EQ(std::vector<BYTE>(p, p + len), expected);
}

TEST_F(CWavADPCMTest, SilenceCodesToZeroBytesAndLeavesTheStateAtRest)
{
    std::vector<short> silence(1000, 0);
    std::vector<BYTE> out(500, 0xAA);
    adpcm_state st;
    EXPECT_EQ(adpcm_coder(silence.data(), 1000, out.data(), &st), 500);
    EXPECT_EQ(out, std::vector<BYTE>(500, 0));
    EXPECT_EQ(st.valprev, 0);
    EXPECT_EQ(st.index, 0);
    EXPECT_EQ(roundTrip(silence), silence);
}

TEST_F(CWavADPCMTest, RoundTripStaysWithinTheErrorBound)
{
    // A sine and a full-scale square wave, each through CWave's encoder and
    // decoder.
    std::vector<short> sine(4410);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = short(std::lround(20000 * std::sin(2 * M_PI * 440 * double(i) / 44100)));
    std::vector<BYTE> codes;
    const std::vector<short> sineOut = roundTrip(sine, &codes);
    ASSERT_EQ(sineOut.size(), sine.size());
    const int sineOverloads = checkErrorBound(sine, sineOut, codes);
    EXPECT_LT(sineOverloads, int(sine.size()) / 20);

    const int HALF_PERIOD = 100;
    std::vector<short> square(4000);
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = (i / HALF_PERIOD) % 2 ? short(-32768) : short(32767);
    const std::vector<short> squareOut = roundTrip(square, &codes);
    ASSERT_EQ(squareOut.size(), square.size());
    const int squareOverloads = checkErrorBound(square, squareOut, codes);
    // The step grows quickly enough after each edge: a few overloaded samples
    // per edge; once the step has decayed again, the last quarter of every
    // half period decodes within a few steps of the minimum.
    EXPECT_LE(squareOverloads, 12 * int(square.size() / HALF_PERIOD));
    for (size_t i = 0; i < square.size(); ++i)
    {
        if (i % HALF_PERIOD >= HALF_PERIOD * 3 / 4)
        {
            ASSERT_LE(std::abs(int(square[i]) - int(squareOut[i])), 16) << i;
        }
    }
}

TEST_F(CWavADPCMTest, StepIndexAndPredictorClampAtTheExtremes)
{
    // The largest positive code drives the predictor to the top and the index
    // to 88; the largest negative code to the bottom; rest codes walk the
    // index down to 0 and no further.
    std::vector<short> out(400);
    adpcm_state st;
    const std::vector<BYTE> up(200, 0x77), down(200, 0xFF), rest(200, 0x00);
    ASSERT_EQ(adpcm_decoder(up.data(), int(up.size()), out.data(), &st), 400);
    EXPECT_EQ(st.valprev, 32767);
    EXPECT_EQ(st.index, ADPCM_MAX_INDEX);
    for (size_t i = 1; i < out.size(); ++i)
        ASSERT_GE(out[i], out[i - 1]) << i;
    adpcm_decoder(down.data(), int(down.size()), out.data(), &st);
    EXPECT_EQ(st.valprev, -32768);
    EXPECT_EQ(st.index, ADPCM_MAX_INDEX);
    adpcm_decoder(rest.data(), int(rest.size()), out.data(), &st);
    EXPECT_EQ(st.index, 0);

    // The coder clamps the same way and ends in the decoder's state.
    std::vector<short> extremes;
    for (int i = 0; i < 300; ++i)
        extremes.push_back(32767);
    for (int i = 0; i < 300; ++i)
        extremes.push_back(-32768);
    for (int i = 0; i < 300; ++i)
        extremes.push_back(32767);
    std::vector<BYTE> codes(extremes.size() / 2);
    adpcm_state enc;
    adpcm_coder(extremes.data(), int(extremes.size()), codes.data(), &enc);
    EXPECT_EQ(enc.valprev, 32767);
    EXPECT_GE(enc.index, 0);
    EXPECT_LE(enc.index, ADPCM_MAX_INDEX);
    adpcm_state dec;
    std::vector<short> decoded(extremes.size());
    adpcm_decoder(codes.data(), int(codes.size()), decoded.data(), &dec);
    EXPECT_EQ(dec.valprev, enc.valprev);
    EXPECT_EQ(dec.index, enc.index);
    EXPECT_EQ(decoded[299], 32767);
}

TEST_F(CWavADPCMTest, SoxDecodesTheStreamAlike)
{
    // sox reads a raw IMA ADPCM stream (high nibble first, from a state at
    // rest) at 13-bit precision: its samples match ours to within a few of
    // its steps of 8, where a wrong nibble order or table would be far off.
    std::vector<short> sine(8000);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = short(std::lround(25000 * std::sin(2 * M_PI * 440 * double(i) / 8000)));
    CWave w = wave16(1, sine);
    BYTE* p = nullptr;
    DWORD len = 0;
    ASSERT_TRUE(w.SaveAsADPCM(p, len));
    std::unique_ptr<BYTE[]> owned(p);
    const QString ima = writeFile("sine.ima", QByteArray(reinterpret_cast<const char*>(p), int(len)));
    QByteArray raw;
    ASSERT_TRUE(RunSox({"-t", "ima", "-r", "8000", "-c", "1", ima, "-t", "raw", "-e", "signed-integer", "-b",
                        "16", "-L", "-"},
                       &raw));
    CWave ours;
    ASSERT_TRUE(ours.LoadFromADPCM(p, len, 1, 8000, 16));
    const std::vector<short> decoded = samplesOf(ours);
    ASSERT_EQ(raw.size(), int(decoded.size() * 2));
    for (size_t i = 0; i < decoded.size(); ++i)
        ASSERT_LE(std::abs(ReadLe(reinterpret_cast<const BYTE*>(raw.constData()) + 2 * i, 2) - decoded[i]),
                  16)
            << i;
}

TEST_F(CWavADPCMTest, OnlySixteenBitSamplesAreCoded)
{
    CWave w;
    w.BuildFormat(1, 48000, 24);
    BYTE* pcm = new BYTE[30]();
    w.SetBuffer(pcm, 10, false);
    BYTE sentinel = 0;
    BYTE* p = &sentinel;
    DWORD len = 1234;
    EXPECT_FALSE(w.SaveAsADPCM(p, len));
    EXPECT_EQ(p, &sentinel);
    EXPECT_EQ(len, 1234u);
}
