#pragma once

#include "USBConnect/USBConnectProtocol.h"
#include "USBConnect/USBPort.h"
#include "ZERE/BaseType.h"

#include <QString>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

class QObject;

enum ESystemMode
{
    SYSTEM_MODE_APP = 0,    // the device runs its program
    SYSTEM_MODE_UPDATE = 1, // firmware can be written
    SYSTEM_MODE_NONE = 2,   // reported while no device is open
};

enum EResult
{
    RESULT_FAILED = 0,
    RESULT_OK = 1,
    RESULT_VERIFY_MISMATCH = 3,
    RESULT_CHECKSUM_TIMEOUT = 4,
};

// The device information kept in the link; its first 20 bytes are the
// device's hardware-information block (five little-endian words).
#pragma pack(push, 1)
struct SHardwareDevInfo
{
    DWORD dwVersion;  // byte 2 major, byte 1 minor, byte 0 patch
    DWORD dwChipId;   // key of the model table
    DWORD dwBankAddr; // bank configuration in the model's flash area
    DWORD dwReserved;
    DWORD dwIrBaseAddr; // IR slot n at base + n * 4096
    char szName[20];    // written only by a name-pattern identification
};
#pragma pack(pop)
static_assert(sizeof(SHardwareDevInfo) == 40, "SHardwareDevInfo is 40 bytes");

constexpr UINT HARDWARE_INFO_BLOCK_LEN = 20;

struct SNameDeviceInfo
{
    QString strName;
    QString strVersion;
    QString strDisplayName;
    int nPacketSize;
};

// The link's lock does no locking (only the GUI thread calls the link), but
// operations nest, so it is re-entrant by construction. It counts its depth,
// which tells others whether an operation is in progress.
class CCriticalSection
{
  public:
    virtual ~CCriticalSection() = default;
    int Lock()
    {
        ++m_nDepth;
        return TRUE;
    }
    int Unlock()
    {
        --m_nDepth;
        return TRUE;
    }
    bool is_locked() const { return m_nDepth.load() > 0; }

  private:
    std::atomic<int> m_nDepth{0};
};

class CAutoLock
{
  public:
    explicit CAutoLock(CCriticalSection& cs) : m_cs(cs) { m_cs.Lock(); }
    ~CAutoLock() { m_cs.Unlock(); }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

  private:
    CCriticalSection& m_cs;
};

constexpr UINT USB_CONNECT_BUFFER_SIZE = 65536;
constexpr UINT MIDI_DATA_BUFFER_SIZE = 512;
constexpr UINT DEFAULT_PACKET_SIZE = 1024;
// A device that acts on a mode change leaves the MIDI system well within this
// time. Looking for one that did not act on it only afterwards, the launcher
// never finds a device still in its old mode just before it restarts (a
// second request would turn it back).
constexpr std::chrono::milliseconds MODE_CHANGE_SETTLE(1000);

// Whether a request that got no good reply is sent again. A request that
// leaves the device as it would be anyway when it arrives twice (a read, a
// checksum, the same bytes to the same address, an erase) is repeated; a
// command whose second arrival means more than the first is sent once.
enum ERequestRepeat
{
    REPEAT_WHEN_LOST,
    SEND_ONCE,
};

// A lost request or reply costs one more attempt; three let an exchange
// lose one message each way and still succeed. The wait a request had
// before it was repeated is split over its attempts, so a device that never
// answers fails as soon as it did.
constexpr int REQUEST_ATTEMPTS = 3;

// The device link: the one object through which the program reaches a
// connected device. Every operation runs synchronously on the GUI thread.
class CUSBConnect
{
  public:
    CUSBConnect();
    ~CUSBConnect();

    CUSBConnect(const CUSBConnect&) = delete;
    CUSBConnect& operator=(const CUSBConnect&) = delete;

    // The device's packet size, set by every identification.
    static UINT s_dwReadPacketSize;
    static UINT s_dwWritePacketSize;
    // Sets both; a harness that plays a device sets them back between runs.
    static void set_packet_size(UINT size);

