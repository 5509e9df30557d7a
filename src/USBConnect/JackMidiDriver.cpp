#include "USBConnect/JackMidiDriver.h"

#include "USBConnect/JackClient.h"
#include "USBConnect/JackMidiQueue.h"

#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <semaphore.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <system_error>
#include <thread>

namespace
{
const char* const NO_JACK_SERVER = "No JACK server is running";
const char* const SERVER_GONE = "The JACK server has stopped";
const char* const OUTPUT_NOT_OPEN = "MIDI output port is not open";
const char* const OUTPUT_QUEUE_FULL = "The JACK MIDI output queue is full";
const char* const NO_ANSWER = "The JACK server does not answer";

// Room for several of the largest messages a JACK MIDI buffer takes (32 KiB
// on a usual server), so a burst of chunks waits here, not in the sender.
constexpr size_t OUT_RING_BYTES = 256 * 1024;
// Room for what arrives while the driver's thread is kept from running for
// a few cycles; a message that finds no room is dropped whole.
constexpr size_t IN_QUEUE_BYTES = 256 * 1024;
// Closing an output waits for queued messages to be written: a cycle lasts
// tens of milliseconds, and a server that runs none in a second is stuck.
constexpr std::chrono::milliseconds OUTPUT_DRAIN_LIMIT(1000);
constexpr std::chrono::milliseconds OUTPUT_DRAIN_SLICE(50);
// A cycle lasts a millisecond or more.
constexpr std::chrono::milliseconds CARRIED_POLL(1);

// A new connection is in the graph the server runs within a cycle or two; on
// a machine loaded many times over, within seconds.
constexpr std::chrono::milliseconds CONNECTION_TAKES_EFFECT_LIMIT(5000);
constexpr std::chrono::milliseconds CONNECTION_POLL(1);

// An outgoing message in the output ring: its length, then its bytes.
typedef uint32_t OutHeader;

bool wait_semaphore(sem_t* sem, std::chrono::milliseconds limit)
{
    timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(limit).count();
    until.tv_sec += time_t(ns / 1000000000);
    until.tv_nsec += long(ns % 1000000000);
    if (until.tv_nsec >= 1000000000)
    {
        until.tv_nsec -= 1000000000;
        ++until.tv_sec;
    }
    while (sem_timedwait(sem, &until) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

std::string port_missing(const char* side, unsigned index)
{
    return std::string("MIDI ") + side + " port could not be opened: there is no port " +
           std::to_string(index);
}

// What the output's process callback reaches. Lives as long as the client may
// run it (see CJackClient::keepAlive).
struct SOutShared
{
    jack_port_t* pPort = nullptr;
    jack_ringbuffer_t* pRing = nullptr;
    // The largest message the last cycle's buffer took; 0 until a cycle ran.
    std::atomic<size_t> nMaxEvent{0};
    // A close waits for the queue to empty; the callback says when it has.
    std::atomic<bool> boClosing{false};
    std::atomic<bool> boDrainPosted{false};
    sem_t semDrained;
    // The cycles the client has run, and the one that wrote last (0: none).
    std::atomic<uint64_t> nCycles{0};
    std::atomic<uint64_t> nWrittenCycle{0};

    SOutShared() { sem_init(&semDrained, 0, 0); }
    ~SOutShared()
    {
        sem_destroy(&semDrained);
        if (pRing)
            jack_ringbuffer_free(pRing);
    }
    SOutShared(const SOutShared&) = delete;
    SOutShared& operator=(const SOutShared&) = delete;

    // Writes queued messages in order, each whole: one that does not fit what
    // is left of this cycle's buffer waits for the next cycle, and the ones
    // behind it wait too.
    static int process(jack_nframes_t frames, void* arg)
    {
        auto* self = static_cast<SOutShared*>(arg);
        const uint64_t cycle = self->nCycles.fetch_add(1) + 1;
        void* buffer = jack_port_get_buffer(self->pPort, frames);
        jack_midi_clear_buffer(buffer);
        self->nMaxEvent.store(jack_midi_max_event_size(buffer), std::memory_order_relaxed);
        bool wrote = false;
        for (;;)
        {
            OutHeader size = 0;
            if (jack_ringbuffer_peek(self->pRing, reinterpret_cast<char*>(&size), sizeof(size)) !=
                    sizeof(size) ||
                jack_ringbuffer_read_space(self->pRing) < sizeof(size) + size)
                break;
            jack_midi_data_t* room = jack_midi_event_reserve(buffer, 0, size);
            if (!room)
            {
                if (wrote)
                    break;
                // Larger than an empty buffer: no cycle takes it. send()
                // refuses such messages once a cycle has told the room; only
                // one sent before the first cycle can get here.
                jack_ringbuffer_read_advance(self->pRing, sizeof(size) + size);
                continue;
            }
            jack_ringbuffer_read_advance(self->pRing, sizeof(size));
            jack_ringbuffer_read(self->pRing, reinterpret_cast<char*>(room), size);
            wrote = true;
        }
        if (wrote)
            self->nWrittenCycle.store(cycle);
        if (self->boClosing.load() && jack_ringbuffer_read_space(self->pRing) == 0 &&
            !self->boDrainPosted.exchange(true))
            sem_post(&self->semDrained);
        return 0;
    }
};

// What the input's process callback and the driver's thread share.
struct SInShared
{
    jack_port_t* pPort = nullptr;
    CJackInputQueue queue;
    std::atomic<bool> boStop{false};
    // The cycles the client has run.
    std::atomic<uint64_t> nCycles{0};
    sem_t semReady;

    explicit SInShared(size_t bytes) : queue(bytes) { sem_init(&semReady, 0, 0); }
    ~SInShared() { sem_destroy(&semReady); }
    SInShared(const SInShared&) = delete;
    SInShared& operator=(const SInShared&) = delete;

    // Copies every event of the cycle into the queue and wakes the driver's
    // thread. An event that finds no room is lost, and with it the message
    // it belongs to: never a part of one.
    static int process(jack_nframes_t frames, void* arg)
    {
        auto* self = static_cast<SInShared*>(arg);
        self->nCycles.fetch_add(1);
        void* buffer = jack_port_get_buffer(self->pPort, frames);
        const uint32_t count = jack_midi_get_event_count(buffer);
        const jack_time_t now = jack_get_time();
        bool wrote = false;
        for (uint32_t i = 0; i < count; ++i)
        {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0)
                continue;
            wrote = self->queue.push(event.buffer, event.size, now) || wrote;
        }
        if (wrote)
            sem_post(&self->semReady);
        return 0;
    }

    // The driver's thread: hands each whole message to the callback, with
    // the time since the previous one in seconds, as RtMidi does.
    static void deliver(std::shared_ptr<SInShared> self, CMidiDriver::InputCallback cb, void* user)
    {
        CMidiMessageJoiner joiner;
        std::vector<unsigned char> event;
        bool first = true;
        uint64_t last = 0;
        const CMidiMessageJoiner::Deliver handOn = [&](std::vector<unsigned char>& bytes, uint64_t usecs)
        {
            if (self->boStop.load())
                return;
            const double stamp = first ? 0.0 : double(usecs - last) * 1e-6;
            first = false;
            last = usecs;
            cb(stamp, &bytes, user);
        };
        for (;;)
        {
            while (sem_wait(&self->semReady) != 0 && errno == EINTR)
            {
            }
            uint64_t usecs = 0;
            bool lost = false;
            while (!self->boStop.load() && self->queue.pop(event, usecs, lost))
            {
                if (lost)
                    joiner.lost();
                else
                    joiner.push(event, usecs, handOn);
            }
            if (self->boStop.load())
                return;
        }
    }
};

// One client without ports lists for every driver of the process, so that
// listing opens no clients: the port watcher lists five times a second and
// each connection attempt makes drivers of its own. The JACK thread's alone;
// never destroyed, the client stays until the process ends.
std::unique_ptr<CJackClient>& shared_lister()
{
    static auto* s_lister = new std::unique_ptr<CJackClient>;
    return *s_lister;
}

// Counts the listers replaced because their server went away: each new one
// reaches a server started anew (see CMidiDriver::systemGeneration).
std::atomic<unsigned> g_listerGeneration{0};

struct SListing
{
    std::vector<std::string> vecNames;
    bool boFailed = true;
    std::string strErr;
};

// On the JACK thread.
void list_ports_now(unsigned long flags, SListing& out)
{
    std::unique_ptr<CJackClient>& lister = shared_lister();
    // A client whose server went away makes way for a new one, once.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        if (!lister || lister->isGone())
        {
            if (lister)
                ++g_listerGeneration;
            lister.reset();
            std::string err;
            lister = CJackClient::open(MIDI_OUT_CLIENT_NAME, err);
            if (!lister)
            {
                // No server means no ports: failed, so that nobody takes it
                // for every device gone, but nothing to tell the user.
                out.strErr = err;
                return;
            }
        }
        std::vector<std::string> names;
        // The listing holds once the server answers after it was taken: a
        // server that has gone leaves its last graph behind. A lister that
        // gets no answers from a server that runs hides no ports: another
        // client of the server (an open link's) lists them while it answers.
        const bool reached = lister->callAnswered(
            [&](jack_client_t* handle)
            {
                names.clear();
                const char** ports = jack_get_ports(handle, nullptr, JACK_DEFAULT_MIDI_TYPE, flags);
                for (size_t i = 0; ports && ports[i]; ++i)
                    names.push_back(ports[i]);
                jack_free(ports);
            });
        if (reached)
        {
            // JACK hands the whole list at once: no port can shift it.
            out.vecNames = std::move(names);
            out.boFailed = false;
            return;
        }
    }
}

std::vector<std::string> list_ports(unsigned long flags, std::string* errOut, bool* failed)
{
    auto listing = std::make_shared<SListing>();
    if (!RunOnJackThread([listing, flags] { list_ports_now(flags, *listing); }))
    {
        // A listing given up on may still be running, and fills the listing
        // whenever the server answers again: it is no longer ours to read.
        if (errOut)
            *errOut = NO_ANSWER;
        if (failed)
            *failed = true;
        return {};
    }
    if (errOut && !listing->strErr.empty())
        *errOut = listing->strErr;
    if (failed)
        *failed = listing->boFailed;
    return listing->boFailed ? std::vector<std::string>() : std::move(listing->vecNames);
}

// One side as it is opened: a client of its own with one port.
struct SOpening
{
    std::unique_ptr<CJackClient> pClient;
    std::string strName;
    // The size of a JACK MIDI buffer.
    size_t nBufferSize = 0;
    bool boOpened = false;
    std::string strErr;
};

// On the JACK thread: takes a client of the name, gives it one MIDI port of
// the given direction (JackPortIsOutput or JackPortIsInput), registered
// before the client is activated and never after, with the shared part's
// process callback; then connects it to the peer port when one is named. On
// failure the client is let go and the opening says why.
template <typename Shared>
void open_port_now(const std::string& clientName, const std::shared_ptr<Shared>& shared,
                   unsigned long direction, const std::string& portName, const std::string& peer,
                   SOpening& out)
{
    const bool output = direction == JackPortIsOutput;
    const std::string side = output ? "output" : "input";
    std::string err;
    std::unique_ptr<CJackClient> client = CJackClient::open(clientName, err);
    if (!client)
    {
        out.strErr = err.empty() ? NO_JACK_SERVER : err;
        return;
    }
    client->keepAlive(shared);
    bool opened = false;
    const bool reached = client->call(
        [&](jack_client_t* handle)
        {
            shared->pPort = client->registerPort(portName, JACK_DEFAULT_MIDI_TYPE, direction);
            if (!shared->pPort)
            {
                out.strErr = "MIDI " + side + " port could not be registered with JACK";
                return;
            }
            out.nBufferSize = jack_port_type_get_buffer_size(handle, JACK_DEFAULT_MIDI_TYPE);
            jack_set_process_callback(handle, &Shared::process, shared.get());
            if (jack_activate(handle) != 0)
            {
                out.strErr = "The JACK client of the MIDI " + side + " could not be activated";
                return;
            }
            out.strName = jack_port_name(shared->pPort);
            if (!peer.empty())
            {
                // MIDI flows from a JACK output to a JACK input.
                const int rc = output ? jack_connect(handle, out.strName.c_str(), peer.c_str())
                                      : jack_connect(handle, peer.c_str(), out.strName.c_str());
                if (rc != 0 && rc != EEXIST)
                {
                    out.strErr = "MIDI " + side + " port could not be connected to " + peer;
                    return;
                }
                // jack_connect returns before the graph that the server runs
                // carries the connection, which it takes up at the start of a
                // later cycle: the first request, and a device that answers
                // it within the same cycle, would cross a connection not yet
                // there and be lost. The open ends once the graph in use has
                // it: jackd's libjack says so when it does. PipeWire's says so
                // as soon as the link is made, and gives no word when the link
                // carries: on a busy machine a message written in the cycle
                // running then, or now and then in the next, is lost (3 of
                // 27,000 opens after one cycle; none of 18,000 after two). So
                // the open also waits for the second cycle this client starts.
                // That makes the loss rarer, not impossible: a new link may
                // still lose a message now and then, and the exchanges on it
                // get over that as over any message a busy server loses.
                const auto until = std::chrono::steady_clock::now() + CONNECTION_TAKES_EFFECT_LIMIT;
                const auto waitFor = [&](const std::function<bool()>& done)
                {
                    while (!done())
                    {
                        if (std::chrono::steady_clock::now() >= until)
                        {
                            out.strErr =
                                "MIDI " + side + " port's connection to " + peer + " did not take effect";
                            return false;
                        }
                        std::this_thread::sleep_for(CONNECTION_POLL);
                    }
                    return true;
                };
                if (!waitFor([&] { return jack_port_connected_to(shared->pPort, peer.c_str()) > 0; }))
                    return;
                const uint64_t cycles = shared->nCycles.load();
                if (!waitFor([&] { return shared->nCycles.load() >= cycles + 2; }))
                    return;
            }
            opened = true;
        });
    if (!reached)
        out.strErr = SERVER_GONE;
    if (!opened)
        return;
    out.pClient = std::move(client);
    out.boOpened = true;
}

// Opens the port through the JACK thread; a caller that gives up on a server
// that does not answer leaves the client to be let go when the opening ends.
template <typename Shared>
bool open_port(const std::string& clientName, const std::shared_ptr<Shared>& shared, unsigned long direction,
               const std::string& portName, const std::string& peer, SOpening& result, std::string& err)
{
    auto opening = std::make_shared<SOpening>();
    const bool done =
        RunOnJackThread([=] { open_port_now(clientName, shared, direction, portName, peer, *opening); },
                        [opening] { opening->pClient.reset(); });
    if (!done)
    {
        err = NO_ANSWER;
        return false;
    }
    if (!opening->boOpened)
    {
        err = opening->strErr;
        return false;
    }
    result = std::move(*opening);
    return true;
}
} // namespace

