#pragma once

#include <jack/jack.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

// How long one call may wait for the JACK server before the server counts as
// not answering: longer than any cycle of a server that runs, even on a
// machine loaded many times over, and far shorter than for good, which is
// how long libjack waits for a server that is stopped (SIGSTOP) or hung.
constexpr std::chrono::milliseconds JACK_ANSWER_LIMIT(10000);

// A client whose questions have failed this long, while its server is shown
// to run, no longer gets answers from it and gives way to a new one. One
// whose server is not shown to run waits for libjack to tell it that its
// server went away, however late that comes.
constexpr std::chrono::milliseconds JACK_UNANSWERED_LIMIT(2000);

// Runs work on the process's JACK thread, the one thread that makes the
// libjack calls which reach the server (opening, activating, connecting,
// asking), and waits for it to end. The calls before it are waited for, but
// not one that has run for limit: that server does not answer, and the
// caller gives up. True when work ended. When it did not:
// - work that had not started yet never runs, unless mustRun (a release of
//   a client: it runs whenever the thread gets to it);
// - work that had started runs to its end on its own, and undo runs right
//   after it (it takes back what work made for the caller who gave up).
// Both must own (by value or shared_ptr) everything they reach. While the
// thread is stuck on a server that does not answer, every call fails at once
// instead of waiting again; called on the JACK thread itself, work runs at
// once.
bool RunOnJackThread(std::function<void()> work, std::function<void()> undo = nullptr,
                     std::chrono::milliseconds limit = JACK_ANSWER_LIMIT, bool mustRun = false);

// Tests: while set, a question to the server by a client of the name it
// accepts fails, as a call that a signal interrupted does. Null for none.
void SetJackQuestionFault(std::function<bool(const std::string& clientName)> fails);

// Tests: while set, called on a client's notification thread when libjack
// tells the client that its server went away, before the client takes note
// of it; it may hold the thread there. Null for none.
void SetJackShutdownHold(std::function<void(const std::string& clientName)> hold);

// Tests: while set, called on the JACK thread when an open has taken the
// machine's lock (see CJackClient), before it opens the client; it may hold
// the thread there. Null for none.
void SetJackOpenLockHold(std::function<void()> hold);

// Tests: while set, sees every message libjack writes in this process (the
// program itself keeps them quiet), on whatever thread writes it. Null for
// none.
void SetJackMessageObserver(std::function<void(const char* text)> observer);

// One client of a JACK server, kept to the rules under which libjack neither
// crashes nor deadlocks the process that uses it.
//
// libjack ends a client's notification thread with an asynchronous cancel,
// at any instruction, when the client is closed; that thread takes a lock of
// the whole process for every notification it handles (another client came
// or went, say), and a thread cancelled while it holds that lock leaves it
// held for good: every later open or close of a client in the process then
// waits for ever. So:
// - A client of a server that runs is never closed. A client that is let go
//   is deactivated, its ports are unregistered (never on an active client,
//   which races libjack's notification thread) and it waits in the process's
//   pool for the next open of the same name, which takes it back instead of
//   making a new one. Meanwhile it stands by, active without ports or
//   callbacks: PipeWire's libjack tells only an active client that its
//   server went away (jackd's tells every client, and runs no cycle for one
//   without a process callback). One that cannot be made idle, or gets no answers, is
//   kept aside until it answers and is made idle: clients given up on do not
//   pile up while their server runs.
// - A client whose server went away is closed only once its notification
//   thread has ended on its own, and before any client is opened: libjack
//   would otherwise close (and cancel) every such client itself inside the
//   next open, and a late one would make it free the clients of the next
//   server too.
// - Every libjack call that reaches the server runs on one thread (see
//   RunOnJackThread), so that nobody waits without bound on a server that
//   stopped answering.
// - jackd's libjack names a client's notification socket after the client
//   and the user alone (/dev/shm/jack_<client>_<uid>_0), not its server: two
//   processes that open clients of one name on two servers at once take
//   each other's socket. Processes of this program open their clients one
//   at a time, under a lock of the machine, held only while the open makes
//   progress: an open stuck on its server is cut after one open's time (it
//   never binds that socket afterwards) and lets the lock go, and another
//   process waits that long at most.
class CJackClient
{
  public:
    // A client of this name on the server the environment names
    // (JACK_DEFAULT_SERVER), never starting one: an idle one from the pool,
    // or a new one (JACK suffixes "-NN" to a name that a client has already).
    // Null when none could be had (see RunOnJackThread): err is then
    // empty when no server answered or one was starting or stopping (no
    // server means no ports, not an error for the user), else the reason.
    static std::unique_ptr<CJackClient> open(const std::string& name, std::string& err);
    // Lets the client go: back to the pool, deactivated and without ports,
    // or to its closing once its server has gone away. Any thread.
    ~CJackClient();

    CJackClient(const CJackClient&) = delete;
    CJackClient& operator=(const CJackClient&) = delete;

    // The server went away, or the client gets no answers from a server
    // that runs: the client is of no use, and a new one is needed to reach a
    // server again. Any thread.
    bool isGone() const;

    // Asks the server itself, not the graph libjack keeps of it (which it
    // goes on showing after the server has gone, until the client hears of
    // that). False when no answer came, after asking again; a question that
    // failed does not make the client dead by itself (see isGone). On the
    // JACK thread only.
    bool answers();

    // Runs f with the client, then asks the server as answers() does; when no
    // answer comes, runs f again with each other client of the process on the
    // same server, until one answers. True once one did: an open link's
    // clients answer for their server while this one gets no answers from
    // it. On the JACK thread only; f must not open or close a client.
    bool callAnswered(const std::function<void(jack_client_t*)>& f);

    // Runs f with the client on the JACK thread, and waits until it has run:
    // without bound, so not for a thread that must stay responsive (the
    // driver runs its own work through RunOnJackThread). False, with f not
    // run, once the server has gone away. f must not open or close a client.
    // Callbacks of the client are set and ports registered inside such a
    // call, before the one that activates the client.
    bool call(const std::function<void(jack_client_t*)>& f);

    // Registers a port of the client, inside call(): the client takes it
    // away again when it is let go. Null when JACK refused it.
    jack_port_t* registerPort(const std::string& name, const char* type, unsigned long flags);

    // Keeps data that the client's callbacks reach alive until no libjack
    // thread of the client can run them any more. Any thread.
    void keepAlive(std::shared_ptr<void> data);

    // The client's name on the server.
    std::string name() const;

    struct SEntry;

  private:
    explicit CJackClient(std::shared_ptr<SEntry> entry);

    std::shared_ptr<SEntry> m_pEntry;
};
