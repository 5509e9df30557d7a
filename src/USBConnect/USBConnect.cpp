#include "USBConnect/USBConnect.h"

#include "USBConnect/DeviceCatalog.h"
#include "ZERE/EventBase.h"
#include "ZERE/GeneralFunctions.h"
#include "ZERE/Logging.h"

#include <QCoreApplication>
#include <QDebug>
#include <QObject>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

UINT CUSBConnect::s_dwReadPacketSize = DEFAULT_PACKET_SIZE;
UINT CUSBConnect::s_dwWritePacketSize = DEFAULT_PACKET_SIZE;

namespace
{
constexpr UINT POLLS_NAME_QUERY_OPEN = 1000;
constexpr UINT POLLS_MODE_QUERY = 200;

// A device that spoils every reply would show a box for each attempt at its
// block: one box tells the user, the rest of that identification goes to the
// log.
constexpr int IDENTIFICATION_BOXES = 1;

// The round trip assumed before the device has answered anything, in polls.
constexpr UINT ROUND_TRIP_START = 10;

// Where the hardware-information block sits when nothing else says.
constexpr DWORD DEFAULT_DEV_INFO_ADDR = 0x2100;

void reset_dev_info(SHardwareDevInfo& info)
{
    std::memset(&info, 0xFF, sizeof(info));
}

// Limits the protocol's boxes while it lives; the limit before it comes back
// on every way out.
class CScopedBoxBudget
{
  public:
    CScopedBoxBudget(int& boxesLeft, int boxes) : m_nBoxesLeft(boxesLeft), m_nBefore(boxesLeft)
    {
        m_nBoxesLeft = boxes;
    }
    ~CScopedBoxBudget() { m_nBoxesLeft = m_nBefore; }
    CScopedBoxBudget(const CScopedBoxBudget&) = delete;
    CScopedBoxBudget& operator=(const CScopedBoxBudget&) = delete;

  private:
    int& m_nBoxesLeft;
    const int m_nBefore;
};
} // namespace

void CUSBConnect::set_packet_size(UINT size)
{
    s_dwReadPacketSize = size;
    s_dwWritePacketSize = size;
}

CUSBConnect::CUSBConnect()
    : m_dwDevInfoAddr(DEFAULT_DEV_INFO_ADDR), m_nIdentifyMode(0), m_eSystemMode(SYSTEM_MODE_APP),
      m_dwIdentifyCount(0), m_dwRoundTrip8(8 * ROUND_TRIP_START)
{
    reset_dev_info(m_sDevInfo);
    m_sNameDevInfo.nPacketSize = int(DEFAULT_PACKET_SIZE);
    std::memset(m_arrRecvBuf, 0, sizeof(m_arrRecvBuf));
    std::memset(m_arrSendBuf, 0, sizeof(m_arrSendBuf));
    std::memset(m_arrMidiBuf, 0, sizeof(m_arrMidiBuf));
    std::memset(m_arrLateBuf, 0, sizeof(m_arrLateBuf));
}

CUSBConnect::~CUSBConnect()
{
    m_port.close();
}

// ---- lifecycle and identification ------------------------------------------

bool CUSBConnect::open(UINT port, bool)
{
    CAutoLock lock(m_cs);
    // Whatever the device before did not answer, this one is asked afresh.
    m_boSilent = false;
    if (!m_port.open(int(port), USB_MODE_SYSEX_8BIT))
    {
        qCDebug(lcLink) << __FILE__ << __LINE__ << "port pair" << port
                        << "not opened:" << m_port.get_last_error().c_str();
        m_port.close();
        return false;
    }
    if (!identify())
    {
        qCDebug(lcLink) << __FILE__ << __LINE__ << "no device identified on" << m_port.pair_name().c_str();
        m_port.close();
        return false;
    }
    ++m_dwIdentifyCount;
    // The device was found: no search for it is owed any more.
    m_boSearchRequested = false;
    return true;
}

