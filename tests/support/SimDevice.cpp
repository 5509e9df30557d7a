/*
 * Simulates a device on the virtual MIDI bus, with one thread per device serving the messages the
 * host sends. A message is queued, unpacked from 7-bit SysEx, decoded, logged and held for its
 * simulated work time; then a test's handler or the built-in commands answer it from sparse memory
 * or an attached NAND. Replies pass through reply(), which applies injected faults before packing
 * and delivery. Device state is guarded by m_mxState and the queue by m_mxQueue, while the clock
 * and the count of pending work are shared by all devices. Where both are needed, the clock's
 * mutex is taken before m_mxQueue.
 */
#include "support/SimDevice.h"

#include "support/SimNand.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace
{
// Messages accepted but not yet finished, summed over all devices. Those held up by the driven
// clock are taken out until their device is woken.
std::atomic<int> g_nPending{0};

// Device time of all simulated devices, and the devices waiting on it.
struct SSimClock
{
    // One device thread blocked in work(). The object lives on that thread's stack, so it must
    // leave the waiters list before work() returns.
    struct SWaiter
    {
        const CSimDevice* pOwner;
        uint64_t due;
        bool boWoken;
        // Requests that came to the device while it waited: no work a host
        // could wait for until the device goes on.
        int* pDeferred;
        bool* pBlocked;
    };
    std::mutex mx;
    std::condition_variable cv;
    // Counted in polls, and moved only by advanceClock() and driveClock(). It plays no part while
    // boDriven is false, when work() sleeps in real time instead.
    uint64_t now = 0;
    bool boDriven = false;
    std::vector<SWaiter*> waiters;

    // Under mx: the waiter may go on, and counts as pending work again.
    void wake(SWaiter* w)
    {
        // A woken waiter stays listed until its thread runs again, so a second clock step can
        // reach it. Without this test its work would be added to the pending count twice.
        if (w->boWoken)
            return;
        w->boWoken = true;
        // The 1 is the request being worked on. With two more messages deferred behind it, the
        // count rises by 3, which balances what work() and receiveFromHost() kept out.
        g_nPending += 1 + *w->pDeferred;
        *w->pDeferred = 0;
        *w->pBlocked = false;
    }
};

SSimClock& SimClock()
{
    static SSimClock clock;
    return clock;
}

// Multi-byte numbers are little-endian: the bytes 34 12 00 give 0x1234.
uint32_t u24(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
}
uint32_t u32(const uint8_t* p)
{
    return u24(p) | (uint32_t(p[3]) << 24);
}
void put32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}
void put24(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 3; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}
} // namespace

// Spreads the bytes over 7-bit groups, lowest bits first, because SysEx data bytes must keep their
// top bit clear. The single byte 0xFF becomes 7F 01 and leaves as F0 7F 01 F7.
std::vector<uint8_t> SimPack(const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> out;
    // The extra 3 covers the two framing bytes and a last partial group.
    out.reserve(bytes.size() * 8 / 7 + 3);
    out.push_back(0xF0);
    uint32_t acc = 0;
    uint32_t bits = 0;
    for (uint8_t b : bytes)
    {
        acc |= uint32_t(b) << bits;
        bits += 8;
        // Up to 6 bits can be left from the byte before, so one more byte may bring 14 bits and
        // yield two groups.
        while (bits >= 7)
        {
            out.push_back(uint8_t(acc & 0x7F));
            acc >>= 7;
            bits -= 7;
        }
    }
    // The remaining 1 to 6 bits go out as a group of their own, with zeros above them.
    if (bits)
        out.push_back(uint8_t(acc & 0x7F));
    out.push_back(0xF7);
    return out;
}

// Reverses SimPack() on the body without its F0 and F7. For 7F 01 it collects 14 bits, emits 0xFF
// and drops the 6 padding bits; the padding is always shorter than a byte, so the original length
// comes back.
std::vector<uint8_t> SimUnpack(const uint8_t* body, size_t len)
{
    std::vector<uint8_t> out;
    uint32_t acc = 0;
    uint32_t bits = 0;
    for (size_t i = 0; i < len; ++i)
    {
        acc |= uint32_t(body[i] & 0x7F) << bits;
        bits += 7;
        // A single test is enough: at most 7 bits are waiting when 7 more arrive, so two whole
        // bytes can never be ready at once.
        if (bits >= 8)
        {
            out.push_back(uint8_t(acc & 0xFF));
            acc >>= 8;
            bits -= 8;
        }
    }
    return out;
}

CSimDevice::CSimDevice(const std::string& portName, bool plugNow) : m_strPort(portName)
{
    setName(portName.substr(0, 16));
    m_mapSector[1] = 262144; // a NAND block
    // The thread starts before the device is plugged in, so a consumer exists once the host can
    // reach the port.
    m_thread = std::thread([this] { run(); });
    if (plugNow)
        plug();
}

