// The exchange of a request with its reply: which replies the device still
// owes, how a reply that arrived is placed, and when a request goes out
// again.
//
// The device answers in order. So a reply that answers something sent after
// a request means that request, or its reply, was lost; and a reply that is
// merely late (the device is erasing for seconds) comes before anything
// asked after it. While a reply is late the link asks the device its name:
// the name coming first is the evidence of a loss, and nothing coming means
// the device is still at work. A request is sent again only on such
// evidence, never because it is slow.
#include "USBConnect/USBConnect.h"

#include "ZERE/Logging.h"

#include <QDebug>

#include <algorithm>

namespace
{
// More replies owed than this are long lost; the oldest are forgotten.
constexpr size_t OWED_LIMIT = 32;

// The round trip assumed before the device has answered anything.
constexpr UINT ROUND_TRIP_START = 10;
// A reply later than this many round trips (plus a margin) is looked into.
constexpr UINT PROBE_ROUND_TRIPS = 3;
constexpr UINT PROBE_MARGIN = 1;
// Never later than this, nor later than half the request's own wait: a lost
// request must still leave its second attempt a whole wait.
constexpr UINT PROBE_LATEST = 1000;

// A device that stopped answering gets this many polls in all to answer a
// question before the requests that follow fail at once; a request that
// comes this long after the last one finds it gets them anew.
constexpr UINT SILENT_GRACE_POLLS = 1000;
constexpr std::chrono::seconds SILENT_EPISODE_GAP(2);

// The answer to a question: a name reply.
constexpr BYTE NAME_CMD = BYTE(QUERY_DEVICE_NAME);
} // namespace

CUSBConnect::SOwedReply CUSBConnect::packet_reply(BYTE cmd, UINT len)
{
    SOwedReply r;
    r.byCmd = cmd;
    r.dwLen = len;
    return r;
}

CUSBConnect::SOwedReply CUSBConnect::ranged_reply(BYTE cmd, UINT len, EFlashType type, DWORD addr,
                                                  UINT echoLen)
{
    SOwedReply r = packet_reply(cmd, len);
    r.boEcho = true;
    r.byType = BYTE(type);
    r.dwAddr = addr;
    r.dwEchoLen = echoLen;
    return r;
}

CUSBConnect::SOwedReply CUSBConnect::four_byte_reply()
{
    SOwedReply r;
    r.boFourByte = true;
    r.dwLen = 4;
    return r;
}

UINT CUSBConnect::owe(SOwedReply reply)
{
    reply.dwSeq = ++m_dwSeq;
    if (reply.dwSeq == 0) // the number 0 stands for no request
        reply.dwSeq = ++m_dwSeq;
    m_owed.push_back(reply);
    while (m_owed.size() > OWED_LIMIT)
        m_owed.pop_front();
    return reply.dwSeq;
}

int CUSBConnect::owed_index(UINT seq) const
{
    for (size_t i = 0; i < m_owed.size(); ++i)
        if (m_owed[i].dwSeq == seq)
            return int(i);
    return -1;
}

void CUSBConnect::drop_owed_through(int index)
{
    if (index >= 0)
        m_owed.erase(m_owed.begin(), m_owed.begin() + std::min<size_t>(size_t(index) + 1, m_owed.size()));
}

int CUSBConnect::owed_answered_by(const BYTE* m, UINT got) const
{
    const bool fourByte = got == 4 && m[0] == 0x59;
    const UINT n = got >= PACKET_OVERHEAD ? get_u24(m + 3) : 0;
    const bool packet = !fourByte && got >= PACKET_OVERHEAD && quint64(n) + PACKET_OVERHEAD == got;
    if (!fourByte && !packet)
        return -1;
    // An acknowledgement's checksum is never looked at; every other reply
    // must be whole to answer anything.
    const bool whole =
        packet && (m[2] == PACKET_CMD_RESPONDS || packet_checksum(m + 6, n) == m[6 + n] || n == 0);
    for (size_t i = 0; i < m_owed.size(); ++i)
    {
        const SOwedReply& e = m_owed[i];
        if (fourByte)
        {
            if (e.boFourByte)
                return int(i);
            continue;
        }
        if (e.boFourByte || !whole || e.byCmd != m[2] || e.dwLen != got)
            continue;
        if (e.boEcho)
        {
            // The area of a checksum reply was never held against its
            // request: its range is.
            const bool area = e.byCmd != PACKET_CMD_FLASH_READ || m[6] == e.byType;
            if (!area || get_u32(m + 7) != e.dwAddr || get_u24(m + 11) != (e.dwEchoLen & 0xFFFFFF))
                continue;
        }
        return int(i);
    }
    return -1;
}

