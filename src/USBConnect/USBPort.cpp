#include "USBConnect/USBPort.h"

#include "ZERE/GeneralFunctions.h"

#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace
{
constexpr BYTE SYSEX_START = 0xF0;
constexpr BYTE SYSEX_END = 0xF7;
// One wait of the reply loop; time-outs are counted in these.
constexpr std::chrono::milliseconds POLL_PERIOD(1);
const char* const DEVICE_GONE_TEXT = "The MIDI device is gone";
const char* const PORTS_UNLISTED_TEXT = "The MIDI ports could not be listed";

UINT pack_body(const BYTE* src, UINT len, BYTE* dst)
{
    UINT acc = 0;
    UINT bits = 0;
    UINT n = 0;
    for (UINT i = 0; i < len; ++i)
    {
        acc |= UINT(src[i]) << bits;
        bits += 8;
        while (bits >= 7)
        {
            dst[n++] = BYTE(acc & 0x7F);
            acc >>= 7;
            bits -= 7;
        }
    }
    if (bits != 0)
        dst[n++] = BYTE(acc & 0x7F);
    return n;
}

// Where the input port that was at index idx of the list before stands in the
// list now: the same occurrence of the same name. Unknown ports keep idx.
UINT same_port_now(const std::vector<std::string>& before, const std::vector<std::string>& now, UINT idx)
{
    if (idx >= before.size())
        return idx;
    const std::string& name = before[idx];
    const auto occurrence = std::count(before.begin(), before.begin() + idx, name);
    long seen = 0;
    for (UINT i = 0; i < now.size(); ++i)
        if (now[i] == name && seen++ == occurrence)
            return i;
    return idx;
}

// Longest source that still fits one framed message in the output buffer.
UINT packed_message_length(UINT len)
{
    return UINT((quint64(len) * 8 + 6) / 7) + 2;
}

// A group of 8 packed bytes carries 7 bytes of data; a group that starts on
// a group boundary of the message unpacks as one 64-bit word.
constexpr UINT PACKED_GROUP = 8;
constexpr UINT DATA_GROUP = 7;
constexpr quint64 HIGH_BITS = 0x8080808080808080ULL;

// Collects one reply from the bytes of the receive ring, taken a block at a
// time. Bytes before a SysEx start are skipped; a message whose first bytes
// are not the head is someone else's SysEx and is dropped.
class CReplyCollector
{
  public:
    CReplyCollector(BYTE* buf, UINT len, bool packed, const BYTE* head, UINT checkLen)
        : m_pBuf(buf), m_dwLen(len), m_boPacked(packed), m_pHead(head), m_dwCheckLen(checkLen),
          m_boComplete(len == 0)
    {
    }

    bool complete() const { return m_boComplete; }
    // The bytes produced; 0 when no reply is under way (a dropped message
    // may have left bytes in the buffer, they are not a reply).
    UINT result() const { return m_boInMessage || m_boComplete ? m_dwProduced : 0; }

    // Takes what it needs of p[0..n); returns the number of bytes consumed.
    UINT take(const BYTE* p, UINT n)
    {
        UINT i = 0;
        while (i < n && !m_boComplete)
        {
            if (!m_boInMessage)
            {
                const void* start = std::memchr(p + i, SYSEX_START, n - i);
                if (!start)
                    return n;
                i = UINT(static_cast<const BYTE*>(start) - p) + 1;
                m_boInMessage = true;
                m_dwAcc = 0;
                m_dwBits = 0;
                m_dwProduced = 0;
                continue;
            }
            // The head is compared byte by byte as its bytes appear; past it
            // the run goes on to the end of the block, the message or the
            // reply without looking back.
            const bool inHead = m_dwProduced < m_dwCheckLen;
            const UINT before = m_dwProduced;
            const UINT limit = inHead ? before + 1 : m_dwLen;
            i = m_boPacked ? unpack_run(p, i, n, limit) : copy_run(p, i, n, limit);
            if (inHead && m_dwProduced != before && m_pBuf[before] != m_pHead[before])
            {
                m_boInMessage = false;
                continue;
            }
            if (m_dwProduced >= m_dwLen)
            {
                m_boComplete = true;
                break;
            }
            if (i < n && p[i] == SYSEX_END)
            {
                ++i;
                if (m_dwProduced < m_dwCheckLen)
                    m_boInMessage = false; // too short to be a packet
                else
                    m_boComplete = true;
            }
        }
        return i;
    }

  private:
    // Unpacks data bytes from p[i..n) until the end of the message, the end
    // of the block or limit bytes produced; returns where it stopped (at the
    // end byte, which it leaves for the caller).
    UINT unpack_run(const BYTE* p, UINT i, UINT n, UINT limit)
    {
        UINT out = m_dwProduced;
        UINT acc = m_dwAcc;
        UINT bits = m_dwBits;
        while (i < n && out < limit)
        {
            if (bits == 0)
            {
                while (n - i >= PACKED_GROUP && limit - out >= DATA_GROUP)
                {
                    const quint64 w = qFromLittleEndian<quint64>(p + i);
                    if (w & HIGH_BITS)
                        break; // an end byte (or a stray status byte) is near
                    quint64 v = 0;
                    for (UINT k = 0; k < PACKED_GROUP; ++k)
                        v |= (w >> k) & (quint64(0x7F) << (7 * k));
                    for (UINT k = 0; k < DATA_GROUP; ++k)
                        m_pBuf[out + k] = BYTE(v >> (8 * k));
                    out += DATA_GROUP;
                    i += PACKED_GROUP;
                }
                if (i >= n || out >= limit)
                    break;
            }
            const BYTE b = p[i];
            if (b == SYSEX_END)
                break;
            ++i;
            acc |= UINT(b & 0x7F) << bits;
            bits += 7;
            if (bits >= 8)
            {
                m_pBuf[out++] = BYTE(acc & 0xFF);
                acc >>= 8;
                bits -= 8;
            }
        }
        m_dwProduced = out;
        m_dwAcc = acc;
        m_dwBits = bits;
        return i;
    }

    // The same for bodies that are not packed.
    UINT copy_run(const BYTE* p, UINT i, UINT n, UINT limit)
    {
        const UINT room = std::min(n - i, limit - m_dwProduced);
        const void* end = std::memchr(p + i, SYSEX_END, room);
        const UINT k = end ? UINT(static_cast<const BYTE*>(end) - (p + i)) : room;
        std::memcpy(m_pBuf + m_dwProduced, p + i, k);
        m_dwProduced += k;
        return i + k;
    }

    BYTE* m_pBuf;
    const UINT m_dwLen;
    const bool m_boPacked;
    const BYTE* m_pHead;
    const UINT m_dwCheckLen;
    bool m_boComplete;
    bool m_boInMessage = false;
    UINT m_dwProduced = 0;
    UINT m_dwAcc = 0;
    UINT m_dwBits = 0;
};
} // namespace

