/*
 * Builds the command packets, sends them and judges the replies. A maker fills m_arrSendBuf
 * through begin_packet and end_packet, and send_packet hands the result to the port. On the way
 * back a get_ method describes the expected reply in an SExchange, exchange_ok runs it, and the
 * judge_ method set as its callback inspects m_arrRecvBuf and returns a verdict. Fields are then
 * read straight from m_arrRecvBuf, so they must be taken before another receive overwrites it.
 * Both buffers are shared by all these methods, so one packet must be sent before the next is
 * built.
 */
#include "USBConnect/USBConnect.h"
#include "USBConnect/USBConnectProtocol.h"

#include "ZERE/GeneralFunctions.h"
#include "ZERE/Logging.h"

#include <QDebug>

// The extern declaration in the header gives this const array external linkage; without that
// include the definition would be private to this source file.
const BYTE s_arrSysexHead[2] = {0x00, 0x59};

namespace
{
// Writes head, command and payload length; returns the payload cursor.
BYTE* begin_packet(BYTE* buf, BYTE cmd, UINT payloadLen)
{
    // payloadLen is written before the payload exists and is not corrected later, so the caller
    // must append exactly that many bytes. buf must have room for payloadLen + 7 bytes.
    BYTE* p = buf;
    *p++ = s_arrSysexHead[0];
    *p++ = s_arrSysexHead[1];
    *p++ = cmd;
    // put_u24 takes the cursor by reference and moves it on three bytes, so the returned pointer
    // is at offset 6, where the payload starts.
    put_u24(p, payloadLen);
    return p;
}

UINT end_packet(BYTE* buf, BYTE* payload, BYTE* cursor)
{
    // The checksum covers what was really written, from payload up to cursor, and not the length
    // announced in the header. For an erase packet the cursor stands at offset 11, the checksum
    // goes there and 12 is returned.
    const UINT n = UINT(cursor - payload);
    // add_checksum advances this local copy of cursor, which is why the packet length can be taken
    // from it afterwards. With an empty payload nothing is added, so make_query_packet does not
    // end its packet here.
    add_checksum(cursor, payload, n);
    return UINT(cursor - buf);
}

UINT make_data_packet(BYTE* buf, BYTE cmd, EFlashType type, DWORD addr, const BYTE* data, UINT len)
{
    // The 8 extra bytes are the area (1), the address (4) and the repeated data length (3). For
    // len = 256 the payload is 264 bytes, stored as 08 01 00, and the whole packet is 271 bytes.
    BYTE* payload = begin_packet(buf, cmd, len + 8);
    BYTE* p = payload;
    *p++ = BYTE(type);
    put_u32(p, addr);
    put_u24(p, len);
    // No bound is checked here, so the caller answers for the size of buf. data may be null when
    // len is 0, because the loop then never touches it.
    for (UINT i = 0; i < len; ++i)
        *p++ = data[i];
    return end_packet(buf, payload, p);
}

// A reply's length field must not point past the bytes that arrived: the
// checksum test would read beyond them.
bool payload_fits(const BYTE* reply, UINT got, UINT& n)
{
    // The length field lies in bytes 3 to 5, so a shorter reply is refused before it is read; n is
    // then left as it was.
    if (got < PACKET_OVERHEAD)
        return false;
    n = get_u24(reply + 3);
    // With 34 bytes received, n may be at most 27, which puts the checksum byte at index 6 + 27 =
    // 33, the last one that arrived.
    return quint64(n) + PACKET_OVERHEAD <= got;
}

// The text of a payload whose checksum byte is not the one computed; empty
// when it is (an empty payload carries no checksum to test).
QString checksum_error(const BYTE* payload, UINT n, BYTE got)
{
    if (n == 0)
        return QString();
    const BYTE calc = packet_checksum(payload, n);
    if (calc == got)
        return QString();
    return QString::asprintf("Checksum error,calc=%.2X, got=%.2X", UINT(calc), UINT(got));
}

// Asked-for reply lengths above the receive buffer cannot be collected.
constexpr UINT MAX_READ_CHUNK = USB_CONNECT_BUFFER_SIZE - READ_REPLY_OVERHEAD;
// The probe value of the raw-mode liveness check, echoed by the device.
constexpr DWORD RAW_ECHO_PROBE = 0x59A55A59;
} // namespace