    // ---- lifecycle and state
    bool open(UINT port, bool flag = false);
    void close();
    bool is_open() const { return m_port.is_open(); }
    bool check_connect();
    // The attempts at one plug-in share one box: from this call until the
    // next, the identifications of open() show at most one box between them
    // (without it, each shows at most one). The launcher calls it when a
    // burst of attempts starts for ports that came or changed.
    void share_boxes_of_plug_in();
    // True while any link operation runs (an editor's write processes events
    // between chunks; the launcher must not start an exchange inside it).
    bool is_busy() const { return m_cs.is_locked() || !m_port.is_idle(); }
    // An editor's operation holds the link from its start until it has wholly
    // ended: between its exchanges, and at its end while the input held
    // meanwhile is delivered and the values that waited for it go out, the
    // link is idle but the operation is not over. The launcher's supervision
    // and its close wait for it as they wait for a transfer.
    void hold_for_operation() { ++m_nOperationHolds; }
    void release_from_operation() { --m_nOperationHolds; }
    bool is_held_by_operation() const { return m_nOperationHolds.load() > 0; }
    // The device's ports have left the MIDI system (the port watcher says so,
    // from its own thread): every wait of the link ends at once with the
    // failure of a time-out, and nothing more is sent, until the next open.
    // Retry loops stop when they see it.
    void signal_device_gone() { m_port.signal_device_gone(); }
    bool is_device_gone() const { return m_port.is_device_gone(); }
    // Closes the link because its device was lost; the port watcher then
    // says when the device's ports are listed again (report_port_lists).
    void close_lost();
    // Closes the link right after a mode change was asked of its device, and
    // asks the port watcher to look for the device afresh once
    // MODE_CHANGE_SETTLE has passed: whether the device restarts or ignored
    // the request, the launcher finds it again. A link opened meanwhile (the
    // device restarted and was found) takes the request back.
    void close_for_mode_change();
    // For a port watcher: true once after each close_for_mode_change(), when
    // the settle time is over.
    bool take_search_request();
    // True from close_for_mode_change() until its settle time is over: the
    // device may not have acted on the request yet, and must not be opened.
    bool is_settling_after_mode_change() const;
    // For a port watcher: the pair's generation before it lists the ports,
    // then the lists of a listing that did not fail and when it was taken.
    // A device gone is signalled here; see EPortListReport.
    UINT port_generation() const { return m_port.port_generation(); }
    EPortListReport report_port_lists(UINT generation, const std::vector<std::string>& outputs,
                                      const std::vector<std::string>& inputs,
                                      std::chrono::steady_clock::time_point listedAt)
    {
        return m_port.report_port_lists(generation, outputs, inputs, listedAt);
    }
    EPortListReport report_failed_listing(UINT generation, const std::vector<std::string>& outputs,
                                          const std::vector<std::string>& inputs,
                                          std::chrono::steady_clock::time_point listedAt)
    {
        return m_port.report_failed_listing(generation, outputs, inputs, listedAt);
    }
    void report_system_reached_anew() { m_port.report_system_reached_anew(); }
    // Counts successful identifications; an editor compares it to know that
    // the device it was opened for is still the one on the link.
    UINT get_identification_count() const { return m_dwIdentifyCount; }

    SHardwareDevInfo getDeviceInfo() const { return m_sDevInfo; }
    int getDeviceModeOfIdentification() const { return m_nIdentifyMode; }
    SNameDeviceInfo getNameDeviceInfo() const { return m_sNameDevInfo; }
    bool update_hardware_info();
    void update_hardware_info_new_chip(UINT chipId, int packetSize, std::string name);
    bool get_device_name_and_version(std::string& name, std::string& version, UINT polls);

    bool set_system_mode(ESystemMode mode);
    ESystemMode get_system_mode() const;
    bool is_in_update_mode() const;
    bool is_in_app_mode() const;

