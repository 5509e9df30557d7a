#include "USBConnect/JackMidiQueue.h"

namespace
{
constexpr unsigned char SYSEX_START = 0xF0;
constexpr unsigned char SYSEX_END = 0xF7;
constexpr unsigned char REALTIME_FIRST = 0xF8;
constexpr unsigned char STATUS_BIT = 0x80;

// A SysEx that arrives in pieces is put together up to this size, then
// handed on as it stands.
constexpr size_t PIECED_SYSEX_LIMIT = 1024 * 1024;

// An entry of the queue: this header, then the event's bytes.
struct SHeader
{
    uint32_t dwSize;
    uint32_t dwFlags;
    uint64_t qwUsecs;
};
// The entry stands for events that were lost; it has no bytes.
constexpr uint32_t FLAG_LOSS = 1;
} // namespace

CJackInputQueue::CJackInputQueue(size_t bytes) : m_pRing(jack_ringbuffer_create(bytes)) {}

CJackInputQueue::~CJackInputQueue()
{
    if (m_pRing)
        jack_ringbuffer_free(m_pRing);
}

bool CJackInputQueue::push(const unsigned char* data, size_t size, uint64_t usecs)
{
    bool queued = false;
    if (m_boLossPending)
    {
        if (jack_ringbuffer_write_space(m_pRing) < sizeof(SHeader))
            return false; // this one is lost too
        const SHeader loss = {0, FLAG_LOSS, usecs};
        jack_ringbuffer_write(m_pRing, reinterpret_cast<const char*>(&loss), sizeof(loss));
        m_boLossPending = false;
        queued = true;
    }
    if (jack_ringbuffer_write_space(m_pRing) < sizeof(SHeader) + size)
    {
        // A clock or sensing byte stands alone: it belongs to no message
        // that its loss could spoil, and a SysEx it came between is whole
        // without it.
        const bool realtime = size > 0 && data[0] >= REALTIME_FIRST;
        if (!realtime)
            m_boLossPending = true;
        return queued;
    }
    const SHeader header = {uint32_t(size), 0, usecs};
    jack_ringbuffer_write(m_pRing, reinterpret_cast<const char*>(&header), sizeof(header));
    jack_ringbuffer_write(m_pRing, reinterpret_cast<const char*>(data), size);
    return true;
}

bool CJackInputQueue::pop(std::vector<unsigned char>& bytes, uint64_t& usecs, bool& lost)
{
    SHeader header;
    if (jack_ringbuffer_peek(m_pRing, reinterpret_cast<char*>(&header), sizeof(header)) != sizeof(header) ||
        jack_ringbuffer_read_space(m_pRing) < sizeof(header) + header.dwSize)
        return false;
    jack_ringbuffer_read_advance(m_pRing, sizeof(header));
    bytes.resize(header.dwSize);
    if (header.dwSize)
        jack_ringbuffer_read(m_pRing, reinterpret_cast<char*>(bytes.data()), header.dwSize);
    usecs = header.qwUsecs;
    lost = (header.dwFlags & FLAG_LOSS) != 0;
    return true;
}

void CMidiMessageJoiner::push(const std::vector<unsigned char>& event, uint64_t usecs, const Deliver& deliver)
{
    if (event.empty())
        return;
    const unsigned char status = event.front();
    if (status >= REALTIME_FIRST)
    {
        // Clock and sensing stand alone, also between the pieces of a SysEx.
        std::vector<unsigned char> alone = event;
        deliver(alone, usecs);
        return;
    }
    const bool begins = (status & STATUS_BIT) && status != SYSEX_END;
    if (begins)
    {
        // A new message: a SysEx before it ended unfinished, as it stands.
        if (m_boPieced)
            deliver(m_vecMessage, usecs);
        m_boPieced = false;
        m_boDiscarding = false;
        m_vecMessage = event;
        if (status == SYSEX_START)
            m_boPieced = event.back() != SYSEX_END && m_vecMessage.size() < PIECED_SYSEX_LIMIT;
        if (!m_boPieced)
            deliver(m_vecMessage, usecs);
        return;
    }
    // The rest of a SysEx.
    if (m_boDiscarding)
    {
        if (event.back() == SYSEX_END)
            m_boDiscarding = false;
        return;
    }
    if (!m_boPieced)
    {
        // Nothing began it: handed on as it stands.
        m_vecMessage = event;
        deliver(m_vecMessage, usecs);
        return;
    }
    m_vecMessage.insert(m_vecMessage.end(), event.begin(), event.end());
    m_boPieced = event.back() != SYSEX_END && m_vecMessage.size() < PIECED_SYSEX_LIMIT;
    if (!m_boPieced)
        deliver(m_vecMessage, usecs);
}

void CMidiMessageJoiner::lost()
{
    m_vecMessage.clear();
    m_boPieced = false;
    m_boDiscarding = true;
}
