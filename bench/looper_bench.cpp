// A 10-minute song written to a looper's NAND and read back.
//
// The host figures use a device that answers at once, inside send(), from a
// simulated NAND: they show what the program itself spends per page (time,
// allocations of the measuring thread), which on a real device hides behind
// the wire (a 2 KiB page takes about 3 ms at full-speed USB-MIDI). The
// simulated-device figures add the real round trip through the device's
// thread with no reply delay. The memory figure is the peak heap of the
// whole round trip (song, simulated NAND, read-back buffer) over the song's
// size.
#include "support/SimDevice.h"
#include "support/SimNand.h"
#include "support/VirtualMidiBus.h"

#include "LooperData/LooperSongData.h"
#include "USBConnect/ModelInfo.h"
#include "USBConnect/USBConnect.h"
#include "USBConnect/USBPort.h"
#include "ZERE/EventBase.h"

#include <QCoreApplication>
#include <QObject>

#include <benchmark/benchmark.h>

#include "bench_alloc.h"
#include "bench_driver.h"
#include "bench_quiet.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Ten minutes at 44100 Hz, 24 bits, mono.
constexpr DWORD SONG_BYTES = 600u * 44100u * 3u;
// Plain-write model (4000 blocks of 128 KiB, 2046 bytes of audio a page,
// chains of 660) and a verify model (4000 blocks, 1920 bytes a page,
// chains of 664): both hold ten minutes at 44100 Hz.
constexpr DWORD PLAIN_CHIP = 10526;
constexpr DWORD VERIFY_CHIP = 10025;
constexpr DWORD HW_INFO_ADDR = 0x2100;

std::vector<BYTE> make_song()
{
    std::vector<BYTE> song(SONG_BYTES);
    uint32_t x = 12345;
    for (BYTE& b : song)
    {
        x = x * 1664525u + 1013904223u;
        b = BYTE(x >> 24);
    }
    return song;
}

bool is_song(const std::vector<BYTE>& data, DWORD len)
{
    uint32_t x = 12345;
    for (DWORD i = 0; i < len; ++i)
    {
        x = x * 1664525u + 1013904223u;
        if (data[i] != BYTE(x >> 24))
            return false;
    }
    return true;
}

size_t heap_in_use()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// The device side of the packet protocol for a looper, answered at once
// from send(): identification, mode query, and the NAND. Nothing is
// allocated per request; the NAND's own work is left out of the count.
class CNandDriver : public CInstantDriver
{
  public:
    static void prepare(CSimNand* nand, DWORD chipId)
    {
        s_pNand = nand;
        s_dwChip = chipId;
        s_vecIn.reserve(MIDI_TRANSFER_BUFFER_SIZE);
        s_vecPacket.reserve(MIDI_TRANSFER_BUFFER_SIZE);
        s_vecData.reserve(MIDI_TRANSFER_BUFFER_SIZE);
        s_vecOut.reserve(MIDI_TRANSFER_BUFFER_SIZE);
    }

    bool send(const unsigned char* data, size_t len, std::string&) override
    {
        s_vecIn.resize(std::min<size_t>(len, MIDI_TRANSFER_BUFFER_SIZE));
        s_vecIn.resize(unpack(data, len, s_vecIn.data(), s_vecIn.size()));
        const std::vector<BYTE>& b = s_vecIn;
        if (b.size() < 7 || b[0] != 0x00 || b[1] != 0x59)
            return true;
        const BYTE cmd = b[2];
        const BYTE* p = &b[6];
        s_vecData.clear();
        switch (cmd)
        {
        case 0x11: // name query
        {
            const char name[] = "Gizmo";
            s_vecData.assign(27, 0);
            std::copy(name, name + 5, s_vecData.begin());
            break;
        }
        case 0x12: // mode query: update mode
            s_vecData.assign(6, 0);
            break;
        case 0x21:
        {
            SPauseAllocCount pause;
            s_vecData.push_back(s_pNand->erase(u32(p + 1)));
            break;
        }
        case 0x22:
        {
            SPauseAllocCount pause;
            s_vecData.push_back(s_pNand->write(u32(p + 1), p + 8, u24(p + 5)));
            break;
        }
        case 0x23:
            s_vecData.insert(s_vecData.end(), p, p + 8);
            s_vecData.resize(8 + u24(p + 5));
            if (p[0] == FLASH_TYPE_NAND)
            {
                s_pNand->read(u32(p + 1), &s_vecData[8], u24(p + 5));
            }
            else
            {
                std::fill(s_vecData.begin() + 8, s_vecData.end(), 0xFF);
                if (u32(p + 1) == HW_INFO_ADDR && u24(p + 5) >= 8)
                    put32(&s_vecData[8 + 4], s_dwChip);
            }
            break;
        case 0x24:
        {
            UINT sum = 0;
            {
                SPauseAllocCount pause;
                sum = s_pNand->checksum(u32(p + 1), u32(p + 5));
            }
            s_vecData.insert(s_vecData.end(), p, p + 9);
            s_vecData.push_back(BYTE(sum));
            s_vecData.push_back(BYTE(sum >> 8));
            break;
        }
        default:
            return true;
        }
        reply(cmd == 0x21 || cmd == 0x22 ? 0x00 : cmd);
        return true;
    }