// The port goes first so that the host stops sending, then the thread is told to stop, released
// from the clock and joined. The join has to come before the members the thread uses are
// destroyed.
CSimDevice::~CSimDevice()
{
    unplug();
    {
        // The flag changes under the queue mutex, otherwise run() could test it, miss the
        // notification and then sleep on.
        std::lock_guard<std::mutex> lock(m_mxQueue);
        m_boStop = true;
    }
    m_cvQueue.notify_all();
    {
        // Work under way ends now: nothing it answers reaches anybody.
        SSimClock& clock = SimClock();
        std::lock_guard<std::mutex> lock(clock.mx);
        for (SSimClock::SWaiter* w : clock.waiters)
            if (w->pOwner == this)
                clock.wake(w);
        clock.cv.notify_all();
    }
    m_thread.join();
    // A mode change that was re-enumerating when the device went away plugs
    // it in again on the device thread; nothing may stay on the bus.
    unplug();
}

// ---- ports -------------------------------------------------------------------

void CSimDevice::plug(int inputIndex, int outputIndex)
{
    std::lock_guard<std::mutex> lock(m_mxState);
    // A nonzero input port marks the device as plugged, so plugging it twice adds no second pair
    // of ports.
    if (m_nInPort)
        return;
    m_nInPort = CVirtualMidiBus::instance().addInputPort(m_strPort, inputIndex);
    m_nOutPort = CVirtualMidiBus::instance().addOutputPort(m_strPort, this, outputIndex);
}

void CSimDevice::unplug()
{
    int in = 0;
    int out = 0;
    {
        // The port numbers are taken and zeroed under the lock, but the bus is called after it is
        // released. A second unplug() finds zeros and removes nothing.
        std::lock_guard<std::mutex> lock(m_mxState);
        in = m_nInPort;
        out = m_nOutPort;
        m_nInPort = 0;
        m_nOutPort = 0;
    }
    if (in)
        CVirtualMidiBus::instance().removePort(in);
    if (out)
        CVirtualMidiBus::instance().removePort(out);
}

bool CSimDevice::isPlugged() const
{
    std::lock_guard<std::mutex> lock(m_mxState);
    return m_nInPort != 0;
}

// ---- identity ----------------------------------------------------------------

void CSimDevice::setName(const std::string& name)
{
    // Shorter names are padded with zero bytes. A name of 16 characters fills the field and has no
    // terminator.
    std::array<uint8_t, 16> bytes{};
    std::memcpy(bytes.data(), name.data(), std::min<size_t>(16, name.size()));
    setNameBytes(bytes);
}

void CSimDevice::setNameBytes(const std::array<uint8_t, 16>& bytes)
{
    std::lock_guard<std::mutex> lock(m_mxState);
    m_arrName = bytes;
}

// Writes five little-endian words, 20 bytes in all, into area 0 at addr. The order in memory
// differs from the parameters: reserved comes fourth, before irBase.
void CSimDevice::setHardwareInfo(uint32_t version, uint32_t chipId, uint32_t bankAddr, uint32_t irBase,
                                 uint32_t addr, uint32_t reserved)
{
    std::vector<uint8_t> block;
    put32(block, version);
    put32(block, chipId);
    put32(block, bankAddr);
    put32(block, reserved);
    put32(block, irBase);
    setMemory(0, addr, block);
}

void CSimDevice::setMode(bool updateMode)
{
    m_boUpdate = updateMode;
}

bool CSimDevice::inUpdateMode() const
{
    return m_boUpdate;
}

// ---- memory ------------------------------------------------------------------

void CSimDevice::setSectorSize(uint8_t area, uint32_t bytes)
{
    std::lock_guard<std::mutex> lock(m_mxState);
    m_mapSector[area] = bytes;
}

uint32_t CSimDevice::sectorSize(uint8_t area) const
{
    std::lock_guard<std::mutex> lock(m_mxState);
    auto it = m_mapSector.find(area);
    // An area without a size of its own is erased one PAGE at a time.
    return it == m_mapSector.end() ? PAGE : it->second;
}

void CSimDevice::setMemory(uint8_t area, uint32_t addr, const std::vector<uint8_t>& bytes)
{
    std::lock_guard<std::mutex> lock(m_mxState);
    writeMemory(area, addr, bytes.data(), uint32_t(bytes.size()));
}

// Bytes that were never written, or were erased since, read as 0xFF.
std::vector<uint8_t> CSimDevice::memory(uint8_t area, uint32_t addr, uint32_t len) const
{
    std::lock_guard<std::mutex> lock(m_mxState);
    std::vector<uint8_t> out(len);
    for (uint32_t i = 0; i < len; ++i)
        out[i] = readByte(area, addr + i);
    return out;
}