void CUSBConnect::settle_input()
{
    // Whole replies to earlier requests are taken off what is owed; what
    // else came (a message no request asked for, bytes of a reply cut
    // short) is no reply to anything still to be sent.
    UINT got = 0;
    while (m_port.TakeArrived(m_arrLateBuf, USB_CONNECT_BUFFER_SIZE, got))
    {
        const int i = owed_answered_by(m_arrLateBuf, got);
        if (i >= 0)
        {
            qCDebug(lcLink) << __FILE__ << __LINE__ << "took a late reply, command" << m_arrLateBuf[2];
            drop_owed_through(i);
        }
    }
    m_port.discard_input();
}

UINT CUSBConnect::probe_delay(UINT wait) const
{
    const UINT roundTrip = m_dwRoundTrip8 / 8;
    const UINT delay = PROBE_ROUND_TRIPS * roundTrip + PROBE_MARGIN;
    return std::min({delay, PROBE_LATEST, std::max<UINT>(wait / 2, 1)});
}

void CUSBConnect::send_probe()
{
    // Asked while a reply is awaited: what has arrived stays.
    if (send_packet(make_query_packet(m_arrSendBuf, QUERY_DEVICE_NAME), false))
        owe(packet_reply(NAME_CMD, NAME_REPLY_LEN));
}

CUSBConnect::EOutcome CUSBConnect::run_exchange(const SExchange& x)
{
    const bool holdingBefore = m_boHoldErrors;
    m_boHoldErrors = true;
    m_strHeldError.clear();
    const EOutcome outcome = exchange_attempts(x);
    // What arrived after the reply (the answer to a question, say) is
    // placed now, and nothing is left for the MIDI data readers.
    settle_input();
    m_boHoldErrors = holdingBefore;
    if (outcome != OUTCOME_OK)
        m_boLastFailureLost = outcome == OUTCOME_LOST;
    const QString held = m_strHeldError;
    m_strHeldError.clear();
    // One box for the exchange, as a request sent once would have shown. The
    // text went to the log when it was held: where no box may be shown, it
    // is not said again.
    if (outcome != OUTCOME_OK && !held.isEmpty() && m_nProtocolBoxesLeft != 0)
        report_protocol_error(held);
    return outcome;
}

CUSBConnect::EOutcome CUSBConnect::exchange_attempts(const SExchange& x)
{
    // A name query is itself the question that tells whether a silent
    // device answers again.
    const bool question = !x.sReply.boFourByte && x.sReply.byCmd == NAME_CMD;
    if (x.boProbe && !question && !wake_silent_device())
        return OUTCOME_LOST;
    m_boHeard = false;
    for (int attempt = 1;; ++attempt)
    {
        UINT seq = 0;
        if (x.send)
        {
            if (!x.send())
                return OUTCOME_FAILED;
            seq = owe(x.sReply);
        }
        const EStep step = await_attempt(x, seq);
        if (m_boHeard)
            m_boSilent = false;
        switch (step)
        {
        case STEP_ANSWERED:
            return OUTCOME_OK;
        case STEP_FAILED:
            return OUTCOME_FAILED;
        case STEP_TIMED_OUT:
            qCDebug(lcLink) << __FILE__ << __LINE__ << x.pWhat << "got no reply at attempt" << attempt
                            << (m_boHeard ? "though the device said something" : "and nothing was heard")
                            << (m_port.is_device_gone() ? "; the device is gone" : "");
            // Not a word to the request nor to the questions after it: the
            // next requests do not wait as long for a device that is mute.
            if (x.boProbe && !m_boHeard && !m_port.is_device_gone())
            {
                m_boSilent = true;
                m_dwSilentPollsLeft = SILENT_GRACE_POLLS;
                m_tSilentLast = std::chrono::steady_clock::now();
            }
            return OUTCOME_LOST;
        case STEP_LOST:
            break;
        }
        if (!x.send || x.eRepeat == SEND_ONCE || attempt >= REQUEST_ATTEMPTS || m_port.is_device_gone())
            return OUTCOME_LOST;
        qCInfo(lcLink) << __FILE__ << __LINE__ << x.pWhat << "was lost on the way; sent again";
    }
}