UINT u8ToMidi(const BYTE* src, UINT len, BYTE* dst)
{
    dst[0] = SYSEX_START;
    const UINT body = pack_body(src, len, dst + 1);
    dst[body + 1] = SYSEX_END;
    return body + 2;
}

void midi_in_callback(double /*timestamp*/, std::vector<unsigned char>* message, void* user)
{
    static_cast<CMIDITranfer*>(user)->ReceiveEvent(message);
}

// ---------------------------------------------------------------------------

CMIDITranfer::CMIDITranfer() : m_rxRing(MIDI_TRANSFER_BUFFER_SIZE), m_bo8Bit(true), m_boIdle(true) {}

CMIDITranfer::~CMIDITranfer()
{
    close();
    m_pIn.reset();
    m_pOut.reset();
}

bool CMIDITranfer::open(UINT outIdx, UINT inIdx, bool)
{
    // Ports of ours from an earlier pair would show in the lists below.
    close();
    {
        std::lock_guard<std::mutex> lock(m_mxPorts);
        m_boGone.store(false);
    }
    if (!m_pIn)
        m_pIn = CreateMidiDriver(MIDI_IN_CLIENT_NAME);
    if (!m_pOut)
        m_pOut = CreateMidiDriver(MIDI_OUT_CLIENT_NAME);
    // The indices were taken while no port of ours existed. Our output port is
    // itself a readable port, and the MIDI system may list it among the
    // inputs ahead of the device's (JACK gives it the lowest free slot), so
    // the input is looked up again by name once the output is open. The
    // names are also what the port watcher looks for later: a listing that
    // failed (ports came or went while it was taken) is not used.
    bool failed = false;
    const std::vector<std::string> inputsBefore = m_pIn->inputPortNames(nullptr, &failed);
    std::vector<std::string> outputs;
    if (!failed)
        outputs = m_pOut->outputPortNames(nullptr, &failed);
    begin_pair_change();
    if (!failed && OpenMidiOut(outIdx))
    {
        const std::vector<std::string> inputsNow = m_pIn->inputPortNames(nullptr, &failed);
        const UINT inNow = same_port_now(inputsBefore, inputsNow, inIdx);
        if (!failed && OpenMidiIn(inNow))
        {
            m_rxRing.Clear();
            std::lock_guard<std::mutex> lock(m_mxPorts);
            m_strOutName = outIdx < outputs.size() ? outputs[outIdx] : std::string();
            m_strInName = inNow < inputsNow.size() ? inputsNow[inNow] : std::string();
            m_pOpenOut = m_pOut.get();
            m_pOpenIn = m_pIn.get();
            ++m_dwPortGeneration;
            m_boPairChanging = false;
            // Whatever was said of the ports before is not said of this pair.
            m_boGone.store(false);
            m_boMissing = false;
            m_boFailingListings = false;
            m_strLostOut.clear();
            m_strLostIn.clear();
            return true;
        }
    }
    if (failed)
        m_strLastError = PORTS_UNLISTED_TEXT;
    close();
    return false;
}

