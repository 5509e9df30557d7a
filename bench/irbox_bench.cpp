// What lost messages cost the IR box's import of all presets through the
// simulated device: the editor erases the preset store's 64 sectors, writes
// its 256 KiB, reads the live preset and the names back and selects preset
// 1, losing no message, or every 50th or 20th message each way. The device's
// store is compared with the file afterwards.
#include "support/PromptRecorder.h"
#include "support/SimDevice.h"
#include "support/SimIRBox.h"
#include "support/TestFixtures.h"
#include "support/VirtualMidiBus.h"

#include "UI/Dialog/IRBox/Data/IRBoxPreset.h"
#include "UI/Dialog/IRBox/IRBox.h"
#include "USBConnect/USBConnect.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "bench_quiet.h"

#include <memory>
#include <vector>

namespace
{
// The editor's poll waits: only the import talks to the device.
constexpr int POLL_OFF_MS = 3600 * 1000;

std::vector<uint8_t> make_store()
{
    std::vector<uint8_t> store(CSimIRBox::STORE_SIZE);
    uint32_t x = 777;
    for (uint8_t& b : store)
    {
        x = x * 1664525u + 1013904223u;
        b = uint8_t(x >> 24);
    }
    return store;
}

void BM_IRBoxImportAllLosingMessages(benchmark::State& state)
{
    const size_t every = size_t(state.range(0));
    SQuietDebug quiet;
    CVirtualMidiBus& bus = CVirtualMidiBus::instance();
    bus.reset();
    IRBox::set_poll_period(POLL_OFF_MS);
    QTemporaryDir dir;
    const QString path = dir.filePath("all.aibx");
    const std::vector<uint8_t> store = make_store();
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(reinterpret_cast<const char*>(store.data()),
                                                     qint64(store.size())) != qint64(store.size()))
            state.SkipWithError("no file");
    }
    {
        CSimDevice dev("Bench IR Box");
        dev.setName("ZENTRA-R");
        dev.setLogging(false);
        CSimIRBox box(dev);
        CUSBConnect link;
        if (!link.open(0))
            state.SkipWithError("open failed");
        std::unique_ptr<IRBox> dlg(new IRBox(&link));
        CPromptRecorder& prompts = CPromptRecorder::instance();
        size_t lost = 0;
        for (auto _ : state)
        {
            prompts.reset();
            prompts.answerFile(path);
            bus.countMessages();
            bus.loseEvery(every);
            dlg->findChild<QPushButton*>("m_importAllPreset")->click();
            lost = bus.droppedCount();
            bus.countMessages();
            if (prompts.messages() != QStringList{"Import success!"} || box.store() != store)
                state.SkipWithError("the presets did not land");
        }
        state.counters["lost_messages"] = double(lost);
        dlg.reset();
        WaitForSimDevices();
    }
    CPromptRecorder::instance().reset();
    IRBox::set_poll_period(0);
    bus.reset();
    CUSBConnect::set_packet_size(DEFAULT_PACKET_SIZE);
}
BENCHMARK(BM_IRBoxImportAllLosingMessages)
    ->Arg(0)
    ->Arg(50)
    ->Arg(20)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
} // namespace
