// A WAV file made into a looper song: the rates that are converted, and the
// room for the song checked on its converted length before converting.
#include "LooperData/LooperImport.h"
#include "LooperData/LooperNand.h"
#include "USBConnect/ModelInfo.h"
#include "Wave/Wave.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A 16-bit mono wave of the given frames at any claimed rate.
CWave MonoWave(DWORD rate, DWORD frames)
{
    std::vector<BYTE> pcm(size_t(frames) * 2);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = BYTE(i * 37);
    CWave wave;
    wave.BuildFormat(1, rate, 16);
    wave.SetBuffer(pcm.data(), frames, true);
    return wave;
}
} // namespace

// A rate outside 8,000 to 384,000 Hz is turned away before the room check
// and before anything is converted; the bounds themselves are converted.
TEST(LooperImport, RatesOutsideTheConvertibleRangeAreNotConverted)
{
    const SNandFlashConfig& cfg = cyclet_auto; // 48,000 Hz mono
    struct SCase
    {
        DWORD rate;
        ELooperImportResult result;
    };
    // clang-format off
    const SCase cases[] = {
        {1,          LOOPER_IMPORT_BAD_RATE},
        {7999,       LOOPER_IMPORT_BAD_RATE},
        {8000,       LOOPER_IMPORT_READY},
        {48000,      LOOPER_IMPORT_READY},
        {384000,     LOOPER_IMPORT_READY},
        {384001,     LOOPER_IMPORT_BAD_RATE},
        {0xFFFFFFFF, LOOPER_IMPORT_BAD_RATE},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.rate);
        CWave wave = MonoWave(c.rate, 2000);
        const BYTE* before = wave.GetBuffer();
        std::vector<uint64_t> asked;
        ELooperActionResult room = LOOPER_ACTION_FAILED;
        EXPECT_EQ(looper_convert_import(
                      wave, cfg,
                      [&](uint64_t len)
                      {
                          asked.push_back(len);
                          return LOOPER_ACTION_SUCCESS;
                      },
                      room),
                  c.result);
        EXPECT_EQ(room, LOOPER_ACTION_SUCCESS);
        if (c.result == LOOPER_IMPORT_BAD_RATE)
        {
            EXPECT_TRUE(asked.empty());
            EXPECT_EQ(wave.GetBuffer(), before);
            EXPECT_EQ(wave.GetFormat().nSamplesPerSec, c.rate);
            EXPECT_EQ(wave.GetNumSamples(), 2000u);
            continue;
        }
        // The room was asked for exactly what the conversion made.
        EXPECT_EQ(wave.GetFormat().nSamplesPerSec, 48000u);
        EXPECT_EQ(wave.GetFormat().wBitsPerSample, 24u);
        EXPECT_EQ(asked, std::vector<uint64_t>{wave.GetBufferLength()});
    }
}

// The converted length is worked out in 64 bits without converting, for
// each target the models use; a song the room check refuses is left as
// loaded, with the check's result.
TEST(LooperImport, RoomIsCheckedOnTheConvertedLengthBeforeConverting)
{
    struct SCase
    {
        const char* name;
        const SNandFlashConfig* cfg;
        DWORD rate;
        DWORD frames;
    };
    // clang-format off
    const SCase cases[] = {
        {"8 kHz up to 48 kHz mono",     &cyclet_auto,                     8000,   12345},
        {"44.1 kHz up to 46.875 kHz stereo", &g_sNand_128K_1980_STEREO_BLOCKS, 44100, 9999},
        {"384 kHz down to 44.1 kHz",    &looperDrum,                      384000, 70001},
        {"one frame",                   &looperDrum,                      22050,  1},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CWave converted = MonoWave(c.rate, c.frames);
        const uint64_t predicted = looper_import_length(converted, *c.cfg);
        ELooperActionResult room = LOOPER_ACTION_FAILED;
        looper_convert_import(
            converted, *c.cfg, [](uint64_t) { return LOOPER_ACTION_SUCCESS; }, room);
        EXPECT_EQ(predicted, converted.GetBufferLength());
        EXPECT_EQ(converted.GetFormat().nChannels, c.cfg->channels);

        CWave refused = MonoWave(c.rate, c.frames);
        const BYTE* before = refused.GetBuffer();
        EXPECT_EQ(looper_convert_import(
                      refused, *c.cfg, [](uint64_t) { return LOOPER_ACTION_SPACE_NOT_ENOUGH; }, room),
                  LOOPER_IMPORT_NO_ROOM);
        EXPECT_EQ(room, LOOPER_ACTION_SPACE_NOT_ENOUGH);
        EXPECT_EQ(refused.GetBuffer(), before);
        EXPECT_EQ(refused.GetFormat().nSamplesPerSec, c.rate);
    }
}

// The room check answers what the write's allocation would: a chain too
// short or more than 4 GiB is a file too large, too few free blocks not
// enough space; whole units count, as the write extends the data to them.
TEST(LooperImport, RoomCheckAnswersAsTheWriteWould)
{
    const SNandFlashConfig& cfg = looperDrum; // 990 blocks of 704 units of 186 bytes, chains of 305
    const uint64_t block = 704 * 186;
    CNandBlockBits used;
    for (DWORD b = 0; b < 990 - 10; ++b)
        used.set(b);
    CNandBlockBits none;
    struct SCase
    {
        const char* name;
        const CNandBlockBits* used;
        uint64_t len;
        ELooperActionResult result;
    };
    // clang-format off
    const SCase cases[] = {
        {"a full chain",               &none, 305 * block,         LOOPER_ACTION_SUCCESS},
        {"one byte past a full chain", &none, 305 * block + 1,     LOOPER_ACTION_FILE_TOO_LARGE},
        {"beyond 4 GiB",               &none, 5ull << 30,          LOOPER_ACTION_FILE_TOO_LARGE},
        {"the ten free blocks",        &used, 10 * block,          LOOPER_ACTION_SUCCESS},
        {"a unit into an eleventh",    &used, 10 * block + 1,      LOOPER_ACTION_SPACE_NOT_ENOUGH},
        {"less than a unit",           &used, 1,                   LOOPER_ACTION_SUCCESS},
    };
    // clang-format on
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(looper_check_space(cfg, *c.used, c.len), c.result);
    }
}