bool flash_type_from_byte(BYTE raw, EFlashType& type)
{
    // The values are listed one by one because the enum has a gap: a range test from 0 to 6 would
    // let 2 through, which names no area.
    switch (raw)
    {
    case FLASH_TYPE_SYSTEM:
    case FLASH_TYPE_NAND:
    case FLASH_TYPE_FX_DEBUG:
    case FLASH_TYPE_CTRL_PANEL:
    case FLASH_TYPE_DATA:
    case FLASH_TYPE_DRUM:
        type = EFlashType(raw);
        return true;
    default:
        return false;
    }
}

BYTE packet_checksum(const BYTE* payload, UINT n)
{
    // The sum wraps at 256 by design. The payload 7F 7F sums to FE and gives the checksum 01; an
    // empty payload gives FF.
    BYTE sum = 0;
    for (UINT i = 0; i < n; ++i)
        sum = BYTE(sum + payload[i]);
    // The operand of ~ is promoted to int, so the cast is needed to cut the result back to one
    // byte.
    return BYTE(~sum);
}

void add_checksum(BYTE*& cursor, const BYTE* payload, UINT n)
{
    if (n == 0)
        return;
    *cursor++ = packet_checksum(payload, n);
}

UINT make_flash_erase_packet(BYTE* buf, EFlashType type, DWORD addr)
{
    BYTE* payload = begin_packet(buf, PACKET_CMD_FLASH_ERASE, 5);
    BYTE* p = payload;
    *p++ = BYTE(type);
    put_u32(p, addr);
    return end_packet(buf, payload, p);
}

UINT make_flash_write_packet(BYTE* buf, EFlashType type, DWORD addr, const BYTE* data, UINT len)
{
    return make_data_packet(buf, PACKET_CMD_FLASH_WRITE, type, addr, data, len);
}

UINT make_falsh_save_0(BYTE* buf, EFlashType type, DWORD addr)
{
    // A write packet with no data: 15 bytes holding just the area, the address and a length of
    // zero.
    return make_data_packet(buf, PACKET_CMD_FLASH_WRITE, type, addr, nullptr, 0);
}

UINT make_flash_read_packet(BYTE* buf, EFlashType type, DWORD addr, UINT len)
{
    BYTE* payload = begin_packet(buf, PACKET_CMD_FLASH_READ, 8);
    BYTE* p = payload;
    *p++ = BYTE(type);
    put_u32(p, addr);
    put_u24(p, len);
    return end_packet(buf, payload, p);
}

UINT make_flash_checksum_packet(BYTE* buf, EFlashType type, DWORD addr, UINT len)
{
    BYTE* payload = begin_packet(buf, PACKET_CMD_FLASH_CHECKSUM, 9);
    BYTE* p = payload;
    *p++ = BYTE(type);
    put_u32(p, addr);
    // The length takes four bytes here, while read and write packets carry it in three; hence a
    // payload of 9 and not 8.
    put_u32(p, len);
    return end_packet(buf, payload, p);
}

UINT make_flash_update_packet(BYTE* buf, EFlashType type, DWORD addr, const BYTE* data, UINT len)
{
    // Same layout as a flash write, but sent under the command that the device uses for its own
    // requests, so the two directions share 0x30.
    return make_data_packet(buf, PACKET_CMD_DEVICE_REQUEST, type, addr, data, len);
}

UINT make_fx_debug_on_off_packet(BYTE* buf, bool on)
{
    BYTE* payload = begin_packet(buf, PACKET_CMD_FX_DEBUG, 1);
    // On is 2 and off is 1, so a plain bool cast to a byte would send the wrong values.
    BYTE* p = payload;
    *p++ = on ? 2 : 1;
    return end_packet(buf, payload, p);
}

