// Any bytes as the typed text of a SysEx field (read as UTF-8 and as
// UTF-16), and as a stored field: the conversion keeps within the field, and
// the text shown for a field converts back to the same field.
#include "UI/Dialog/MidiDeviceEditor/Data/MidiCodeText.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
void check(bool condition)
{
    if (!condition)
        std::abort();
}

void check_text(const QString& text)
{
    t_sys code;
    std::memset(&code, 0xFF, sizeof(code));
    qStringToMidiCode(text, &code);
    check(code.len <= SYSEX_TEXT_MAX_BYTES);
    for (int i = code.len; i < SYSEX_DATA_SIZE; ++i)
        check(code.data[i] == 0);

    const QString shown = midiCodeToQString(code);
    check(shown.size() == 3 * code.len);
    t_sys back;
    std::memset(&back, 0xFF, sizeof(back));
    qStringToMidiCode(shown, &back);
    check(std::memcmp(&back, &code, sizeof(code)) == 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    check_text(QString::fromUtf8(reinterpret_cast<const char*>(data), int(size)));
    std::u16string utf16(size / 2, u'\0');
    if (!utf16.empty())
        std::memcpy(&utf16[0], data, utf16.size() * 2);
    check_text(QString::fromStdU16String(utf16));

    // A stored field may claim any length; the text shows at most 64 bytes.
    if (size >= sizeof(t_sys))
    {
        t_sys stored;
        std::memcpy(&stored, data, sizeof(stored));
        const int shown = stored.len < SYSEX_DATA_SIZE ? stored.len : SYSEX_DATA_SIZE;
        check(midiCodeToQString(stored).size() == 3 * shown);
    }
    return 0;
}
