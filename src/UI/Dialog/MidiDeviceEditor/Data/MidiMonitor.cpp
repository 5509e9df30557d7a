/*
 * Cuts a buffer of raw MIDI bytes into coloured text lines in a single pass. A SysEx start byte is
 * followed up to its end byte; other bytes are looked up in the caller's status table, which gives
 * the name, colour and number of bytes to take. Nothing is kept between calls.
 */
#include "UI/Dialog/MidiDeviceEditor/Data/MidiMonitor.h"

#include "UI/Dialog/MidiDeviceEditor/Data/MidiCodeText.h"
#include "ZERE/GeneralFunctions.h"

namespace
{
constexpr BYTE SYSEX_START = 0xF0;
constexpr BYTE SYSEX_END = 0xF7;
constexpr BYTE STATUS_BIT = 0x80;

QString line_text(const QString& name, const QString& hex)
{
    return QStringLiteral("%1 - %2").arg(name, hex);
}
} // namespace

const char* const MIDI_MONITOR_SYSEX_NAME = "SyeEx";
const char* const MIDI_MONITOR_SYSEX_COLOR = "#70ff70";

std::map<int, MidiCodeType> make_midi_code_map()
{
    // clang-format off
    return {
        {0x80, {"#ff0000", "Note OFF",            3}},
        {0x90, {"#00ff00", "Note ON",             3}},
        {0xA0, {"#0f0fff", "Poly Aftertouch",     3}},
        {0xB0, {"#ff00f0", "Control/Mode Change", 3}},
        {0xC0, {"#00ffff", "Program Change",      2}},
        {0xD0, {"#ff00ff", "Channel Aftertouch",  2}},
        {0xE0, {"#ffff00", "Pitch Bend",          3}},
    };
    // clang-format on
}

std::vector<SMidiMonitorLine> parse_midi_monitor(const BYTE* data, UINT count,
                                                 const std::map<int, MidiCodeType>& codes)
{
    std::vector<SMidiMonitorLine> lines;
    if (data == nullptr)
        return lines;
    // Every step leaves i on the last byte it used; the loop's advance then
    // consumes it, also the byte at which a message failed.
    for (UINT i = 0; i < count; ++i)
    {
        // Marks the message's own status byte, the one byte besides the SysEx end that may have
        // the top bit set.
        const UINT start = i;
        QString hex;
        if (data[i] == SYSEX_START)
        {
            bool good = true;
            for (; i < count; ++i)
            {
                if (data[i] >= STATUS_BIT && i != start && data[i] != SYSEX_END)
                {
                    good = false;
                    break;
                }
                hex += ZERE::hex_pair_text(data[i]);
                if (data[i] == SYSEX_END)
                    break;
            }
            // Running out of bytes leaves good set, so a SysEx message without its end byte still
            // gets a line.
            if (good)
                lines.push_back({line_text(QString::fromLatin1(MIDI_MONITOR_SYSEX_NAME), hex),
                                 QString::fromLatin1(MIDI_MONITOR_SYSEX_COLOR)});
            continue;
        }

        // The low nibble is the channel: 0x93 is looked up as 0x90, while a data byte such as 0x45
        // gives 0x40 and finds nothing.
        const auto code = codes.find(data[i] & 0xF0);
        if (code == codes.end())
            continue;
        bool good = true;
        const int len = code->second.len;
        for (int j = 0; j < len; ++j)
        {
            // The count test must come first, as it guards the read of data[i]. In 90 3C 90 3C 40
            // the second 90 drops the first message and is used up, so the last two bytes are
            // skipped and no line results.
            if (i >= count || (data[i] >= STATUS_BIT && i != start))
            {
                good = false;
                break;
            }
            hex += ZERE::hex_pair_text(data[i]);
            // No step after the last byte, since the outer loop makes it.
            if (j != len - 1)
                ++i;
        }
        if (good)
            lines.push_back({line_text(code->second.name, hex), code->second.color});
    }
    return lines;
}