UINT make_mode_change_packet(BYTE* buf)
{
    // The complete packet is 00 59 50 02 00 00 7F 7F 01, nine bytes.
    BYTE* payload = begin_packet(buf, PACKET_CMD_MODE_CHANGE, 2);
    BYTE* p = payload;
    *p++ = 0x7F;
    *p++ = 0x7F;
    return end_packet(buf, payload, p);
}

UINT make_eff_play_packet(BYTE* buf, BYTE a, BYTE b, BYTE c)
{
    BYTE* payload = begin_packet(buf, PACKET_CMD_EFF_PLAY, 3);
    BYTE* p = payload;
    *p++ = a;
    *p++ = b;
    *p++ = c;
    return end_packet(buf, payload, p);
}

UINT make_codec_write_packet(BYTE* buf, WORD first, WORD second)
{
    BYTE* payload = begin_packet(buf, PACKET_CMD_CODEC_WRITE, 4);
    // Both words go out low byte first: 0x1234 is sent as 34 12.
    BYTE* p = payload;
    *p++ = BYTE(first);
    *p++ = BYTE(first >> 8);
    *p++ = BYTE(second);
    *p++ = BYTE(second >> 8);
    return end_packet(buf, payload, p);
}

UINT make_codec_read_packet(BYTE* buf)
{
    // The two zero bytes are a real payload, so end_packet adds a checksum, FF, as it would not
    // for an empty one.
    BYTE* payload = begin_packet(buf, PACKET_CMD_CODEC_READ, 2);
    BYTE* p = payload;
    *p++ = 0;
    *p++ = 0;
    return end_packet(buf, payload, p);
}

UINT make_query_packet(BYTE* buf, EQueryCmd cmd)
{
    // The checksum is appended by hand because add_checksum writes nothing for an empty payload;
    // the packet would otherwise be 6 bytes instead of 7.
    BYTE* p = begin_packet(buf, BYTE(cmd), 0);
    *p++ = 0xFF; // the checksum of an empty payload
    return UINT(p - buf);
}

UINT make_responds_packet(BYTE* buf, bool ok)
{
    BYTE* payload = begin_packet(buf, PACKET_CMD_RESPONDS, 1);
    // Zero means success, the reverse of the bool passed in.
    BYTE* p = payload;
    *p++ = ok ? 0 : 1;
    return end_packet(buf, payload, p);
}

// ---- senders ---------------------------------------------------------------

bool CUSBConnect::send_packet(UINT len, bool request)
{
    // Replies that came for earlier requests are placed before the ring is
    // cleared for this one's.
    if (request)
        settle_input();
    // The callers build the packet in m_arrSendBuf while forming the argument, so it is already
    // there when settle_input runs, and that step must leave the buffer untouched. The written
    // count is dropped because the result of Write already tells whether all bytes went out.
    UINT written = 0;
    return m_port.Write(m_arrSendBuf, len, written, request);
}

bool CUSBConnect::send_flash_erase_request(EFlashType type, DWORD addr)
{
    return send_packet(make_flash_erase_packet(m_arrSendBuf, type, addr));
}

bool CUSBConnect::send_download_data(EFlashType type, DWORD addr, const BYTE* data, UINT len)
{
    // The maker does not check its buffer, so the size is tested before it runs. The sum is taken
    // in 64 bits because a len of 0xFFFFFFF8 plus 15 would wrap to 7 in 32 bits and pass.
    if (quint64(len) + WRITE_PACKET_OVERHEAD > USB_CONNECT_BUFFER_SIZE)
        return false;
    return send_packet(make_flash_write_packet(m_arrSendBuf, type, addr, data, len));
}

bool CUSBConnect::send_save_0(EFlashType type, DWORD addr)
{
    return send_packet(make_falsh_save_0(m_arrSendBuf, type, addr));
}

