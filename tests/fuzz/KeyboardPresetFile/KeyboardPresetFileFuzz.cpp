// Any bytes as a keyboard preset file (".mkc") and as the factory file: the
// reader takes exactly one preset or all eight, or nothing, and whatever
// bytes it takes, everything the editor derives from them to show stays
// inside its tables.
#include "UI/Dialog/MidiDeviceEditor/Data/ImageFile.h"
#include "UI/Dialog/MidiDeviceEditor/Data/MidiCodeText.h"
#include "UI/Dialog/MidiKeyboard/Data/KeyboardImage.h"

#include "../FuzzInputFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
void check(bool condition)
{
    if (!condition)
        std::abort();
}

template <class T> bool all_bytes(const T& image, BYTE value)
{
    const BYTE* p = reinterpret_cast<const BYTE*>(&image);
    for (size_t i = 0; i < sizeof(T); ++i)
        if (p[i] != value)
            return false;
    return true;
}

// What the pages show of one preset: key switches and notes, names beside
// numbers, the text of each custom message.
void check_shown(const SKeyboardPreset& preset)
{
    for (BYTE key : preset.keys)
    {
        const int note = key_note(key);
        check(note >= 0 && note < MIDI_NUMBER_COUNT);
        check(key_with_note(key, note) == key);
        check(key_with_switch(key, key_is_on(key)) == key);
        check(!midi_note_name(note).isEmpty());
    }
    for (const SPadRecord& pad : preset.pad)
        check(!midi_note_name(pad.data1).isEmpty() && !midi_controller_name(pad.data1).isEmpty());
    for (const SKnobRecord& knob : preset.knob)
        check(!midi_controller_name(knob.cc).isEmpty());
    check(!midi_controller_name(preset.modCc).isEmpty());
    for (const SButtonRecord& button : preset.transport)
    {
        const QString text = midiCodeToQString(button.sysex);
        check(text.size() <= 3 * SYSEX_DATA_SIZE);
        t_sys typed;
        qStringToMidiCode(text, &typed);
        check(typed.len <= SYSEX_TEXT_MAX_BYTES);
        for (int i = typed.len; i < SYSEX_DATA_SIZE; ++i)
            check(typed.data[i] == 0);
    }
}

template <class T> void check_file(const QString& path, size_t size)
{
    T image;
    std::memset(&image, 0xAB, sizeof(image));
    const EImageFileResult result = read_image_file(path, image);
    check(result != IMAGE_FILE_OPEN_FAILED);
    check((result == IMAGE_FILE_OK) == (size == sizeof(T)));
    if (result != IMAGE_FILE_OK)
        check(all_bytes(image, 0xAB));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The bytes as a preset, however many there are.
    SKeyboardPreset preset;
    std::memset(&preset, 0, sizeof(preset));
    if (size > 0)
        std::memcpy(&preset, data, size < sizeof(preset) ? size : sizeof(preset));
    check_shown(preset);
    for (size_t i = 0; i < size && i < 16; ++i)
    {
        const int p = keyboard_current_preset(data[i]);
        check(p >= 0 && p < KEYBOARD_PRESET_COUNT);
        check(keyboard_preset_address(data[i]) + KEYBOARD_PRESET_SIZE <= KEYBOARD_PRESETS_SIZE);
    }

    const QString path = WriteFuzzInput("input.mkc", data, size);
    if (path.isEmpty())
        return 0;
    check_file<SKeyboardPreset>(path, size);
    check_file<TKeyboardPresets>(path, size);
    return 0;
}
