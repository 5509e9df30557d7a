#include "UI/Dialog/MainDlg/MainDlg_Thread.h"

#include "USBConnect/MidiDriver.h"
#include "USBConnect/USBConnect.h"
#include "ZERE/Logging.h"

#include <QDebug>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
std::atomic<int>& default_period_ms()
{
    static std::atomic<int> s_ms{MIDI_DEVICE_DETECT_PERIOD_MS};
    return s_ms;
}
} // namespace

std::chrono::milliseconds CMidiDevDetectThread::default_period()
{
    return std::chrono::milliseconds(default_period_ms().load());
}

void CMidiDevDetectThread::set_default_period(std::chrono::milliseconds period)
{
    default_period_ms() = int(period.count());
}

CMidiDevDetectThread::CMidiDevDetectThread(std::atomic<bool>* changed, std::atomic<bool>* reset,
                                           std::chrono::milliseconds period)
    : m_pboChanged(changed), m_pboReset(reset), m_period(period)
{
    m_thread = std::thread(&CMidiDevDetectThread::MAIN_MIDI_DEVICE_DETECT_THREAD, this);
}

CMidiDevDetectThread::~CMidiDevDetectThread()
{
    {
        std::lock_guard<std::mutex> lock(m_mxStop);
        m_boStop = true;
    }
    m_cvStop.notify_all();
    m_thread.join();
}

bool CMidiDevDetectThread::wait_period()
{
    std::unique_lock<std::mutex> lock(m_mxStop);
    return !m_cvStop.wait_for(lock, m_period, [this] { return m_boStop; });
}

void CMidiDevDetectThread::MAIN_MIDI_DEVICE_DETECT_THREAD()
{
    std::unique_ptr<CMidiDriver> client = CreateMidiDriver(MIDI_OUT_CLIENT_NAME);
    // 0 at start, so a device plugged in before the program raises the flag
    // in the first pass.
    UINT count = 0;
    unsigned systemGeneration = client->systemGeneration();
    // Without a link the watcher keeps its own gap (see
    // PORT_LISTS_SYSTEM_BACK): no pair is ever open then.
    bool gap = false;
    for (;;)
    {
        CUSBConnect* link = m_pLink.load();
        // Both requests are taken, whichever is up: a link closed for a mode
        // change wants the device looked for again even when the device
        // never left (it did not act on the request) and no count changes.
        const bool reset = m_pboReset->exchange(false);
        const bool search = link && link->take_search_request();
        if (reset || search)
            count = 0;
        if (!wait_period())
            return;
        const std::lock_guard<std::mutex> pass(m_mxPass);
        // Taken before the lists, so that lists from before the link's open
        // are not held against the ports that open made.
        link = m_pLink.load();
        const UINT generation = link ? link->port_generation() : 0;
        // The driver never throws. A listing that failed tells nothing about
        // which ports there are: it does not change the count, and counts
        // against the link's device only when listings keep failing.
        bool failed = false;
        const std::vector<std::string> outputs = client->outputPortNames(nullptr, &failed);
        bool inputsFailed = false;
        std::vector<std::string> inputs;
        if (link)
            inputs = client->inputPortNames(nullptr, &inputsFailed);
        const auto listedAt = std::chrono::steady_clock::now();
        ++m_dwPassCount;
        if (failed || inputsFailed)
        {
            if (!link)
                gap = true;
            else if (link->report_failed_listing(generation, outputs, inputs, listedAt) ==
                     PORT_LISTS_DEVICE_GONE)
            {
                qCDebug(lcWatcher)
                    << __FILE__ << __LINE__
                    << "Thread detect the connected MIDI device gone (listings keep failing) ....";
                ++m_dwChangeCount;
                m_pboChanged->store(true);
            }
            continue;
        }
        const unsigned systemNow = client->systemGeneration();
        if (systemNow != systemGeneration)
        {
            systemGeneration = systemNow;
            qCDebug(lcWatcher) << __FILE__ << __LINE__ << "the MIDI system was reached anew";
            if (link)
                link->report_system_reached_anew();
            else
                gap = true;
        }
        // The transport's own input port is listed among the outputs while a
        // pair is open; a connection attempt that opens one and fails must
        // not look like a device coming and going.
        const UINT n = UINT(std::count_if(outputs.begin(), outputs.end(),
                                          [](const std::string& name) { return !IsOwnMidiPort(name); }));
        bool changed = n != count;
        if (link)
        {
            const EPortListReport report = link->report_port_lists(generation, outputs, inputs, listedAt);
            if (report == PORT_LISTS_DEVICE_GONE)
                qCDebug(lcWatcher) << __FILE__ << __LINE__
                                   << "Thread detect the connected MIDI device gone ....";
            else if (report == PORT_LISTS_SYSTEM_BACK)
                qCDebug(lcWatcher) << __FILE__ << __LINE__ << "listings work again: the ports are news";
            // A device that is back gets a check of its open link, or a new
            // attempt for its closed one, even when the count is the same.
            changed = changed || report != PORT_LISTS_NO_NEWS;
        }
        else if (gap)
        {
            gap = false;
            changed = true;
        }
        if (changed)
        {
            qCDebug(lcWatcher) << __FILE__ << __LINE__ << "Thread detect MIDI out dev changed ....";
            ++m_dwChangeCount;
            m_pboChanged->store(true);
            count = n;
        }
    }
}