void CUSBConnect::share_boxes_of_plug_in()
{
    m_boPlugInBoxes = true;
    m_mapPlugInBoxesLeft.clear();
}

bool CUSBConnect::identify()
{
    // Each device of a plug-in has its own box: its ports tell it apart.
    int* plugIn = nullptr;
    if (m_boPlugInBoxes)
    {
        auto it = m_mapPlugInBoxesLeft.emplace(m_port.pair_name(), IDENTIFICATION_BOXES).first;
        plugIn = &it->second;
    }
    const int boxes = plugIn ? std::min(IDENTIFICATION_BOXES, *plugIn) : IDENTIFICATION_BOXES;
    bool identified = false;
    int boxesLeft = boxes;
    {
        const CScopedBoxBudget budget(m_nProtocolBoxesLeft, boxes);
        identified = identify_device();
        boxesLeft = m_nProtocolBoxesLeft;
    }
    if (plugIn)
        *plugIn = boxesLeft;
    return identified;
}

bool CUSBConnect::identify_device()
{
    // Nothing of the previous device may survive into this identification:
    // a failed block read must not leave its chip id, name, version or packet
    // size behind.
    reset_dev_info(m_sDevInfo);
    set_packet_size(DEFAULT_PACKET_SIZE);
    m_sNameDevInfo = SNameDeviceInfo{QString(), QString(), QString(), int(DEFAULT_PACKET_SIZE)};
    m_nIdentifyMode = 0;
    m_eSystemMode = SYSTEM_MODE_APP;

    std::string name;
    std::string version;
    if (!get_device_name_and_version(name, version, POLLS_NAME_QUERY_OPEN))
        return false;

    const SNamePattern* pattern = find_name_pattern(name);
    if (pattern && pattern->dwInfoAddr != 0)
    {
        m_dwDevInfoAddr = pattern->dwInfoAddr;
        read_hardware_info_for_identification();
    }
    else if (pattern)
    {
        update_hardware_info_new_chip(pattern->dwChipId, int(pattern->dwPacketSize), name);
    }
    else
    {
        // Name-table devices answer no mode query; they always run their
        // application, so closing the launcher never sends them a mode change.
        QString text = QString::fromUtf8(name.data(), int(name.size()));
        QString clean;
        for (const QChar c : text)
            if (c.unicode() > 0x1F)
                clean.append(c);
        const QStringList parts = clean.split('_', Qt::KeepEmptyParts);
        const SNameDeviceInfo* row = find_name_device(parts.first());
        if (row)
        {
            m_nIdentifyMode = 1;
            m_sNameDevInfo.strName = parts.first();
            m_sNameDevInfo.strVersion = parts.size() >= 3 ? parts.at(1) : QString("unknow");
            m_sNameDevInfo.strDisplayName = row->strDisplayName;
            m_sNameDevInfo.nPacketSize = row->nPacketSize;
            set_packet_size(UINT(row->nPacketSize));
            m_eSystemMode = SYSTEM_MODE_APP;
            return true;
        }
        m_dwDevInfoAddr = DEFAULT_DEV_INFO_ADDR;
        read_hardware_info_for_identification();
    }
    return query_system_mode();
}

bool CUSBConnect::read_hardware_info_for_identification()
{
    // The read asks again itself when its reply is lost or spoiled.
    if (update_hardware_info())
        return true;
    // The record stays clean (0xFF): the model reads as unknown, and the
    // identification goes on to the mode query.
    qCInfo(lcLink) << __FILE__ << __LINE__ << "hardware-information block not read at" << m_dwDevInfoAddr;
    return false;
}