bool CUSBConnect::send_upload_request(EFlashType type, DWORD addr, UINT len)
{
    return send_packet(make_flash_read_packet(m_arrSendBuf, type, addr, len));
}

bool CUSBConnect::send_flash_checksum_request(EFlashType type, DWORD addr, UINT len)
{
    return send_packet(make_flash_checksum_packet(m_arrSendBuf, type, addr, len));
}

bool CUSBConnect::send_query_request(EQueryCmd cmd)
{
    return send_packet(make_query_packet(m_arrSendBuf, cmd));
}

bool CUSBConnect::send_mode_change_request()
{
    return send_packet(make_mode_change_packet(m_arrSendBuf));
}

bool CUSBConnect::send_fx_debug_request(bool on)
{
    return send_packet(make_fx_debug_on_off_packet(m_arrSendBuf, on));
}

bool CUSBConnect::send_responds_request(bool ok)
{
    return send_packet(make_responds_packet(m_arrSendBuf, ok));
}

// ---- judges ----------------------------------------------------------------

void CUSBConnect::report_protocol_error(const QString& text)
{
    // Holding comes before the box count, so a held error uses up none of the boxes left.
    if (m_boHoldErrors)
    {
        // Another attempt may still succeed; if none does, the exchange
        // shows the last text held.
        qCInfo(lcLink).noquote() << __FILE__ << __LINE__ << text;
        m_strHeldError = text;
        return;
    }
    // Zero means the boxes are used up and errors go to the log alone. A positive count drops by
    // one with each box, and a negative count is never changed, so it sets no limit.
    if (m_nProtocolBoxesLeft == 0)
    {
        qCInfo(lcLink).noquote() << __FILE__ << __LINE__ << text;
        return;
    }
    if (m_nProtocolBoxesLeft > 0)
        --m_nProtocolBoxesLeft;
    ZERE::AfxMessageBox(text);
}

bool CUSBConnect::verify_checksum(const BYTE* payload, UINT n, BYTE got)
{
    // Shows its box at once, whatever the hold flag or box count say; the judges use
    // verify_reply_checksum, which goes through report_protocol_error.
    const QString error = checksum_error(payload, n, got);
    if (error.isEmpty())
        return true;
    ZERE::AfxMessageBox(error);
    return false;
}

bool CUSBConnect::verify_reply_checksum(const BYTE* payload, UINT n, BYTE got)
{
    const QString error = checksum_error(payload, n, got);
    if (error.isEmpty())
        return true;
    report_protocol_error(error);
    return false;
}

CUSBConnect::EReplyVerdict CUSBConnect::judge_ack(UINT got, int& code)
{
    const BYTE* m = m_arrRecvBuf;
    // A wrong length is spoiled when the command byte fits or too few bytes came to tell, and
    // foreign when another command is seen. code is set only for REPLY_GOOD.
    if (got != ACK_REPLY_LEN)
    {
        report_protocol_error(
            QString::asprintf("读取回复码长度错误,需要%d字节,收到%d字节", int(ACK_REPLY_LEN), int(got)));
        return got >= 3 && m[2] != PACKET_CMD_RESPONDS ? REPLY_FOREIGN : REPLY_SPOILED;
    }
    if (m[2] != PACKET_CMD_RESPONDS)
        return REPLY_FOREIGN;
    // The single payload byte, at the place where make_responds_packet puts its 0 or 1.
    code = m[6];
    return REPLY_GOOD;
}