    // ---- memory operations
    bool flash_read(EFlashType type, DWORD addr, BYTE* buf, UINT len, QObject* receiver = nullptr);
    // A write is repeated when lost unless it is a command sent once (a store
    // into a slot, whose status the caller then polls).
    bool flash_write(EFlashType type, DWORD addr, const BYTE* data, UINT len, QObject* receiver = nullptr,
                     ERequestRepeat repeat = REPEAT_WHEN_LOST);
    EResult flash_write_and_verify(EFlashType type, DWORD addr, const BYTE* data, UINT len,
                                   QObject* receiver = nullptr);
    bool flash_erase(EFlashType type, DWORD addr);
    bool flash_save_0(EFlashType type, DWORD addr);
    bool flash_checksum(EFlashType type, DWORD addr, UINT len, UINT& sum);
    bool readNotWait(EFlashType type, DWORD addr, BYTE* buf, UINT len);
    bool fx_ctrl_panel_write(DWORD addr, const BYTE* data, UINT len);
    bool fx_ctrl_panel_read(DWORD addr, BYTE* buf, UINT len);
    bool fx_write(DWORD addr, void* data, UINT len);
    bool fx_read(DWORD addr, BYTE* buf, UINT len);
    bool fx_start_stop(bool on);

    // ---- device requests, raw SysEx and raw MIDI
    bool getLRequest(EFlashType& type, DWORD& addr, UINT& len);
    bool sendDataToLDevice(EFlashType type, const BYTE* data, DWORD addr, UINT len);
    // Whether an answer of len bytes fits one message of the link (what
    // sendDataToLDevice refuses otherwise).
    static bool device_answer_fits(UINT len);
    bool send_free_sysex(const BYTE* msg, UINT len);
    // Takes at most MIDI_DATA_BUFFER_SIZE bytes per call; the rest waits for
    // the next call. dst must hold that many.
    bool getMidiData(BYTE* dst, UINT& n);
    UINT save_midi_data(EFlashType type, DWORD addr, const BYTE* data, UINT len, BYTE* out);

    // ---- commands nothing in the program calls
    bool play_effect_sound(BYTE a, BYTE b, BYTE c);
    bool write_codec(WORD first, WORD second);
    bool read_codec(WORD& value);
    bool send_mic_core_cmd(EMicSubCmd sub, BYTE value);
    bool get_mic_core_status(EMicSubCmd sub, BYTE& status);
    bool send_mic_app_cmd(BYTE a, BYTE b);
    bool get_mic_app_status(BYTE a, BYTE& status);
    bool send_free_cmd(BYTE a, BYTE b, BYTE c);
    bool handshake_simple(UINT polls);

    // ---- senders and parsers of the packet protocol
    bool send_flash_erase_request(EFlashType type, DWORD addr);
    bool send_download_data(EFlashType type, DWORD addr, const BYTE* data, UINT len);
    bool send_save_0(EFlashType type, DWORD addr);
    bool send_upload_request(EFlashType type, DWORD addr, UINT len);
    bool send_flash_checksum_request(EFlashType type, DWORD addr, UINT len);
    bool send_query_request(EQueryCmd cmd);
    bool send_mode_change_request();
    bool send_fx_debug_request(bool on);
    bool send_responds_request(bool ok);

    bool get_responds_responds(int& code, UINT polls);
    bool get_query_responds(EQueryCmd cmd, BYTE* buf, UINT len, UINT& got, UINT polls, bool flag = false);
    // The echoed area comes back as the raw byte the device sent: the caller
    // compares it with what it asked for. A null dst leaves the data in the
    // receive buffer at READ_REPLY_DATA_OFFSET, for the caller to take once
    // the echo is checked.
    bool get_upload_responds(BYTE* dst, UINT len, BYTE& type, DWORD& addr, UINT& echoLen, UINT polls);
    bool get_flash_checksum_responds(BYTE& type, DWORD& addr, UINT& len, UINT& sum, UINT polls);
    bool get_device_request(EFlashType& type, DWORD& addr, UINT& len, UINT polls);
    // Shows its box on every mismatch; the link's own replies go through
    // verify_reply_checksum.
    static bool verify_checksum(const BYTE* payload, UINT n, BYTE got);
    static bool success(int code) { return code == 0; }

    std::string get_last_error() const { return m_port.get_last_error(); }