bool CMIDITranfer::OpenMidiOut(UINT idx, bool)
{
    if (!m_pOut)
        m_pOut = CreateMidiDriver(MIDI_OUT_CLIENT_NAME);
    else
        CloseMidiOut();
    std::string err;
    if (!m_pOut->openOutput(idx, MIDI_OUT_PORT_NAME, err))
    {
        m_strLastError = err;
        return false;
    }
    return true;
}

bool CMIDITranfer::OpenMidiIn(UINT idx, bool)
{
    if (!m_pIn)
        m_pIn = CreateMidiDriver(MIDI_IN_CLIENT_NAME);
    else
        CloseMidiIn();
    std::string err;
    if (!m_pIn->openInput(idx, MIDI_IN_PORT_NAME, MIDI_IN_QUEUE_LIMIT, &midi_in_callback, this, err))
    {
        m_strLastError = err;
        return false;
    }
    return true;
}

void CMIDITranfer::CloseMidiOut()
{
    if (m_pOut && m_pOut->isOutputOpen())
    {
        std::string err;
        m_pOut->closeOutput(err);
        if (!err.empty())
            m_strLastError = err;
    }
}

void CMIDITranfer::CloseMidiIn()
{
    if (m_pIn && m_pIn->isInputOpen())
    {
        std::string err;
        m_pIn->closeInput(err);
        if (!err.empty())
            m_strLastError = err;
    }
}

