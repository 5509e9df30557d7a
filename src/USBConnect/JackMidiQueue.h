#pragma once

#include <jack/ringbuffer.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// What a JACK input receives, on its way from the process callback (one
// writer, which neither allocates nor locks) to the driver's own thread (one
// reader). Each entry is an event as JACK handed it: a whole message, or a
// piece of a long SysEx.
class CJackInputQueue
{
  public:
    // Room for at least this many bytes of events and their headers.
    explicit CJackInputQueue(size_t bytes);
    ~CJackInputQueue();

    CJackInputQueue(const CJackInputQueue&) = delete;
    CJackInputQueue& operator=(const CJackInputQueue&) = delete;

    bool isValid() const { return m_pRing != nullptr; }

    // Writer: queues one event. An event that finds no room is lost; the loss
    // itself takes a place in the queue as soon as there is room for it, so
    // that the reader drops the whole message the event belonged to. A
    // realtime byte (clock, sensing) that finds no room loses only itself:
    // it belongs to no message, and the SysEx it may come between arrives
    // whole. A loss that an earlier event left untold still takes its place
    // first, whatever event gives it room.
    // True when anything was queued (the reader wants waking).
    bool push(const unsigned char* data, size_t size, uint64_t usecs);

    // Reader: the next entry, false when there is none. lost says that events
    // were lost here; bytes is then empty.
    bool pop(std::vector<unsigned char>& bytes, uint64_t& usecs, bool& lost);

  private:
    jack_ringbuffer_t* m_pRing;
    // The writer's alone: an event was lost and the queue has not said so yet.
    bool m_boLossPending = false;
};

// Puts the events of an input back together into whole messages. A SysEx may
// arrive in pieces (a bridge splits long ones); clock and sensing may come
// between them. Once a piece is lost, the whole message it belonged to is
// lost: never are the pieces around the gap joined into one.
class CMidiMessageJoiner
{
  public:
    typedef std::function<void(std::vector<unsigned char>& message, uint64_t usecs)> Deliver;

    void push(const std::vector<unsigned char>& event, uint64_t usecs, const Deliver& deliver);
    // Events were lost at this point of the stream.
    void lost();

  private:
    std::vector<unsigned char> m_vecMessage;
    // A SysEx has begun and not ended.
    bool m_boPieced = false;
    // A piece was lost: what follows of its message is dropped, up to its
    // end or the start of another message.
    bool m_boDiscarding = false;
};
