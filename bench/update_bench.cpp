// Firmware update.
//
// Pack: open and check a pack holding one 4 MiB entry, then hand out its
// layout and unpack its data, as the update's scan does. The data is
// unpacked once into the pack's one buffer; the only other large block is
// the stored (compressed) data read for the unpack. Reported: time and the
// peak bytes held through operator new during the step (zlib's own inflate
// state, some 40 KB from malloc, comes on top).
//
// Whole update: a 4 MiB entry on 4 KiB sectors written to the simulated
// device with no reply delay: 1,024 erases, 4,096 write chunks and two
// checksums. The main thread's CPU time is the host's share; on a real
// device the wire sets the pace.

#include "support/SimDevice.h"
#include "support/TestPack.h"
#include "support/VirtualMidiBus.h"

#include "UI/Dialog/Update/PackFile/PackFile.h"
#include "UI/Dialog/Update/UpdateEngine.h"
#include "USBConnect/USBConnect.h"
#include "ZERE/GeneralFunctions.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "bench_alloc.h"

#include <random>

namespace
{
constexpr int ENTRY_BYTES = 4 * 1024 * 1024;

// Firmware-like bytes: runs of repeated words among random ones, so the entry
// compresses to about half as a real image does.
QByteArray firmwareBytes()
{
    QByteArray out(ENTRY_BYTES, '\0');
    std::mt19937 gen(7);
    for (int i = 0; i < ENTRY_BYTES; i += 4)
    {
        const uint32_t word = (i / 4) % 3 == 0 ? gen() : uint32_t(i / 64);
        for (int b = 0; b < 4; ++b)
            out[i + b] = char(uint8_t(word >> (8 * b)));
    }
    return out;
}

struct SBenchPack
{
    QTemporaryDir dir;
    QString path;
    qint64 fileBytes = 0;

    SBenchPack()
    {
        STestPack p;
        p.productId = "10029";
        p.entries = {{Layout(0, 0x100000, 0x100000 + ENTRY_BYTES, 0x1000), firmwareBytes()}};
        const QByteArray bytes = p.build();
        path = dir.filePath("bench.dat");
        WriteBytes(path, bytes);
        fileBytes = bytes.size();
    }
};

SBenchPack& benchPack()
{
    static SBenchPack s_pack;
    return s_pack;
}

void BM_PackOpenCheckUnpack(benchmark::State& state)
{
    SBenchPack& pack = benchPack();
    double peakNew = 0;
    for (auto _ : state)
    {
        size_t peak = 0;
        {
            SMeasurePeakBytes measure;
            CPackFile file;
            UINT len = 0;
            if (!file.open(pack.path) || !file.get_file_config(0, len) || !file.get_file_data(0, len) ||
                len != UINT(ENTRY_BYTES))
                state.SkipWithError("pack refused");
            peak = SMeasurePeakBytes::peak();
        }
        peakNew = std::max(peakNew, double(peak));
    }
    state.counters["pack_MB"] = double(pack.fileBytes) / 1e6;
    state.counters["peak_new_MB"] = peakNew / 1e6;
    state.SetBytesProcessed(int64_t(state.iterations()) * ENTRY_BYTES);
}
BENCHMARK(BM_PackOpenCheckUnpack)->Unit(benchmark::kMillisecond);

void BM_WholeUpdate(benchmark::State& state)
{
    SBenchPack& pack = benchPack();
    QTemporaryDir home;
    ZERE::SetConfigPathOverride(home.filePath("AppConfig.ini"));
    CVirtualMidiBus::instance().reset();
    {
        CSimDevice dev("Bench Updater");
        dev.setName("Updater");
        dev.setHardwareInfo(0x010000, 10029, 0, 0);
        dev.setMode(true);
        CUSBConnect link;
        if (!link.open(0))
            state.SkipWithError("open failed");
        CUpdateEngine engine(&link);
        for (auto _ : state)
        {
            if (!engine.update_firmware(pack.path, false))
                state.SkipWithError("update failed");
            dev.clearLog();
        }
        state.counters["MiB_per_s"] = benchmark::Counter(double(state.iterations()) * ENTRY_BYTES / (1 << 20),
                                                         benchmark::Counter::kIsRate);
    }
    CVirtualMidiBus::instance().reset();
    ZERE::SetConfigPathOverride(QString());
}
BENCHMARK(BM_WholeUpdate)->Unit(benchmark::kMillisecond)->Iterations(2);
} // namespace
