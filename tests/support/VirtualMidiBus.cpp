/*
 * Keeps an in-memory MIDI system in one shared bus and lets host drivers reach it the way they
 * would reach real ports. A driver turns a list index into a port id when it opens and from then
 * on works with the id, so ports may be added or removed around it. Host messages go from send()
 * through sendToDevice() to the endpoint, and device messages go from deliverToHost() to the
 * callbacks registered under that id. Both paths pass lose(), which counts messages and decides
 * which vanish. Bus state is guarded by one recursive mutex, so endpoints and callbacks, which run
 * under it, can call back into the bus on the same thread.
 */
#include "support/VirtualMidiBus.h"

#include <algorithm>
#include <utility>

CVirtualMidiBus& CVirtualMidiBus::instance()
{
    static CVirtualMidiBus s_bus;
    return s_bus;
}

int CVirtualMidiBus::addInputPort(const std::string& name, int index)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Ids start at 1 and both port lists share the counter, so an id names one port in either list
    // and 0 is free to mean "no port".
    const int id = m_nNextId++;
    SPort port{id, name, nullptr};
    // The negative test comes first because the cast would turn -1 into a huge size. With two
    // ports, index 1 inserts between them, while 2 or more appends. Inserting shifts the index of
    // later ports but not their ids.
    if (index < 0 || size_t(index) >= m_vecIn.size())
        m_vecIn.push_back(port);
    else
        m_vecIn.insert(m_vecIn.begin() + index, port);
    return id;
}

int CVirtualMidiBus::addOutputPort(const std::string& name, IEndpoint* endpoint, int index)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const int id = m_nNextId++;
    SPort port{id, name, endpoint};
    if (index < 0 || size_t(index) >= m_vecOut.size())
        m_vecOut.push_back(port);
    else
        m_vecOut.insert(m_vecOut.begin() + index, port);
    return id;
}

// An unknown id changes nothing. Drivers and listeners that hold the id keep it; since ids are not
// handed out again, their next message finds no port instead of reaching a newer one.
void CVirtualMidiBus::removePort(int id)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto byId = [id](const SPort& p) { return p.nId == id; };
    m_vecIn.erase(std::remove_if(m_vecIn.begin(), m_vecIn.end(), byId), m_vecIn.end());
    m_vecOut.erase(std::remove_if(m_vecOut.begin(), m_vecOut.end(), byId), m_vecOut.end());
}

// Listeners, the id counter and the system generation survive. A driver still open across a reset
// therefore cannot match a port added later, and its listener stays until that driver closes its
// input or is destroyed.
void CVirtualMidiBus::reset()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_vecIn.clear();
    m_vecOut.clear();
    m_boUnavailable = false;
    m_boListingsFail = false;
    m_strFailure.clear();
    m_vecGlitches.clear();
    m_hostPortHook = nullptr;
    countMessages();
}

// Planned losses are cleared along with the counters, so call this before dropMessage() or
// loseEvery(), not after.
void CVirtualMidiBus::countMessages()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (int d = 0; d < 2; ++d)
    {
        m_arrCount[d] = 0;
        m_vecDrops[d].clear();
    }
    m_dwDropped = 0;
    m_dwLoseEvery = 0;
}

void CVirtualMidiBus::loseEvery(size_t n)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_dwLoseEvery = n;
}

size_t CVirtualMidiBus::messageCount(EDirection direction) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_arrCount[direction];
}

void CVirtualMidiBus::dropMessage(EDirection direction, size_t number)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_vecDrops[direction].push_back(number);
}

size_t CVirtualMidiBus::droppedCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_dwDropped;
}

// The caller must hold the lock. Calling this is what counts the message, so it has to happen
// exactly once per message.
bool CVirtualMidiBus::lose(EDirection direction)
{
    const size_t number = m_arrCount[direction]++;
    const auto& drops = m_vecDrops[direction];
    // Numbers start at 0, hence the + 1: with n = 3, messages 2, 5 and 8 are lost; with n = 1, all
    // are. The zero test also guards the modulo.
    const bool periodic = m_dwLoseEvery != 0 && (number + 1) % m_dwLoseEvery == 0;
    // A number that is both periodic and listed, or listed twice, still adds only one to the
    // dropped count.
    if (!periodic && std::find(drops.begin(), drops.end(), number) == drops.end())
        return false;
    ++m_dwDropped;
    return true;
}

