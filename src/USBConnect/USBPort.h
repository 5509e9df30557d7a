#pragma once

#include "CycleBuffer/CycleBuffer.h"
#include "USBConnect/MidiDriver.h"
#include "ZERE/BaseType.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

enum EUsbTransferMode
{
    USB_MODE_SYSEX_8BIT = 1, // bodies packed 8-to-7 bits; every open selects it
    USB_MODE_SYSEX_RAW = 2,  // bodies copied unchanged
    USB_MODE_CLOSED = 3,
};

// Sized for the largest message either side ever builds; fixed so that
// nothing is allocated per message.
constexpr UINT MIDI_TRANSFER_BUFFER_SIZE = 51200;

// Frames and packs src into one SysEx message at dst; returns its length.
UINT u8ToMidi(const BYTE* src, UINT len, BYTE* dst);

void midi_in_callback(double timestamp, std::vector<unsigned char>* message, void* user);

// A listing of the MIDI system may glitch once (a client leaving while the
// ports are named, a rename); ports that are missing from two listings this
// far apart are gone.
constexpr std::chrono::milliseconds PORTS_GONE_CONFIRM(200);
// A listing that fails says nothing of which ports there are, but a MIDI
// system whose every listing fails (steady churn of ports, a server that
// died) must not keep a device alive for ever: when no listing for this long
// has shown the device's ports, and every one failed, the device is gone.
constexpr std::chrono::milliseconds PORTS_GONE_WHILE_LISTINGS_FAIL(1500);

// What the port watcher's lists tell about the pair's device.
enum EPortListReport
{
    PORT_LISTS_NO_NEWS,
    // Two listings far enough apart lack a port of the open pair: the device
    // is gone, and the pair now says so (told once per open).
    PORT_LISTS_DEVICE_GONE,
    // The pair's ports are listed again: after one listing without them (the
    // device may have been unplugged and plugged back, and an open pair's
    // handles are then dead: it wants a check), or after the pair was closed
    // as lost (its device wants a new attempt). Told once each time.
    PORT_LISTS_DEVICE_BACK,
    // Listings failed, or the MIDI system was reached anew (a JACK server
    // started again), while no pair was open, and a listing works again: what
    // it shows is news even when the number of ports is what it was, since
    // attempts that failed meanwhile may have failed for the system, not for
    // a device that is still listed. Told once per such gap.
    PORT_LISTS_SYSTEM_BACK,
};

// One MIDI output port and one input port with SysEx framing and 8-to-7-bit
// packing. The input thread appends every message to the receive ring; the
// GUI thread unpacks replies from it.
class CMIDITranfer
{
  public:
    CMIDITranfer();
    ~CMIDITranfer();

    CMIDITranfer(const CMIDITranfer&) = delete;
    CMIDITranfer& operator=(const CMIDITranfer&) = delete;

    bool open(UINT outIdx, UINT inIdx, bool flag = false);
    bool OpenMidiOut(UINT idx, bool flag = false);
    bool OpenMidiIn(UINT idx, bool flag = false);
    void CloseMidiOut();
    void CloseMidiIn();
    void close();

    void ReceiveEvent(std::vector<unsigned char>* message);

    UINT prepare_sysex_out_buffer(const BYTE* src, UINT len, BYTE* dst);
    UINT write(const BYTE* data, UINT len);
    UINT write_sysex(const BYTE* msg, UINT len);
    // Collects one reply of at most len bytes within polls waits of 1 ms.
    // With a head, only a message whose first headLen bytes equal it is the
    // reply; other SysEx arriving meanwhile is skipped. With pollsUsed, it
    // receives the polls waited, and what arrived after the reply stays for
    // the next read: a caller that finds the reply answers an earlier request
    // reads on within what is left of its wait.
    UINT read(BYTE* buf, UINT len, UINT polls, const BYTE* head = nullptr, UINT headLen = 0,
              UINT* pollsUsed = nullptr);
    // Takes one message that has wholly arrived, without waiting, as read()
    // would (len, head, headLen alike); 0 when none has. A message still
    // arriving stays for a later read.
    UINT take_arrived(BYTE* buf, UINT len, const BYTE* head = nullptr, UINT headLen = 0);
    // Drains at most maxLen bytes of what has arrived (while no read runs).
    UINT readMidi(BYTE* buf, UINT maxLen);