void CMIDITranfer::close()
{
    {
        std::lock_guard<std::mutex> lock(m_mxPorts);
        m_strOutName.clear();
        m_strInName.clear();
        m_pOpenOut = nullptr;
        m_pOpenIn = nullptr;
        ++m_dwPortGeneration;
        m_boPairChanging = true;
        m_boMissing = false;
        m_boFailingListings = false;
    }
    CloseMidiOut();
    CloseMidiIn();
    // Once more with the ports gone: a listing that began after the first
    // count and saw them go is not taken for a failure of the MIDI system.
    std::lock_guard<std::mutex> lock(m_mxPorts);
    ++m_dwPortGeneration;
    m_boPairChanging = false;
}

void CMIDITranfer::begin_pair_change()
{
    std::lock_guard<std::mutex> lock(m_mxPorts);
    ++m_dwPortGeneration;
    m_boPairChanging = true;
}

void CMIDITranfer::close_lost()
{
    {
        std::lock_guard<std::mutex> lock(m_mxPorts);
        if (!m_strOutName.empty() && !m_strInName.empty())
        {
            m_strLostOut = m_strOutName;
            m_strLostIn = m_strInName;
        }
    }
    close();
}

void CMIDITranfer::set_gone_locked()
{
    {
        std::lock_guard<std::mutex> lock(m_mxWake);
        m_boGone.store(true);
    }
    m_cvWake.notify_all();
}

void CMIDITranfer::signal_device_gone()
{
    std::lock_guard<std::mutex> lock(m_mxPorts);
    set_gone_locked();
}

UINT CMIDITranfer::port_generation() const
{
    std::lock_guard<std::mutex> lock(m_mxPorts);
    return m_dwPortGeneration;
}

namespace
{
bool listed(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}
} // namespace

EPortListReport CMIDITranfer::report_port_lists(UINT generation, const std::vector<std::string>& outputs,
                                                const std::vector<std::string>& inputs,
                                                std::chrono::steady_clock::time_point listedAt)
{
    std::lock_guard<std::mutex> lock(m_mxPorts);
    if (generation != m_dwPortGeneration)
        return PORT_LISTS_NO_NEWS;
    m_boFailingListings = false;
    if (!m_strLostOut.empty() && listed(outputs, m_strLostOut) && listed(inputs, m_strLostIn))
    {
        m_strLostOut.clear();
        m_strLostIn.clear();
        m_boListingGap = false;
        return PORT_LISTS_DEVICE_BACK;
    }
    if (!m_pOpenOut)
    {
        if (!m_boListingGap)
            return PORT_LISTS_NO_NEWS;
        m_boListingGap = false;
        return PORT_LISTS_SYSTEM_BACK;
    }
    if (m_boGone.load())
        return PORT_LISTS_NO_NEWS;
    if (ports_dead_locked())
        return gone_now_locked();
    // A pair whose names were not known cannot be told gone this way.
    if (m_strOutName.empty() || m_strInName.empty())
        return PORT_LISTS_NO_NEWS;
    if (listed(outputs, m_strOutName) && listed(inputs, m_strInName))
    {
        const bool wasMissing = m_boMissing;
        m_boMissing = false;
        return wasMissing ? PORT_LISTS_DEVICE_BACK : PORT_LISTS_NO_NEWS;
    }
    return missing_in_run_locked(m_boMissing, m_tMissing, listedAt, PORTS_GONE_CONFIRM);
}

EPortListReport CMIDITranfer::report_failed_listing(UINT generation, const std::vector<std::string>& outputs,
                                                    const std::vector<std::string>& inputs,
                                                    std::chrono::steady_clock::time_point listedAt)
{
    std::lock_guard<std::mutex> lock(m_mxPorts);
    // A pair of ours opened or closed while the ports were listed, or is
    // opening or closing now: its own ports may be what made the listing
    // fail, so it says nothing of the MIDI system.
    if (generation != m_dwPortGeneration || m_boPairChanging)
        return PORT_LISTS_NO_NEWS;
    m_boListingGap = true;
    if (m_boGone.load())
        return PORT_LISTS_NO_NEWS;
    if (ports_dead_locked())
        return gone_now_locked();
    if (m_strOutName.empty() || m_strInName.empty())
        return PORT_LISTS_NO_NEWS;
    // A listing that failed but still shows both ports is a sign of life.
    if (listed(outputs, m_strOutName) && listed(inputs, m_strInName))
    {
        m_boFailingListings = false;
        return PORT_LISTS_NO_NEWS;
    }
    return missing_in_run_locked(m_boFailingListings, m_tFailingSince, listedAt,
                                 PORTS_GONE_WHILE_LISTINGS_FAIL);
}