CUSBConnect::EReplyVerdict CUSBConnect::judge_query_reply(UINT got, EQueryCmd cmd, UINT len)
{
    const BYTE* m = m_arrRecvBuf;
    // The length is tested first and without a report: the command byte then decides whether this
    // is a damaged answer to cmd or one to something else. Fewer than 3 bytes count as foreign,
    // since m[2] would be left from an earlier reply.
    if (got != len)
        return got >= 3 && m[2] == BYTE(cmd) ? REPLY_SPOILED : REPLY_FOREIGN;
    if (m[2] != BYTE(cmd))
    {
        report_protocol_error(QStringLiteral("Cmd type error"));
        return REPLY_FOREIGN;
    }
    UINT n = 0;
    if (!payload_fits(m, got, n))
    {
        qCDebug(lcLink) << __FILE__ << __LINE__ << "get_query_responds: length field past the reply";
        return REPLY_SPOILED;
    }
    // payload_fits has shown that 6 + n lies within the received bytes, so this index must not be
    // used before that test.
    return verify_reply_checksum(m + 6, n, m[6 + n]) ? REPLY_GOOD : REPLY_SPOILED;
}

CUSBConnect::EReplyVerdict CUSBConnect::judge_read_reply(UINT got, UINT n)
{
    const BYTE* m = m_arrRecvBuf;
    // For n = 256 the reply must be 271 bytes: 7 of packet frame, 8 of area, address and echoed
    // length, then the data.
    const UINT want = n + READ_REPLY_OVERHEAD;
    if (got < 3 || m[2] != PACKET_CMD_FLASH_READ)
    {
        qCDebug(lcLink) << __FILE__ << __LINE__ << "get_upload_responds::Data type not 0x23!\n";
        return REPLY_FOREIGN;
    }
    if (got != want)
    {
        report_protocol_error(
            QString::asprintf("Data length error,need %d bytes,got %d bytes", int(want), int(got)));
        return REPLY_SPOILED;
    }
    UINT payload = 0;
    if (!payload_fits(m, got, payload))
    {
        qCInfo(lcLink) << __FILE__ << __LINE__ << "read reply: length field past the reply";
        return REPLY_SPOILED;
    }
    if (!verify_reply_checksum(m + 6, payload, m[6 + payload]))
    {
        qCDebug(lcLink) << __FILE__ << __LINE__ << "get_upload_responds::Checksum error!\n";
        return REPLY_SPOILED;
    }
    // The echoed length must match the one asked for, or the data would be taken for a different
    // range size. Area and address are not compared here; get_upload_responds passes them on.
    return get_u24(m + 11) == n ? REPLY_GOOD : REPLY_SPOILED;
}

CUSBConnect::EReplyVerdict CUSBConnect::judge_checksum_reply(UINT got, DWORD& addr, UINT& len, UINT& sum)
{
    const BYTE* m = m_arrRecvBuf;
    if (got < 3 || m[2] != PACKET_CMD_FLASH_CHECKSUM)
        return REPLY_FOREIGN;
    // Anything shorter would leave the sum's bytes unread.
    if (got != CHECKSUM_REPLY_LEN)
    {
        qCInfo(lcLink) << __FILE__ << __LINE__ << "checksum reply of" << got << "bytes";
        return REPLY_SPOILED;
    }
    UINT n = 0;
    if (!payload_fits(m, got, n))
    {
        qCInfo(lcLink) << __FILE__ << __LINE__ << "checksum reply: length field past the reply";
        return REPLY_SPOILED;
    }
    if (!verify_reply_checksum(m + 6, n, m[6 + n]))
        return REPLY_SPOILED;
    // The payload starts at 6 with the area, followed by the address at 7, the length at 11 and
    // the 16-bit sum at 15, low byte first. The outputs are written only after every test has
    // passed.
    addr = get_u32(m + 7);
    len = get_u24(m + 11);
    sum = UINT(m[15]) | (UINT(m[16]) << 8);
    return REPLY_GOOD;
}