    void clear_midi_in_buffer();
    void set_sysex_8_bit_valid(int on);
    bool is_sysex_8_bit() const { return m_bo8Bit; }

    // The device behind the open pair is gone (its ports left the MIDI
    // system). Any thread may say so: a running read ends at once, as a read
    // that timed out, and every read and write fails at once until the next
    // open. A device that is present but silent still gets its whole budget.
    void signal_device_gone();
    bool is_device_gone() const { return m_boGone.load(); }
    // Closes the pair because its device was lost (it went, or stopped
    // answering): the names of its ports are kept, so that the port watcher
    // says when ports of those names are listed again, whether or not the
    // number of ports changed on the way.
    void close_lost();
    // Counts opens and closes of the pair; a port watcher takes it before it
    // lists the ports, so that lists from before an open are not held
    // against the pair that open made.
    UINT port_generation() const;
    // Compares lists of the MIDI system's ports, taken at listedAt by a
    // listing that did not fail, with the names the pair's ports had when it
    // was opened (or when it was closed as lost). Lists taken under another
    // generation are ignored. Ports of the pair that died (their MIDI system
    // went away under them) tell the device gone at once, whatever the lists
    // show: ports of the same names on a server started again are not the
    // pair's.
    EPortListReport report_port_lists(UINT generation, const std::vector<std::string>& outputs,
                                      const std::vector<std::string>& inputs,
                                      std::chrono::steady_clock::time_point listedAt);
    // The same for a listing that failed (whatever names it still gave): no
    // news, unless listings have failed without showing the pair's ports for
    // PORTS_GONE_WHILE_LISTINGS_FAIL, which tells the device gone. Unless a
    // pair of ours opened or closed meanwhile, or is opening or closing now
    // (its own ports may have made the listing fail), the failure also opens
    // a gap (see PORT_LISTS_SYSTEM_BACK).
    EPortListReport report_failed_listing(UINT generation, const std::vector<std::string>& outputs,
                                          const std::vector<std::string>& inputs,
                                          std::chrono::steady_clock::time_point listedAt);
    // The MIDI system was reached anew since the last listing: a gap, as a
    // listing that failed.
    void report_system_reached_anew();
    bool is_idle() const { return m_boIdle.load(); }
    std::string get_last_error() const { return m_strLastError; }
    std::string pair_name() const;

  private:
    bool send_long_event(const BYTE* data, UINT len);
    bool send_raw(const BYTE* msg, UINT len);
    // Waits for the next byte from the input thread, at most until the end of
    // the current 1 ms poll. Returns true when the poll's time is used up.
    bool wait_poll(std::chrono::steady_clock::time_point pollEnd);

    BYTE m_arrOutBuf[MIDI_TRANSFER_BUFFER_SIZE];
    SByteCycleArray m_rxRing;
    bool m_bo8Bit;
    std::unique_ptr<CMidiDriver> m_pOut;
    std::unique_ptr<CMidiDriver> m_pIn;
    std::string m_strLastError;
    std::atomic<bool> m_boIdle;

    // Wakes a waiting read as soon as the input thread delivers bytes or the
    // device is gone.
    std::mutex m_mxWake;
    std::condition_variable m_cvWake;
    std::atomic<bool> m_boGone{false};

    // Sets the gone flag; m_mxPorts is held, so that the generation the
    // caller looked at is still the pair's.
    void set_gone_locked();
    // One more listing without the pair's ports, in the run that began at
    // since (none yet unless running): once the run has lasted confirm, the
    // device is gone. m_mxPorts is held.
    EPortListReport missing_in_run_locked(bool& running, std::chrono::steady_clock::time_point& since,
                                          std::chrono::steady_clock::time_point listedAt,
                                          std::chrono::milliseconds confirm);

