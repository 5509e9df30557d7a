#include "USBConnect/JackClient.h"

#include "ZERE/Logging.h"

#include <QDebug>

#include <jack/thread.h>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
const char* const NO_ANSWER_TEXT = "The JACK server does not answer";
// What libjack says inside jack_client_open when it frees the clients of a
// server that went away; it must not happen, since every such client is
// closed before an open, but if it does, those clients are gone.
const char* const FREEING_CLIENTS_TEXT = "clients are still allocated";

// A call to the server that takes longer than this is worth a debug line.
constexpr std::chrono::milliseconds SLOW_CALL(500);
// A dead client's notification thread ends within moments of its server's
// end; an open waits this long for the last of them before it gives up.
constexpr std::chrono::milliseconds DEAD_CLIENT_END_LIMIT(1000);
constexpr std::chrono::milliseconds DEAD_CLIENT_END_SLICE(5);
// Clients given up on while their server runs that are kept at once. Each
// keeps a thread and descriptors until it answers again and is taken back;
// beyond these, a client that gets no answers stays in use (its listings go
// through the process's other clients, or fail) instead of making one more.
constexpr int RETIRED_CLIENTS_KEPT = 2;
// A question is asked this many times in all (asked again twice when it
// fails) before the client counts as unanswered.
constexpr int QUESTION_TRIES = 3;
// Another process of this program opening a client holds the machine's lock
// for a few milliseconds, and seconds on a machine loaded many times over. An
// open that holds it this long is stuck: jackd itself gives up an open whose
// client has waited five seconds for its server's cycle. The process cuts its
// stuck open then and lets the lock go (see CMachineOpenLock).
constexpr std::chrono::milliseconds OPEN_LOCK_LIMIT(5000);
// A cut open ends within moments; the lock is let go then, or after this.
constexpr std::chrono::milliseconds CUT_OPEN_END_LIMIT(1000);
// Another process waits for the lock as long as a stuck open holds it.
constexpr std::chrono::milliseconds OPEN_LOCK_WAIT_LIMIT = OPEN_LOCK_LIMIT + CUT_OPEN_END_LIMIT;
// The notification socket of a new client is gone once libjack's thread has
// taken the server's connection: within moments, or the server gave up.
constexpr std::chrono::milliseconds SOCKET_GONE_LIMIT(1000);
constexpr std::chrono::microseconds LOCK_POLL(500);
// libjack keeps its sockets here, named after the client.
const char* const JACK_SOCKET_DIR = "/dev/shm";

// ---------------------------------------------------------------------------
// Signals, and what the program says of JACK.

// Signals are for the program's other threads. A handler that runs on a
// thread inside libjack interrupts its call: libjack takes the interrupted
// read of the server's answer for a failure and leaves the answer for the
// next question to read, and on a notification thread it takes it for the
// end of the server. The JACK thread, and every thread libjack makes from
// it, block them (but those that a fault raises on the thread itself).
void block_async_signals()
{
    sigset_t set;
    sigfillset(&set);
    for (const int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS})
        sigdelset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// Whether the program last reached a JACK server: said once each time it
// changes, so that a server that stops (or never ran) costs one line, not
// one per listing.
enum EJackReach
{
    JACK_REACH_UNKNOWN,
    JACK_REACHED,
    JACK_GIVEN_UP,
};
std::atomic<int> g_jackReach{JACK_REACH_UNKNOWN};

void note_reached()
{
    if (g_jackReach.exchange(JACK_REACHED) == JACK_GIVEN_UP)
        qCInfo(lcLink) << "JACK: a server answers again; its ports are used again";
}

void note_given_up(const char* why)
{
    if (g_jackReach.exchange(JACK_GIVEN_UP) != JACK_GIVEN_UP)
        qCInfo(lcLink) << "JACK given up:" << why << "- every listing looks for a server again";
}

// Tests make questions fail as an interrupted call does.
std::mutex g_mxQuestionFault;
std::function<bool(const std::string&)> g_questionFault;

bool question_fails_for_test(const std::string& clientName)
{
    std::lock_guard<std::mutex> lock(g_mxQuestionFault);
    return g_questionFault && g_questionFault(clientName);
}

// Tests hold a client's notification thread where it hears that its server
// went away. Without a hold the thread takes no lock there: libjack may
// cancel it at any instruction.
std::atomic<bool> g_boShutdownHold{false};
std::mutex g_mxShutdownHold;
std::function<void(const std::string&)> g_shutdownHold;

void hold_shutdown_for_test(const std::string& clientName)
{
    if (!g_boShutdownHold.load())
        return;
    std::function<void(const std::string&)> hold;
    {
        std::lock_guard<std::mutex> lock(g_mxShutdownHold);
        hold = g_shutdownHold;
    }
    if (hold)
        hold(clientName);
}

// Tests hold the JACK thread where an open has taken the machine's lock.
std::mutex g_mxOpenLockHold;
std::function<void()> g_openLockHold;

void hold_open_lock_for_test()
{
    std::function<void()> hold;
    {
        std::lock_guard<std::mutex> lock(g_mxOpenLockHold);
        hold = g_openLockHold;
    }
    if (hold)
        hold();
}

// The machine's open lock (see CMachineOpenLock): a caller that gives up on
// a call stuck inside an open lets it go.
void let_go_of_open_lock();

// ---------------------------------------------------------------------------
// Threads that libjack makes, and when they end.

struct SThreadEnd
{
    std::atomic<bool> boEnded{false};
};

