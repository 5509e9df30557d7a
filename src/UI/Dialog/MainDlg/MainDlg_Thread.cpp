#include "UI/Dialog/MainDlg/MainDlg_Thread.h"

#include "USBConnect/MidiDriver.h"

#include <QDebug>

#include <chrono>
#include <thread>

std::atomic<bool> g_boMidiDevChanged{false};
std::atomic<UINT> g_dwMidiDevChangeCount{0};
std::atomic<UINT> g_dwThreadMidiOutDevCnt{0};

void MAIN_MIDI_DEVICE_DETECT_THREAD(std::atomic<bool>* changed, std::atomic<bool>* reset,
                                    std::atomic<bool>* stop)
{
    std::unique_ptr<CMidiDriver> client = CreateMidiDriver("RtMidi Output Client");
    UINT count = 0;
    while (!stop || !stop->load())
    {
        if (reset->exchange(false))
            count = 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(MIDI_DEVICE_DETECT_PERIOD_MS));
        // The driver never throws: a MIDI service that cannot be reached
        // simply has no ports.
        const UINT n = UINT(client->outputPortNames().size());
        if (n != count)
        {
            qDebug() << __FILE__ << __LINE__ << "Thread detect MIDI out dev changed ....";
            ++g_dwMidiDevChangeCount;
            changed->store(true);
            count = n;
        }
    }
}
