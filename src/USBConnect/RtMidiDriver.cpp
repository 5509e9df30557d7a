#include "USBConnect/RtMidiDriver.h"

#include "ZERE/Logging.h"

#include <QDebug>

#include <alsa/asoundlib.h>

#include <mutex>

namespace
{
// Last error seen by the error callback of one RtMidi object.
struct SErrorSink
{
    bool boError = false;
    std::string strText;
    // RtMidi only warns when a port index is no longer valid or when there
    // are no ports to name; a listing takes these as failures.
    bool boWarning = false;
    std::string strWarning;
};

const char* const NO_MIDI_SYSTEM = "No MIDI system available";

// Makes an RtMidi object; a constructor's error becomes err.
template <typename T, typename... Args> std::unique_ptr<T> makeMidi(std::string& err, Args&&... args)
{
    try
    {
        return std::unique_ptr<T>(new T(std::forward<Args>(args)...));
    }
    catch (const RtMidiError& e)
    {
        err = e.getMessage();
    }
    catch (const std::exception& e)
    {
        err = e.what();
    }
    return nullptr;
}

// The APIs to try, in order: ALSA, then JACK, on Linux; whatever the library
// offers elsewhere.
std::vector<RtMidi::Api> candidateApis()
{
    std::vector<RtMidi::Api> compiled;
    RtMidi::getCompiledApi(compiled);
    std::vector<RtMidi::Api> order;
    for (RtMidi::Api a : {RtMidi::LINUX_ALSA, RtMidi::UNIX_JACK})
        for (RtMidi::Api c : compiled)
            if (c == a)
                order.push_back(a);
    for (RtMidi::Api c : compiled)
        if (c != RtMidi::LINUX_ALSA && c != RtMidi::UNIX_JACK && c != RtMidi::RTMIDI_DUMMY)
            order.push_back(c);
    return order;
}

// alsa-lib prints its own errors unless given somewhere else to say them.
void quiet_alsa_error(const char*, int, const char*, int, const char*, ...) {}

// Whether the ALSA sequencer can be opened, found out without a word on
// standard error: RtMidi and alsa-lib both print when it cannot.
bool alsa_sequencer_opens()
{
    snd_lib_error_set_handler(&quiet_alsa_error);
    snd_seq_t* seq = nullptr;
    const bool opens = snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) == 0;
    if (opens)
        snd_seq_close(seq);
    snd_lib_error_set_handler(nullptr);
    return opens;
}

// The first API whose client can be made. JACK needs no client to be chosen
// (CJackMidiDriver makes one when asked for ports), so JACK is chosen on a
// machine without ALSA and a server started later is found.
RtMidi::Api probe_api()
{
    for (RtMidi::Api api : candidateApis())
    {
        if (api == RtMidi::UNIX_JACK)
            return api;
        if (api == RtMidi::LINUX_ALSA && !alsa_sequencer_opens())
        {
            qCDebug(lcLink) << __FILE__ << __LINE__ << "MIDI API ALSA unavailable: no sequencer";
            continue;
        }
        std::string err;
        if (makeMidi<RtMidiIn>(err, api, MIDI_OUT_CLIENT_NAME, MIDI_IN_QUEUE_LIMIT))
            return api;
        qCDebug(lcLink) << __FILE__ << __LINE__ << "MIDI API" << RtMidi::getApiName(api).c_str()
                        << "unavailable:" << err.c_str();
    }
    return RtMidi::UNSPECIFIED;
}

// The sink is per driver object; RtMidi calls back on the thread that
// raised the error, which is the caller's.
thread_local SErrorSink* t_sink = nullptr;

void sinkCallback(RtMidiError::Type type, const std::string& text, void*)
{
    if (!t_sink)
        return;
    if (type == RtMidiError::DEBUG_WARNING)
        return;
    if (type == RtMidiError::WARNING)
    {
        t_sink->boWarning = true;
        t_sink->strWarning = text;
        return;
    }
    t_sink->boError = true;
    t_sink->strText = text;
}

// Runs one RtMidi call with errors turned into a text instead of an exception
// or a print.
template <typename F> bool guarded(F&& call, std::string& err, std::string* warning = nullptr)
{
    SErrorSink sink;
    SErrorSink* previous = t_sink;
    t_sink = &sink;
    bool ok = true;
    try
    {
        call();
    }
    catch (const RtMidiError& e)
    {
        sink.boError = true;
        sink.strText = e.getMessage();
    }
    catch (const std::exception& e)
    {
        sink.boError = true;
        sink.strText = e.what();
    }
    t_sink = previous;
    if (warning)
        *warning = sink.boWarning ? sink.strWarning : std::string();
    if (sink.boError)
    {
        err = sink.strText;
        ok = false;
    }
    return ok;
}
} // namespace

RtMidi::Api CRtMidiDriver::process_api()
{
    // Initialised once, thread-safe: the watcher thread and the GUI thread
    // may both make the first driver.
    static const RtMidi::Api s_api = probe_api();
    return s_api;
}

namespace
{
// JACK is CJackMidiDriver's: RtMidi's JACK backend unregisters ports on an
// active client, which races libjack's own notification thread.
RtMidi::Api rtmidi_api(RtMidi::Api api)
{
    const RtMidi::Api chosen = api == RtMidi::UNSPECIFIED ? CRtMidiDriver::process_api() : api;
    return chosen == RtMidi::UNIX_JACK ? RtMidi::UNSPECIFIED : chosen;
}
} // namespace