struct SThreadStart
{
    void* (*pFn)(void*);
    void* pArg;
    std::shared_ptr<SThreadEnd> pEnd;
};

pthread_key_t g_endKey;

// Runs when a thread of libjack's ends, however it ends: returning, calling
// pthread_exit or cancelled at any instruction.
void on_thread_end(void* value)
{
    auto* end = static_cast<std::shared_ptr<SThreadEnd>*>(value);
    (*end)->boEnded.store(true);
    delete end;
}

void* thread_trampoline(void* arg)
{
    block_async_signals();
    auto* start = static_cast<SThreadStart*>(arg);
    void* (*fn)(void*) = start->pFn;
    void* fnArg = start->pArg;
    pthread_setspecific(g_endKey, new std::shared_ptr<SThreadEnd>(std::move(start->pEnd)));
    delete start;
    return fn(fnArg);
}

// The thread that libjack made last while the JACK thread opened a client:
// the client's notification thread (the library's own message thread, made
// with the first client, comes before it).
thread_local bool t_boOpening = false;
thread_local std::shared_ptr<SThreadEnd> t_pLastMade;

int make_thread(pthread_t* thread, const pthread_attr_t* attr, void* (*fn)(void*), void* arg)
{
    auto end = std::make_shared<SThreadEnd>();
    auto* start = new SThreadStart{fn, arg, end};
    const int rc = pthread_create(thread, attr, &thread_trampoline, start);
    if (rc != 0)
    {
        delete start;
        return rc;
    }
    if (t_boOpening)
        t_pLastMade = std::move(end);
    return 0;
}

// Set while this thread is inside jack_client_open.
thread_local bool t_boFreedClients = false;

std::mutex g_mxMessageObserver;
std::function<void(const char*)> g_messageObserver;

// Without a server every attempt to reach one prints several lines, and the
// port watcher asks five times a second: "no server" only means no ports.
void on_jack_message(const char* text)
{
    {
        std::lock_guard<std::mutex> lock(g_mxMessageObserver);
        if (g_messageObserver && text)
            g_messageObserver(text);
    }
    if (t_boOpening && text && std::strstr(text, FREEING_CLIENTS_TEXT))
        t_boFreedClients = true;
}

// ---------------------------------------------------------------------------
// The JACK thread.

class CJackThread
{
  public:
    static CJackThread& instance()
    {
        // Never destroyed: tasks may be running when the program ends.
        static CJackThread* s_thread = new CJackThread;
        return *s_thread;
    }

    bool onThread() const { return std::this_thread::get_id() == m_id; }

    bool run(std::function<void()> work, std::function<void()> undo, std::chrono::milliseconds limit,
             bool mustRun)
    {
        if (onThread())
        {
            work();
            return true;
        }
        auto task = std::make_shared<STask>();
        task->work = std::move(work);
        task->undo = std::move(undo);
        std::unique_lock<std::mutex> lock(m_mx);
        const bool stuck = stuck_locked(limit);
        if (stuck && !mustRun)
            return give_up();
        m_queue.push_back(task);
        m_cvWork.notify_one();
        if (stuck)
            return give_up();
        // A queue that moves is waited for, however slowly it moves on a busy
        // machine; only a call that has run too long gives the caller up.
        while (task->eState != STask::DONE)
        {
            if (stuck_locked(limit))
            {
                if (task->eState == STask::QUEUED && !mustRun)
                    task->eState = STask::CANCELLED;
                else
                    task->boAbandoned = true;
                return give_up();
            }
            const auto now = std::chrono::steady_clock::now();
            m_cvDone.wait_until(lock, m_pRunning ? m_runningSince + limit : now + limit);
        }
        return true;
    }

  private:
    // The caller gives up on a call that has run too long: the server does
    // not answer, and the call may be stuck inside an open that holds the
    // machine's lock, which other processes of the program must not wait
    // for. Always false.
    static bool give_up()
    {
        let_go_of_open_lock();
        note_given_up("the server does not answer");
        return false;
    }

    // The call that runs has run longer than limit: its server does not
    // answer. m_mx is held.
    bool stuck_locked(std::chrono::milliseconds limit) const
    {
        return m_pRunning && std::chrono::steady_clock::now() - m_runningSince >= limit;
    }

    struct STask
    {
        enum EState
        {
            QUEUED,
            RUNNING,
            DONE,
            CANCELLED,
        };
        std::function<void()> work;
        std::function<void()> undo;
        EState eState = QUEUED;
        bool boAbandoned = false;
    };

    CJackThread()
    {
        pthread_key_create(&g_endKey, &on_thread_end);
        jack_set_error_function(&on_jack_message);
        jack_set_info_function(&on_jack_message);
        jack_set_thread_creator(&make_thread);
        std::thread thread(&CJackThread::loop, this);
        m_id = thread.get_id();
        thread.detach();
    }

    void loop()
    {
        block_async_signals();
        for (;;)
        {
            std::shared_ptr<STask> task;
            {
                std::unique_lock<std::mutex> lock(m_mx);
                m_cvWork.wait(lock, [this] { return !m_queue.empty(); });
                task = std::move(m_queue.front());
                m_queue.pop_front();
                if (task->eState == STask::CANCELLED)
                    continue;
                task->eState = STask::RUNNING;
                m_pRunning = task;
                m_runningSince = std::chrono::steady_clock::now();
            }
            // Waiting callers measure from this start.
            m_cvDone.notify_all();
            task->work();
            bool undo = false;
            std::chrono::steady_clock::duration took;
            {
                std::lock_guard<std::mutex> lock(m_mx);
                task->eState = STask::DONE;
                m_pRunning.reset();
                undo = task->boAbandoned;
                took = std::chrono::steady_clock::now() - m_runningSince;
            }
            m_cvDone.notify_all();
            if (took > SLOW_CALL)
                qCDebug(lcLink) << __FILE__ << __LINE__ << "a JACK call took"
                                << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << "ms"
                                << (undo ? "(its caller gave up)" : "");
            if (undo && task->undo)
                task->undo();
        }
    }