CUSBConnect::EStep CUSBConnect::await_attempt(const SExchange& x, UINT seq)
{
    // A late reply to an earlier request may be longer than this one: it is
    // read whole, to be told apart. The reply's own checks see no more than
    // the bytes it has.
    UINT len = std::max<UINT>(x.sReply.dwLen, 1);
    for (const SOwedReply& e : m_owed)
        len = std::max(len, e.dwLen);
    // The name is asked while the reply is late, at doubling gaps, until the
    // wait is over: a busy server may lose a spell of messages, the request
    // and the first questions with it, and the first answer after the spell
    // still tells the loss, where waiting out the request's wait would not.
    // Questions of earlier exchanges still owed may take the first answers.
    const bool probing = x.boProbe && seq != 0;
    if (probing)
        len = std::max(len, NAME_REPLY_LEN);
    len = std::min(len, USB_CONNECT_BUFFER_SIZE);
    const BYTE* head = x.sReply.boFourByte ? nullptr : s_arrSysexHead;
    const UINT headLen = head ? UINT(sizeof(s_arrSysexHead)) : 0;

    UINT gap = probing ? probe_delay(x.dwPolls) : 0;
    UINT nextProbe = gap;
    bool asked = false;
    // The device answers in order: while it answers what was asked before,
    // it has not come to this request yet, and the request's wait starts
    // again from each such answer (questions asked meanwhile are work for a
    // slow device too).
    UINT deadline = x.dwPolls;
    UINT used = 0;
    for (;;)
    {
        const UINT until = probing ? std::min(nextProbe, deadline) : deadline;
        UINT got = 0;
        UINT waited = 0;
        const bool arrived =
            m_port.Read(m_arrRecvBuf, len, got, until > used ? until - used : 0, head, headLen, &waited);
        used += waited;
        if (!arrived)
        {
            if (m_port.is_device_gone() || !m_port.is_open() || used >= deadline)
                return STEP_TIMED_OUT;
            if (probing && used >= nextProbe)
            {
                qCDebug(lcLink) << __FILE__ << __LINE__ << "asked the device its name:" << x.pWhat
                                << "got no reply in" << used << "polls";
                send_probe();
                asked = true;
                // The next one, in case this one or its answer is lost, or
                // an earlier question's answer was: later each time.
                gap *= 2;
                nextProbe = used + gap;
            }
            continue;
        }
        m_boHeard = true;
        switch (take_reply(x, seq, got))
        {
        case TAKEN_OURS:
            if (x.boQuick)
                m_dwRoundTrip8 = m_dwRoundTrip8 - m_dwRoundTrip8 / 8 + used;
            return STEP_ANSWERED;
        case TAKEN_SKIPPED:
            deadline = std::max(deadline, used + x.dwPolls);
            break;
        case TAKEN_SKIPPED_QUESTION:
            deadline = std::max(deadline, used + x.dwPolls);
            // The answer came for a question of before; ours follows it at
            // once from a device that answers in order, unless it was the
            // answer to the earlier question that was lost.
            if (asked)
                nextProbe = std::min(nextProbe, used + probe_delay(x.dwPolls));
            break;
        case TAKEN_LOST:
            return STEP_LOST;
        case TAKEN_REFUSED:
        case TAKEN_FOREIGN:
            return STEP_FAILED;
        }
    }
}