bool CUSBConnect::query(EQueryCmd cmd, UINT len, UINT polls, ERequestRepeat repeat)
{
    SExchange x;
    x.pWhat = cmd == QUERY_DEVICE_NAME   ? "name query"
              : cmd == QUERY_SYSTEM_MODE ? "mode query"
                                         : "codec query";
    x.sReply = packet_reply(BYTE(cmd), len);
    x.dwPolls = polls;
    x.eRepeat = repeat;
    // A question asked again is the same question: the name asked while the
    // reply is late both looks into it and, when it was lost, asks anew.
    x.boProbe = repeat == REPEAT_WHEN_LOST;
    x.boQuick = true;
    x.send = [this, cmd]() { return send_query_request(cmd); };
    x.judge = [this, cmd, len](UINT got) { return judge_query_reply(got, cmd, len); };
    return exchange_ok(x);
}

bool CUSBConnect::query_system_mode()
{
    if (!query(QUERY_SYSTEM_MODE, MODE_REPLY_LEN, POLLS_MODE_QUERY))
        return false;
    m_eSystemMode = m_arrRecvBuf[6] == 0 ? SYSTEM_MODE_UPDATE : SYSTEM_MODE_APP;
    return true;
}

bool CUSBConnect::get_device_name_and_version(std::string& name, std::string& version, UINT polls)
{
    CAutoLock lock(m_cs);
    if (!query(QUERY_DEVICE_NAME, NAME_REPLY_LEN, polls))
        return false;
    name.assign(reinterpret_cast<const char*>(m_arrRecvBuf + 6), 16);
    version.clear();
    for (UINT i = 14; i <= 24; ++i)
        version.push_back(char(m_arrRecvBuf[i] + 0x30));
    return true;
}

bool CUSBConnect::update_hardware_info()
{
    m_nIdentifyMode = 0;
    BYTE block[HARDWARE_INFO_BLOCK_LEN];
    if (!flash_read(FLASH_TYPE_SYSTEM, m_dwDevInfoAddr, block, HARDWARE_INFO_BLOCK_LEN, nullptr))
        return false;
    std::memcpy(&m_sDevInfo, block, HARDWARE_INFO_BLOCK_LEN);
    set_packet_size(packet_size_of_chip(m_sDevInfo.dwChipId));
    return true;
}

void CUSBConnect::update_hardware_info_new_chip(UINT chipId, int packetSize, std::string name)
{
    m_sDevInfo.dwChipId = chipId;
    m_nIdentifyMode = 0;
    set_packet_size(UINT(packetSize));

    std::memset(m_sDevInfo.szName, 0, sizeof(m_sDevInfo.szName));
    const size_t underscore = name.find('_');
    if (underscore == std::string::npos)
    {
        m_sDevInfo.dwVersion = 1;
        return;
    }
    const size_t nameLen = std::min(underscore, sizeof(m_sDevInfo.szName) - 1);
    std::memcpy(m_sDevInfo.szName, name.data(), nameLen);

    // The version is the number after the first underscore; anything that is
    // not a number that fits a signed 32-bit value reads as 1.
    const std::string rest = name.substr(underscore + 1).c_str();
    const char* begin = rest.c_str();
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(begin, &end, 10);
    if (end == begin || errno == ERANGE || v > INT_MAX || v < INT_MIN)
        m_sDevInfo.dwVersion = 1;
    else
        m_sDevInfo.dwVersion = DWORD(int(v));
}

void CUSBConnect::close()
{
    CAutoLock lock(m_cs);
    m_port.close();
}

void CUSBConnect::close_lost()
{
    CAutoLock lock(m_cs);
    m_port.close_lost();
}

void CUSBConnect::close_for_mode_change()
{
    close();
    m_searchAt = (std::chrono::steady_clock::now() + MODE_CHANGE_SETTLE).time_since_epoch().count();
    m_boSearchRequested = true;
}

bool CUSBConnect::is_settling_after_mode_change() const
{
    return m_boSearchRequested.load() &&
           std::chrono::steady_clock::now().time_since_epoch().count() < m_searchAt.load();
}

