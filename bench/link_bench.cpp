// Throughput of the SysEx transport and the device link.
//
// Host-side figures use a driver that answers synchronously from send() with
// a prepared reply, so they show the link's own cost per chunk (no waits,
// no allocations); the simulated-device figures include a real round trip
// through another thread, optionally with a fixed device latency.
#include "support/SimDevice.h"
#include "support/VirtualMidiBus.h"

#include "USBConnect/USBConnect.h"
#include "USBConnect/USBPort.h"

#include <benchmark/benchmark.h>

#include "bench_alloc.h"
#include "bench_driver.h"

namespace
{
constexpr UINT MIB = 1024 * 1024;

// Answers every request at once, inside send(), from buffers prepared up
// front: acknowledgements for writes, read replies for reads.
class CEchoDriver : public CInstantDriver
{
  public:
    // Picks the reply by the command byte, head[2]: a read gets data built for it, a name query
    // the fixed name, anything else the acknowledgement.
    bool send(const unsigned char* data, size_t len, std::string&) override
    {
        // Unpack only the head of the request: command, area, address, length.
        BYTE head[16];
        // Stops after 16 unpacked bytes, so a large write costs the driver no more than a small
        // one.
        const size_t n = unpack(data, len, head, sizeof(head));
        // readReply() uses head[6] to head[13], hence at least 14 bytes.
        if (n >= 14 && head[2] == 0x23)
            answer(&readReply(head));
        else if (n >= 3 && head[2] == 0x11)
            answer(&m_vecName);
        else
            answer(&m_vecAck);
        return true;
    }

    // Must run before a link is opened on this driver, since send() answers straight from these
    // static buffers. Reserving here lets readReply() refill its two vectors without allocating,
    // as long as the reply fits the reserved size; otherwise the allocation would show up in the
    // link's count.
    static void prepare()
    {
        m_vecAck = SimPack(CSimDevice::makeAck(0));
        std::vector<uint8_t> name(27, 0);
        const char text[] = "FootCtrl_1";
        std::copy(text, text + 10, name.begin());
        m_vecName = SimPack(CSimDevice::makePacket(0x11, name));
        m_vecRead.reserve(MIDI_TRANSFER_BUFFER_SIZE);
        m_vecPacket.reserve(USB_CONNECT_BUFFER_SIZE);
    }

  private:
    // The reply for the request's area, address and length, built in place.
    std::vector<unsigned char>& readReply(const BYTE* head)
    {
        // The length is 24 bits, low byte first: 00 04 00 gives 1024.
        const UINT len = UINT(head[11]) | (UINT(head[12]) << 8) | (UINT(head[13]) << 16);
        m_vecPacket.assign({0x00, 0x59, 0x23});
        // The payload is the 8 echoed request bytes plus the data. For 1024 bytes of data it is
        // 1032, sent as 08 04 00.
        const UINT payload = len + 8;
        m_vecPacket.push_back(BYTE(payload));
        m_vecPacket.push_back(BYTE(payload >> 8));
        m_vecPacket.push_back(BYTE(payload >> 16));
        for (int i = 6; i < 14; ++i)
            m_vecPacket.push_back(head[i]);
        // 6 header bytes and 8 echoed bytes come before the data, which is a constant filler.
        m_vecPacket.resize(14 + len, 0x5A);
        // The checksum is the complement of the byte sum of the payload; the 6 header bytes stay
        // out of it.
        BYTE sum = 0;
        for (size_t i = 6; i < m_vecPacket.size(); ++i)
            sum = BYTE(sum + m_vecPacket[i]);
        m_vecPacket.push_back(BYTE(~sum));
        // Packing turns 7 bytes into 8, and the + 3 covers the rounding and one framing byte at
        // each end. For 1024 bytes of data the packet is 1039 bytes, so this gives 1187 + 3 =
        // 1190. The second resize cuts the vector to the length actually written.
        m_vecRead.resize(m_vecPacket.size() * 8 / 7 + 3);
        m_vecRead.resize(u8ToMidi(m_vecPacket.data(), UINT(m_vecPacket.size()), m_vecRead.data()));
        return m_vecRead;
    }

