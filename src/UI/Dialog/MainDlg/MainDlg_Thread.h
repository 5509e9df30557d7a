#pragma once

#include "ZERE/BaseType.h"

#include <atomic>

// Raised by the watcher when the number of MIDI output ports changes, cleared
// by the launcher once it has handled the change.
extern std::atomic<bool> g_boMidiDevChanged;
// Counts the changes the watcher has seen, so that the launcher can tell a
// change that arrived while it was busy with an earlier one.
extern std::atomic<UINT> g_dwMidiDevChangeCount;
// Set to 0 by code that has closed the link; the watcher keeps its own count.
extern std::atomic<UINT> g_dwThreadMidiOutDevCnt;

// How often the watcher asks for the port count.
constexpr int MIDI_DEVICE_DETECT_PERIOD_MS = 200;

// The watcher's body: counts the MIDI output ports every 200 ms and raises
// *changed when the count differs from the last one. A raised *reset restarts
// the count from 0. Runs until *stop is raised (the program never raises it).
void MAIN_MIDI_DEVICE_DETECT_THREAD(std::atomic<bool>* changed, std::atomic<bool>* reset,
                                    std::atomic<bool>* stop);