bool CUSBConnect::take_search_request()
{
    if (!m_boSearchRequested.load() ||
        std::chrono::steady_clock::now().time_since_epoch().count() < m_searchAt.load())
        return false;
    return m_boSearchRequested.exchange(false);
}

bool CUSBConnect::check_connect()
{
    if (!m_port.is_open())
        return false;
    CAutoLock lock(m_cs);
    if (m_port.get_transfer_mode() == USB_MODE_SYSEX_RAW)
        return handshake_simple(POLLS_CHECK_CONNECT);
    // A lost question or answer must not make the launcher drop a device
    // that is there; one that answers nothing still fails after 50 polls.
    return query(QUERY_DEVICE_NAME, NAME_REPLY_LEN, POLLS_CHECK_CONNECT, REPEAT_WHEN_LOST);
}

bool CUSBConnect::set_system_mode(ESystemMode mode)
{
    if (!m_port.is_open())
        return false;
    CAutoLock lock(m_cs);
    if (m_eSystemMode == mode)
        return false;
    if (!send_mode_change_request())
        return false;
    m_eSystemMode = mode;
    return true;
}

ESystemMode CUSBConnect::get_system_mode() const
{
    return m_port.is_open() ? m_eSystemMode : SYSTEM_MODE_NONE;
}

bool CUSBConnect::is_in_update_mode() const
{
    return m_port.is_open() && m_eSystemMode == SYSTEM_MODE_UPDATE;
}

bool CUSBConnect::is_in_app_mode() const
{
    return m_port.is_open() && m_eSystemMode == SYSTEM_MODE_APP;
}

// ---- memory operations -----------------------------------------------------

void CUSBConnect::post_progress(QObject* receiver, UINT done, UINT total)
{
    if (receiver)
        QCoreApplication::postEvent(receiver, new CEventBase(EVENT_TYPE_PROGRESS, done, total));
    ZERE::PeekAndPump();
}

bool CUSBConnect::acked_request(const char* what, UINT polls, ERequestRepeat repeat, bool quick,
                                const std::function<bool()>& send)
{
    SExchange x;
    x.pWhat = what;
    x.sReply = packet_reply(PACKET_CMD_RESPONDS, ACK_REPLY_LEN);
    x.dwPolls = polls;
    x.eRepeat = repeat;
    x.boProbe = true;
    x.boQuick = quick;
    x.send = send;
    x.judge = [this](UINT got)
    {
        int code = 0;
        const EReplyVerdict v = judge_ack(got, code);
        if (v != REPLY_GOOD || success(code))
            return v;
        qCInfo(lcLink) << __FILE__ << __LINE__ << "the device refused the request with code" << code;
        return REPLY_REFUSED;
    };
    return exchange_ok(x);
}

bool CUSBConnect::read_chunk(EFlashType type, DWORD addr, BYTE* dst, UINT n, UINT polls)
{
    if (quint64(n) + READ_REPLY_OVERHEAD > USB_CONNECT_BUFFER_SIZE)
        return false;
    // The reply stays in the link's own buffer until every check passed: a
    // reply for another area, address or length must leave nothing in the
    // caller's buffer.
    SExchange x;
    x.pWhat = "read";
    x.sReply = ranged_reply(PACKET_CMD_FLASH_READ, n + READ_REPLY_OVERHEAD, type, addr, n);
    x.dwPolls = polls;
    // A read that does not wait has nothing to look into or repeat.
    x.eRepeat = polls == 0 ? SEND_ONCE : REPEAT_WHEN_LOST;
    x.boProbe = polls != 0;
    x.boQuick = true;
    x.send = [this, type, addr, n]() { return send_upload_request(type, addr, n); };
    x.judge = [this, type, addr, n](UINT got)
    {
        const EReplyVerdict v = judge_read_reply(got, n);
        if (v == REPLY_GOOD && (m_arrRecvBuf[6] != BYTE(type) || get_u32(m_arrRecvBuf + 7) != addr))
        {
            qCInfo(lcLink) << __FILE__ << __LINE__ << "read reply for area" << m_arrRecvBuf[6] << "address"
                           << get_u32(m_arrRecvBuf + 7) << "instead of" << int(type) << addr;
            return REPLY_SPOILED;
        }
        return v;
    };
    if (!exchange_ok(x))
        return false;
    std::copy(m_arrRecvBuf + READ_REPLY_DATA_OFFSET, m_arrRecvBuf + READ_REPLY_DATA_OFFSET + n, dst);
    return true;
}

