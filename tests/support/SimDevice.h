#pragma once

#include "support/VirtualMidiBus.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CSimNand;

// One request as the simulated device understood it.
struct SSimRequest
{
    enum EKind
    {
        KIND_PACKET,     // 00 59 cmd len payload cs
        KIND_FOUR_BYTE,  // 59 a b c (microphone and free commands)
        KIND_FREE_SYSEX, // anything else: a raw SysEx of the host
    };
    EKind eKind = KIND_PACKET;
    uint8_t cmd = 0;
    uint8_t type = 0; // flash area of flash commands
    uint32_t addr = 0;
    uint32_t len = 0;             // length field of flash commands
    std::vector<uint8_t> data;    // data of a write or device-request answer
    std::vector<uint8_t> bytes;   // the unpacked bytes (packets, four-byte commands)
    std::vector<uint8_t> message; // the SysEx message as it arrived (F0 ... F7)
};

// A fault applied to the device's next reply (or replies) to a matching request.
struct SSimFault
{
    enum EKind
    {
        NO_REPLY,       // say nothing
        SHORT_REPLY,    // drop the last nParam bytes of the reply packet
        LONG_REPLY,     // append nParam extra bytes to the reply packet
        BAD_CHECKSUM,   // flip the checksum byte
        NAK,            // acknowledge with code nParam (default 1)
        WRONG_ECHO,     // echo address + 1 in a read or checksum reply
        WRONG_ECHO_LEN, // echo length - 1 in a read reply (same reply size)
        WRONG_AREA,     // echo area + 1 in a read or checksum reply
        WRONG_COMMAND,  // reply command byte replaced by nParam
        CORRUPT_LENGTH, // payload length field says 0xFFFFFF
        SPLIT_REPLY,    // deliver the SysEx in nParam pieces (default 3)
        STRAY_BYTES,    // send a few non-SysEx bytes before the reply
        WRONG_SUM,      // a checksum reply with a different 16-bit sum
        DISAPPEAR,      // unplug on this request, no reply
        FOREIGN_SYSEX,  // send a SysEx that is no packet (a universal identity reply) before the reply
    };
    EKind eKind = NO_REPLY;
    int nCmd = -1;  // command byte to match, -1 = any request
    int nSkip = 0;  // let this many matching requests pass first
    int nTimes = 1; // how many matching requests it applies to, -1 = all
    int nParam = 0;
};

// A simulated device: speaks the device side of the packet protocol over
// SysEx on the virtual MIDI bus, from its own thread, with sparse memory per
// area, a configurable identity, a request log and faults on demand.
class CSimDevice : public CVirtualMidiBus::IEndpoint
{
  public:
    // Memory page of the sparse store; erased memory reads 0xFF.
    static constexpr uint32_t PAGE = 4096;

    explicit CSimDevice(const std::string& portName = "Sim Device", bool plugNow = true);
    ~CSimDevice() override;

    CSimDevice(const CSimDevice&) = delete;
    CSimDevice& operator=(const CSimDevice&) = delete;

    // ---- ports
    void plug(int inputIndex = -1, int outputIndex = -1);
    void unplug();
    bool isPlugged() const;
    std::string portName() const { return m_strPort; }
    void setPortName(const std::string& name) { m_strPort = name; }

    // ---- identity
    void setName(const std::string& name); // up to 16 raw bytes, zero padded
    void setNameBytes(const std::array<uint8_t, 16>& bytes);
    // Writes the 20-byte hardware-information block into system flash.
    void setHardwareInfo(uint32_t version, uint32_t chipId, uint32_t bankAddr, uint32_t irBase,
                         uint32_t addr = 0x2100, uint32_t reserved = 0);
    void setMode(bool updateMode);
    bool inUpdateMode() const;
    // After a mode change the device leaves the bus for this long, then comes back.
    void setReenumerateDelayMs(int ms) { m_nReenumMs = ms; }
    // Whether the device answers the mode query (some devices only know their name).
    void setAnswersModeQuery(bool on) { m_boAnswerMode = on; }
    int modeChangeCount() const { return m_nModeChanges.load(); }