  private:
    // The protocol's error boxes go through here: an identification that
    // has shown its box logs the texts that follow instead.
    void report_protocol_error(const QString& text);
    // verify_checksum whose box goes through report_protocol_error.
    bool verify_reply_checksum(const BYTE* payload, UINT n, BYTE got);
    bool send_packet(UINT len);
    // Reads one reply packet; SysEx of the device that is not a packet is
    // skipped while waiting.
    bool read_packet(BYTE* buf, UINT len, UINT& got, UINT polls);
    // One chunk of a read: request, reply, checks, and only then the copy
    // into dst.
    bool read_chunk(EFlashType type, DWORD addr, BYTE* dst, UINT n, UINT polls);
    // What one reply that arrived says about the request it was awaited for.
    enum EReplyVerdict
    {
        REPLY_GOOD,
        REPLY_OTHER,   // a whole reply to another (earlier) request: skipped
        REPLY_SPOILED, // ours, but damaged on the way: the attempt is lost
        REPLY_REFUSED, // the device said no: no attempt changes that
    };
    enum EAttempt
    {
        ATTEMPT_OK,
        ATTEMPT_LOST,    // no good reply within the attempt's wait
        ATTEMPT_REFUSED, // the device refused, or the request could not be sent
    };
    // Waits up to polls for a reply of at most len bytes that judge() finds
    // good, skipping replies to other requests.
    template <class Judge> EAttempt await_reply(UINT len, UINT polls, Judge judge);
    // Runs attempt(polls) until it succeeds, at most attempts times, with
    // polls split over them. Errors of the attempts are held back (logged);
    // when every attempt failed, the last one held is shown once.
    template <class Attempt> bool exchange(const char* what, UINT polls, int attempts, Attempt attempt);
    // Waits for the acknowledgement of the request just sent; a code other
    // than success is the device's refusal.
    EAttempt await_ack(UINT polls);
    // An acknowledgement carries no echo: once an acknowledged request got
    // none in time, its acknowledgement may still come and be taken for the
    // next one's. Before the next acknowledged request the device is asked
    // its name, whose reply comes after any acknowledgement it still owed.
    bool settle_acknowledgements();
    // The judges of a reply that arrived in m_arrRecvBuf (got bytes).
    EReplyVerdict judge_read_reply(UINT got, EFlashType type, DWORD addr, UINT n);
    EReplyVerdict judge_checksum_reply(UINT got, EFlashType type, DWORD addr, UINT len, UINT& sum);
    EReplyVerdict judge_ack(UINT got);
    EReplyVerdict judge_name_reply(UINT got);
    // One acknowledged request (a write, erase or store) that send() puts
    // out, with its attempts, after any acknowledgement in doubt is settled.
    bool acked_request(const char* what, UINT polls, ERequestRepeat repeat,
                       const std::function<bool()>& send);
    bool identify_device();
    bool send_four_byte_cmd(BYTE a, BYTE b, BYTE c, BYTE d);
    bool get_four_byte_status(BYTE a, BYTE b, BYTE c, BYTE& status);
    bool identify();
    // The block read of an identification, asked again when no good reply
    // came; false when every attempt failed.
    bool read_hardware_info_for_identification();
    bool query_system_mode();
    void post_progress(QObject* receiver, UINT done, UINT total);

    CUSBPort m_port;
    CCriticalSection m_cs;
    BYTE m_arrRecvBuf[USB_CONNECT_BUFFER_SIZE];
    BYTE m_arrSendBuf[USB_CONNECT_BUFFER_SIZE];
    BYTE m_arrMidiBuf[MIDI_DATA_BUFFER_SIZE];
    SHardwareDevInfo m_sDevInfo;
    DWORD m_dwDevInfoAddr;
    SNameDeviceInfo m_sNameDevInfo;
    int m_nIdentifyMode;
    ESystemMode m_eSystemMode;
    UINT m_dwIdentifyCount;
    std::atomic<bool> m_boSearchRequested{false};
    // When the search may start, as steady-clock ticks.
    std::atomic<std::chrono::steady_clock::rep> m_searchAt{0};
    std::atomic<int> m_nOperationHolds{0};
    // Boxes the protocol may still show; only an identification sets a limit.
    static constexpr int UNLIMITED_BOXES = -1;
    int m_nProtocolBoxesLeft = UNLIMITED_BOXES;
    // Boxes the identifications of one plug-in may still show; unlimited
    // unless share_boxes_of_plug_in() was called.
    int m_nPlugInBoxesLeft = UNLIMITED_BOXES;
    // While an exchange may still make another attempt, the protocol's error
    // texts are held here instead of shown.
    bool m_boHoldErrors = false;
    QString m_strHeldError;
    // An acknowledgement may still be on its way (see
    // settle_acknowledgements).
    bool m_boAcksInDoubt = false;
};