bool CUSBConnect::flash_read(EFlashType type, DWORD addr, BYTE* buf, UINT len, QObject* receiver)
{
    CAutoLock lock(m_cs);
    if (len == 0)
        return true;
    const UINT chunk =
        s_dwReadPacketSize > READ_REPLY_OVERHEAD ? s_dwReadPacketSize - READ_REPLY_OVERHEAD : 1;
    const UINT count = UINT((quint64(len) + chunk - 1) / chunk);
    UINT left = len;
    for (UINT i = 0; i < count; ++i)
    {
        const UINT n = std::min(chunk, left);
        if (!read_chunk(type, addr, buf, n, POLLS_READ))
            return false;
        left -= n;
        buf += n;
        addr += n;
        post_progress(receiver, i + 1, count);
    }
    return true;
}

bool CUSBConnect::readNotWait(EFlashType type, DWORD addr, BYTE* buf, UINT len)
{
    CAutoLock lock(m_cs);
    if (len == 0)
        return true;
    const UINT chunk =
        s_dwReadPacketSize > READ_REPLY_OVERHEAD ? s_dwReadPacketSize - READ_REPLY_OVERHEAD : 1;
    UINT left = len;
    while (left > 0)
    {
        const UINT n = std::min(chunk, left);
        if (!read_chunk(type, addr, buf, n, 0))
            return false;
        left -= n;
        buf += n;
        addr += n;
    }
    return true;
}

bool CUSBConnect::flash_write(EFlashType type, DWORD addr, const BYTE* data, UINT len, QObject* receiver,
                              ERequestRepeat repeat)
{
    CAutoLock lock(m_cs);
    if (len == 0)
        return true;
    const UINT chunk = std::max<UINT>(s_dwWritePacketSize, 1);
    const UINT count = UINT((quint64(len) + chunk - 1) / chunk);
    UINT left = len;
    for (UINT i = 0; i < count; ++i)
    {
        const UINT n = std::min(chunk, left);
        // The same bytes to the same address leave the device as one write
        // would.
        if (!acked_request("write", POLLS_WRITE, repeat, true,
                           [this, type, addr, data, n]() { return send_download_data(type, addr, data, n); }))
            return false;
        left -= n;
        data += n;
        addr += n;
        post_progress(receiver, i + 1, count);
    }
    return true;
}

EResult CUSBConnect::flash_write_and_verify(EFlashType type, DWORD addr, const BYTE* data, UINT len,
                                            QObject* receiver)
{
    CAutoLock lock(m_cs);
    if (!flash_write(type, addr, data, len, receiver))
        return RESULT_FAILED;
    const UINT local = ZERE::GetChecksumByByte(const_cast<BYTE*>(data), int(len)) & 0xFFFF;
    UINT device = 0;
    if (!flash_checksum(type, addr, len, device))
        return RESULT_CHECKSUM_TIMEOUT;
    return local == device ? RESULT_OK : RESULT_VERIFY_MISMATCH;
}

bool CUSBConnect::flash_erase(EFlashType type, DWORD addr)
{
    CAutoLock lock(m_cs);
    // An erase asked twice leaves the unit erased, as once.
    return acked_request("erase", POLLS_ERASE, REPEAT_WHEN_LOST, false,
                         [this, type, addr]() { return send_flash_erase_request(type, addr); });
}

