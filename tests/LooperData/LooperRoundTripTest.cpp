// A song imported from a WAV file into a 48 kHz looper and exported again.
#include "LooperData/LooperTestSupport.h"

#include "LooperData/LooperSongData.h"
#include "Wave/Wave.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

class LooperRoundTrip : public CLooperTest
{
  protected:
    // A 48 kHz, 24-bit mono WAV file of the given frames, written by CWave.
    static QByteArray MakeWav(const QString& path, DWORD frames)
    {
        std::vector<BYTE> pcm(size_t(frames) * 3);
        for (DWORD i = 0; i < frames; ++i)
        {
            const int v =
                int(std::lround(6000000.0 * std::sin(i * 0.0131) + 1000.0 * std::cos(i * 1.7))) + int(i % 7);
            pcm[3 * i] = BYTE(v);
            pcm[3 * i + 1] = BYTE(v >> 8);
            pcm[3 * i + 2] = BYTE(v >> 16);
        }
        CWave wave;
        wave.BuildFormat(1, 48000, 24);
        wave.SetBuffer(pcm.data(), frames, true);
        EXPECT_TRUE(wave.Save(path));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
};

TEST_F(LooperRoundTrip, ImportAndExportOnA48kModelByteForByte)
{
    struct SCase
    {
        const char* name;
        DWORD frames;   // in the imported file
        DWORD exported; // whole units of 62 frames (186 bytes)
    };
    // clang-format off
    const SCase cases[] = {
        {"whole units, three blocks", 62 * 3000,      62 * 3000},
        {"a tail short of one unit",  62 * 3000 + 10, 62 * 3000},
    };
    // clang-format on
    ASSERT_NO_FATAL_FAILURE(openLooper(10625)); // 48000 Hz, 256 KiB blocks of 64 x 4092 bytes
    QTemporaryDir tmp;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QByteArray original = MakeWav(tmp.filePath("in.wav"), c.frames);
        const QByteArray expected = MakeWav(tmp.filePath("expected.wav"), c.exported);

        // Import: the WAV file converted to the device's format and written,
        // from a start near the end so the chain wraps to block 0.
        CWave import;
        ASSERT_TRUE(import.Load(tmp.filePath("in.wav")));
        import.ResampleLiner(cfg.channels, cfg.sampleRate, 24);
        ASSERT_EQ(import.GetBufferLength(), c.frames * 3);
        {
            CLooperSongData list(link.get());
            ASSERT_EQ(list.load_song_info(), LOOPER_ACTION_SUCCESS);
            list.set_random_source(FixedStart(1998));
            CProgressRecorder progress;
            ASSERT_EQ(list.write_file(1, import.GetBuffer(), import.GetBufferLength(), &progress),
                      LOOPER_ACTION_SUCCESS);
            QCoreApplication::processEvents();
            ASSERT_FALSE(progress.events.empty());
            EXPECT_EQ(progress.events.back().second, c.frames * 3);
        }
        EXPECT_FALSE(nand->isErased(1998, 0));
        EXPECT_FALSE(nand->isErased(0, 0));

        // Export: read back after a new load, converted to 48 kHz and saved.
        CLooperSongData list(link.get());
        ASSERT_EQ(list.load_song_info(), LOOPER_ACTION_SUCCESS);
        const DWORD len = list.get_file_length(1);
        ASSERT_EQ(len, c.exported * 3);
        BYTE* buffer = new BYTE[len];
        ASSERT_EQ(list.read_file(1, buffer, len, nullptr), LOOPER_ACTION_SUCCESS);
        CWave exported;
        exported.BuildFormat(&cfg);
        exported.SetBuffer(buffer, len / (cfg.channels * cfg.bitsPerSample / 8), false);
        exported.ResampleLinerAs48000Wav(int(cfg.channels));
        ASSERT_TRUE(exported.Save(tmp.filePath("out.wav")));
        QFile out(tmp.filePath("out.wav"));
        ASSERT_TRUE(out.open(QIODevice::ReadOnly));
        EXPECT_TRUE(out.readAll() == expected);
        if (c.frames == c.exported)
        {
            EXPECT_TRUE(expected == original);
        }
        nand->erase(blockAddr(cfg.dataBlocks + 1));
    }
}