    // Static because the factory makes a new object for each driver asked for, while prepare()
    // fills the buffers once for all of them.
    static std::vector<unsigned char> m_vecAck;
    static std::vector<unsigned char> m_vecName;
    static std::vector<unsigned char> m_vecRead;
    static std::vector<BYTE> m_vecPacket;
};
std::vector<unsigned char> CEchoDriver::m_vecAck;
std::vector<unsigned char> CEchoDriver::m_vecName;
std::vector<unsigned char> CEchoDriver::m_vecRead;
std::vector<BYTE> CEchoDriver::m_vecPacket;

void BM_Pack(benchmark::State& state)
{
    std::vector<BYTE> src(size_t(state.range(0)), 0xA5);
    std::vector<BYTE> dst(src.size() * 2 + 4);
    for (auto _ : state)
        benchmark::DoNotOptimize(u8ToMidi(src.data(), UINT(src.size()), dst.data()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}
BENCHMARK(BM_Pack)->Arg(1024)->Arg(4111)->Arg(44000);

void BM_Unpack(benchmark::State& state)
{
    std::vector<BYTE> src(size_t(state.range(0)), 0xA5);
    std::vector<unsigned char> msg(src.size() * 2 + 4);
    // Packed once outside the loop and cut to its real length, so only receiving and reading are
    // timed.
    msg.resize(u8ToMidi(src.data(), UINT(src.size()), msg.data()));
    std::vector<BYTE> out(src.size());
    CMIDITranfer t;
    for (auto _ : state)
    {
        t.ReceiveEvent(&msg);
        benchmark::DoNotOptimize(t.read(out.data(), UINT(out.size()), 1));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}
BENCHMARK(BM_Unpack)->Arg(1024)->Arg(4111)->Arg(44000);

// The link's own cost per chunk when the reply is already there.
void BM_HostChunk(benchmark::State& state, bool write)
{
    CEchoDriver::prepare();
    // The previous factory is kept and put back at the end. The inner block destroys the link
    // before that happens.
    MidiDriverFactory old = SetMidiDriverFactory([](const std::string&)
                                                 { return std::unique_ptr<CMidiDriver>(new CEchoDriver()); });
    {
        CUSBConnect link;
        if (!link.open(0))
            state.SkipWithError("open failed");
        const UINT packet = UINT(state.range(0));
        CUSBConnect::set_packet_size(packet);
        std::vector<BYTE> data(MIB, 0x33);
        size_t allocs = 0;
        for (auto _ : state)
        {
            // g_nAllocs is never reset, so the transfer's share is the difference between two
            // readings. The guard's scope covers the transfer alone.
            const size_t before = g_nAllocs.load();
            bool ok;
            {
                SCountAllocs count;
                ok = write ? link.flash_write(FLASH_TYPE_DATA, 0, data.data(), MIB)
                           : link.flash_read(FLASH_TYPE_DATA, 0, data.data(), MIB);
            }
            allocs += g_nAllocs.load() - before;
            if (!ok)
                state.SkipWithError("transfer failed");
        }
        // A read reply carries 15 bytes besides its data: 14 in front and the checksum. A packet
        // size of 4111 thus leaves 4096 bytes of data, and 1 MiB takes 256 chunks.
        const double chunk = write ? packet : packet - 15;
        const double chunks = double(state.iterations()) * (MIB / chunk);
        // The rate is chunks / 1e6 per second, and inverting it gives microseconds per chunk: 2048
        // chunks in 0.01024 s are a rate of 0.2, shown as 5.
        state.counters["us_per_chunk"] =
            benchmark::Counter(chunks / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.counters["allocs_per_chunk"] = double(allocs) / chunks;
        state.SetBytesProcessed(int64_t(state.iterations()) * MIB);
    }
    SetMidiDriverFactory(old);
    // The packet size is a static setting that outlives the link, so the default is restored for
    // the benchmarks that follow.
    CUSBConnect::set_packet_size(DEFAULT_PACKET_SIZE);
}
BENCHMARK_CAPTURE(BM_HostChunk, write, true)->Arg(128)->Arg(1024)->Arg(4111)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostChunk, read, false)->Arg(128)->Arg(1024)->Arg(4111)->Unit(benchmark::kMillisecond);

// A round trip through the simulated device's thread, with its latency in µs.
void BM_SimDevice(benchmark::State& state, bool write)
{
    CVirtualMidiBus::instance().reset();
    InstallTestMidiDriver();
    {
        // Declared before the link, so that the link is destroyed first and the device is still
        // there while it closes.
        CSimDevice dev("Bench Device");
        dev.setName("FootCtrl_1");
        CUSBConnect link;
        if (!link.open(0))
            state.SkipWithError("open failed");
        const UINT packet = UINT(state.range(0));
        CUSBConnect::set_packet_size(packet);
        // Set only after open(), which keeps this delay out of the opening exchange.
        dev.setReplyDelayUs(int(state.range(1)));
        std::vector<BYTE> data(MIB, 0x33);
        for (auto _ : state)
        {
            const bool ok = write ? link.flash_write(FLASH_TYPE_DATA, 0, data.data(), MIB)
                                  : link.flash_read(FLASH_TYPE_DATA, 0, data.data(), MIB);
            if (!ok)
                state.SkipWithError("transfer failed");
            dev.clearLog();
        }
        const double chunk = write ? packet : packet - 15;
        const double chunks = double(state.iterations()) * (MIB / chunk);
        state.counters["us_per_chunk"] =
            benchmark::Counter(chunks / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.SetBytesProcessed(int64_t(state.iterations()) * MIB);
    }
    CVirtualMidiBus::instance().reset();
    CUSBConnect::set_packet_size(DEFAULT_PACKET_SIZE);
}
// The arguments are packet size and reply delay in microseconds. Real time is needed because
// waiting for the device's thread uses hardly any CPU time on the measuring thread, and
// us_per_chunk is a rate over the chosen clock.
BENCHMARK_CAPTURE(BM_SimDevice, write, true)
    ->Args({128, 0})
    ->Args({1024, 0})
    ->Args({4111, 0})
    ->Args({1024, 200})
    ->Args({4111, 200})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_SimDevice, read, false)
    ->Args({128, 0})
    ->Args({1024, 0})
    ->Args({4111, 0})
    ->Args({1024, 200})
    ->Args({4111, 200})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();
} // namespace