bool CUSBConnect::flash_save_0(EFlashType type, DWORD addr)
{
    CAutoLock lock(m_cs);
    // The store copies the same edit buffer to the same place each time.
    return acked_request("store", POLLS_WRITE, REPEAT_WHEN_LOST, false,
                         [this, type, addr]() { return send_save_0(type, addr); });
}

bool CUSBConnect::flash_checksum(EFlashType type, DWORD addr, UINT len, UINT& sum)
{
    CAutoLock lock(m_cs);
    UINT deviceSum = 0;
    SExchange x;
    x.pWhat = "checksum";
    x.sReply = ranged_reply(PACKET_CMD_FLASH_CHECKSUM, CHECKSUM_REPLY_LEN, type, addr, len);
    x.dwPolls = POLLS_CHECKSUM;
    x.eRepeat = REPEAT_WHEN_LOST;
    x.boProbe = true;
    x.send = [this, type, addr, len]() { return send_flash_checksum_request(type, addr, len); };
    x.judge = [this, addr, len, &deviceSum](UINT got)
    {
        DWORD echoAddr = 0;
        UINT echoLen = 0;
        const EReplyVerdict v = judge_checksum_reply(got, echoAddr, echoLen, deviceSum);
        // Its area was never held against the request (the sum is what
        // counts); its range is, so that no sum of another range counts.
        if (v == REPLY_GOOD && (echoAddr != addr || echoLen != (len & 0xFFFFFF)))
        {
            qCInfo(lcLink) << __FILE__ << __LINE__ << "checksum reply for address" << echoAddr << "length"
                           << echoLen << "instead of" << addr << len;
            return REPLY_SPOILED;
        }
        return v;
    };
    if (!exchange_ok(x))
        return false;
    sum = deviceSum;
    return true;
}

bool CUSBConnect::fx_ctrl_panel_write(DWORD addr, const BYTE* data, UINT len)
{
    if (!m_port.is_open())
        return false;
    CAutoLock lock(m_cs);
    if (len == 0)
        return true;
    // The device's checksum is advisory here: a mismatch or a missing
    // checksum reply still counts as written.
    return flash_write_and_verify(FLASH_TYPE_CTRL_PANEL, addr, data, len, nullptr) != RESULT_FAILED;
}

bool CUSBConnect::fx_ctrl_panel_read(DWORD addr, BYTE* buf, UINT len)
{
    if (!m_port.is_open())
        return false;
    CAutoLock lock(m_cs);
    if (len == 0)
        return true;
    return flash_read(FLASH_TYPE_CTRL_PANEL, addr, buf, len, nullptr);
}

bool CUSBConnect::fx_write(DWORD addr, void* data, UINT len)
{
    if (!m_port.is_open())
        return false;
    CAutoLock lock(m_cs);
    if (len == 0)
        return true;
    return flash_write_and_verify(FLASH_TYPE_FX_DEBUG, addr, static_cast<const BYTE*>(data), len, nullptr) !=
           RESULT_FAILED;
}

bool CUSBConnect::fx_read(DWORD addr, BYTE* buf, UINT len)
{
    if (!m_port.is_open())
        return false;
    CAutoLock lock(m_cs);
    if (len == 0)
        return true;
    return flash_read(FLASH_TYPE_FX_DEBUG, addr, buf, len, nullptr);
}

bool CUSBConnect::fx_start_stop(bool on)
{
    if (!m_port.is_open())
        return false;
    CAutoLock lock(m_cs);
    return send_fx_debug_request(on);
}

// ---- device requests, raw SysEx and raw MIDI -------------------------------

bool CUSBConnect::getLRequest(EFlashType& type, DWORD& addr, UINT& len)
{
    return get_device_request(type, addr, len, POLLS_DEVICE_REQUEST);
}