std::vector<std::string> CVirtualMidiBus::inputNames() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<std::string> names;
    if (m_boUnavailable)
        return names;
    for (const SPort& p : m_vecIn)
        names.push_back(p.strName);
    return names;
}

std::vector<std::string> CVirtualMidiBus::outputNames() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<std::string> names;
    if (m_boUnavailable)
        return names;
    for (const SPort& p : m_vecOut)
        names.push_back(p.strName);
    return names;
}

bool CVirtualMidiBus::deliverToHost(int inputPortId, const uint8_t* data, size_t len)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const bool exists = std::any_of(m_vecIn.begin(), m_vecIn.end(),
                                    [inputPortId](const SPort& p) { return p.nId == inputPortId; });
    if (!exists)
        return false;
    // Counted once per message, however many listeners there are, even none. A lost message still
    // returns true, so the sender cannot tell.
    if (lose(TO_HOST))
        return true;
    // Callbacks run with the lock held, so unlisten() on another thread waits for them and no
    // callback for that key runs once it returns. A callback must not call listen() or unlisten()
    // itself: the recursive lock would let it through and change the vector during this loop.
    for (const SListener& l : m_vecListeners)
    {
        if (l.nPortId != inputPortId)
            continue;
        // Each listener gets its own copy because the callback receives a mutable vector.
        std::vector<unsigned char> message(data, data + len);
        l.cb(0.0, &message, l.pUser);
    }
    return true;
}

int CVirtualMidiBus::resolveInput(unsigned index) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_boUnavailable || index >= m_vecIn.size())
        return 0;
    return m_vecIn[index].nId;
}

int CVirtualMidiBus::resolveOutput(unsigned index) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_boUnavailable || index >= m_vecOut.size())
        return 0;
    return m_vecOut[index].nId;
}

bool CVirtualMidiBus::sendToDevice(int outputPortId, const uint8_t* data, size_t len)
{
    IEndpoint* endpoint = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        auto it = std::find_if(m_vecOut.begin(), m_vecOut.end(),
                               [outputPortId](const SPort& p) { return p.nId == outputPortId; });
        if (it == m_vecOut.end())
            return false;
        endpoint = it->pEndpoint;
        // A port with nothing behind it swallows what it gets, like an
        // unrelated MIDI device.
        if (endpoint && !lose(TO_DEVICE))
            endpoint->receiveFromHost(data, len);
    }
    return true;
}

void CVirtualMidiBus::listen(int inputPortId, void* key, CMidiDriver::InputCallback cb, void* user)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_vecListeners.push_back(SListener{inputPortId, key, cb, user});
}

void CVirtualMidiBus::unlisten(void* key)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_vecListeners.erase(std::remove_if(m_vecListeners.begin(), m_vecListeners.end(),
                                        [key](const SListener& l) { return l.pKey == key; }),
                         m_vecListeners.end());
}

size_t CVirtualMidiBus::listenerCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_vecListeners.size();
}

void CVirtualMidiBus::setUnavailable(bool unavailable)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_boUnavailable = unavailable;
}

bool CVirtualMidiBus::isUnavailable() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_boUnavailable;
}

void CVirtualMidiBus::setFailure(const std::string& text)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_strFailure = text;
}

std::string CVirtualMidiBus::failure() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_strFailure;
}

void CVirtualMidiBus::glitchNextListing(bool inputs, EListingGlitch glitch, const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_vecGlitches.push_back(SGlitch{inputs, glitch, name});
}

void CVirtualMidiBus::setListingsFail(bool on)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_boListingsFail = on;
}

void CVirtualMidiBus::reachSystemAnew()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    ++m_nSystemGeneration;
}

unsigned CVirtualMidiBus::systemGeneration() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_nSystemGeneration;
}

std::vector<std::string> CVirtualMidiBus::hostListing(bool inputs, bool& failed)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    failed = m_boListingsFail;
    std::vector<std::string> names = inputs ? inputNames() : outputNames();
    // Takes the oldest glitch queued for this direction and leaves those of the other in place. It
    // is used up even when the bus is unavailable and the list is empty anyway.
    const auto glitch = std::find_if(m_vecGlitches.begin(), m_vecGlitches.end(),
                                     [inputs](const SGlitch& g) { return g.boInputs == inputs; });
    if (glitch == m_vecGlitches.end())
        return names;
    // Copied because the erase below invalidates the iterator.
    const SGlitch g = *glitch;
    m_vecGlitches.erase(glitch);
    switch (g.eGlitch)
    {
    case LISTING_EMPTY:
        return {};
    case LISTING_WITHOUT_NAME:
        names.erase(std::remove(names.begin(), names.end(), g.strName), names.end());
        return names;
    case LISTING_FAILED:
        failed = true;
        return {};
    }
    return names;
}