struct CJackMidiDriver::SOutPort
{
    std::unique_ptr<CJackClient> pClient;
    std::shared_ptr<SOutShared> pShared;
    std::string strName;
    // The size of a JACK MIDI buffer: a bound on a message until a cycle has
    // told the exact room.
    size_t nBufferSize = 0;
};

struct CJackMidiDriver::SInPort
{
    std::unique_ptr<CJackClient> pClient;
    std::shared_ptr<SInShared> pShared;
    std::string strName;
    std::thread thread;
};

CJackMidiDriver::CJackMidiDriver(const std::string& clientName)
    : m_strClient(clientName), m_nInQueueBytes(IN_QUEUE_BYTES)
{
}

CJackMidiDriver::~CJackMidiDriver()
{
    std::string err;
    closeInput(err);
    closeOutput(err);
}

unsigned CJackMidiDriver::systemGeneration() const
{
    return g_listerGeneration.load();
}

std::vector<std::string> CJackMidiDriver::inputPortNames(std::string* err, bool* failed)
{
    // The driver's inputs are the ports that output MIDI into JACK.
    return list_ports(JackPortIsOutput, err, failed);
}

std::vector<std::string> CJackMidiDriver::outputPortNames(std::string* err, bool* failed)
{
    return list_ports(JackPortIsInput, err, failed);
}