  private:
    static DWORD u24(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16; }
    static DWORD u32(const BYTE* p) { return u24(p) | DWORD(p[3]) << 24; }
    static void put32(BYTE* p, DWORD v)
    {
        for (int i = 0; i < 4; ++i)
            p[i] = BYTE(v >> (8 * i));
    }

    static void reply(BYTE cmd)
    {
        s_vecPacket.assign({0x00, 0x59, cmd});
        const DWORD n = DWORD(s_vecData.size());
        s_vecPacket.push_back(BYTE(n));
        s_vecPacket.push_back(BYTE(n >> 8));
        s_vecPacket.push_back(BYTE(n >> 16));
        BYTE sum = 0;
        for (BYTE v : s_vecData)
        {
            s_vecPacket.push_back(v);
            sum = BYTE(sum + v);
        }
        s_vecPacket.push_back(n ? BYTE(~sum) : 0xFF);
        s_vecOut.resize(s_vecPacket.size() * 8 / 7 + 3);
        s_vecOut.resize(u8ToMidi(s_vecPacket.data(), UINT(s_vecPacket.size()), s_vecOut.data()));
        answer(&s_vecOut);
    }

    static CSimNand* s_pNand;
    static DWORD s_dwChip;
    static std::vector<BYTE> s_vecIn;
    static std::vector<BYTE> s_vecData;
    static std::vector<BYTE> s_vecPacket;
    static std::vector<unsigned char> s_vecOut;
};
CSimNand* CNandDriver::s_pNand = nullptr;
DWORD CNandDriver::s_dwChip = 0;
std::vector<BYTE> CNandDriver::s_vecIn;
std::vector<BYTE> CNandDriver::s_vecData;
std::vector<BYTE> CNandDriver::s_vecPacket;
std::vector<unsigned char> CNandDriver::s_vecOut;

// Samples the heap at every progress event.
class CHeapSampler : public QObject
{
  public:
    size_t m_nPeak = 0;
    void sample() { m_nPeak = std::max(m_nPeak, heap_in_use()); }

  protected:
    void customEvent(QEvent*) override { sample(); }
};

struct SPhase
{
    double seconds = 0;
    size_t allocs = 0;
};

// Writes the song to slot 0 (or reads it back) and measures the phase.
template <class TAction> SPhase measure(TAction&& action)
{
    SPhase phase;
    const size_t before = g_nAllocs.load();
    const auto t0 = std::chrono::steady_clock::now();
    {
        SCountAllocs count;
        action();
    }
    phase.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    phase.allocs = g_nAllocs.load() - before;
    return phase;
}

double pages_of(DWORD chip)
{
    const SNandFlashConfig& cfg = *get_model_info(chip)->pNand;
    return double((SONG_BYTES + cfg.pageDataLen - 1) / cfg.pageDataLen);
}

