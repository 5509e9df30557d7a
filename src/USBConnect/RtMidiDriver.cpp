#include "USBConnect/RtMidiDriver.h"

#include <QDebug>

#include <jack/jack.h>

#include <mutex>

namespace
{
// Last error seen by the error callback of one RtMidi object.
struct SErrorSink
{
    bool boError = false;
    std::string strText;
};

template <typename T>
std::unique_ptr<T> makeMidi(RtMidi::Api api, const std::string& client, unsigned queueLimit,
                            std::string& err);

template <>
std::unique_ptr<RtMidiOut> makeMidi<RtMidiOut>(RtMidi::Api api, const std::string& client, unsigned,
                                               std::string& err)
{
    try
    {
        return std::unique_ptr<RtMidiOut>(new RtMidiOut(api, client));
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

template <>
std::unique_ptr<RtMidiIn> makeMidi<RtMidiIn>(RtMidi::Api api, const std::string& client, unsigned queueLimit,
                                             std::string& err)
{
    try
    {
        return std::unique_ptr<RtMidiIn>(new RtMidiIn(api, client, queueLimit));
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

// Without a JACK server every attempt to reach one prints several lines; the
// port watcher asks five times a second. "No server" only means no ports.
void silent_jack(const char*) {}

void quiet_jack_once()
{
    static std::once_flag s_once;
    std::call_once(s_once,
                   []
                   {
                       jack_set_error_function(&silent_jack);
                       jack_set_info_function(&silent_jack);
                   });
}

// The APIs to try, in order: ALSA, then JACK, on Linux; whatever the library
// offers elsewhere.
std::vector<RtMidi::Api> candidateApis(RtMidi::Api wanted)
{
    if (wanted != RtMidi::UNSPECIFIED)
        return {wanted};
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

// The sink is per driver object; RtMidi calls back on the thread that
// raised the error, which is the caller's.
thread_local SErrorSink* t_sink = nullptr;

void sinkCallback(RtMidiError::Type type, const std::string& text, void*)
{
    if (!t_sink)
        return;
    if (type == RtMidiError::WARNING || type == RtMidiError::DEBUG_WARNING)
        return;
    t_sink->boError = true;
    t_sink->strText = text;
}

// Runs one RtMidi call with errors turned into a text instead of an exception
// or a print.
template <typename F> bool guarded(F&& call, std::string& err)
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
    if (sink.boError)
    {
        err = sink.strText;
        ok = false;
    }
    return ok;
}
} // namespace

CRtMidiDriver::CRtMidiDriver(const std::string& clientName, RtMidi::Api api)
    : m_strClient(clientName), m_eApi(api)
{
    quiet_jack_once();
}

CRtMidiDriver::~CRtMidiDriver()
{
    std::string err;
    closeInput(err);
    closeOutput(err);
}

bool CRtMidiDriver::ensureOut(std::string& err)
{
    if (m_pOut)
        return true;
    for (RtMidi::Api api : candidateApis(m_eApi))
    {
        m_pOut = makeMidi<RtMidiOut>(api, m_strClient, 0, err);
        if (m_pOut)
        {
            m_pOut->setErrorCallback(&sinkCallback, nullptr);
            m_eApi = api; // the input side follows the API that worked
            return true;
        }
    }
    if (err.empty())
        err = "No MIDI system available";
    return false;
}

bool CRtMidiDriver::ensureIn(unsigned queueLimit, std::string& err)
{
    if (m_pIn)
        return true;
    for (RtMidi::Api api : candidateApis(m_eApi))
    {
        m_pIn = makeMidi<RtMidiIn>(api, m_strClient, queueLimit, err);
        if (m_pIn)
        {
            m_pIn->setErrorCallback(&sinkCallback, nullptr);
            m_eApi = api;
            return true;
        }
    }
    if (err.empty())
        err = "No MIDI system available";
    return false;
}

std::vector<std::string> CRtMidiDriver::inputPortNames(std::string* errOut)
{
    std::vector<std::string> names;
    std::string err;
    bool ok = ensureIn(100, err);
    if (ok)
        ok = guarded(
            [&]
            {
                const unsigned n = m_pIn->getPortCount();
                for (unsigned i = 0; i < n; ++i)
                    names.push_back(m_pIn->getPortName(i));
            },
            err);
    if (!ok)
    {
        names.clear();
        if (errOut)
            *errOut = err;
    }
    return names;
}

std::vector<std::string> CRtMidiDriver::outputPortNames(std::string* errOut)
{
    std::vector<std::string> names;
    std::string err;
    bool ok = ensureOut(err);
    if (ok)
        ok = guarded(
            [&]
            {
                const unsigned n = m_pOut->getPortCount();
                for (unsigned i = 0; i < n; ++i)
                    names.push_back(m_pOut->getPortName(i));
            },
            err);
    if (!ok)
    {
        names.clear();
        if (errOut)
            *errOut = err;
    }
    return names;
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

bool CRtMidiDriver::openVirtualOutput(const std::string& portName, std::string& err)
{
    if (!ensureOut(err))
        return false;
    m_boVirtualOut = guarded([&] { m_pOut->openVirtualPort(portName); }, err);
    return m_boVirtualOut;
}

bool CRtMidiDriver::openVirtualInput(const std::string& portName, InputCallback cb, void* user,
                                     std::string& err)
{
    if (!ensureIn(100, err))
        return false;
    m_boVirtualIn = guarded(
        [&]
        {
            m_pIn->ignoreTypes(false, false, false);
            m_pIn->openVirtualPort(portName);
            m_pIn->setCallback(cb, user);
        },
        err);
    return m_boVirtualIn;
}

void CRtMidiDriver::closeOutput(std::string& err)
{
    m_boVirtualOut = false;
    if (m_pOut && m_pOut->isPortOpen())
        guarded([&] { m_pOut->closePort(); }, err);
}

void CRtMidiDriver::closeInput(std::string& err)
{
    m_boVirtualIn = false;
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
    return m_pOut && (m_boVirtualOut || m_pOut->isPortOpen());
}

bool CRtMidiDriver::isInputOpen() const
{
    return m_pIn && (m_boVirtualIn || m_pIn->isPortOpen());
}

bool CRtMidiDriver::send(const unsigned char* data, size_t len, std::string& err)
{
    if (!isOutputOpen())
    {
        err = "MIDI output port is not open";
        return false;
    }
    return guarded([&] { m_pOut->sendMessage(data, len); }, err);
}
