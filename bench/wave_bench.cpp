// WAV import for the looper and IR resampling.
//
// Looper import: load a 10-minute stereo 44.1 kHz 16-bit WAV and convert it
// to mono 24-bit at 46,875 Hz, as the song manager does. Goal: under 1 s,
// peak memory under three times the file's size. The peak resident size is
// measured from a reset of the kernel's high-water mark just before the load.
//
// IR resampling: convert a 2,048-tap impulse response with IRUtils and pack
// it as 24-bit samples. Goal: under 5 ms.

#include "Wave/Resample/irUtils.h"
#include "Wave/Wave.h"
#include "ZERE/GeneralFunctions.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{
constexpr DWORD SONG_RATE = 44100;
constexpr DWORD SONG_SECONDS = 600;
constexpr WORD SONG_CHANNELS = 2;
constexpr DWORD SONG_FRAMES = SONG_RATE * SONG_SECONDS;
// Frames generated and written per step, so the file never sits in memory.
constexpr DWORD WRITE_FRAMES = 65536;

QTemporaryDir& benchDir()
{
    static QTemporaryDir s_dir;
    return s_dir;
}

void put32(QByteArray& b, int at, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

QByteArray wavHeader(WORD channels, DWORD rate, WORD bits, DWORD frames)
{
    SWaveFormatex f;
    ZERE::get_wave_format_ex(channels, rate, bits, f);
    const DWORD dataLen = frames * f.nBlockAlign;
    QByteArray h(44, '\0');
    std::memcpy(h.data(), "RIFF", 4);
    put32(h, 4, 36 + dataLen);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    put32(h, 16, 16);
    h.replace(20, 16, reinterpret_cast<const char*>(&f),
              16); // the first 16 bytes, little-endian on this host
    std::memcpy(h.data() + 36, "data", 4);
    put32(h, 40, dataLen);
    return h;
}

// A 10-minute song: two detuned tones, written in slices.
const QString& songPath()
{
    static QString s_path;
    if (!s_path.isEmpty())
        return s_path;
    s_path = benchDir().filePath("song.wav");
    QFile f(s_path);
    if (!f.open(QIODevice::WriteOnly))
        return s_path;
    f.write(wavHeader(SONG_CHANNELS, SONG_RATE, 16, SONG_FRAMES));
    std::vector<int16_t> slice(size_t(WRITE_FRAMES) * SONG_CHANNELS);
    for (DWORD start = 0; start < SONG_FRAMES; start += WRITE_FRAMES)
    {
        const DWORD n = std::min(WRITE_FRAMES, SONG_FRAMES - start);
        for (DWORD i = 0; i < n; ++i)
        {
            const double t = double(start + i) / SONG_RATE;
            slice[2 * i] = int16_t(20000 * std::sin(2 * M_PI * 220 * t));
            slice[2 * i + 1] = int16_t(20000 * std::sin(2 * M_PI * 331 * t));
        }
        f.write(reinterpret_cast<const char*>(slice.data()), qint64(n) * SONG_CHANNELS * 2);
    }
    return s_path;
}

// Resident-size figures of this process from /proc, in bytes.
long procStatusBytes(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t len = std::strlen(key);
    while (std::getline(in, line))
    {
        if (line.compare(0, len, key) == 0)
            return std::stol(line.substr(len + 1)) * 1024; // "VmHWM:   1234 kB"
    }
    return -1;
}

// Starts a new high-water mark at the current resident size.
void resetPeakRss()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_LooperImport(benchmark::State& state)
{
    const QString path = songPath();
    const double fileBytes = double(QFile(path).size());
    double peak = 0;
    double overBase = 0;
    double loadSeconds = 0;
    double convertSeconds = 0;
    for (auto _ : state)
    {
        resetPeakRss();
        const long base = procStatusBytes("VmRSS");
        const auto t0 = std::chrono::steady_clock::now();
        CWave w;
        if (!w.Load(path))
        {
            state.SkipWithError("load failed");
            break;
        }
        const auto t1 = std::chrono::steady_clock::now();
        w.ResampleLiner(1, 46875, 24);
        const auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(w.GetBuffer());
        if (w.GetFormat().nSamplesPerSec != 46875 || w.GetNumSamples() == 0)
        {
            state.SkipWithError("conversion failed");
            break;
        }
        const long hwm = procStatusBytes("VmHWM");
        peak = std::max(peak, double(hwm));
        overBase = std::max(overBase, double(hwm - base));
        loadSeconds = std::chrono::duration<double>(t1 - t0).count();
        convertSeconds = std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["file_MB"] = fileBytes / 1e6;
    state.counters["peak_rss_MB"] = peak / 1e6;
    state.counters["peak_over_start_MB"] = overBase / 1e6;
    state.counters["peak_rss_per_file"] = peak / fileBytes;
    state.counters["load_s"] = loadSeconds;
    state.counters["convert_s"] = convertSeconds;
}
BENCHMARK(BM_LooperImport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// An impulse response: a decaying noise burst of 4,096 frames, mono 24-bit.
QString irPath(DWORD rate)
{
    const QString path = benchDir().filePath(QString("ir_%1.wav").arg(rate));
    if (QFile::exists(path))
        return path;
    constexpr DWORD IR_FRAMES = 4096;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return path;
    f.write(wavHeader(1, rate, 24, IR_FRAMES));
    uint32_t x = 12345;
    QByteArray data;
    for (DWORD i = 0; i < IR_FRAMES; ++i)
    {
        x = x * 1664525u + 1013904223u;
        const double v = (int32_t(x) / 2147483648.0) * std::exp(-double(i) / 600.0);
        const int32_t s = int32_t(v * 8388607.0);
        data += char(s & 0xFF);
        data += char((s >> 8) & 0xFF);
        data += char((s >> 16) & 0xFF);
    }
    f.write(data);
    return path;
}

void BM_IrResample2048(benchmark::State& state)
{
    const DWORD rate = DWORD(state.range(0));
    IRUtils ir;
    if (!ir.Load(irPath(rate)))
    {
        state.SkipWithError("load failed");
        return;
    }
    SWaveFormatex target;
    ZERE::get_wave_format_ex(1, 44100, 24, target);
    std::vector<BYTE> packed(2048 * 3);
    for (auto _ : state)
    {
        ir.buildIrFormat(target, 2048);
        ir.getUInt8SamplesDataByBit(packed.data(), 24);
        benchmark::DoNotOptimize(packed.data());
    }
    state.counters["samples_out"] = ir.GetOutCount();
}
BENCHMARK(BM_IrResample2048)->Arg(44100)->Arg(48000)->Arg(96000)->Unit(benchmark::kMicrosecond);
} // namespace