// Adds up the bytes page by page and keeps the low 16 bits. Four unwritten bytes give 4 * 255 =
// 1020, or 0x03FC.
uint32_t CSimDevice::checksum16(uint8_t area, uint32_t addr, uint32_t len) const
{
    std::lock_guard<std::mutex> lock(m_mxState);
    uint32_t sum = 0;
    auto areaIt = m_mapMemory.find(area);
    // The bounds are 64 bits wide so that a range ending at the top of the 32-bit address space
    // does not wrap to 0 and end the loop early.
    uint64_t a = addr;
    const uint64_t end = uint64_t(addr) + len;
    while (a < end)
    {
        const uint32_t page = uint32_t(a / PAGE);
        const uint64_t pageEnd = std::min<uint64_t>(end, (uint64_t(page) + 1) * PAGE);
        const std::array<uint8_t, PAGE>* p = nullptr;
        if (areaIt != m_mapMemory.end())
        {
            auto it = areaIt->second.find(page);
            if (it != areaIt->second.end())
                p = &it->second;
        }
        // A page that was never stored counts as 0xFF bytes, matching what readByte() returns.
        // Overflow of the 32-bit sum does not alter its low 16 bits.
        for (uint64_t i = a; i < pageEnd; ++i)
            sum += p ? (*p)[i % PAGE] : 0xFF;
        a = pageEnd;
    }
    return sum & 0xFFFF;
}

void CSimDevice::eraseAll()
{
    std::lock_guard<std::mutex> lock(m_mxState);
    // Dropping the pages is the erase, since an absent page reads as 0xFF. An attached NAND keeps
    // its contents.
    m_mapMemory.clear();
}

// The caller must hold m_mxState, as for writeMemory() and eraseRange(). The mutex is not
// recursive, so these helpers cannot lock it themselves.
uint8_t CSimDevice::readByte(uint8_t area, uint32_t addr) const
{
    auto areaIt = m_mapMemory.find(area);
    if (areaIt == m_mapMemory.end())
        return 0xFF;
    auto it = areaIt->second.find(addr / PAGE);
    return it == areaIt->second.end() ? 0xFF : it->second[addr % PAGE];
}

// Replaces bytes outright, with no erase needed beforehand. Pages are created on the first write
// to them.
void CSimDevice::writeMemory(uint8_t area, uint32_t addr, const uint8_t* data, uint32_t len)
{
    auto& pages = m_mapMemory[area];
    for (uint32_t i = 0; i < len; ++i)
    {
        const uint32_t a = addr + i;
        auto it = pages.find(a / PAGE);
        if (it == pages.end())
        {
            std::array<uint8_t, PAGE> blank;
            // The rest of a new page has to read as erased, not as zero.
            blank.fill(0xFF);
            it = pages.emplace(a / PAGE, blank).first;
        }
        it->second[a % PAGE] = data[i];
    }
}

// Sets the range back to 0xFF without creating pages. A range from the middle of page 0 to the end
// of page 1 fills half of page 0 and removes page 1 from the map.
void CSimDevice::eraseRange(uint8_t area, uint32_t addr, uint32_t len)
{
    auto& pages = m_mapMemory[area];
    uint64_t a = addr;
    const uint64_t end = uint64_t(addr) + len;
    while (a < end)
    {
        const uint32_t page = uint32_t(a / PAGE);
        const uint64_t pageStart = uint64_t(page) * PAGE;
        const uint64_t pageEnd = std::min<uint64_t>(end, pageStart + PAGE);
        auto it = pages.find(page);
        if (it != pages.end())
        {
            if (a == pageStart && pageEnd == pageStart + PAGE)
                pages.erase(it);
            else
                std::fill(it->second.begin() + (a - pageStart), it->second.begin() + (pageEnd - pageStart),
                          0xFF);
        }
        a = pageEnd;
    }
}

// ---- behaviour ---------------------------------------------------------------

void CSimDevice::setHandler(Handler handler)
{
    std::lock_guard<std::mutex> lock(m_mxState);
    m_handler = std::move(handler);
}

void CSimDevice::setRequestHook(RequestHook hook)
{
    std::lock_guard<std::mutex> lock(m_mxState);
    m_requestHook = std::move(hook);
}

void CSimDevice::injectFault(const SSimFault& fault)
{
    std::lock_guard<std::mutex> lock(m_mxState);
    m_vecFaults.push_back(fault);
}

void CSimDevice::clearFaults()
{
    std::lock_guard<std::mutex> lock(m_mxState);
    m_vecFaults.clear();
}