CUSBConnect::ETaken CUSBConnect::take_reply(const SExchange& x, UINT seq, UINT got)
{
    const SOwedReply& want = x.sReply;
    const int ours = owed_index(seq);
    // The reply's own checks see at most the bytes it is asked for, as if
    // nothing more had been read.
    auto judge = [&]() { return x.judge(std::min(got, want.dwLen)); };
    auto verdict = [&](EReplyVerdict v)
    {
        switch (v)
        {
        case REPLY_GOOD:
            return TAKEN_OURS;
        case REPLY_SPOILED:
            return TAKEN_LOST;
        case REPLY_REFUSED:
            return TAKEN_REFUSED;
        case REPLY_FOREIGN:
            break;
        }
        return TAKEN_FOREIGN;
    };

    const int i = owed_answered_by(m_arrRecvBuf, got);
    if (i >= 0)
    {
        const SOwedReply e = m_owed[size_t(i)];
        // A question, or a read or checksum of the same range, is answered
        // alike whichever of the requests the reply is for; an
        // acknowledgement says nothing of which request it is for.
        const bool sameRange = e.byType == want.byType && e.dwAddr == want.dwAddr &&
                               e.dwEchoLen == want.dwEchoLen && e.dwLen == want.dwLen;
        const bool alike = !e.boFourByte && !want.boFourByte && e.byCmd == want.byCmd &&
                           e.byCmd != PACKET_CMD_RESPONDS && (!want.boEcho || sameRange);
        if (int(i) == ours || alike || (e.boFourByte && want.boFourByte))
        {
            drop_owed_through(i);
            return verdict(judge());
        }
        drop_owed_through(i);
        // Only questions of this exchange are owed after its request: the
        // device answered one of them first.
        if (ours >= 0 && ours < i)
            return TAKEN_LOST;
        qCInfo(lcLink) << __FILE__ << __LINE__ << "skipped a late reply to an earlier request, command"
                       << (e.boFourByte ? 0x59 : e.byCmd) << "while awaiting" << x.pWhat;
        return !e.boFourByte && e.byCmd == NAME_CMD ? TAKEN_SKIPPED_QUESTION : TAKEN_SKIPPED;
    }

    // Not a whole reply to anything owed. One of a command owed is a reply
    // spoiled on the way: to an earlier request (skipped), to a question of
    // this exchange (ours is lost), or ours.
    if (got >= 3 && !(got == 4 && m_arrRecvBuf[0] == 0x59))
    {
        for (size_t k = 0; k < m_owed.size(); ++k)
        {
            const SOwedReply& e = m_owed[k];
            if (e.boFourByte || e.byCmd != m_arrRecvBuf[2])
                continue;
            if (int(k) == ours)
                break;
            drop_owed_through(int(k));
            if (ours >= 0 && ours < int(k))
                return TAKEN_LOST;
            qCInfo(lcLink) << __FILE__ << __LINE__
                           << "skipped a damaged late reply to an earlier request, command"
                           << m_arrRecvBuf[2];
            return TAKEN_SKIPPED;
        }
    }
    // Ours, spoiled or answered wrongly: the device said what it says to
    // the request, and nothing more comes for it.
    const EReplyVerdict v = judge();
    drop_owed_through(ours);
    return verdict(v);
}

bool CUSBConnect::wake_silent_device()
{
    if (!m_boSilent)
        return true;
    const auto now = std::chrono::steady_clock::now();
    if (now - m_tSilentLast > SILENT_EPISODE_GAP)
        m_dwSilentPollsLeft = SILENT_GRACE_POLLS;
    m_tSilentLast = now;
    if (m_dwSilentPollsLeft == 0)
    {
        qCInfo(lcLink) << __FILE__ << __LINE__ << "the device answers nothing: the request is not sent";
        return false;
    }
    SExchange x;
    x.pWhat = "name query to a device that did not answer";
    x.sReply = packet_reply(NAME_CMD, NAME_REPLY_LEN);
    x.dwPolls = m_dwSilentPollsLeft;
    x.send = [this]() { return send_query_request(QUERY_DEVICE_NAME); };
    x.judge = [this](UINT got) { return judge_query_reply(got, QUERY_DEVICE_NAME, NAME_REPLY_LEN); };
    if (exchange_attempts(x) == OUTCOME_OK)
    {
        m_boSilent = false;
        return true;
    }
    m_dwSilentPollsLeft = 0;
    return false;
}
