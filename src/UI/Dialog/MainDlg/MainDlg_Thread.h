#pragma once

// The watcher raises the launcher's changed flag, g_boMidiDevChanged.
#include "USBConnect/LinkSupervision.h"
#include "USBConnect/USBConnect.h"
#include "ZERE/BaseType.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// How often the watcher asks for the port count: a plugged device shows
// within a fraction of the launcher's one-second supervision step.
constexpr int MIDI_DEVICE_DETECT_PERIOD_MS = 200;

// The launcher's port watcher: a thread with its own MIDI output client that
// counts the output ports once a period (not the program's own, and not on a
// listing that failed) and raises the changed flag when the count differs
// from the last pass. A raised reset request, or the link's request for a
// search after a mode change, restarts the count from 0. While no pair is
// open, the first listing that works after listings failed (or after the
// MIDI system was reached anew) raises the flag too, whatever the count: a
// burst of attempts that failed while the system was away must not leave a
// listed device unlooked for. The thread runs until the watcher is destroyed
// (the program never destroys it).
class CMidiDevDetectThread
{
  public:
    CMidiDevDetectThread(std::atomic<bool>* changed, std::atomic<bool>* reset,
                         std::chrono::milliseconds period = default_period());
    ~CMidiDevDetectThread();

    CMidiDevDetectThread(const CMidiDevDetectThread&) = delete;
    CMidiDevDetectThread& operator=(const CMidiDevDetectThread&) = delete;

    // The link whose device the watcher looks after, even when the count
    // stays the same: when the ports that link opened are missing from two
    // listings at least PORTS_GONE_CONFIRM apart, the watcher tells the link
    // its device is gone (ending any wait at once) and raises the changed
    // flag; it raises the flag too when they are listed again after one
    // listing without them, or after the link was closed as lost. Null:
    // ports are only counted. The link must outlive the watcher or be taken
    // away first.
    void set_link(CUSBConnect* link) { m_pLink.store(link); }

    // Changes seen so far, so that the launcher can tell a change that
    // arrived while it was busy with an earlier one.
    UINT change_count() const { return m_dwChangeCount.load(); }
    // Listings taken so far (failed ones included): once it has moved on
    // twice, the watcher has looked at the ports since a given moment.
    UINT pass_count() const { return m_dwPassCount.load(); }
    std::chrono::milliseconds period() const { return m_period; }

    // Keeps the watcher from listing while the lock lives (a listing under
    // way ends first), so that a test can change the MIDI system between two
    // listings for sure.
    std::unique_lock<std::mutex> hold() { return std::unique_lock<std::mutex>(m_mxPass); }

    // The period of watchers made from now on; tests shorten it.
    static std::chrono::milliseconds default_period();
    static void set_default_period(std::chrono::milliseconds period);

  private:
    void MAIN_MIDI_DEVICE_DETECT_THREAD();
    // Sleeps one period; false when the watcher is being stopped.
    bool wait_period();

    std::atomic<bool>* m_pboChanged;
    std::atomic<bool>* m_pboReset;
    const std::chrono::milliseconds m_period;
    std::atomic<UINT> m_dwChangeCount{0};
    std::atomic<UINT> m_dwPassCount{0};
    std::atomic<CUSBConnect*> m_pLink{nullptr};
    // Held through each pass of listing and reporting.
    std::mutex m_mxPass;
    std::mutex m_mxStop;
    std::condition_variable m_cvStop;
    bool m_boStop = false;
    std::thread m_thread;
};