// Finds the first fault, in order of injection, that matches the command; a negative nCmd matches
// every command. With nSkip 2 and nTimes 1, two matching calls pass, the third gets the fault and
// the entry is removed.
bool CSimDevice::takeFault(uint8_t cmd, SSimFault& out)
{
    std::lock_guard<std::mutex> lock(m_mxState);
    for (auto it = m_vecFaults.begin(); it != m_vecFaults.end(); ++it)
    {
        if (it->nCmd >= 0 && it->nCmd != cmd)
            continue;
        if (it->nSkip > 0)
        {
            --it->nSkip;
            // The search ends here, so while a fault is still skipping, later faults for the same
            // command are not considered.
            return false;
        }
        out = *it;
        // An entry whose nTimes is 0 or less from the start is never used up and stays until
        // clearFaults().
        if (it->nTimes > 0 && --it->nTimes == 0)
            m_vecFaults.erase(it);
        return true;
    }
    return false;
}

// ---- device time ---------------------------------------------------------------

void CSimDevice::setWorkPolls(int cmd, unsigned polls)
{
    std::lock_guard<std::mutex> lock(m_mxState);
    m_mapWorkPolls[cmd] = polls;
}

void CSimDevice::advanceClock(unsigned polls)
{
    SSimClock& clock = SimClock();
    std::lock_guard<std::mutex> lock(clock.mx);
    clock.now += polls;
    // Waiters are only marked here; each thread removes its own entry once it runs again.
    for (SSimClock::SWaiter* w : clock.waiters)
        if (clock.now >= w->due)
            clock.wake(w);
    clock.cv.notify_all();
}

// Switches between real sleeping and a clock moved by advanceClock(). Everyone waiting is
// released, because due times set on the old count mean nothing once it restarts at 0.
void CSimDevice::driveClock(bool driven)
{
    SSimClock& clock = SimClock();
    std::lock_guard<std::mutex> lock(clock.mx);
    clock.boDriven = driven;
    clock.now = 0;
    for (SSimClock::SWaiter* w : clock.waiters)
        clock.wake(w);
    clock.cv.notify_all();
}

// Holds the device thread for the time set for this request. On a driven clock at 5, a request of
// 3 polls is due at 8 and goes on when advanceClock() reaches that.
void CSimDevice::work(const SSimRequest& r)
{
    unsigned polls = 0;
    {
        std::lock_guard<std::mutex> lock(m_mxState);
        // Key -2 stands for anything that is not a packet, and -1 is the fallback for requests
        // without an entry. An entry of 0 therefore exempts one command from the fallback.
        auto it = m_mapWorkPolls.find(r.eKind == SSimRequest::KIND_PACKET ? int(r.cmd) : -2);
        if (it == m_mapWorkPolls.end())
            it = m_mapWorkPolls.find(-1);
        if (it != m_mapWorkPolls.end())
            polls = it->second;
    }
    if (polls == 0)
        return;
    SSimClock& clock = SimClock();
    std::unique_lock<std::mutex> lock(clock.mx);
    if (!clock.boDriven)
    {
        // One poll is one real millisecond here. The shared clock is unlocked first so that a
        // sleeping device does not hold up the others.
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(polls));
        return;
    }
    SSimClock::SWaiter w{this, clock.now + polls, false, &m_nDeferred, &m_boClockBlocked};
    clock.waiters.push_back(&w);
    // Waiting for time to pass is no work a host could wait for, and nor are
    // the requests queued behind it.
    {
        std::lock_guard<std::mutex> queueLock(m_mxQueue);
        // Holding the clock mutex from here until the wait keeps receiveFromHost() out, so no
        // message can slip in between this count and the blocked flag and be counted wrongly.
        m_nDeferred = int(m_queue.size());
    }
    m_boClockBlocked = true;
    // With one request in hand and two queued, 3 leave the count. Messages that arrive later raise
    // m_nDeferred instead.
    g_nPending -= 1 + m_nDeferred;
    // The wait releases the clock mutex, which lets advanceClock() and other devices in, and holds
    // it again when the entry is erased.
    clock.cv.wait(lock, [&w] { return w.boWoken; });
    clock.waiters.erase(std::find(clock.waiters.begin(), clock.waiters.end(), &w));
}

// ---- the request log -----------------------------------------------------------

std::vector<SSimRequest> CSimDevice::requests() const
{
    std::lock_guard<std::mutex> lock(m_mxState);
    // Returns a copy, so the caller can walk the log while the device thread goes on appending.
    return m_vecLog;
}

std::vector<SSimRequest> CSimDevice::packets(uint8_t cmd) const
{
    std::lock_guard<std::mutex> lock(m_mxState);
    std::vector<SSimRequest> out;
    for (const SSimRequest& r : m_vecLog)
        if (r.eKind == SSimRequest::KIND_PACKET && r.cmd == cmd)
            out.push_back(r);
    return out;
}