void CMIDITranfer::report_system_reached_anew()
{
    std::lock_guard<std::mutex> lock(m_mxPorts);
    m_boListingGap = true;
}

EPortListReport CMIDITranfer::missing_in_run_locked(bool& running,
                                                    std::chrono::steady_clock::time_point& since,
                                                    std::chrono::steady_clock::time_point listedAt,
                                                    std::chrono::milliseconds confirm)
{
    if (!running)
    {
        running = true;
        since = listedAt;
        return PORT_LISTS_NO_NEWS;
    }
    if (listedAt - since < confirm)
        return PORT_LISTS_NO_NEWS;
    return gone_now_locked();
}

bool CMIDITranfer::ports_dead_locked() const
{
    return (m_pOpenOut && m_pOpenOut->isPortDead()) || (m_pOpenIn && m_pOpenIn->isPortDead());
}

EPortListReport CMIDITranfer::gone_now_locked()
{
    m_boMissing = false;
    m_boFailingListings = false;
    set_gone_locked();
    return PORT_LISTS_DEVICE_GONE;
}

void CMIDITranfer::ReceiveEvent(std::vector<unsigned char>* message)
{
    if (!message || message->empty())
        return;
    // A message that does not fit the ring would lap the reader and leave
    // garbage; no reply comes near that size, so it is dropped whole and the
    // waiting read times out.
    if (message->size() >= m_rxRing.dwSize)
        return;
    m_rxRing.Write(message->data(), UINT(message->size()));
    {
        std::lock_guard<std::mutex> lock(m_mxWake);
    }
    m_cvWake.notify_one();
}

UINT CMIDITranfer::prepare_sysex_out_buffer(const BYTE* src, UINT len, BYTE* dst)
{
    if (m_bo8Bit)
        return u8ToMidi(src, len, dst);
    dst[0] = SYSEX_START;
    std::copy(src, src + len, dst + 1);
    dst[len + 1] = SYSEX_END;
    return len + 2;
}

bool CMIDITranfer::send_long_event(const BYTE* data, UINT len)
{
    if (!m_pOut || !m_pOut->isOutputOpen())
    {
        m_strLastError = "MIDI output port is not open";
        return false;
    }
    // Some MIDI systems take messages for a port that has gone without a
    // word; the request would then wait out its whole budget.
    if (m_boGone.load())
    {
        m_strLastError = DEVICE_GONE_TEXT;
        return false;
    }
    const quint64 needed = m_bo8Bit ? packed_message_length(len) : quint64(len) + 2;
    if (needed > MIDI_TRANSFER_BUFFER_SIZE)
    {
        m_strLastError = "Message too long for the MIDI output buffer";
        return false;
    }
    const UINT n = prepare_sysex_out_buffer(data, len, m_arrOutBuf);
    std::string err;
    if (!m_pOut->send(m_arrOutBuf, n, err))
    {
        m_strLastError = err;
        return false;
    }
    return true;
}

UINT CMIDITranfer::write(const BYTE* data, UINT len)
{
    return send_long_event(data, len) ? len : 0;
}

