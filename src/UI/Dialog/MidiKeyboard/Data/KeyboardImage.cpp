/*
 * Computes preset addresses and packs a key's switch and note into one byte, with preset numbers
 * clamped alike in both functions that take one.
 */
#include "UI/Dialog/MidiKeyboard/Data/KeyboardImage.h"

int keyboard_current_preset(BYTE presetByte)
{
    return clamp_table_index(presetByte, KEYBOARD_PRESET_COUNT);
}

// Preset 2 starts at 2 * 474 = 948; 9 is held to 7 and gives 3318.
DWORD keyboard_preset_address(int p)
{
    return DWORD(clamp_table_index(p, KEYBOARD_PRESET_COUNT)) * KEYBOARD_PRESET_SIZE;
}

bool key_is_on(BYTE key)
{
    return (key & KEY_SWITCH_BIT) != 0;
}

int key_note(BYTE key)
{
    return key & KEY_NOTE_MASK;
}

BYTE key_with_switch(BYTE key, bool on)
{
    return on ? BYTE(key | KEY_SWITCH_BIT) : BYTE(key & KEY_NOTE_MASK);
}

// Masking keeps an oversized note off the switch bit: 200 becomes 72.
BYTE key_with_note(BYTE key, int note)
{
    return BYTE((key & KEY_SWITCH_BIT) | (note & KEY_NOTE_MASK));
}