// Writes the song to slot 0, loads the list again and reads it back; the
// counters give time and, when asked, allocations per page of each phase
// (through the simulated device's thread they would count the bus's own).
void round_trip(benchmark::State& state, CUSBConnect& link, DWORD chip, const std::vector<BYTE>& song,
                bool allocs)
{
    std::vector<BYTE> back(SONG_BYTES);
    SPhase write, read;
    for (auto _ : state)
    {
        CLooperSongData list(&link);
        list.set_random_source([] { return DWORD(3000); });
        ELooperActionResult wr = LOOPER_ACTION_FAILED, rd = LOOPER_ACTION_FAILED;
        if (list.load_song_info() != LOOPER_ACTION_SUCCESS)
            state.SkipWithError("load failed");
        write = measure([&] { wr = list.write_file(0, song.data(), SONG_BYTES, nullptr); });
        list.load_song_info();
        const DWORD len = list.get_file_length(0);
        read = measure([&] { rd = list.read_file(0, back.data(), len, nullptr); });
        if (wr != LOOPER_ACTION_SUCCESS || rd != LOOPER_ACTION_SUCCESS || !is_song(back, len))
            state.SkipWithError("round trip failed");
    }
    const double pages = pages_of(chip);
    state.counters["pages"] = pages;
    state.counters["write_us_per_page"] = write.seconds * 1e6 / pages;
    state.counters["read_us_per_page"] = read.seconds * 1e6 / pages;
    if (!allocs)
        return;
    state.counters["write_allocs_per_page"] = double(write.allocs) / pages;
    state.counters["read_allocs_per_page"] = double(read.allocs) / pages;
}

// The program's own cost per page, with a device that answers at once.
void BM_LooperSongHost(benchmark::State& state)
{
    const DWORD chip = DWORD(state.range(0));
    SQuietDebug quiet;
    CSimNand nand(*get_model_info(chip)->pNand);
    CNandDriver::prepare(&nand, chip);
    MidiDriverFactory old = SetMidiDriverFactory([](const std::string&)
                                                 { return std::unique_ptr<CMidiDriver>(new CNandDriver()); });
    {
        CUSBConnect link;
        if (!link.open(0) || !link.is_in_update_mode())
            state.SkipWithError("open failed");
        round_trip(state, link, chip, make_song(), true);
        state.counters["nand_bytes_held_per_song_byte"] = double(nand.bytesHeld()) / SONG_BYTES;
    }
    SetMidiDriverFactory(old);
    CUSBConnect::set_packet_size(DEFAULT_PACKET_SIZE);
}
BENCHMARK(BM_LooperSongHost)->Arg(PLAIN_CHIP)->Arg(VERIFY_CHIP)->Iterations(1)->Unit(benchmark::kMillisecond);

