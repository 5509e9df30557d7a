#pragma once

// The live MIDI view of the keyboard and control-surface editors: what the
// device sent since the last tick, cut into the lines the monitor pane shows.

#include "ZERE/BaseType.h"

#include <QString>

#include <map>
#include <vector>

// One status kind the monitor shows: line colour, name and message length in
// bytes, status byte included.
struct MidiCodeType
{
    QString color;
    QString name;
    int len;
};

// The monitor's status table, keyed by the upper nibble of a status byte:
// the seven channel messages. System messages have no entry; SysEx is parsed
// on its own and system common and real-time bytes are not shown.
std::map<int, MidiCodeType> make_midi_code_map();

// One line of the monitor pane and its colour ("#rrggbb").
struct SMidiMonitorLine
{
    QString strText;
    QString strColor;

    bool operator==(const SMidiMonitorLine& o) const
    {
        return strText == o.strText && strColor == o.strColor;
    }
};

constexpr int MIDI_MONITOR_TICK_MS = 50;          // the pane keeps up with a player without flooding the link
constexpr int MIDI_MONITOR_POLL_MS = 1000;        // the device's own changes show within a second
constexpr int MIDI_MONITOR_MAX_BLOCKS = 100;      // the oldest lines drop off the top
constexpr int MIDI_MONITOR_POINT_SIZE = 8;        // small type, so many lines fit the pane
extern const char* const MIDI_MONITOR_SYSEX_NAME; // "SyeEx", as the device's users know it
extern const char* const MIDI_MONITOR_SYSEX_COLOR; // "#70ff70"

// Cuts the count bytes of one tick into lines "<name> - <hex pairs>", each
// pair followed by a blank. Every tick stands alone: a channel message cut
// by the end of the bytes is dropped, a SysEx message cut there is shown with
// the bytes that arrived, and the rest of either in the next tick is skipped
// as data bytes. A status byte inside a message drops the message and is
// itself consumed; data bytes without a status (running status included) and
// system bytes outside a SysEx message are skipped.
std::vector<SMidiMonitorLine> parse_midi_monitor(const BYTE* data, UINT count,
                                                 const std::map<int, MidiCodeType>& codes);