bool CJackMidiDriver::openOutput(unsigned index, const std::string& portName, std::string& err)
{
    std::lock_guard<std::mutex> opening(m_mxOpen);
    std::string closeErr;
    closeOutput(closeErr);
    // The index is resolved against a fresh listing, as RtMidi did.
    bool failed = false;
    std::string listErr;
    const std::vector<std::string> names = outputPortNames(&listErr, &failed);
    if (failed)
    {
        err = listErr.empty() ? NO_JACK_SERVER : listErr;
        return false;
    }
    if (index >= names.size())
    {
        err = port_missing("output", index);
        return false;
    }
    return openOutputPort(names[index], portName, err);
}

bool CJackMidiDriver::openVirtualOutput(const std::string& portName, std::string& err)
{
    std::lock_guard<std::mutex> opening(m_mxOpen);
    std::string closeErr;
    closeOutput(closeErr);
    return openOutputPort(std::string(), portName, err);
}

bool CJackMidiDriver::openOutputPort(const std::string& target, const std::string& portName, std::string& err)
{
    auto shared = std::make_shared<SOutShared>();
    shared->pRing = jack_ringbuffer_create(OUT_RING_BYTES);
    if (!shared->pRing)
    {
        err = "The JACK MIDI output queue could not be made";
        return false;
    }
    SOpening opened;
    if (!open_port(m_strClient, shared, JackPortIsOutput, portName, target, opened, err))
        return false;
    auto port = std::make_shared<SOutPort>();
    port->pClient = std::move(opened.pClient);
    port->strName = opened.strName;
    port->nBufferSize = opened.nBufferSize;
    port->pShared = std::move(shared);
    std::lock_guard<std::mutex> lock(m_mx);
    m_pOut = std::move(port);
    return true;
}

