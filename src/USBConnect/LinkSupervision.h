#pragma once

#include "USBConnect/USBConnect.h"
#include "ZERE/BaseType.h"

#include <atomic>

// What acts on the link when its device may have changed, shared by the
// launcher and by the editors that close or re-check the link themselves.

// Raised by the port watcher when the number of MIDI output ports changes,
// cleared by the launcher once it has handled the change.
extern std::atomic<bool> g_boMidiDevChanged;
// Set to 0 by code that has closed the link; the watcher keeps its own count.
extern std::atomic<UINT> g_dwThreadMidiOutDevCnt;

// The supervision's step for an open link once the ports changed: lowers the
// changed flag and asks the device for its name; a device that no longer
// answers has its link closed as lost (the watcher then says when its ports
// are back) and g_dwThreadMidiOutDevCnt set to 0. True when the link was lost
// that way. Shared by the launcher and the update dialog's own reconnection.
bool DropLinkIfLost(CUSBConnect* link);

// Asks the device on the link to change to mode and closes the link: the
// device restarts in that mode and comes back on the ports. A device that
// did not act on the request never leaves them, so no port count changes:
// the port watcher starts its count afresh all the same, and the launcher
// looks for the device and finds it again, in whichever mode it is. Used by
// the editors that need the device in another mode.
void ChangeModeAndClose(CUSBConnect* link, ESystemMode mode);
