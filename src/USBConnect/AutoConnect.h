#pragma once

class CUSBConnect;

// Tries every pair of MIDI input and output ports that belong to one device,
// in port order, until the link opens on one; true then. A failure of the
// MIDI service is shown in a box and ends the search. Used by the launcher's
// supervision and by the update dialog's own reconnection.
bool ConnectPairedPorts(CUSBConnect* link);
