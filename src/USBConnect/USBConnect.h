#pragma once

#include "USBConnect/USBConnectProtocol.h"
#include "USBConnect/USBPort.h"
#include "ZERE/BaseType.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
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

// Whether a request that got no reply is sent again. A request that leaves
// the device as it would be anyway when it arrives twice (a read, a
// checksum, the same bytes to the same address, an erase) is repeated; a
// command whose second arrival means more than the first is sent once.
enum ERequestRepeat
{
    REPEAT_WHEN_LOST,
    SEND_ONCE,
};

// A request is sent again only on evidence that it or its reply was lost:
// the device answered something sent after it, or answered it damaged.
// Three sends let an exchange lose one message each way and still succeed.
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
    // The attempts at one plug-in share one box per device: from this call
    // until the next, the identifications of open() show at most one box
    // for each pair of ports between them (without it, each shows at most
    // one). The launcher calls it when a burst of attempts starts for ports
    // that came or changed.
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
    // The device answered neither the last request that failed nor the
    // questions after it, and has answered nothing since.
    bool is_device_silent() const { return m_boSilent; }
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
    // Whether the last request that failed got no reply at all: the request
    // or its reply was lost, or the device did not answer within its wait;
    // false when the device refused it, answered something else, or the
    // request could not be sent. A command sent once whose reply was lost
    // may still have been carried out.
    bool last_failure_was_lost() const { return m_boLastFailureLost; }

  private:
    // The protocol's error boxes go through here: an identification that
    // has shown its box logs the texts that follow instead.
    void report_protocol_error(const QString& text);
    // verify_checksum whose box goes through report_protocol_error.
    bool verify_reply_checksum(const BYTE* payload, UINT n, BYTE got);
    // Sends the packet built in the send buffer. A request first takes the
    // replies that have arrived for earlier requests, and then the receive
    // ring is cleared (a question asked while a reply is awaited keeps it).
    bool send_packet(UINT len, bool request = true);
    // ---- replies owed, and the exchange of a request with its reply

    // A reply the device still owes: what a request sent asks back, until
    // that reply arrives or a reply to something sent after it does (the
    // device answers in order: one that came later means this one never
    // will).
    struct SOwedReply
    {
        UINT dwSeq = 0;
        BYTE byCmd = 0;          // command byte of the reply (0x00: an acknowledgement)
        UINT dwLen = 0;          // its whole length
        bool boFourByte = false; // the status of a four-byte command: 4 bytes, no packet
        bool boEcho = false;     // a read or checksum reply names its range
        BYTE byType = 0;
        DWORD dwAddr = 0;
        UINT dwEchoLen = 0;
    };
    static SOwedReply packet_reply(BYTE cmd, UINT len);
    static SOwedReply ranged_reply(BYTE cmd, UINT len, EFlashType type, DWORD addr, UINT echoLen);
    static SOwedReply four_byte_reply();
    // What one reply that arrived says about the request it was awaited for,
    // by the checks of its kind.
    enum EReplyVerdict
    {
        REPLY_GOOD,
        REPLY_SPOILED, // ours, but damaged on the way: the attempt is lost
        REPLY_REFUSED, // the device said no: no attempt changes that
        REPLY_FOREIGN, // it answers no request out: the exchange fails at once
    };
    typedef std::function<EReplyVerdict(UINT got)> Judge;
    // One request and the reply it wants.
    struct SExchange
    {
        const char* pWhat = "";
        SOwedReply sReply;
        UINT dwPolls = 0; // how long the device may take to answer
        ERequestRepeat eRepeat = SEND_ONCE;
        // While the reply is late, the device may be asked its name: its
        // answer, coming in order, tells a lost request from a slow device.
        bool boProbe = false;
        // The device answers at once: the time it took tells the round trip.
        bool boQuick = false;
        std::function<bool()> send; // puts the request out; null: nothing to send
        Judge judge;
    };
    enum EOutcome
    {
        OUTCOME_OK,
        OUTCOME_LOST,   // no reply: lost on the way, or the device did not answer
        OUTCOME_FAILED, // refused, answered wrongly, or not sent
    };
    // Sends the request, waits for its reply and sends it again on evidence
    // of a loss. Errors of attempts that a later one made good are logged;
    // when the exchange fails, the last one is shown once.
    EOutcome run_exchange(const SExchange& x);
    bool exchange_ok(const SExchange& x) { return run_exchange(x) == OUTCOME_OK; }
    enum EStep
    {
        STEP_ANSWERED,
        STEP_LOST,      // evidence that the request or its reply was lost
        STEP_TIMED_OUT, // the whole wait passed (or the device went)
        STEP_FAILED,
    };
    EOutcome exchange_attempts(const SExchange& x);
    // Waits for the reply owed under seq (0 when the request is not owed:
    // a reply the caller awaits for a request sent elsewhere, or one the
    // device sends on its own).
    EStep await_attempt(const SExchange& x, UINT seq);
    enum ETaken
    {
        TAKEN_OURS,
        TAKEN_SKIPPED,          // a late reply to an earlier request
        TAKEN_SKIPPED_QUESTION, // the answer to a question asked before
        TAKEN_LOST,
        TAKEN_REFUSED,
        TAKEN_FOREIGN,
    };
    ETaken take_reply(const SExchange& x, UINT seq, UINT got);
    UINT owe(SOwedReply reply);
    int owed_index(UINT seq) const;
    // The first reply owed that the whole message of got bytes at m
    // answers; -1 for none.
    int owed_answered_by(const BYTE* m, UINT got) const;
    void drop_owed_through(int index);
    // Takes the replies that have arrived for earlier requests, and drops
    // whatever else arrived.
    void settle_input();
    void send_probe();
    // How long a reply may be late before the device is asked its name.
    UINT probe_delay(UINT wait) const;
    // A device that left a request and every question after it unanswered
    // gets a short question before each request (about a second in all,
    // until it answers); false when it still does not answer.
    bool wake_silent_device();

    // The judges of a reply that arrived in m_arrRecvBuf (got bytes): one
    // for each kind, used by the exchanges and the parsers alike.
    EReplyVerdict judge_ack(UINT got, int& code);
    EReplyVerdict judge_query_reply(UINT got, EQueryCmd cmd, UINT len);
    // A read reply of n data bytes; the caller holds its echoed area and
    // address against the request.
    EReplyVerdict judge_read_reply(UINT got, UINT n);
    // The range the reply names comes back with the sum.
    EReplyVerdict judge_checksum_reply(UINT got, DWORD& addr, UINT& len, UINT& sum);
    EReplyVerdict judge_device_request(UINT got, EFlashType& type, DWORD& addr, UINT& len);
    EReplyVerdict judge_status_reply(UINT got, BYTE& status);
    // A write, erase or store, acknowledged by the device.
    bool acked_request(const char* what, UINT polls, ERequestRepeat repeat, bool quick,
                       const std::function<bool()>& send);
    // One chunk of a read: request, reply, checks, and only then the copy
    // into dst.
    bool read_chunk(EFlashType type, DWORD addr, BYTE* dst, UINT n, UINT polls);
    // A query (name, mode, codec, connection check), its reply left in the
    // receive buffer. Sent once unless repeat lets it ask again when its
    // question or answer is lost.
    bool query(EQueryCmd cmd, UINT len, UINT polls, ERequestRepeat repeat = SEND_ONCE);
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
    // Replies that arrive late are taken here, leaving the last reply in
    // m_arrRecvBuf for its caller.
    BYTE m_arrLateBuf[USB_CONNECT_BUFFER_SIZE];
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
    // While an exchange may still make another attempt, the protocol's error
    // texts are held here instead of shown.
    bool m_boHoldErrors = false;
    QString m_strHeldError;
    bool m_boLastFailureLost = false;
    // Replies owed, oldest first, and the number of the last request.
    std::deque<SOwedReply> m_owed;
    UINT m_dwSeq = 0;
    // The round trip of requests the device answers at once, in polls
    // times eight (a running mean).
    UINT m_dwRoundTrip8;
    // Something arrived from the device while the exchange waited.
    bool m_boHeard = false;
    // The device left a request and every question after it unanswered;
    // the polls it may still be given to answer a question before a
    // request, and when a request last met it so.
    bool m_boSilent = false;
    UINT m_dwSilentPollsLeft = 0;
    std::chrono::steady_clock::time_point m_tSilentLast;
    // Boxes each device may still show at one plug-in, by its ports.
    std::map<std::string, int> m_mapPlugInBoxesLeft;
    bool m_boPlugInBoxes = false;
};