// Peak heap of the round trip over the song's size: the song, the simulated
// NAND and the read-back buffer. The song is dropped once it is written and
// the read-back buffer compared with it afterwards, as an export does.
void BM_LooperSongPeakMemory(benchmark::State& state)
{
    const DWORD chip = PLAIN_CHIP;
    SQuietDebug quiet;
    const SNandFlashConfig cfg = *get_model_info(chip)->pNand;
    CNandDriver::prepare(nullptr, chip);
    MidiDriverFactory old = SetMidiDriverFactory([](const std::string&)
                                                 { return std::unique_ptr<CMidiDriver>(new CNandDriver()); });
    for (auto _ : state)
    {
        const size_t base = heap_in_use();
        CHeapSampler sampler;
        {
            CSimNand nand(cfg);
            CNandDriver::prepare(&nand, chip);
            CUSBConnect link;
            if (!link.open(0))
                state.SkipWithError("open failed");
            CLooperSongData list(&link);
            list.set_random_source([] { return DWORD(3000); });
            list.load_song_info();
            {
                const std::vector<BYTE> song = make_song();
                sampler.sample();
                if (list.write_file(0, song.data(), SONG_BYTES, &sampler) != LOOPER_ACTION_SUCCESS)
                    state.SkipWithError("write failed");
                QCoreApplication::processEvents();
                sampler.sample();
            }
            list.load_song_info();
            const DWORD len = list.get_file_length(0);
            std::vector<BYTE> back(len);
            sampler.sample();
            if (list.read_file(0, back.data(), len, &sampler) != LOOPER_ACTION_SUCCESS)
                state.SkipWithError("read failed");
            QCoreApplication::processEvents();
            sampler.sample();
            if (!is_song(back, len))
                state.SkipWithError("round trip differs");
            state.counters["nand_bytes_held_per_song_byte"] = double(nand.bytesHeld()) / SONG_BYTES;
        }
        state.counters["peak_heap_per_song_byte"] = double(sampler.m_nPeak - base) / SONG_BYTES;
    }
    SetMidiDriverFactory(old);
    CUSBConnect::set_packet_size(DEFAULT_PACKET_SIZE);
}
BENCHMARK(BM_LooperSongPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// The simulated device as a looper of the model, its NAND empty.
void make_sim_looper(CSimDevice& dev, DWORD chip)
{
    dev.setName("Gizmo");
    dev.setHardwareInfo(0x010203, chip, 0x7E000, 0);
    dev.setMode(true);
    dev.attachNand(std::make_shared<CSimNand>(*get_model_info(chip)->pNand));
    dev.setLogging(false);
}

// The same round trip through the simulated device's thread, no reply delay.
void BM_LooperSongSimDevice(benchmark::State& state)
{
    const DWORD chip = DWORD(state.range(0));
    SQuietDebug quiet;
    CVirtualMidiBus::instance().reset();
    InstallTestMidiDriver();
    {
        CSimDevice dev("Bench Looper");
        make_sim_looper(dev, chip);
        CUSBConnect link;
        if (!link.open(0))
            state.SkipWithError("open failed");
        round_trip(state, link, chip, make_song(), false);
    }
    CVirtualMidiBus::instance().reset();
    CUSBConnect::set_packet_size(DEFAULT_PACKET_SIZE);
}
// What lost messages cost a song import through the simulated device: a
// minute of audio into the verifying looper, losing no message, or every
// 50th or 20th message each way. The song is read back without losses and
// compared.
void BM_LooperImportLosingMessages(benchmark::State& state)
{
    const size_t every = size_t(state.range(0));
    const DWORD chip = VERIFY_CHIP;
    // A minute of whole units: what is stored is the file's units.
    const DWORD unit = get_model_info(chip)->pNand->unit;
    const DWORD MINUTE = SONG_BYTES / 10 / unit * unit;
    SQuietDebug quiet;
    CVirtualMidiBus& bus = CVirtualMidiBus::instance();
    bus.reset();
    InstallTestMidiDriver();
    const std::vector<BYTE> whole = make_song();
    const std::vector<BYTE> song(whole.begin(), whole.begin() + MINUTE);
    {
        CSimDevice dev("Bench Looper");
        make_sim_looper(dev, chip);
        CUSBConnect link;
        if (!link.open(0))
            state.SkipWithError("open failed");
        size_t lost = 0;
        for (auto _ : state)
        {
            CLooperSongData list(&link);
            list.set_random_source([] { return DWORD(3000); });
            if (list.load_song_info() != LOOPER_ACTION_SUCCESS)
            {
                state.SkipWithError("load failed");
                break;
            }
            bus.countMessages();
            bus.loseEvery(every);
            const auto start = std::chrono::steady_clock::now();
            const ELooperActionResult written = list.write_file(0, song.data(), MINUTE, nullptr);
            state.SetIterationTime(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            lost = bus.droppedCount();
            bus.countMessages();
            list.load_song_info();
            const DWORD len = list.get_file_length(0);
            std::vector<BYTE> back(len);
            if (written != LOOPER_ACTION_SUCCESS || len < MINUTE ||
                list.read_file(0, back.data(), len, nullptr) != LOOPER_ACTION_SUCCESS ||
                !std::equal(song.begin(), song.end(), back.begin()))
            {
                state.SkipWithError(written != LOOPER_ACTION_SUCCESS ? "the import failed"
                                                                     : "the song read back differs");
                break;
            }
        }
        state.counters["lost_messages"] = double(lost);
    }
    bus.reset();
    CUSBConnect::set_packet_size(DEFAULT_PACKET_SIZE);
}
BENCHMARK(BM_LooperImportLosingMessages)
    ->Arg(0)
    ->Arg(50)
    ->Arg(20)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

BENCHMARK(BM_LooperSongSimDevice)
    ->Arg(PLAIN_CHIP)
    ->Arg(VERIFY_CHIP)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
} // namespace