CUSBConnect::EReplyVerdict CUSBConnect::judge_device_request(UINT got, EFlashType& type, DWORD& addr,
                                                             UINT& len)
{
    const BYTE* m = m_arrRecvBuf;
    if (got < 3 || m[2] != PACKET_CMD_DEVICE_REQUEST)
    {
        qCDebug(lcLink) << __FILE__ << __LINE__ << "get_upload_responds::Data type not 0x30!\n";
        return REPLY_FOREIGN;
    }
    // 15 bytes are the 7 of packet frame plus area (1), address (4) and length (3). The command
    // was tested before this, so a wrong size here is a damaged request and not another message.
    if (got != DEVICE_REQUEST_LEN)
    {
        report_protocol_error(QString::asprintf("Data length error,need %d bytes,got %d bytes",
                                                int(DEVICE_REQUEST_LEN), int(got)));
        return REPLY_SPOILED;
    }
    UINT n = 0;
    if (!payload_fits(m, got, n))
    {
        qCDebug(lcLink) << __FILE__ << __LINE__ << "get_device_request: length field past the reply";
        return REPLY_SPOILED;
    }
    if (!verify_reply_checksum(m + 6, n, m[6 + n]))
    {
        qCDebug(lcLink) << __FILE__ << __LINE__ << "get_upload_responds::Checksum error!\n";
        return REPLY_SPOILED;
    }
    // The device names the area it wants; one this program does not know
    // cannot be served.
    if (!flash_type_from_byte(m[6], type))
    {
        qCDebug(lcLink) << __FILE__ << __LINE__ << "get_device_request: unknown area" << m[6];
        return REPLY_SPOILED;
    }
    addr = get_u32(m + 7);
    len = get_u24(m + 11);
    return REPLY_GOOD;
}

CUSBConnect::EReplyVerdict CUSBConnect::judge_status_reply(UINT got, BYTE& status)
{
    // A status counts only when exactly as many bytes came as were sent.
    if (got != 4)
        return REPLY_FOREIGN;
    // Four-byte traffic has no head, command or checksum, so the byte count is the only test made,
    // and the status stands where a packet would have its length field.
    status = m_arrRecvBuf[3];
    return REPLY_GOOD;
}

// ---- parsers ---------------------------------------------------------------
// Each reads one reply within polls, past late replies to earlier requests,
// and judges it as the exchanges do.

bool CUSBConnect::get_responds_responds(int& code, UINT polls)
{
    // No send step is set in this and the following parsers, so the request must have gone out
    // beforehand. The judge lambdas may capture the caller's outputs by reference because x does
    // not outlive the call.
    SExchange x;
    x.pWhat = "acknowledgement";
    x.sReply = packet_reply(PACKET_CMD_RESPONDS, ACK_REPLY_LEN);
    x.dwPolls = polls;
    x.judge = [this, &code](UINT got) { return judge_ack(got, code); };
    return exchange_ok(x);
}

bool CUSBConnect::get_query_responds(EQueryCmd cmd, BYTE* buf, UINT len, UINT& got, UINT polls, bool)
{
    got = 0;
    // The reply is collected in m_arrRecvBuf even when buf is elsewhere, so len is limited by that
    // buffer; buf itself must hold len bytes.
    if (len > USB_CONNECT_BUFFER_SIZE)
        return false;
    SExchange x;
    x.pWhat = "query reply";
    x.sReply = packet_reply(BYTE(cmd), len);
    x.dwPolls = polls;
    x.judge = [this, cmd, len](UINT n) { return judge_query_reply(n, cmd, len); };
    if (!exchange_ok(x))
        return false;
    // got stays 0 on each failure and is otherwise exactly len, since the judge refuses other
    // sizes.
    got = len;
    if (buf != m_arrRecvBuf)
        std::copy(m_arrRecvBuf, m_arrRecvBuf + len, buf);
    return true;
}