// The queue limit is RtMidi's for messages kept without a callback; here every
// message goes to the callback, and the input queue's room bounds what waits.
bool CJackMidiDriver::openInput(unsigned index, const std::string& portName, unsigned /*queueLimit*/,
                                InputCallback cb, void* user, std::string& err)
{
    std::lock_guard<std::mutex> opening(m_mxOpen);
    std::string closeErr;
    closeInput(closeErr);
    bool failed = false;
    std::string listErr;
    const std::vector<std::string> names = inputPortNames(&listErr, &failed);
    if (failed)
    {
        err = listErr.empty() ? NO_JACK_SERVER : listErr;
        return false;
    }
    if (index >= names.size())
    {
        err = port_missing("input", index);
        return false;
    }
    return openInputPort(names[index], portName, cb, user, err);
}

bool CJackMidiDriver::openVirtualInput(const std::string& portName, InputCallback cb, void* user,
                                       std::string& err)
{
    std::lock_guard<std::mutex> opening(m_mxOpen);
    std::string closeErr;
    closeInput(closeErr);
    return openInputPort(std::string(), portName, cb, user, err);
}

bool CJackMidiDriver::openInputPort(const std::string& source, const std::string& portName, InputCallback cb,
                                    void* user, std::string& err)
{
    auto shared = std::make_shared<SInShared>(m_nInQueueBytes);
    if (!shared->queue.isValid())
    {
        err = "The JACK MIDI input queue could not be made";
        return false;
    }
    SOpening opened;
    if (!open_port(m_strClient, shared, JackPortIsInput, portName, source, opened, err))
        return false;
    auto port = std::make_shared<SInPort>();
    try
    {
        port->thread = std::thread(&SInShared::deliver, shared, cb, user);
    }
    catch (const std::system_error& e)
    {
        err = std::string("The MIDI input thread could not be started: ") + e.what();
        return false;
    }
    port->pClient = std::move(opened.pClient);
    port->strName = opened.strName;
    port->pShared = std::move(shared);
    std::lock_guard<std::mutex> lock(m_mx);
    m_pIn = std::move(port);
    return true;
}