UINT CMIDITranfer::write_sysex(const BYTE* msg, UINT len)
{
    if (!m_pOut || !m_pOut->isOutputOpen())
    {
        m_strLastError = "MIDI output port is not open";
        return 0;
    }
    if (m_boGone.load())
    {
        m_strLastError = DEVICE_GONE_TEXT;
        return 0;
    }
    std::string err;
    if (!m_pOut->send(msg, len, err))
    {
        m_strLastError = err;
        return 0;
    }
    return len;
}

bool CMIDITranfer::wait_poll(std::chrono::steady_clock::time_point pollEnd)
{
    std::unique_lock<std::mutex> lock(m_mxWake);
    const bool arrived =
        m_cvWake.wait_until(lock, pollEnd, [this] { return m_rxRing.length() != 0 || m_boGone.load(); });
    return !arrived || std::chrono::steady_clock::now() >= pollEnd;
}

UINT CMIDITranfer::read(BYTE* buf, UINT len, UINT polls, const BYTE* head, UINT headLen, UINT* pollsUsed)
{
    m_boIdle.store(false);
    CReplyCollector reply(buf, len, m_bo8Bit, head, head ? std::min(headLen, len) : 0);
    bool gone = false;

    // Polls end on a fixed grid from the start, so N polls last N ms however
    // late each wake-up comes.
    auto pollEnd = std::chrono::steady_clock::now() + POLL_PERIOD;
    UINT poll = 0;
    // What arrived during the last poll is taken too; a read of no polls
    // waits for nothing and takes nothing.
    while (polls != 0 && !reply.complete())
    {
        const BYTE* p = nullptr;
        UINT n = 0;
        while (!reply.complete() && (n = m_rxRing.Peek(p)) != 0)
            m_rxRing.Skip(reply.take(p, n));
        if (reply.complete() || poll >= polls)
            break;
        // What arrived before the device went is still taken above; after
        // that nothing more can come, so the wait ends as a time-out would.
        if (m_boGone.load())
        {
            gone = true;
            m_strLastError = DEVICE_GONE_TEXT;
            break;
        }
        // The reply is not complete: wait for the input thread. A wake on new
        // bytes drains at once; only a poll whose whole millisecond passed
        // counts against the time-out.
        if (ZERE::HasSleepHook())
        {
            ZERE::CallSleepHook(1);
            ++poll;
        }
        else if (wait_poll(pollEnd))
        {
            ++poll;
            pollEnd += POLL_PERIOD;
        }
    }
    if (pollsUsed)
        *pollsUsed = poll;
    else
        m_rxRing.Clear();
    m_boIdle.store(true);
    return gone ? 0 : reply.result();
}

UINT CMIDITranfer::take_arrived(BYTE* buf, UINT len, const BYTE* head, UINT headLen)
{
    for (;;)
    {
        // Only the bytes up to the end of the first message whose start and
        // end are both in are handed on: the collector never starts on a
        // message that is still arriving.
        const UINT held = m_rxRing.length();
        const UINT start = m_rxRing.Find(SYSEX_START);
        const UINT end = start < held ? m_rxRing.Find(SYSEX_END, start + 1) : held;
        if (end >= held)
            return 0;
        UINT left = end + 1;
        CReplyCollector reply(buf, len, m_bo8Bit, head, head ? std::min(headLen, len) : 0);
        const BYTE* p = nullptr;
        UINT n = 0;
        while (left > 0 && !reply.complete() && (n = m_rxRing.Peek(p)) != 0)
        {
            const UINT taken = reply.take(p, std::min(n, left));
            m_rxRing.Skip(taken);
            left -= taken;
        }
        // What is left of a message longer than len is no message of its own.
        while (left > 0 && (n = m_rxRing.Peek(p)) != 0)
        {
            m_rxRing.Skip(std::min(n, left));
            left -= std::min(n, left);
        }
        if (reply.complete() && reply.result() != 0)
            return reply.result();
        // Someone else's SysEx, an empty one, or one too short to be a
        // packet: the next.
    }
}