    std::thread::id m_id;
    std::mutex m_mx;
    std::condition_variable m_cvWork;
    std::condition_variable m_cvDone;
    std::deque<std::shared_ptr<STask>> m_queue;
    std::shared_ptr<STask> m_pRunning;
    std::chrono::steady_clock::time_point m_runningSince;
};

// ---------------------------------------------------------------------------
// The lock of the machine around opening a client.

// An open that holds the machine's lock longer than OPEN_LOCK_LIMIT is stuck
// on its server (a frozen one, say): the lock is held only while an open
// makes progress, so this process cuts the open and lets go of it then,
// instead of when its caller gives up (JACK_ANSWER_LIMIT). Other processes of
// the program then wait for a stuck open once, for one open's time at most,
// not at each of their opens until this one's caller gives up.
class COpenLockWatch
{
  public:
    static COpenLockWatch& instance()
    {
        // Never destroyed: its thread runs until the program ends.
        static COpenLockWatch* s_watch = new COpenLockWatch;
        return *s_watch;
    }

    // The hold numbered hold began now.
    void watch(unsigned hold)
    {
        std::lock_guard<std::mutex> lock(m_mx);
        m_nHold = hold;
        m_boWatching = true;
        m_until = std::chrono::steady_clock::now() + OPEN_LOCK_LIMIT;
        m_cv.notify_one();
    }
    // The hold numbered hold ended.
    void stop(unsigned hold)
    {
        std::lock_guard<std::mutex> lock(m_mx);
        if (m_nHold != hold)
            return;
        m_boWatching = false;
        m_cv.notify_one();
    }

  private:
    COpenLockWatch() { std::thread(&COpenLockWatch::loop, this).detach(); }

    void loop()
    {
        block_async_signals();
        std::unique_lock<std::mutex> lock(m_mx);
        for (;;)
        {
            m_cv.wait(lock, [this] { return m_boWatching; });
            const unsigned hold = m_nHold;
            if (m_cv.wait_until(lock, m_until, [this, hold] { return !m_boWatching || m_nHold != hold; }))
                continue;
            m_boWatching = false;
            lock.unlock();
            let_go_of_stuck_hold(hold);
            lock.lock();
        }
    }

    static void let_go_of_stuck_hold(unsigned hold);

    std::mutex m_mx;
    std::condition_variable m_cv;
    bool m_boWatching = false;
    unsigned m_nHold = 0;
    std::chrono::steady_clock::time_point m_until;
};

std::string jack_socket_path(const std::string& owner);

// The sockets of the process that reach a JACK server's socket, by the
// inode of each: an open's connections to its server are those it made.
std::vector<std::pair<int, ino_t>> server_connections(const std::string& serverPath)
{
    std::vector<std::pair<int, ino_t>> found;
    const int dirFd = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return found;
    DIR* dir = fdopendir(dirFd);
    if (!dir)
    {
        ::close(dirFd);
        return found;
    }
    while (const dirent* entry = readdir(dir))
    {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == dirFd)
            continue;
        struct stat st;
        if (fstat(int(fd), &st) != 0 || !S_ISSOCK(st.st_mode))
            continue;
        sockaddr_un peer = {};
        socklen_t length = sizeof(peer);
        if (getpeername(int(fd), reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
            peer.sun_family != AF_UNIX || length <= offsetof(sockaddr_un, sun_path))
            continue;
        const size_t pathLength = strnlen(peer.sun_path, length - offsetof(sockaddr_un, sun_path));
        if (serverPath.compare(0, std::string::npos, peer.sun_path, pathLength) == 0)
            found.emplace_back(int(fd), st.st_ino);
    }
    closedir(dir);
    return found;
}