void CVirtualMidiBus::setHostPortHook(HostPortHook hook)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_hostPortHook = std::move(hook);
}

void CVirtualMidiBus::runHostPortHook(EHostPortStep step)
{
    HostPortHook hook;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // A copy lets the hook be replaced or cleared while it runs.
        hook = m_hostPortHook;
    }
    // Outside the bus's lock: the hook may list the ports from another thread
    // and wait for it.
    if (hook)
        hook(step);
}

// ---------------------------------------------------------------------------

CTestMidiDriver::~CTestMidiDriver()
{
    std::string err;
    closeInput(err);
    closeOutput(err);
}

std::vector<std::string> CTestMidiDriver::list(bool inputs, std::string* err, bool* failed)
{
    // A set failure text wins over everything else and returns before hostListing(), so no queued
    // glitch is spent on it.
    const std::string failure = CVirtualMidiBus::instance().failure();
    if (!failure.empty())
    {
        if (err)
            *err = failure;
        if (failed)
            *failed = true;
        return {};
    }
    bool glitchFailed = false;
    std::vector<std::string> names = CVirtualMidiBus::instance().hostListing(inputs, glitchFailed);
    if (failed)
        *failed = glitchFailed;
    return names;
}

std::vector<std::string> CTestMidiDriver::inputPortNames(std::string* err, bool* failed)
{
    return list(true, err, failed);
}

std::vector<std::string> CTestMidiDriver::outputPortNames(std::string* err, bool* failed)
{
    return list(false, err, failed);
}

bool CTestMidiDriver::openOutput(unsigned index, const std::string&, std::string& err)
{
    // Runs before the index is resolved, so ports the hook adds or removes decide which port is
    // opened.
    CVirtualMidiBus::instance().runHostPortHook(CVirtualMidiBus::HOST_OPENS_OUTPUT);
    const int id = CVirtualMidiBus::instance().resolveOutput(index);
    if (id == 0)
    {
        err = "Virtual MIDI: invalid output port " + std::to_string(index);
        return false;
    }
    m_nOutId = id;
    return true;
}

bool CTestMidiDriver::openInput(unsigned index, const std::string&, unsigned, InputCallback cb, void* user,
                                std::string& err)
{
    CVirtualMidiBus::instance().runHostPortHook(CVirtualMidiBus::HOST_OPENS_INPUT);
    const int id = CVirtualMidiBus::instance().resolveInput(index);
    if (id == 0)
    {
        err = "Virtual MIDI: invalid input port " + std::to_string(index);
        return false;
    }
    // listen() only appends, so without this a reopened input would receive messages through its
    // old registration too. A failed open returns earlier and leaves the previous input connected.
    CVirtualMidiBus::instance().unlisten(this);
    CVirtualMidiBus::instance().listen(id, this, cb, user);
    m_nInId = id;
    return true;
}

void CTestMidiDriver::closeOutput(std::string&)
{
    // The id is cleared after the hook, so the hook still sees the output as open. Closing again
    // runs no hook.
    if (m_nOutId != 0)
        CVirtualMidiBus::instance().runHostPortHook(CVirtualMidiBus::HOST_CLOSES_OUTPUT);
    m_nOutId = 0;
}

void CTestMidiDriver::closeInput(std::string&)
{
    if (m_nInId != 0)
        CVirtualMidiBus::instance().runHostPortHook(CVirtualMidiBus::HOST_CLOSES_INPUT);
    CVirtualMidiBus::instance().unlisten(this);
    m_nInId = 0;
}

bool CTestMidiDriver::send(const unsigned char* data, size_t len, std::string& err)
{
    if (m_nOutId == 0)
    {
        err = "Virtual MIDI: output not open";
        return false;
    }
    // Fails only when the port was removed after opening; a message lost on the way still counts
    // as sent.
    if (!CVirtualMidiBus::instance().sendToDevice(m_nOutId, data, len))
    {
        err = "Virtual MIDI: the port is gone";
        return false;
    }
    return true;
}

void InstallTestMidiDriver()
{
    SetMidiDriverFactory([](const std::string&)
                         { return std::unique_ptr<CMidiDriver>(new CTestMidiDriver()); });
}

unsigned CTestMidiDriver::systemGeneration() const
{
    return CVirtualMidiBus::instance().systemGeneration();
}