void CJackMidiDriver::closeOutput(std::string&)
{
    std::shared_ptr<SOutPort> port;
    {
        std::lock_guard<std::mutex> lock(m_mx);
        port = std::move(m_pOut);
    }
    if (!port)
        return;
    // What was sent last (a mode change before a close, say) still goes out:
    // the close waits until the process callback has taken every queued
    // message, and then until the server has carried the last of them. The
    // device's client reads a cycle's message in that cycle on jackd, and on
    // PipeWire in that cycle or the next; a client let go before then loses
    // it (on PipeWire, on a busy machine, now and then). So the close waits
    // for the start of the second cycle after the one that wrote.
    SOutShared& shared = *port->pShared;
    shared.boClosing.store(true);
    const auto until = std::chrono::steady_clock::now() + OUTPUT_DRAIN_LIMIT;
    while (jack_ringbuffer_read_space(shared.pRing) != 0 && !port->pClient->isGone() &&
           std::chrono::steady_clock::now() < until)
        wait_semaphore(&shared.semDrained, OUTPUT_DRAIN_SLICE);
    const uint64_t written = shared.nWrittenCycle.load();
    while (written != 0 && shared.nCycles.load() < written + 2 && !port->pClient->isGone() &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(CARRIED_POLL);
    port->pClient.reset();
}

void CJackMidiDriver::closeInput(std::string&)
{
    std::shared_ptr<SInPort> port;
    {
        std::lock_guard<std::mutex> lock(m_mx);
        port = std::move(m_pIn);
    }
    if (!port)
        return;
    // No process callback runs once the client is let go (deactivated); the
    // queue it writes stays with the client until then.
    port->pClient.reset();
    port->pShared->boStop.store(true);
    sem_post(&port->pShared->semReady);
    if (!port->thread.joinable())
        return;
    // The callback itself may close the port (a device that leaves on a
    // request); its thread then ends when the callback returns.
    if (port->thread.get_id() == std::this_thread::get_id())
        port->thread.detach();
    else
        port->thread.join();
}

bool CJackMidiDriver::isOutputOpen() const
{
    std::lock_guard<std::mutex> lock(m_mx);
    return m_pOut != nullptr;
}

bool CJackMidiDriver::isInputOpen() const
{
    std::lock_guard<std::mutex> lock(m_mx);
    return m_pIn != nullptr;
}

bool CJackMidiDriver::isPortDead() const
{
    std::lock_guard<std::mutex> lock(m_mx);
    return (m_pOut && m_pOut->pClient->isGone()) || (m_pIn && m_pIn->pClient->isGone());
}

std::string CJackMidiDriver::outputPortName() const
{
    std::lock_guard<std::mutex> lock(m_mx);
    return m_pOut ? m_pOut->strName : std::string();
}

std::string CJackMidiDriver::inputPortName() const
{
    std::lock_guard<std::mutex> lock(m_mx);
    return m_pIn ? m_pIn->strName : std::string();
}

void CJackMidiDriver::setInputQueueBytes(size_t bytes)
{
    m_nInQueueBytes = bytes;
}

bool CJackMidiDriver::send(const unsigned char* data, size_t len, std::string& err)
{
    std::lock_guard<std::mutex> lock(m_mx);
    if (!m_pOut)
    {
        err = OUTPUT_NOT_OPEN;
        return false;
    }
    if (m_pOut->pClient->isGone())
    {
        err = SERVER_GONE;
        return false;
    }
    if (len == 0)
    {
        err = "The MIDI message is empty";
        return false;
    }
    const size_t room = m_pOut->pShared->nMaxEvent.load(std::memory_order_relaxed);
    if (len > (room ? room : m_pOut->nBufferSize))
    {
        err = "A MIDI message of " + std::to_string(len) + " bytes does not fit a JACK MIDI buffer";
        return false;
    }
    // The whole message or nothing: the process callback takes a message only
    // once all of its bytes are in.
    jack_ringbuffer_t* ring = m_pOut->pShared->pRing;
    if (jack_ringbuffer_write_space(ring) < sizeof(OutHeader) + len)
    {
        err = OUTPUT_QUEUE_FULL;
        return false;
    }
    const OutHeader size = OutHeader(len);
    jack_ringbuffer_write(ring, reinterpret_cast<const char*>(&size), sizeof(size));
    jack_ringbuffer_write(ring, reinterpret_cast<const char*>(data), len);
    return true;
}
