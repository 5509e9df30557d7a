// Any bytes as one tick of raw MIDI: the monitor must cut them into lines
// without reading past them, and every line shows only bytes it was given.
#include "UI/Dialog/MidiDeviceEditor/Data/MidiMonitor.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

namespace
{
void check(bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::map<int, MidiCodeType> s_codes = make_midi_code_map();
    // Each tick is parsed from a buffer of exactly its bytes, so a read past
    // them is caught by the sanitizer.
    const std::vector<BYTE> tick(data, data + size);
    const std::vector<SMidiMonitorLine> lines = parse_midi_monitor(tick.data(), UINT(tick.size()), s_codes);
    size_t pairs = 0;
    for (const SMidiMonitorLine& line : lines)
    {
        const int dash = line.strText.indexOf(" - ");
        check(dash > 0);
        const QString hex = line.strText.mid(dash + 3);
        check(hex.size() % 3 == 0 && hex.size() >= 3);
        pairs += size_t(hex.size() / 3);
        const BYTE first = BYTE(hex.left(2).toUInt(nullptr, 16));
        check(first >= 0x80); // every line starts at a status byte
    }
    check(pairs <= size);
    return 0;
}