std::string CMIDITranfer::pair_name() const
{
    std::lock_guard<std::mutex> lock(m_mxPorts);
    return m_strOutName.empty() && m_strInName.empty() ? std::string() : m_strOutName + "\n" + m_strInName;
}

UINT CMIDITranfer::readMidi(BYTE* buf, UINT maxLen)
{
    if (!m_boIdle.load())
        return 0;
    UINT n = 0;
    BYTE b;
    if (m_bo8Bit)
    {
        while (n < maxLen && m_rxRing.Read(b))
            buf[n++] = b;
    }
    else
    {
        while (m_rxRing.Read(b))
        {
        }
    }
    return n;
}

void CMIDITranfer::clear_midi_in_buffer()
{
    m_rxRing.Clear();
}

void CMIDITranfer::set_sysex_8_bit_valid(int on)
{
    m_bo8Bit = on != 0;
    m_rxRing.Clear();
}

// ---------------------------------------------------------------------------

CUSBPort::CUSBPort() : m_eMode(USB_MODE_CLOSED) {}

CUSBPort::~CUSBPort()
{
    close();
}

bool CUSBPort::open(int port, EUsbTransferMode mode, bool flag)
{
    if (mode != USB_MODE_SYSEX_8BIT && mode != USB_MODE_SYSEX_RAW)
        return false;
    const UINT word = UINT(port);
    if (!m_transfer.open(PortWordOutput(word), PortWordInput(word), flag))
    {
        m_strLastError = m_transfer.get_last_error();
        return false;
    }
    m_eMode = mode;
    m_transfer.set_sysex_8_bit_valid(mode == USB_MODE_SYSEX_8BIT);
    return true;
}

void CUSBPort::close()
{
    m_transfer.close();
    m_eMode = USB_MODE_CLOSED;
}

void CUSBPort::close_lost()
{
    m_transfer.close_lost();
    m_eMode = USB_MODE_CLOSED;
}

bool CUSBPort::set_transfer_mode(EUsbTransferMode mode)
{
    if (!is_open() || (mode != USB_MODE_SYSEX_8BIT && mode != USB_MODE_SYSEX_RAW))
        return false;
    m_eMode = mode;
    m_transfer.set_sysex_8_bit_valid(mode == USB_MODE_SYSEX_8BIT);
    return true;
}

bool CUSBPort::Write(const BYTE* data, UINT len, UINT& written, bool clearRx)
{
    written = 0;
    if (!is_open())
        return false;
    if (clearRx)
        m_transfer.clear_midi_in_buffer();
    written = m_transfer.write(data, len);
    if (written == len)
        return true;
    m_strLastError = m_transfer.get_last_error();
    return false;
}

bool CUSBPort::write_sysex(const BYTE* msg, UINT len, bool clearRx)
{
    if (!is_open())
        return false;
    if (clearRx)
        m_transfer.clear_midi_in_buffer();
    if (m_transfer.write_sysex(msg, len) == len)
        return true;
    m_strLastError = m_transfer.get_last_error();
    return false;
}

bool CUSBPort::Read(BYTE* buf, UINT len, UINT& got, UINT polls, const BYTE* head, UINT headLen,
                    UINT* pollsUsed)
{
    got = 0;
    if (pollsUsed)
        *pollsUsed = polls;
    if (!is_open())
        return false;
    got = m_transfer.read(buf, len, polls, head, headLen, pollsUsed);
    if (got != 0)
        return true;
    m_strLastError = m_transfer.get_last_error();
    return false;
}

bool CUSBPort::TakeArrived(BYTE* buf, UINT len, UINT& got, const BYTE* head, UINT headLen)
{
    got = is_open() ? m_transfer.take_arrived(buf, len, head, headLen) : 0;
    return got != 0;
}

bool CUSBPort::readMidiData(BYTE* buf, UINT maxLen, UINT& got)
{
    got = m_transfer.readMidi(buf, maxLen);
    return got != 0;
}