bool CUSBConnect::device_answer_fits(UINT len)
{
    // The packet is built in the send buffer and packed into the transport's
    // output buffer; a length that fits neither is refused, not truncated.
    const quint64 packet = quint64(len) + WRITE_PACKET_OVERHEAD;
    const quint64 packed = (packet * 8 + 6) / 7 + 2;
    return packet <= USB_CONNECT_BUFFER_SIZE && packed <= MIDI_TRANSFER_BUFFER_SIZE;
}

bool CUSBConnect::sendDataToLDevice(EFlashType type, const BYTE* data, DWORD addr, UINT len)
{
    CAutoLock lock(m_cs);
    if (!device_answer_fits(len))
    {
        qWarning() << __FILE__ << __LINE__ << "sendDataToLDevice: length" << len
                   << "does not fit one message";
        return false;
    }
    return send_packet(make_flash_update_packet(m_arrSendBuf, type, addr, data, len));
}

bool CUSBConnect::send_free_sysex(const BYTE* msg, UINT len)
{
    settle_input();
    return m_port.write_sysex(msg, len, true);
}

bool CUSBConnect::getMidiData(BYTE* dst, UINT& n)
{
    n = 0;
    if (!m_port.readMidiData(m_arrMidiBuf, MIDI_DATA_BUFFER_SIZE, n))
        return false;
    std::memcpy(dst, m_arrMidiBuf, n);
    return n != 0;
}

UINT CUSBConnect::save_midi_data(EFlashType type, DWORD addr, const BYTE* data, UINT len, BYTE* out)
{
    const quint64 packet = quint64(len) + WRITE_PACKET_OVERHEAD;
    if (packet > USB_CONNECT_BUFFER_SIZE)
        return 0;
    static BYTE s_arrScratch[USB_CONNECT_BUFFER_SIZE];
    const UINT n = make_flash_write_packet(s_arrScratch, type, addr, data, len);
    return u8ToMidi(s_arrScratch, n, out);
}

// ---- commands nothing in the program calls ---------------------------------

bool CUSBConnect::play_effect_sound(BYTE a, BYTE b, BYTE c)
{
    if (!m_port.is_open())
        return false;
    CAutoLock lock(m_cs);
    return send_packet(make_eff_play_packet(m_arrSendBuf, a, b, c));
}

bool CUSBConnect::write_codec(WORD first, WORD second)
{
    if (!m_port.is_open())
        return false;
    CAutoLock lock(m_cs);
    return send_packet(make_codec_write_packet(m_arrSendBuf, first, second));
}

bool CUSBConnect::read_codec(WORD& value)
{
    CAutoLock lock(m_cs);
    if (!query(QUERY_CODEC, CODEC_REPLY_LEN, POLLS_CODEC))
        return false;
    value = WORD(m_arrRecvBuf[6] | (m_arrRecvBuf[7] << 8));
    return true;
}

bool CUSBConnect::send_mic_core_cmd(EMicSubCmd sub, BYTE value)
{
    CAutoLock lock(m_cs);
    return send_four_byte_cmd(0x59, 0x30, sub, value);
}

bool CUSBConnect::get_mic_core_status(EMicSubCmd sub, BYTE& status)
{
    CAutoLock lock(m_cs);
    return get_four_byte_status(0x59, 0x31, sub, status);
}

bool CUSBConnect::send_mic_app_cmd(BYTE a, BYTE b)
{
    CAutoLock lock(m_cs);
    return send_four_byte_cmd(0x59, 0x40, a, b);
}

bool CUSBConnect::get_mic_app_status(BYTE a, BYTE& status)
{
    CAutoLock lock(m_cs);
    return get_four_byte_status(0x59, 0x41, a, status);
}

bool CUSBConnect::send_free_cmd(BYTE a, BYTE b, BYTE c)
{
    CAutoLock lock(m_cs);
    return send_four_byte_cmd(0x59, a, b, c);
}
