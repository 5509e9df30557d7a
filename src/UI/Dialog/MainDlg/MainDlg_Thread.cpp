#include "UI/Dialog/MainDlg/MainDlg_Thread.h"

#include "USBConnect/MidiDriver.h"
#include "USBConnect/USBConnect.h"
#include "ZERE/GeneralFunctions.h"
#include "ZERE/Logging.h"

#include <QDebug>

#include <memory>
#include <string>
#include <vector>

std::atomic<bool> g_boMidiDevChanged{false};
std::atomic<UINT> g_dwThreadMidiOutDevCnt{0};

namespace
{
// Settle time after closing a lost link.
constexpr UINT CLOSE_SETTLE_MS = 10;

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
    for (;;)
    {
        if (m_pboReset->exchange(false))
            count = 0;
        if (!wait_period())
            return;
        // Taken before the lists, so that lists from before the link's open
        // are not held against the ports that open made.
        CUSBConnect* link = m_pLink.load();
        const UINT generation = link ? link->port_generation() : 0;
        // The driver never throws: a MIDI service that cannot be reached
        // simply has no ports.
        const std::vector<std::string> outputs = client->outputPortNames();
        const UINT n = UINT(outputs.size());
        bool changed = n != count;
        if (link && link->report_port_lists(generation, outputs, client->inputPortNames()))
        {
            qCDebug(lcWatcher) << __FILE__ << __LINE__ << "Thread detect the connected MIDI device gone ....";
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

bool DropLinkIfLost(CUSBConnect* link)
{
    g_boMidiDevChanged = false;
    if (link->check_connect())
        return false;
    link->close();
    ZERE::Sleep(CLOSE_SETTLE_MS);
    g_dwThreadMidiOutDevCnt = 0;
    qCDebug(lcWatcher) << __FILE__ << __LINE__ << "CDevBaseDlg::connected=FALSE\n";
    return true;
}
