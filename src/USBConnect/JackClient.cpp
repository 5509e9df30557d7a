#include "USBConnect/JackClient.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

struct CJackClient::SCore
{
    jack_client_t* pHandle = nullptr;
    // Set by the shutdown callback on libjack's thread, or under the lock
    // when libjack freed the client.
    std::atomic<bool> boGone{false};
    // libjack has closed and freed the client: its threads are gone.
    bool boFreed = false;
    std::vector<std::shared_ptr<void>> vecKeep;
};

namespace
{
// What libjack says inside jack_client_open when it frees the clients of a
// server that went away.
const char* const FREEING_CLIENTS_TEXT = "clients are still allocated";

struct SProcessJack
{
    std::mutex mx;
    // Clients open now, not closed and not left to libjack.
    std::vector<CJackClient::SCore*> vecOpen;
    // Dead clients left to libjack, with what their callbacks reach, until
    // libjack frees them.
    std::vector<std::shared_ptr<CJackClient::SCore>> vecLeft;
};

// Never destroyed: libjack's threads of a dead client may outlive every
// static destructor of the program.
SProcessJack& process_jack()
{
    static SProcessJack* s_jack = new SProcessJack;
    return *s_jack;
}

// Set while this thread is inside jack_client_open under the lock.
thread_local bool t_boOpening = false;
thread_local bool t_boFreedClients = false;

// Without a server every attempt to reach one prints several lines, and the
// port watcher asks five times a second: "no server" only means no ports.
// The one message that matters here is libjack freeing the clients of a
// server that went away, said on the opening thread.
void on_jack_message(const char* text)
{
    if (t_boOpening && text && std::strstr(text, FREEING_CLIENTS_TEXT))
        t_boFreedClients = true;
}

void install_message_hooks()
{
    static std::once_flag s_once;
    std::call_once(s_once,
                   []
                   {
                       jack_set_error_function(&on_jack_message);
                       jack_set_info_function(&on_jack_message);
                   });
}

// Called on libjack's notification thread, which libjack may cancel at any
// instruction once another client is opened: one store and nothing else.
void on_shutdown(jack_status_t, const char*, void* core)
{
    static_cast<CJackClient::SCore*>(core)->boGone.store(true);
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

CJackClient::CJackClient(std::shared_ptr<SCore> core) : m_pCore(std::move(core)) {}

std::unique_ptr<CJackClient> CJackClient::open(const std::string& name, std::string& err)
{
    install_message_hooks();
    SProcessJack& jack = process_jack();
    std::lock_guard<std::mutex> lock(jack.mx);
    jack_status_t status = jack_status_t(0);
    t_boOpening = true;
    t_boFreedClients = false;
    jack_client_t* handle = jack_client_open(name.c_str(), JackNoStartServer, &status);
    t_boOpening = false;
    if (t_boFreedClients)
    {
        // libjack has closed and freed every client this process had: each
        // is dead whether or not its shutdown callback got to say so, and
        // the data of those left to libjack is no longer reached.
        for (SCore* core : jack.vecOpen)
        {
            core->boGone.store(true);
            core->boFreed = true;
        }
        jack.vecOpen.clear();
        jack.vecLeft.clear();
    }
    if (!handle)
    {
        err = open_failure_text(status);
        return nullptr;
    }
    auto core = std::make_shared<SCore>();
    core->pHandle = handle;
    jack_on_info_shutdown(handle, &on_shutdown, core.get());
    jack.vecOpen.push_back(core.get());
    return std::unique_ptr<CJackClient>(new CJackClient(std::move(core)));
}

CJackClient::~CJackClient()
{
    SProcessJack& jack = process_jack();
    std::lock_guard<std::mutex> lock(jack.mx);
    if (m_pCore->boFreed)
        return;
    jack.vecOpen.erase(std::remove(jack.vecOpen.begin(), jack.vecOpen.end(), m_pCore.get()),
                       jack.vecOpen.end());
    if (m_pCore->boGone.load())
    {
        jack.vecLeft.push_back(m_pCore);
        return;
    }
    // A server that goes away just now still holds the client here: libjack
    // frees it only in an open, and none runs while the lock is held. Both
    // calls then fail harmlessly.
    jack_deactivate(m_pCore->pHandle);
    jack_client_close(m_pCore->pHandle);
}

bool CJackClient::isGone() const
{
    return m_pCore->boGone.load();
}

bool CJackClient::call(const std::function<void(jack_client_t*)>& f)
{
    std::lock_guard<std::mutex> lock(process_jack().mx);
    if (m_pCore->boGone.load())
        return false;
    f(m_pCore->pHandle);
    return true;
}

bool CJackClient::answers()
{
    std::lock_guard<std::mutex> lock(process_jack().mx);
    if (m_pCore->boGone.load())
        return false;
    // A question that only the server answers: its own client's id.
    jack_client_t* handle = m_pCore->pHandle;
    char* uuid = jack_get_uuid_for_client_name(handle, jack_get_client_name(handle));
    if (uuid)
    {
        jack_free(uuid);
        return true;
    }
    m_pCore->boGone.store(true);
    return false;
}

void CJackClient::keepAlive(std::shared_ptr<void> data)
{
    std::lock_guard<std::mutex> lock(process_jack().mx);
    m_pCore->vecKeep.push_back(std::move(data));
}