bool CUSBConnect::get_upload_responds(BYTE* dst, UINT len, BYTE& type, DWORD& addr, UINT& echoLen, UINT polls)
{
    // Testing len alone keeps len + 15 from wrapping or exceeding the receive buffer further down.
    if (len > MAX_READ_CHUNK)
        return false;
    SExchange x;
    x.pWhat = "read reply";
    x.sReply = packet_reply(PACKET_CMD_FLASH_READ, len + READ_REPLY_OVERHEAD);
    x.dwPolls = polls;
    x.judge = [this, len](UINT got) { return judge_read_reply(got, len); };
    if (!exchange_ok(x))
        return false;
    // dst may be null when just the echoed fields are wanted. Data is copied after the verdict, so
    // a refused reply leaves dst unchanged.
    if (dst)
        std::copy(m_arrRecvBuf + READ_REPLY_DATA_OFFSET, m_arrRecvBuf + READ_REPLY_DATA_OFFSET + len, dst);
    // The area is returned as a raw byte, not as EFlashType, because it has not been through
    // flash_type_from_byte.
    type = m_arrRecvBuf[6];
    addr = get_u32(m_arrRecvBuf + 7);
    echoLen = get_u24(m_arrRecvBuf + 11);
    return true;
}

bool CUSBConnect::get_flash_checksum_responds(BYTE& type, DWORD& addr, UINT& len, UINT& sum, UINT polls)
{
    SExchange x;
    x.pWhat = "checksum reply";
    x.sReply = packet_reply(PACKET_CMD_FLASH_CHECKSUM, CHECKSUM_REPLY_LEN);
    x.dwPolls = polls;
    x.judge = [&](UINT got) { return judge_checksum_reply(got, addr, len, sum); };
    if (!exchange_ok(x))
        return false;
    // The judge fills addr, len and sum; the area is still in m_arrRecvBuf and is picked up here.
    type = m_arrRecvBuf[6];
    return true;
}

bool CUSBConnect::get_device_request(EFlashType& type, DWORD& addr, UINT& len, UINT polls)
{
    SExchange x;
    x.pWhat = "device request";
    x.sReply = packet_reply(PACKET_CMD_DEVICE_REQUEST, DEVICE_REQUEST_LEN);
    x.dwPolls = polls;
    x.judge = [&](UINT got) { return judge_device_request(got, type, addr, len); };
    return exchange_ok(x);
}

// ---- four-byte commands ----------------------------------------------------

bool CUSBConnect::send_four_byte_cmd(BYTE a, BYTE b, BYTE c, BYTE d)
{
    m_arrSendBuf[0] = a;
    m_arrSendBuf[1] = b;
    m_arrSendBuf[2] = c;
    m_arrSendBuf[3] = d;
    // These four bytes go out as they are, with no head, length or checksum added.
    return send_packet(4);
}

bool CUSBConnect::get_four_byte_status(BYTE a, BYTE b, BYTE c, BYTE& status)
{
    SExchange x;
    x.pWhat = "four-byte status";
    x.sReply = four_byte_reply();
    x.dwPolls = POLLS_MIC_STATUS;
    x.boQuick = true;
    // This exchange carries its own send step, so command and status are handled together, and the
    // bytes are captured by value for whenever it is called.
    x.send = [this, a, b, c]() { return send_four_byte_cmd(a, b, c, 0); };
    x.judge = [this, &status](UINT got) { return judge_status_reply(got, status); };
    return exchange_ok(x);
}

bool CUSBConnect::handshake_simple(UINT polls)
{
    BYTE probe[4];
    // put_u32 needs a pointer it can advance, which the array name is not. The low byte goes
    // first, so the probe is sent as 59 5A A5 59.
    BYTE* p = probe;
    put_u32(p, RAW_ECHO_PROBE);
    UINT written = 0;
    // Goes straight to the port, without settle_input or an exchange. The last argument clears the
    // receive ring first, so that older bytes are not taken for the echo.
    if (!m_port.Write(probe, 4, written, true))
        return false;
    UINT got = 0;
    // A short read fails as well: the comparison below would otherwise include bytes left in
    // m_arrRecvBuf by an earlier reply.
    if (!m_port.Read(m_arrRecvBuf, 4, got, polls) || got != 4)
        return false;
    return std::equal(probe, probe + 4, m_arrRecvBuf);
}