    // Everything the port watcher compares against, under one lock with the
    // generation (and the gone flag is only set or cleared under it too).
    mutable std::mutex m_mxPorts;
    // The names of the device's ports as they were listed at the open; empty
    // while no pair is open.
    std::string m_strOutName;
    std::string m_strInName;
    UINT m_dwPortGeneration = 0;
    // The pair's ports are being made or removed. The generation moves when
    // this starts and again when it ends, so a listing taken before either
    // move is told by its generation, and one taken in between by this.
    bool m_boPairChanging = false;
    // Moves the generation before the pair's ports are made (close() ends
    // the change, or the open that succeeds).
    void begin_pair_change();
    // The last listing lacked a port of the open pair (the first of the two
    // that say it is gone), and when that listing was taken.
    bool m_boMissing = false;
    std::chrono::steady_clock::time_point m_tMissing;
    // Listings have failed since this one, and none of them showed the
    // pair's ports; a listing that did not fail ends the run.
    bool m_boFailingListings = false;
    std::chrono::steady_clock::time_point m_tFailingSince;
    // A gap (see PORT_LISTS_SYSTEM_BACK) not yet told: listings failed, or the
    // MIDI system was reached anew. Kept while a pair is open, so an attempt
    // whose pair opened but whose device did not answer leaves it standing.
    bool m_boListingGap = false;
    // The names of a pair closed as lost, until they are listed again or a
    // pair is opened.
    std::string m_strLostOut;
    std::string m_strLostIn;
    // The drivers of the open pair, for the port watcher to ask whether its
    // ports died; null while no pair is open.
    const CMidiDriver* m_pOpenOut = nullptr;
    const CMidiDriver* m_pOpenIn = nullptr;
    // The open pair's ports died; m_mxPorts is held.
    bool ports_dead_locked() const;
    // Says the device gone; m_mxPorts is held.
    EPortListReport gone_now_locked();
};

// The transport's front end with its transfer mode; the link object holds one.
class CUSBPort
{
  public:
    CUSBPort();
    virtual ~CUSBPort();

    bool open(int port, EUsbTransferMode mode, bool flag = false);
    void close();
    bool is_open() const { return m_eMode != USB_MODE_CLOSED; }
    EUsbTransferMode get_transfer_mode() const { return m_eMode; }
    bool set_transfer_mode(EUsbTransferMode mode);

    bool Write(const BYTE* data, UINT len, UINT& written, bool clearRx);
    bool write_sysex(const BYTE* msg, UINT len, bool clearRx);
    bool Read(BYTE* buf, UINT len, UINT& got, UINT polls, const BYTE* head = nullptr, UINT headLen = 0,
              UINT* pollsUsed = nullptr);
    // Drops what arrived and was not read (after reads that kept it).
    void discard_input() { m_transfer.clear_midi_in_buffer(); }
    // One message that has wholly arrived, without waiting (see
    // CMIDITranfer::take_arrived); false when none has.
    bool TakeArrived(BYTE* buf, UINT len, UINT& got, const BYTE* head = nullptr, UINT headLen = 0);
    // The names of the open pair's ports (output, then input), as listed at
    // the open; empty while none is open.
    std::string pair_name() const { return m_transfer.pair_name(); }
    bool readMidiData(BYTE* buf, UINT maxLen, UINT& got);

    std::string get_last_error() const { return m_strLastError; }
    bool is_idle() const { return m_transfer.is_idle(); }

    void signal_device_gone() { m_transfer.signal_device_gone(); }
    bool is_device_gone() const { return m_transfer.is_device_gone(); }
    void close_lost();
    UINT port_generation() const { return m_transfer.port_generation(); }
    EPortListReport report_port_lists(UINT generation, const std::vector<std::string>& outputs,
                                      const std::vector<std::string>& inputs,
                                      std::chrono::steady_clock::time_point listedAt)
    {
        return m_transfer.report_port_lists(generation, outputs, inputs, listedAt);
    }
    EPortListReport report_failed_listing(UINT generation, const std::vector<std::string>& outputs,
                                          const std::vector<std::string>& inputs,
                                          std::chrono::steady_clock::time_point listedAt)
    {
        return m_transfer.report_failed_listing(generation, outputs, inputs, listedAt);
    }
    void report_system_reached_anew() { m_transfer.report_system_reached_anew(); }

  private:
    CMIDITranfer m_transfer;
    EUsbTransferMode m_eMode;
    std::string m_strLastError;
};