// libjack names a client's notification socket after the client and the
// user alone (see jack_socket_path): two processes that open clients of one
// name on two servers bind the same path. Opens are one at a time on the
// machine, under this lock. An open stuck on its server must not go on once
// the lock is let go: it would bind that path (or have its server reach it)
// while another process's open of the name has it, and both would fail. So
// the stuck open is cut first: its connections to its server are shut, and
// libjack ends the open at once, taking away a socket it bound; only then
// (or when it does not end) is the lock let go. The server, should it go on,
// finds the open's connection gone. A process that is itself stopped cannot
// let go of a lock it holds: one held longer than any open takes is not
// waited for.
class CMachineOpenLock
{
  public:
    CMachineOpenLock()
    {
        char path[128];
        std::snprintf(path, sizeof(path), "%s/tessaly-jack-open-%u.lock", JACK_SOCKET_DIR,
                      unsigned(getuid()));
        int fd = ::open(path, O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        // The connections to the server that the process has before the
        // open: only the JACK thread, this one, makes any.
        const char* server = std::getenv("JACK_DEFAULT_SERVER");
        std::string serverPath = jack_socket_path(server ? server : "default");
        std::vector<ino_t> before;
        for (const auto& connection : server_connections(serverPath))
            before.push_back(connection.second);
        const auto until = std::chrono::steady_clock::now() + OPEN_LOCK_WAIT_LIMIT;
        for (;;)
        {
            {
                // Taken and known in one step: a caller who gives up the
                // moment it is taken finds it, and lets it go.
                std::lock_guard<std::mutex> lock(mutex());
                if (flock(fd, LOCK_EX | LOCK_NB) == 0)
                {
                    held() = fd;
                    m_nHold = ++holds();
                    opening().strServerPath = std::move(serverPath);
                    opening().vecBefore = std::move(before);
                    opening().boOpens = false;
                    opening().boCut = false;
                    break;
                }
            }
            if (std::chrono::steady_clock::now() >= until)
            {
                ::close(fd);
                return;
            }
            std::this_thread::sleep_for(LOCK_POLL);
        }
        COpenLockWatch::instance().watch(m_nHold);
        hold_open_lock_for_test();
    }
    ~CMachineOpenLock() { letGo(); }

    // jack_client_open runs now under the lock. False when the lock was
    // taken and has been let go before the open began (a caller gave up):
    // the open must not run without it. Only an open that runs is cut: the
    // connections a client made stay its own.
    bool opens() const
    {
        std::lock_guard<std::mutex> lock(mutex());
        if (m_nHold != 0 && (held() < 0 || holds() != m_nHold))
            return false;
        opening().boOpens = true;
        return true;
    }
    // jack_client_open has returned.
    static void opened()
    {
        std::lock_guard<std::mutex> lock(mutex());
        opening().boOpens = false;
    }

    // Whether the open under the lock was cut (see cutAndLetGo). On the JACK
    // thread, before the lock is let go at the open's end.
    static bool wasCut()
    {
        std::lock_guard<std::mutex> lock(mutex());
        return opening().boCut;
    }

    // Cuts the open that holds the lock numbered hold, waits a moment for it
    // to end, and lets go of the lock. Any thread but the JACK thread.
    static void cutAndLetGo(unsigned hold)
    {
        std::vector<std::pair<int, ino_t>> cut;
        {
            std::lock_guard<std::mutex> lock(mutex());
            if (held() < 0 || holds() != hold)
                return;
            if (!opening().boOpens)
            {
                letGoLocked();
                return;
            }
            opening().boCut = true;
            const std::vector<ino_t>& before = opening().vecBefore;
            for (const auto& connection : server_connections(opening().strServerPath))
                if (std::find(before.begin(), before.end(), connection.second) == before.end())
                    cut.push_back(connection);
            // The open is stuck in libjack on one of these: shutting it down
            // fails the call, and libjack the open.
            for (const auto& connection : cut)
                ::shutdown(connection.first, SHUT_RDWR);
        }
        const auto until = std::chrono::steady_clock::now() + CUT_OPEN_END_LIMIT;
        while (std::chrono::steady_clock::now() < until)
        {
            {
                std::lock_guard<std::mutex> lock(mutex());
                if (held() < 0 || holds() != hold)
                    return;
            }
            std::this_thread::sleep_for(LOCK_POLL);
        }
        letGoOf(hold);
    }

    // Cuts the open that holds the lock now, if one does.
    static void cutAndLetGo()
    {
        unsigned hold = 0;
        {
            std::lock_guard<std::mutex> lock(mutex());
            if (held() < 0)
                return;
            hold = holds();
        }
        cutAndLetGo(hold);
    }
    CMachineOpenLock(const CMachineOpenLock&) = delete;
    CMachineOpenLock& operator=(const CMachineOpenLock&) = delete;

    // Closing the descriptor lets the lock go; whoever comes first (the open
    // that ends, the watch of a stuck one, or a caller that gave up on it)
    // does. Any thread.
    static void letGo()
    {
        unsigned hold = 0;
        {
            std::lock_guard<std::mutex> lock(mutex());
            if (held() < 0)
                return;
            ::close(held());
            held() = -1;
            hold = holds();
        }
        COpenLockWatch::instance().stop(hold);
    }

    // Lets go of the hold numbered hold, if it is still held.
    static void letGoOf(unsigned hold)
    {
        std::lock_guard<std::mutex> lock(mutex());
        if (held() < 0 || holds() != hold)
            return;
        letGoLocked();
    }

  private:
    // The number of the hold this lock took; 0 when another process held
    // the lock longer than any open takes, and the open runs without it.
    unsigned m_nHold = 0;

    // mutex() is held.
    static void letGoLocked()
    {
        ::close(held());
        held() = -1;
        qCDebug(lcLink) << __FILE__ << __LINE__
                        << "an open of a JACK client is stuck; the machine's lock is let go";
    }

    // The open under the lock: its server's socket, and the connections to
    // it that the process had before.
    struct SOpening
    {
        std::string strServerPath;
        std::vector<ino_t> vecBefore;
        bool boOpens = false;
        bool boCut = false;
    };
    static SOpening& opening()
    {
        static SOpening* s_opening = new SOpening;
        return *s_opening;
    }
    // Opens run one at a time on the JACK thread: one lock at most is held.
    static std::mutex& mutex()
    {
        static std::mutex* s_mx = new std::mutex;
        return *s_mx;
    }
    static int& held()
    {
        static int s_fd = -1;
        return s_fd;
    }
    // Counts the holds, so that a late watch never lets go of a later one.
    static unsigned& holds()
    {
        static unsigned s_holds = 0;
        return s_holds;
    }
};

void COpenLockWatch::let_go_of_stuck_hold(unsigned hold)
{
    CMachineOpenLock::cutAndLetGo(hold);
}

void let_go_of_open_lock()
{
    CMachineOpenLock::cutAndLetGo();
}

// The socket libjack names after a client, or the one a server of that name
// takes requests on.
std::string jack_socket_path(const std::string& owner)
{
    std::string name = owner;
    std::replace(name.begin(), name.end(), '/', '_');
    std::replace(name.begin(), name.end(), '\\', '_');
    char path[512];
    if (std::getenv("JACK_PROMISCUOUS_SERVER"))
        std::snprintf(path, sizeof(path), "%s/jack_%s_0", JACK_SOCKET_DIR, name.c_str());
    else
        std::snprintf(path, sizeof(path), "%s/jack_%s_%u_0", JACK_SOCKET_DIR, name.c_str(),
                      unsigned(getuid()));
    return path;
}

// Waits until libjack's thread of the new client has taken the server's
// connection and removed its socket, so that no later open of a client of
// that name (on any server) can lose its own socket to this one.
void wait_socket_gone(const std::string& clientName)
{
    const std::string path = jack_socket_path(clientName);
    const auto until = std::chrono::steady_clock::now() + SOCKET_GONE_LIMIT;
    while (access(path.c_str(), F_OK) == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(LOCK_POLL);
}

// The server a client is opened on, as libjack finds it (JACK_DEFAULT_SERVER,
// else "default"), known by the socket it takes requests on: a server
// started again under the same name makes a socket of its own.
struct SServerSocket
{
    std::string strPath;
    dev_t dev = 0;
    ino_t ino = 0;
    bool boKnown = false;

    bool operator==(const SServerSocket& o) const
    {
        return boKnown && o.boKnown && dev == o.dev && ino == o.ino;
    }
};

SServerSocket current_server_socket()
{
    const char* server = std::getenv("JACK_DEFAULT_SERVER");
    SServerSocket s;
    s.strPath = jack_socket_path(server ? server : "default");
    struct stat st;
    if (stat(s.strPath.c_str(), &st) == 0)
    {
        s.dev = st.st_dev;
        s.ino = st.st_ino;
        s.boKnown = true;
    }
    return s;
}

// Whether the very server a client was opened on still runs, found out from
// the server and not from how long the client has gone without answers: its
// socket is still the one the client reached (not a later server's of the
// name), and it takes a connection, as a server that ended takes none.
// libjack checks for a server the same way; the server drops the connection
// that asks for nothing.
bool server_shown_running(const SServerSocket& server)
{
    const SServerSocket now = current_server_socket();
    if (!(now == server))
        return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", server.strPath.c_str());
    const int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
    // A frozen server whose queue of connections is full still runs.
    const bool taken = rc == 0 || errno == EINPROGRESS || errno == EAGAIN;
    ::close(fd);
    return taken;
}

// Whether a client that gets no answers may be one of a server that went
// away without the client having heard of it yet: until it hears, no client
// may be opened (see close_dead_clients). That hazard is jackd's libjack's,
// which shares what it knows of a server among all the clients of a process;
// its servers alone keep a socket file. A libjack whose server keeps none
// (PipeWire's) keeps each client to itself and tells it at once when its
// connection ends, so its clients hold no open back.
bool may_have_gone_unheard(const SServerSocket& server)
{
    return server.boKnown && !server_shown_running(server);
}

// Whether a client that has got no answers for JACK_UNANSWERED_LIMIT, and has
// not heard that its server went away, is one of a server that runs: shown by
// the server's socket where there is one; where there is none, its libjack
// would have told the client by now (see above).
bool runs_unanswering(const SServerSocket& server)
{
    return !server.boKnown || server_shown_running(server);
}

std::string open_failure_text(jack_status_t status)
{
    // No server, or one that is just starting or stopping.
    if (status & (JackServerFailed | JackServerError))
        return std::string();
    char text[96];
    std::snprintf(text, sizeof(text), "JACK client could not be opened (status 0x%x)", unsigned(status));
    return text;
}
} // namespace

bool RunOnJackThread(std::function<void()> work, std::function<void()> undo, std::chrono::milliseconds limit,
                     bool mustRun)
{
    return CJackThread::instance().run(std::move(work), std::move(undo), limit, mustRun);
}

// ---------------------------------------------------------------------------
// The clients of the process.

struct CJackClient::SEntry
{
    jack_client_t* pHandle = nullptr;
    // The name asked for, and the one the server gave.
    std::string strRequested;
    std::string strName;
    // Set by the shutdown callback on libjack's thread: the server went away.
    std::atomic<bool> boGone{false};
    // Set by the JACK thread when the client gets no answers from a server
    // that still runs: never used, like a client whose server went away, nor
    // asked but to take it back once it is let go, and closed only once that
    // server has gone away.
    std::atomic<bool> boMute{false};
    // The JACK thread's alone:
    bool boLeased = false;
    // Closed, or freed by libjack: never touched again.
    bool boClosed = false;
    // Could not be made idle, or gets no answers from a server that runs:
    // not used until it is made idle once it answers again (see
    // take_back_retired), and closed only once its server has gone away (see
    // the class comment). One that could not be made idle is still asked,
    // as idle ones are: its server may be the one that went away.
    bool boRetired = false;
    // Active without ports or callbacks (see stand_by): deactivated before a
    // port is registered. The JACK thread's alone.
    bool boStandingBy = false;
    // Its last question failed, first at this time: its server may have gone
    // away without the client hearing of it yet.
    bool boUnanswered = false;
    std::chrono::steady_clock::time_point tUnansweredSince;
    // The server it was opened on.
    SServerSocket server;
    std::shared_ptr<SThreadEnd> pNotifyEnd;
    // The ports registered through it (the JACK thread's alone): libjack
    // lists a client's own ports under a name of the server's, which may not
    // be the one the client knows itself by (PipeWire's adds a number to a
    // repeated client name), so they are not looked up by name.
    std::vector<jack_port_t*> vecPorts;
    // What the client's callbacks reach.
    std::mutex mxKeep;
    std::vector<std::shared_ptr<void>> vecKeep;
};

namespace
{
typedef std::shared_ptr<CJackClient::SEntry> EntryPtr;

// Every client the process has, open or idle, until it is closed. The JACK
// thread's alone; never destroyed, like the clients it holds.
std::vector<EntryPtr>& pool()
{
    static std::vector<EntryPtr>* s_pool = new std::vector<EntryPtr>;
    return *s_pool;
}

// Called on libjack's notification thread: one store and nothing else (a
// test may hold the thread here first, as a thread that is late).
void on_server_gone(CJackClient::SEntry* e)
{
    hold_shutdown_for_test(e->strName);
    e->boGone.store(true);
}

// jackd's libjack calls the callback that is told why, and then not the
// plain one; PipeWire's calls only the plain one. Both are set.
void on_info_shutdown(jack_status_t, const char*, void* entry)
{
    on_server_gone(static_cast<CJackClient::SEntry*>(entry));
}

void on_shutdown(void* entry)
{
    on_server_gone(static_cast<CJackClient::SEntry*>(entry));
}

bool usable(const CJackClient::SEntry& e)
{
    return !e.boGone.load() && !e.boMute.load() && !e.boClosed;
}

bool notify_thread_ended(const CJackClient::SEntry& e)
{
    return e.pNotifyEnd && e.pNotifyEnd->boEnded.load();
}

// Asks the server the client's question, again when it fails, QUESTION_TRIES
// times at most; true at the first answer.
bool asked_and_answered(CJackClient::SEntry& e)
{
    for (int attempt = 0; attempt < QUESTION_TRIES; ++attempt)
    {
        if (question_fails_for_test(e.strName))
            continue;
        char* uuid = jack_get_uuid_for_client_name(e.pHandle, jack_get_client_name(e.pHandle));
        if (uuid)
        {
            jack_free(uuid);
            return true;
        }
        if (e.boGone.load())
            return false;
    }
    return false;
}

// Asks the server a question only it answers (its own client's id). A
// question that fails does not tell that the server went away: a call can
// fail for other reasons, and a client whose server went away hears of it
// from libjack (the shutdown callback, and the end of its notification
// thread) within moments. So it is asked again; a client that still gets no
// answer is unanswered (see close_dead_clients), and is retired once it has
// got none for JACK_UNANSWERED_LIMIT and its server is shown to run, if it
// is in use: an idle one is of no use to give up (an open that takes it gives
// it up then), and it would take the room, among the few kept, of the client
// in use that a listing asks first and the idle ones right after it. Time
// alone shows nothing: a notification thread that a loaded machine keeps
// from running hears of its server's end as late as it likes, and the
// client must then wait for it, not be taken for one of a server that runs.
int retired_clients()
{
    const std::vector<EntryPtr>& entries = pool();
    return int(std::count_if(entries.begin(), entries.end(),
                             [](const EntryPtr& e)
                             { return e->boRetired && !e->boClosed && !e->boGone.load(); }));
}

bool ask_server(CJackClient::SEntry& e)
{
    if (!usable(e))
        return false;
    if (asked_and_answered(e))
    {
        e.boUnanswered = false;
        return true;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!e.boUnanswered)
    {
        e.boUnanswered = true;
        e.tUnansweredSince = now;
    }
    else if (e.boLeased && now - e.tUnansweredSince >= JACK_UNANSWERED_LIMIT && !e.boGone.load() &&
             !notify_thread_ended(e) && retired_clients() < RETIRED_CLIENTS_KEPT &&
             runs_unanswering(e.server))
    {
        qCInfo(lcLink) << "JACK: the client" << QString::fromStdString(e.strName)
                       << "gets no answers from a server that runs; a new one takes its place";
        e.boRetired = true;
        e.boMute.store(true);
    }
    return false;
}

void drop_keep(CJackClient::SEntry& e)
{
    std::vector<std::shared_ptr<void>> keep;
    {
        std::lock_guard<std::mutex> lock(e.mxKeep);
        keep.swap(e.vecKeep);
    }
}

// Activates a client that has neither ports nor a process callback, so that
// it hears when its server goes away: PipeWire's libjack tells only active
// clients. jackd's takes such a client into no cycle of its server.
bool stand_by(CJackClient::SEntry& e)
{
    if (jack_activate(e.pHandle) != 0)
        return false;
    e.boStandingBy = true;
    return true;
}

// Makes the client idle: without ports or callbacks, standing by. False when
// its server does not deactivate it.
bool make_idle(CJackClient::SEntry& e)
{
    jack_client_t* handle = e.pHandle;
    // Deactivation ends the client's process thread; only then are its ports
    // taken away.
    if (jack_deactivate(handle) != 0)
        return false;
    for (jack_port_t* port : e.vecPorts)
        jack_port_unregister(handle, port);
    e.vecPorts.clear();
    jack_set_process_callback(handle, nullptr, nullptr);
    drop_keep(e);
    return stand_by(e);
}

// A client retired while its server runs (it got no answers, or could not be
// made idle) is not closed (see the class comment): it would stay until that
// server goes away, with its thread and descriptors, and a run whose server
// runs for days would gather them. One that is let go and answers again is
// made idle, and the next open of its name takes it back.
void take_back_retired(CJackClient::SEntry& e)
{
    if (!e.boRetired || e.boLeased || e.boClosed || e.boGone.load())
        return;
    if (e.boMute.load())
    {
        if (!asked_and_answered(e))
            return;
        e.boMute.store(false);
        e.boUnanswered = false;
    }
    else if (e.boUnanswered)
        return;
    if (!make_idle(e))
        return;
    e.boRetired = false;
    qCDebug(lcLink) << __FILE__ << __LINE__ << "the JACK client" << QString::fromStdString(e.strName)
                    << "answers again and is used again";
}

// A client of the process got an answer: the clients given up on are asked
// again, and those that answer are taken back. Opens alone would take them
// back only while questions fail (a lister is replaced then), and a server
// whose questions fail and answer by turns would have them pile up.
// The clients whose last question failed are asked again too: a listing
// asks the others only while its own client gets no answers, so one asked
// then and not since would keep the time of that failure, and the next
// spell of failures, however short, would give it up at its first question
// (an open link's client among them, its device then told gone) and leave
// no room to give up the lister that needs a new client.
void take_back_answering()
{
    for (const EntryPtr& e : pool())
    {
        if (e->boUnanswered && !e->boRetired)
            ask_server(*e);
        take_back_retired(*e);
    }
}

// Finds the clients whose server went away, and closes those whose
// notification thread has ended. False while one of them still runs, or
// while a client that got no answer has not yet heard whether its server
// went away: no client may be opened until then (libjack would close such
// clients itself inside the open, and a late one would make it free the
// clients of the next server too).
bool close_dead_clients()
{
    std::vector<EntryPtr>& entries = pool();
    // A client kept aside because it could not be made idle is asked too:
    // its server may have gone away without it hearing of it yet.
    for (const EntryPtr& e : entries)
    {
        if (!e->boMute.load())
            ask_server(*e);
        take_back_retired(*e);
    }
    bool waiting = false;
    for (auto it = entries.begin(); it != entries.end();)
    {
        CJackClient::SEntry& e = **it;
        const bool ended = notify_thread_ended(e);
        // A notification thread ends only when its server has gone, whether
        // or not libjack said so.
        if (!e.boGone.load() && !ended)
        {
            // An unanswered client of a server that is shown to run holds
            // nothing back: that server did not go away.
            waiting = waiting || (e.boUnanswered && !e.boMute.load() && may_have_gone_unheard(e.server));
            ++it;
            continue;
        }
        if (!ended && e.pNotifyEnd)
        {
            waiting = true;
            ++it;
            continue;
        }
        // Nothing of libjack's runs for it any more but a process thread
        // waiting for a cycle that never comes, which the close cancels.
        jack_client_close(e.pHandle);
        e.boClosed = true;
        e.boGone.store(true);
        drop_keep(e);
        it = entries.erase(it);
    }
    return !waiting;
}

EntryPtr open_new(const std::string& name, std::string& err)
{
    const CMachineOpenLock machineLock;
    jack_status_t status = jack_status_t(0);
    t_boOpening = true;
    t_boFreedClients = false;
    t_pLastMade.reset();
    jack_client_t* handle = nullptr;
    // An open whose lock a caller let go before it began is cut before it
    // reaches the server.
    bool cut = true;
    if (machineLock.opens())
    {
        handle = jack_client_open(name.c_str(), JackNoStartServer, &status);
        CMachineOpenLock::opened();
        cut = CMachineOpenLock::wasCut();
    }
    t_boOpening = false;
    std::shared_ptr<SThreadEnd> notifyEnd = std::move(t_pLastMade);
    if (t_boFreedClients)
    {
        for (const EntryPtr& e : pool())
        {
            e->boGone.store(true);
            e->boClosed = true;
        }
        pool().clear();
    }
    if (!handle)
    {
        err = open_failure_text(status);
        if (cut)
        {
            // Not "no server": one that did not answer in an open's time.
            err.clear();
            note_given_up("the server does not answer");
        }
        return nullptr;
    }
    auto entry = std::make_shared<CJackClient::SEntry>();
    entry->pHandle = handle;
    entry->strRequested = name;
    entry->strName = jack_get_client_name(handle);
    entry->pNotifyEnd = std::move(notifyEnd);
    entry->server = current_server_socket();
    wait_socket_gone(entry->strName);
    jack_on_info_shutdown(handle, &on_info_shutdown, entry.get());
    jack_on_shutdown(handle, &on_shutdown, entry.get());
    pool().push_back(entry);
    // A client that does not stand by would not hear of its server's end on
    // PipeWire: it is retired, as one that cannot be made idle.
    if (!stand_by(*entry))
    {
        entry->boRetired = true;
        err = "The JACK client could not be activated";
        return nullptr;
    }
    return entry;
}

EntryPtr lease(const std::string& name, std::string& err)
{
    const auto until = std::chrono::steady_clock::now() + DEAD_CLIENT_END_LIMIT;
    while (!close_dead_clients())
    {
        if (std::chrono::steady_clock::now() >= until)
        {
            // libjack still winds down a server that went away: as if there
            // were none yet.
            err.clear();
            note_given_up("the server went away");
            return nullptr;
        }
        std::this_thread::sleep_for(DEAD_CLIENT_END_SLICE);
    }
    for (const EntryPtr& e : pool())
        if (!e->boLeased && !e->boRetired && usable(*e) && e->strRequested == name)
        {
            e->boLeased = true;
            note_reached();
            return e;
        }
    EntryPtr e = open_new(name, err);
    if (!e)
    {
        note_given_up(err.empty() ? "no server is running" : err.c_str());
        return nullptr;
    }
    e->boLeased = true;
    note_reached();
    return e;
}

// Makes the client idle again: deactivated, without ports or callbacks.
void release(const EntryPtr& entry)
{
    CJackClient::SEntry& e = *entry;
    e.boLeased = false;
    if (e.boClosed || e.boGone.load())
        return; // closed by the next open, with what its callbacks reach
    // A client still active is never leased again until it is made idle
    // (see take_back_retired); if its server went away, it is closed all the
    // same.
    if (e.boMute.load() || !make_idle(e))
        e.boRetired = true;
}

struct SOpened
{
    EntryPtr pEntry;
    std::string strErr;
};
} // namespace

CJackClient::CJackClient(std::shared_ptr<SEntry> entry) : m_pEntry(std::move(entry)) {}

std::unique_ptr<CJackClient> CJackClient::open(const std::string& name, std::string& err)
{
    auto opened = std::make_shared<SOpened>();
    const bool done = RunOnJackThread([opened, name] { opened->pEntry = lease(name, opened->strErr); },
                                      [opened]
                                      {
                                          if (opened->pEntry)
                                              release(opened->pEntry);
                                      });
    if (!done)
    {
        err = NO_ANSWER_TEXT;
        return nullptr;
    }
    if (!opened->pEntry)
    {
        err = opened->strErr;
        return nullptr;
    }
    return std::unique_ptr<CJackClient>(new CJackClient(std::move(opened->pEntry)));
}

CJackClient::~CJackClient()
{
    EntryPtr entry = std::move(m_pEntry);
    RunOnJackThread([entry] { release(entry); }, nullptr, JACK_ANSWER_LIMIT, true);
}

bool CJackClient::isGone() const
{
    return m_pEntry->boGone.load() || m_pEntry->boMute.load();
}

bool CJackClient::answers()
{
    // What a listing asks: its answer is whether the program reaches JACK,
    // before libjack may have said that the server went away.
    if (ask_server(*m_pEntry))
    {
        note_reached();
        take_back_answering();
        return true;
    }
    note_given_up("the server does not answer");
    return false;
}

bool CJackClient::callAnswered(const std::function<void(jack_client_t*)>& f)
{
    std::vector<EntryPtr> clients{m_pEntry};
    for (const EntryPtr& e : pool())
        if (e != m_pEntry && !e->boRetired && e->server == m_pEntry->server)
            clients.push_back(e);
    for (const EntryPtr& e : clients)
    {
        if (!usable(*e))
            continue;
        f(e->pHandle);
        if (ask_server(*e))
        {
            note_reached();
            take_back_answering();
            return true;
        }
    }
    note_given_up("the server does not answer");
    return false;
}

bool CJackClient::call(const std::function<void(jack_client_t*)>& f)
{
    // A day stands for "without bound": the caller asked to wait.
    constexpr std::chrono::hours UNBOUNDED(24);
    bool reached = false;
    EntryPtr entry = m_pEntry;
    const bool done = RunOnJackThread(
        [&reached, &f, entry]
        {
            if (!usable(*entry))
                return;
            f(entry->pHandle);
            reached = true;
        },
        nullptr, UNBOUNDED);
    return done && reached;
}

jack_port_t* CJackClient::registerPort(const std::string& name, const char* type, unsigned long flags)
{
    // Ports and callbacks are set on an inactive client only.
    if (m_pEntry->boStandingBy)
    {
        if (jack_deactivate(m_pEntry->pHandle) != 0)
            return nullptr;
        m_pEntry->boStandingBy = false;
    }
    jack_port_t* port = jack_port_register(m_pEntry->pHandle, name.c_str(), type, flags, 0);
    if (port)
        m_pEntry->vecPorts.push_back(port);
    return port;
}

void CJackClient::keepAlive(std::shared_ptr<void> data)
{
    std::lock_guard<std::mutex> lock(m_pEntry->mxKeep);
    m_pEntry->vecKeep.push_back(std::move(data));
}

std::string CJackClient::name() const
{
    return m_pEntry->strName;
}

void SetJackQuestionFault(std::function<bool(const std::string& clientName)> fails)
{
    std::lock_guard<std::mutex> lock(g_mxQuestionFault);
    g_questionFault = std::move(fails);
}

void SetJackShutdownHold(std::function<void(const std::string& clientName)> hold)
{
    std::lock_guard<std::mutex> lock(g_mxShutdownHold);
    g_boShutdownHold.store(bool(hold));
    g_shutdownHold = std::move(hold);
}

void SetJackOpenLockHold(std::function<void()> hold)
{
    std::lock_guard<std::mutex> lock(g_mxOpenLockHold);
    g_openLockHold = std::move(hold);
}

void SetJackMessageObserver(std::function<void(const char* text)> observer)
{
    std::lock_guard<std::mutex> lock(g_mxMessageObserver);
    g_messageObserver = std::move(observer);
}