CRtMidiDriver::CRtMidiDriver(const std::string& clientName, RtMidi::Api api)
    : m_strClient(clientName), m_eApi(rtmidi_api(api))
{
}

CRtMidiDriver::~CRtMidiDriver()
{
    std::string err;
    closeInput(err);
    closeOutput(err);
}

namespace
{
// Makes the RtMidi object of one side on first use, with the driver's API.
template <typename T, typename... Args>
bool ensureMidi(std::unique_ptr<T>& obj, RtMidi::Api api, std::string& err, Args&&... args)
{
    if (obj)
        return true;
    if (api == RtMidi::UNSPECIFIED)
    {
        err = NO_MIDI_SYSTEM;
        return false;
    }
    obj = makeMidi<T>(err, api, std::forward<Args>(args)...);
    if (!obj)
        return false;
    obj->setErrorCallback(&sinkCallback, nullptr);
    return true;
}

// The port names one side of the driver sees; empty, with the reason in
// *errOut, when the MIDI system fails. RtMidi names the ports one index at a
// time, each from a fresh look at the system, so a port that comes or goes
// meanwhile shifts the rest: a name that comes back empty, a warning or a
// count that changed on the way makes the list one that failed.
template <typename T>
std::vector<std::string> listPorts(T* obj, bool made, std::string& err, std::string* errOut, bool* failed)
{
    std::vector<std::string> names;
    std::string warning;
    bool shifted = false;
    const bool ok = made && guarded(
                                [&]
                                {
                                    const unsigned n = obj->getPortCount();
                                    for (unsigned i = 0; i < n; ++i)
                                    {
                                        names.push_back(obj->getPortName(i));
                                        shifted = shifted || names.back().empty();
                                    }
                                    shifted = shifted || obj->getPortCount() != n;
                                },
                                err, &warning);
    if (failed)
        *failed = !ok || !warning.empty() || shifted;
    if (ok)
        return names;
    if (errOut)
        *errOut = err;
    return {};
}
} // namespace

bool CRtMidiDriver::ensureOut(std::string& err)
{
    return ensureMidi(m_pOut, m_eApi, err, m_strClient);
}

bool CRtMidiDriver::ensureIn(unsigned queueLimit, std::string& err)
{
    return ensureMidi(m_pIn, m_eApi, err, m_strClient, queueLimit);
}

std::vector<std::string> CRtMidiDriver::inputPortNames(std::string* errOut, bool* failed)
{
    // Without any MIDI system there are simply no ports.
    if (m_eApi == RtMidi::UNSPECIFIED)
    {
        if (failed)
            *failed = false;
        return {};
    }
    std::string err;
    const bool made = ensureIn(MIDI_IN_QUEUE_LIMIT, err);
    return listPorts(m_pIn.get(), made, err, errOut, failed);
}

std::vector<std::string> CRtMidiDriver::outputPortNames(std::string* errOut, bool* failed)
{
    if (m_eApi == RtMidi::UNSPECIFIED)
    {
        if (failed)
            *failed = false;
        return {};
    }
    std::string err;
    const bool made = ensureOut(err);
    return listPorts(m_pOut.get(), made, err, errOut, failed);
}

bool CRtMidiDriver::openOutput(unsigned index, const std::string& portName, std::string& err)
{
    if (!ensureOut(err))
        return false;
    if (!guarded(
            [&]
            {
                if (m_pOut->isPortOpen())
                    m_pOut->closePort();
                m_pOut->openPort(index, portName);
            },
            err))
        return false;
    if (!m_pOut->isPortOpen())
    {
        err = "MIDI output port could not be opened";
        return false;
    }
    return true;
}

bool CRtMidiDriver::openInput(unsigned index, const std::string& portName, unsigned queueLimit,
                              InputCallback cb, void* user, std::string& err)
{
    if (!ensureIn(queueLimit, err))
        return false;
    if (!guarded(
            [&]
            {
                if (m_pIn->isPortOpen())
                {
                    m_pIn->closePort();
                    m_pIn->cancelCallback();
                }
                // Every message kind reaches the transport: SysEx, timing and
                // active sensing included.
                m_pIn->ignoreTypes(false, false, false);
                m_pIn->openPort(index, portName);
                m_pIn->setCallback(cb, user);
            },
            err))
        return false;
    if (!m_pIn->isPortOpen())
    {
        err = "MIDI input port could not be opened";
        return false;
    }
    return true;
}

void CRtMidiDriver::closeOutput(std::string& err)
{
    if (m_pOut && m_pOut->isPortOpen())
        guarded([&] { m_pOut->closePort(); }, err);
}

void CRtMidiDriver::closeInput(std::string& err)
{
    if (m_pIn && m_pIn->isPortOpen())
        guarded(
            [&]
            {
                m_pIn->closePort();
                m_pIn->cancelCallback();
            },
            err);
}

bool CRtMidiDriver::isOutputOpen() const
{
    return m_pOut && m_pOut->isPortOpen();
}

bool CRtMidiDriver::isInputOpen() const
{
    return m_pIn && m_pIn->isPortOpen();
}

bool CRtMidiDriver::send(const unsigned char* data, size_t len, std::string& err)
{
    if (!isOutputOpen())
    {
        err = "MIDI output port is not open";
        return false;
    }
    // RtMidi only warns when it drops a message (an ALSA send error): a
    // message that did not go out is no success.
    std::string warning;
    if (!guarded([&] { m_pOut->sendMessage(data, len); }, err, &warning))
        return false;
    if (warning.empty())
        return true;
    err = warning;
    return false;
}