size_t CSimDevice::requestCount() const
{
    std::lock_guard<std::mutex> lock(m_mxState);
    return m_vecLog.size();
}

void CSimDevice::clearLog()
{
    std::lock_guard<std::mutex> lock(m_mxState);
    m_vecLog.clear();
}

// Waits until the log holds count entries in total since the last clearLog(), not count new ones.
// Returns false on timeout.
bool CSimDevice::waitForRequests(size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_mxState);
    return m_cvLog.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [&] { return m_vecLog.size() >= count; });
}

// ---- the device thread ---------------------------------------------------------

int CSimDevice::pendingWork()
{
    return g_nPending.load();
}

void CSimDevice::receiveFromHost(const uint8_t* data, size_t len)
{
    {
        SSimClock& clock = SimClock();
        // The clock mutex covers both the choice of counter and the queueing, so work() cannot
        // start or end a wait between the two.
        std::lock_guard<std::mutex> clockLock(clock.mx);
        if (m_boClockBlocked)
            ++m_nDeferred;
        else
            ++g_nPending;
        std::lock_guard<std::mutex> lock(m_mxQueue);
        m_queue.emplace_back(data, data + len);
    }
    m_cvQueue.notify_one();
}

void CSimDevice::run()
{
    for (;;)
    {
        std::vector<uint8_t> message;
        {
            std::unique_lock<std::mutex> lock(m_mxQueue);
            m_cvQueue.wait(lock, [this] { return m_boStop || !m_queue.empty(); });
            // Stopping takes precedence over queued messages. They are discarded and taken off the
            // shared count, which would otherwise stay too high for the other devices.
            if (m_boStop)
            {
                g_nPending -= int(m_queue.size());
                m_queue.clear();
                return;
            }
            message = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // Runs without the queue lock, so the host can keep sending meanwhile. The count drops
        // only afterwards, when a reply sent by handle() has already been delivered.
        handle(message);
        --g_nPending;
    }
}

// Decodes a message into a packet, a four-byte message or free SysEx, logs it, and then offers it
// to the test's handler before the built-in answers.
void CSimDevice::handle(const std::vector<uint8_t>& message)
{
    SSimRequest r;
    r.message = message;
    // The size is tested first because front() and back() are undefined on an empty vector.
    if (message.size() < 2 || message.front() != 0xF0 || message.back() != 0xF7)
    {
        r.eKind = SSimRequest::KIND_FREE_SYSEX;
    }
    else
    {
        r.bytes = SimUnpack(message.data() + 1, message.size() - 2);
        const std::vector<uint8_t>& b = r.bytes;
        // A packet is 00 59, the command, a 24-bit payload length, the payload and a checksum
        // byte, so its size is the length plus 7. An empty packet is exactly 7 bytes.
        if (b.size() >= 7 && b[0] == 0x00 && b[1] == 0x59 && u24(&b[3]) + 7 == b.size())
        {
            r.eKind = SSimRequest::KIND_PACKET;
            r.cmd = b[2];
            const uint8_t* p = &b[6];
            switch (r.cmd)
            {
            case 0x21:
                r.type = p[0];
                r.addr = u32(p + 1);
                break;
            case 0x22:
            case 0x30:
                r.type = p[0];
                r.addr = u32(p + 1);
                r.len = u24(p + 5);
                r.data.assign(p + 8, p + 8 + std::min<size_t>(r.len, b.size() - 15));
                break;
            case 0x23:
                r.type = p[0];
                r.addr = u32(p + 1);
                r.len = u24(p + 5);
                break;
            case 0x24:
                r.type = p[0];
                r.addr = u32(p + 1);
                // The checksum command carries a 32-bit length, where read and write carry 24
                // bits.
                r.len = u32(p + 5);
                break;
            default:
                r.data.assign(p, p + u24(&b[3]));
                break;
            }
        }
        else if (b.size() == 4 && b[0] == 0x59)
        {
            r.eKind = SSimRequest::KIND_FOUR_BYTE;
            r.cmd = b[1];
        }
        else
        {
            r.eKind = SSimRequest::KIND_FREE_SYSEX;
        }
    }

    // Handler and hook are copied under the lock and called without it, so they may use device
    // methods that take m_mxState, and a test may replace them at any time.
    Handler handler;
    RequestHook hook;
    {
        std::lock_guard<std::mutex> lock(m_mxState);
        // Logging comes before work and reply, so a test woken by waitForRequests() cannot assume
        // that the answer has been sent.
        if (m_boLog)
            m_vecLog.push_back(r);
        handler = m_handler;
        hook = m_requestHook;
    }
    m_cvLog.notify_all();
    // The hook runs before the simulated work time, when nothing has been changed or answered yet.
    if (hook)
        hook(r);
    work(r);

    // Returning true means the handler has dealt with the request, and the built-in answer is left
    // out.
    if (handler && handler(*this, r))
        return;

    if (r.eKind == SSimRequest::KIND_PACKET)
        handlePacket(r);
    else if (r.eKind == SSimRequest::KIND_FOUR_BYTE && (r.cmd == 0x31 || r.cmd == 0x41))
        reply({0x59, r.cmd, r.bytes[2], m_byMicStatus.load()}, r.cmd);
}

void CSimDevice::attachNand(std::shared_ptr<CSimNand> nand)
{
    std::lock_guard<std::mutex> lock(m_mxState);
    // A null pointer detaches the NAND, and area 1 is then served from the plain memory again.
    m_pNand = std::move(nand);
}

// Serves erase, write, read and checksum for area 1 from the attached NAND. False leaves the
// request to the handlers after it.
bool CSimDevice::handleNand(const SSimRequest& r)
{
    std::vector<uint8_t> packet;
    {
        std::lock_guard<std::mutex> lock(m_mxState);
        if (!m_pNand || r.type != 1)
            return false;
        switch (r.cmd)
        {
        case 0x21:
            packet = makeAck(m_pNand->erase(r.addr));
            break;
        case 0x22:
            packet = makeAck(m_pNand->write(r.addr, r.data.data(), uint32_t(r.data.size())));
            break;
        case 0x23:
        {
            std::vector<uint8_t> data(r.len);
            m_pNand->read(r.addr, data.data(), r.len);
            packet = makeReadReply(r.type, r.addr, data);
            break;
        }
        case 0x24:
        {
            const uint32_t sum = m_pNand->checksum(r.addr, r.len);
            packet.push_back(r.type);
            put32(packet, r.addr);
            put32(packet, r.len);
            packet.push_back(uint8_t(sum));
            packet.push_back(uint8_t(sum >> 8));
            packet = makePacket(0x24, packet);
            break;
        }
        default:
            return false;
        }
    }
    // Sent after the lock is released, since reply() takes m_mxState again in takeFault() and
    // deliver().
    reply(std::move(packet), r.cmd);
    return true;
}

// Imitates a store that finishes after a number of status reads. With m_nSlotStoreReads at 3, the
// reads after a store return 00, 00, FF; at 0 they never report it stored, and a negative value
// turns this off.
bool CSimDevice::handleSlotStore(const SSimRequest& r)
{
    constexpr uint8_t DATA_AREA = 5;
    constexpr uint32_t STORE_BASE = 0xF0000000;
    constexpr uint32_t STORE_END = 0xF0000200; // amp slots from 0, cab slots from 0x100
    const int readsUntilStored = m_nSlotStoreReads.load();
    if (readsUntilStored < 0 || r.type != DATA_AREA)
        return false;
    if (r.cmd == 0x22 && r.addr >= STORE_BASE && r.addr < STORE_END && r.len == 1)
    {
        {
            std::lock_guard<std::mutex> lock(m_mxState);
            // Each store restarts the count, so earlier status reads do not shorten the wait.
            m_nStatusReads = 0;
            m_boStoreSeen = true;
        }
        reply(makeAck(0), r.cmd);
        return true;
    }
    // Status is read at the base address alone, whichever slot was stored. Other reads fall
    // through to plain memory.
    if (r.cmd == 0x23 && r.addr == STORE_BASE && r.len == 1)
    {
        bool stored = false;
        {
            std::lock_guard<std::mutex> lock(m_mxState);
            ++m_nStatusReads;
            stored = m_boStoreSeen && readsUntilStored > 0 && m_nStatusReads >= readsUntilStored;
        }
        reply(makeReadReply(r.type, r.addr, {uint8_t(stored ? 0xFF : 0x00)}), r.cmd);
        return true;
    }
    return false;
}

void CSimDevice::handlePacket(const SSimRequest& r)
{
    // NAND and slot store come first because they overlap commands and areas that the cases below
    // would also answer.
    if (handleNand(r) || handleSlotStore(r))
        return;
    switch (r.cmd)
    {
    case 0x11:
    { // name query
        // The 16 name bytes are followed by 11 zeros.
        std::vector<uint8_t> payload(27, 0);
        {
            std::lock_guard<std::mutex> lock(m_mxState);
            std::copy(m_arrName.begin(), m_arrName.end(), payload.begin());
        }
        reply(makePacket(0x11, payload), r.cmd);
        break;
    }
    case 0x12: // mode query
        if (m_boAnswerMode)
            reply(makePacket(0x12, {uint8_t(m_boUpdate ? 0 : 1), 0, 0, 0, 0, 0}), r.cmd);
        break;
    case 0x20: // codec query
        reply(makePacket(0x20, {0x34, 0x12}), r.cmd);
        break;
    case 0x21:
    { // erase the sector that holds the address
        // Read before locking, because sectorSize() takes the same mutex.
        const uint32_t sector = sectorSize(r.type);
        {
            std::lock_guard<std::mutex> lock(m_mxState);
            // Rounds down to the start of the sector. With sectors of 262144 bytes, address 300000
            // erases from 262144 up to, but not including, 524288.
            eraseRange(r.type, r.addr - r.addr % sector, sector);
        }
        reply(makeAck(0), r.cmd);
        break;
    }
    case 0x22: // write, or store when the length is 0
        if (!r.data.empty())
        {
            std::lock_guard<std::mutex> lock(m_mxState);
            writeMemory(r.type, r.addr, r.data.data(), uint32_t(r.data.size()));
        }
        reply(makeAck(0), r.cmd);
        break;
    case 0x23:
        reply(makeReadReply(r.type, r.addr, memory(r.type, r.addr, r.len)), r.cmd);
        break;
    case 0x24:
    {
        std::vector<uint8_t> payload;
        payload.push_back(r.type);
        put32(payload, r.addr);
        put32(payload, r.len);
        const uint32_t sum = checksum16(r.type, r.addr, r.len);
        payload.push_back(uint8_t(sum));
        payload.push_back(uint8_t(sum >> 8));
        reply(makePacket(0x24, payload), r.cmd);
        break;
    }
    case 0x50:
    { // mode change: leave the bus and come back in the other mode
        SSimFault f;
        // A mode change has no reply, so the fault is taken here instead of in reply(). NO_REPLY
        // makes the device ignore the command; other kinds are used up without effect.
        if (takeFault(r.cmd, f) && f.eKind == SSimFault::NO_REPLY)
            break;
        m_boUpdate = !m_boUpdate;
        ++m_nModeChanges;
        unplug();
        // No lock is held during the pause, but the device thread is busy, so queued messages wait
        // until the device is back.
        std::this_thread::sleep_for(std::chrono::milliseconds(m_nReenumMs.load()));
        plug();
        break;
    }
    default: // 0x30 answers, 0x31, 0x51, 0x52, 0x53, 0x00: no reply
        break;
    }
}

// Frames a payload and appends the complement of its byte sum. An ack with code 0 becomes 00 59
// 00, 01 00 00, 00, FF; with code 1 the last two bytes are 01 FE.
std::vector<uint8_t> CSimDevice::makePacket(uint8_t cmd, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> p = {0x00, 0x59, cmd};
    put24(p, uint32_t(payload.size()));
    p.insert(p.end(), payload.begin(), payload.end());
    uint8_t sum = 0;
    for (uint8_t b : payload)
        sum = uint8_t(sum + b);
    if (!payload.empty())
        p.push_back(uint8_t(~sum));
    else
        p.push_back(0xFF);
    return p;
}

std::vector<uint8_t> CSimDevice::makeAck(uint8_t code)
{
    return makePacket(0x00, {code});
}

// Repeats area, address and length ahead of the data. In the finished packet these stand at
// offsets 6, 7 and 11, and the data starts at 14.
std::vector<uint8_t> CSimDevice::makeReadReply(uint8_t area, uint32_t addr, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> payload;
    payload.push_back(area);
    put32(payload, addr);
    put24(payload, uint32_t(data.size()));
    payload.insert(payload.end(), data.begin(), data.end());
    return makePacket(0x23, payload);
}

// Applies at most one fault, then sends the packet. The command is the request's, since an ack
// carries command 0x00 and could not be matched to what it answers.
void CSimDevice::reply(std::vector<uint8_t> packet, uint8_t requestCmd)
{
    SSimFault f;
    const bool faulty = takeFault(requestCmd, f);
    int pieces = 1;
    bool stray = false;
    bool foreign = false;
    if (faulty)
    {
        // Recomputes the checksum after a payload change, so that the host sees a valid packet
        // with one wrong field and not merely a bad checksum.
        auto fixSum = [&packet]()
        {
            if (packet.size() < 7)
                return;
            // The length field may claim more than the packet holds, so the sum stops before the
            // final checksum byte.
            const uint32_t n = std::min<uint32_t>(u24(&packet[3]), uint32_t(packet.size() - 7));
            uint8_t sum = 0;
            for (uint32_t i = 0; i < n; ++i)
                sum = uint8_t(sum + packet[6 + i]);
            packet.back() = n ? uint8_t(~sum) : 0xFF;
        };
        switch (f.eKind)
        {
        case SSimFault::NO_REPLY:
            return;
        case SSimFault::DISAPPEAR:
            unplug();
            return;
        case SSimFault::SHORT_REPLY:
            // Removes one byte when no count is given, and never more than the packet has.
            packet.resize(packet.size() - std::min<size_t>(packet.size(), size_t(f.nParam ? f.nParam : 1)));
            break;
        case SSimFault::LONG_REPLY:
            packet.insert(packet.end(), size_t(f.nParam ? f.nParam : 1), 0x55);
            break;
        case SSimFault::BAD_CHECKSUM:
            packet.back() = uint8_t(packet.back() ^ 0x5A);
            break;
        case SSimFault::NAK:
            packet = makeAck(uint8_t(f.nParam ? f.nParam : 1));
            break;
        case SSimFault::WRONG_ECHO:
            // Bytes 7 to 10 must exist. An ack has only 8 bytes and passes unchanged.
            if (packet.size() > 10)
            {
                const uint32_t addr = u32(&packet[7]) + 1;
                for (int i = 0; i < 4; ++i)
                    packet[7 + i] = uint8_t(addr >> (8 * i));
                fixSum();
            }
            break;
        case SSimFault::WRONG_AREA:
            if (packet.size() > 10)
            {
                packet[6] = uint8_t(packet[6] + 1);
                fixSum();
            }
            break;
        case SSimFault::WRONG_ECHO_LEN:
            // Lowers the repeated length by one while the data stays whole, so the two disagree.
            if (packet.size() > 13)
            {
                const uint32_t len = u24(&packet[11]) - 1;
                for (int i = 0; i < 3; ++i)
                    packet[11 + i] = uint8_t(len >> (8 * i));
                fixSum();
            }
            break;
        case SSimFault::WRONG_COMMAND:
            // The checksum covers the payload alone, so it stays valid with another command.
            if (packet.size() > 2)
                packet[2] = uint8_t(f.nParam);
            break;
        case SSimFault::CORRUPT_LENGTH:
            if (packet.size() > 5)
                packet[3] = packet[4] = packet[5] = 0xFF;
            break;
        case SSimFault::SPLIT_REPLY:
            pieces = f.nParam > 1 ? f.nParam : 3;
            break;
        case SSimFault::STRAY_BYTES:
            stray = true;
            break;
        case SSimFault::FOREIGN_SYSEX:
            foreign = true;
            break;
        case SSimFault::WRONG_SUM:
            if (packet.size() > 16)
            {
                // In a checksum reply, offset 15 is the low byte of the sum, after area, 32-bit
                // address and 32-bit length. In a read reply it is the second data byte.
                packet[15] = uint8_t(packet[15] + 1);
                fixSum();
            }
            break;
        }
    }

    // A device's latency; spun rather than slept, since a sleep of a few
    // hundred microseconds overshoots by as much again.
    const int delay = m_nDelayUs.load();
    if (delay > 0)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(delay);
        while (std::chrono::steady_clock::now() < until)
        {
        }
    }

    // Both kinds of extra traffic go out as separate deliveries ahead of the real reply, which
    // follows undamaged.
    if (stray)
        deliver({0x12, 0x34, 0x7F});
    if (foreign)
        deliver({0xF0, 0x7E, 0x7F, 0x06, 0x02, 0x00, 0x20, 0x33, 0x01, 0x00, 0xF7});
    const std::vector<uint8_t> sysex = SimPack(packet);
    if (pieces <= 1)
    {
        deliver(sysex);
        return;
    }
    // Rounded up so that no more than the requested pieces result. A packed ack is 12 bytes, which
    // in 3 pieces gives 4, 4 and 4.
    const size_t step = (sysex.size() + size_t(pieces) - 1) / size_t(pieces);
    for (size_t at = 0; at < sysex.size(); at += step)
        deliver(std::vector<uint8_t>(sysex.begin() + at, sysex.begin() + std::min(sysex.size(), at + step)));
}

// Sends bytes to the host as they are. The port is read under the lock but used after it; an
// unplugged device drops the bytes silently.
void CSimDevice::deliver(const std::vector<uint8_t>& sysex)
{
    int in = 0;
    {
        std::lock_guard<std::mutex> lock(m_mxState);
        in = m_nInPort;
    }
    if (in)
        CVirtualMidiBus::instance().deliverToHost(in, sysex.data(), sysex.size());
}

// Sends a request the device starts itself. It goes straight to deliver(), so neither faults nor
// the reply delay apply.
void CSimDevice::sendDeviceRequest(uint8_t area, uint32_t addr, uint32_t len)
{
    std::vector<uint8_t> payload;
    payload.push_back(area);
    put32(payload, addr);
    put24(payload, len);
    deliver(SimPack(makePacket(0x30, payload)));
}

void CSimDevice::sendRaw(const std::vector<uint8_t>& midi)
{
    // No packing or framing is added, so a test can send malformed or partial messages.
    deliver(midi);
}