    // ---- memory
    void setSectorSize(uint8_t area, uint32_t bytes);
    uint32_t sectorSize(uint8_t area) const;
    void setMemory(uint8_t area, uint32_t addr, const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> memory(uint8_t area, uint32_t addr, uint32_t len) const;
    uint32_t checksum16(uint8_t area, uint32_t addr, uint32_t len) const;
    void eraseAll();

    // ---- NAND (area 1 of a looper)
    // Once attached, erase, write, read and checksum requests of area 1 go to
    // the chip. Tests reach it between link operations.
    void attachNand(std::shared_ptr<CSimNand> nand);
    CSimNand* nand() const { return m_pNand.get(); }

    // ---- behaviour
    // Called on the device thread before the default handling; return true
    // when the handler answered (or chose silence) itself.
    typedef std::function<bool(CSimDevice&, const SSimRequest&)> Handler;
    void setHandler(Handler handler);
    // Called on the device thread with every request before it is handled
    // (and before any handler), so a test can act while the host waits for
    // the reply, e.g. deliver input to the editor that sent it.
    typedef std::function<void(const SSimRequest&)> RequestHook;
    void setRequestHook(RequestHook hook);
    void setReplyDelayUs(int us) { m_nDelayUs = us; }
    // Device time: the device works this many polls on each request of the
    // command (cmd -1: on every request without a time of its own) before it
    // answers, and requests that come meanwhile wait their turn, as a device
    // that answers in order does. Polls are the host's while a CPollClock
    // counts them, else milliseconds.
    void setWorkPolls(int cmd, unsigned polls);
    // Moves the device time of every simulated device on; a device whose
    // work is then done counts as pending work again before this returns.
    static void advanceClock(unsigned polls);
    // While driven, device time moves only by advanceClock(); undriven, it
    // is the real time. Undriving lets every device at work go on at once.
    static void driveClock(bool driven);
    void injectFault(const SSimFault& fault);
    void clearFaults();
    void setMicStatus(uint8_t status) { m_byMicStatus = status; }
    // The amp and cab units' slot store in the data area (5): a one-byte
    // write at 0xF0000000 + slot or 0xF0000100 + slot is a store command, not
    // memory; the status byte read at 0xF0000000 then reads 0x00 until the
    // nth read after the command and 0xFF from then on (n = 0: never).
    // Until this is called those addresses are plain memory.
    void setSlotStoreReads(int n) { m_nSlotStoreReads = n; }

    // ---- replies (also for handlers)
    void reply(std::vector<uint8_t> packet, uint8_t requestCmd);
    static std::vector<uint8_t> makePacket(uint8_t cmd, const std::vector<uint8_t>& payload);
    static std::vector<uint8_t> makeAck(uint8_t code);
    static std::vector<uint8_t> makeReadReply(uint8_t area, uint32_t addr, const std::vector<uint8_t>& data);

    // ---- what the device sends on its own
    void sendDeviceRequest(uint8_t area, uint32_t addr, uint32_t len);
    void sendRaw(const std::vector<uint8_t>& midi);

    // ---- the request log
    // On by default; long benchmarks turn it off.
    void setLogging(bool on) { m_boLog = on; }
    std::vector<SSimRequest> requests() const;
    // The packets of one command, in order.
    std::vector<SSimRequest> packets(uint8_t cmd) const;
    size_t requestCount() const;
    void clearLog();
    bool waitForRequests(size_t count, int timeoutMs) const;

    // Messages received by any simulated device and not yet fully answered.
    // While it is 0 no reply is on its way, so a wait can end at once.
    static int pendingWork();

    // IEndpoint
    void receiveFromHost(const uint8_t* data, size_t len) override;

  private:
    void run();
    void handle(const std::vector<uint8_t>& message);
    void handlePacket(const SSimRequest& r);
    bool handleNand(const SSimRequest& r);
    bool handleSlotStore(const SSimRequest& r);
    // Works on r for its device time; on the device thread.
    void work(const SSimRequest& r);
    bool takeFault(uint8_t cmd, SSimFault& out);
    void deliver(const std::vector<uint8_t>& sysex);
    void writeMemory(uint8_t area, uint32_t addr, const uint8_t* data, uint32_t len);
    void eraseRange(uint8_t area, uint32_t addr, uint32_t len);
    uint8_t readByte(uint8_t area, uint32_t addr) const;

    std::string m_strPort;
    std::array<uint8_t, 16> m_arrName{};
    std::atomic<bool> m_boUpdate{false};
    std::atomic<bool> m_boAnswerMode{true};
    std::atomic<int> m_nReenumMs{30};
    std::atomic<int> m_nModeChanges{0};
    std::atomic<int> m_nDelayUs{0};
    std::atomic<uint8_t> m_byMicStatus{0};
    std::atomic<int> m_nSlotStoreReads{-1};
    std::map<int, unsigned> m_mapWorkPolls; // under m_mxState
    // While the device waits for device time to pass (under the clock's
    // lock): it is blocked, and so many queued requests are no work now.
    bool m_boClockBlocked = false;
    int m_nDeferred = 0;
    int m_nStatusReads = 0;     // status reads since the last store command
    bool m_boStoreSeen = false; // a store command has come
    std::atomic<bool> m_boLog{true};
    std::shared_ptr<CSimNand> m_pNand;

    mutable std::mutex m_mxState; // memory, faults, handler, log, ports
    std::map<uint8_t, std::map<uint32_t, std::array<uint8_t, PAGE>>> m_mapMemory;
    std::map<uint8_t, uint32_t> m_mapSector;
    std::vector<SSimFault> m_vecFaults;
    Handler m_handler;
    RequestHook m_requestHook;
    std::vector<SSimRequest> m_vecLog;
    mutable std::condition_variable m_cvLog;
    int m_nInPort = 0;
    int m_nOutPort = 0;

    std::mutex m_mxQueue;
    std::condition_variable m_cvQueue;
    std::deque<std::vector<uint8_t>> m_queue;
    bool m_boStop = false;
    std::thread m_thread;
};

// 8-to-7-bit helpers of the device side.
std::vector<uint8_t> SimPack(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> SimUnpack(const uint8_t* body, size_t len);
