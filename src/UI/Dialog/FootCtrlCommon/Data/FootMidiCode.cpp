/*
 * Converts between the stored MIDI code bytes and the hexadecimal text the editors show, and
 * limits stored type and mode bytes to values that can index the name tables. strToX16MidiCode
 * fills a slot and midiX16CodeToStr reads it back; both keep the length byte and the data behind
 * it in step.
 */
#include "UI/Dialog/FootCtrlCommon/Data/FootMidiCode.h"

#include "ZERE/GeneralFunctions.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Whitespace removed, upper-cased: the digits the hex readers walk.
QString squeezed(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!c.isSpace())
            out.append(c);
    return out.toUpper();
}
} // namespace

// clang-format off
const char* const FOOT_MIDI_TYPE_NAMES[FOOT_MIDI_TYPE_COUNT] = {
    "PC",
    "CC",
    "Note ON",
    "Note OFF",
    "Custom MIDI Code",
};

const char* const FOOT_SWITCH_MODE_HELP[FOOT_SWITCH_MODE_COUNT] = {
    "Send an identical MIDI message\nor set of MIDI messages each \ntime a foot pin is pressed and \nlifted. ",
    "You can set two banks of MIDI \ninformation ,A and B. Each\n time you press the nail and\nlift it , the two banks of MIDI \ninformation will be sent in turn.  ",
    "You can set two banks of MIDI\ninformation, A and B. Each \ntime you press the foot pin \nto send the bank A message,\nlift the bank B message. ",
    "When you step on a foot pin,\nthe MIDI message or set of \nMIDI messages that you set\nwill be sent at regular intervals.\nYou can also press the pin \nonce to send the first of all \nMIDI messages. ",
    "Send bank A message every\ntime you step on A foot spike\nand lift it.  Send bank B message\nwhen you step on a foot pin. ",
};
// clang-format on

QString midiX16CodeToStr(const BYTE* slot)
{
    // A length byte of 255 is read as 127, which keeps the loop inside the 128-byte slot.
    const int n = std::min<int>(slot[0], CUSTOM_MIDI_CODE_MAX);
    QString text;
    text.reserve(n * 3);
    for (int i = 1; i <= n; ++i)
        text += ZERE::hex_pair_text(slot[i]);
    return text;
}

int strToX16MidiCode(const QString& text, BYTE* slot, int nMaxChars)
{
    // Without this a shorter code would leave the tail of the previous one behind it.
    std::memset(slot + 1, 0, CUSTOM_MIDI_CODE_MAX);
    QString digits = squeezed(text);
    // The cut comes after the squeeze, so spaces do not use up the limit: 127 digits give 63 bytes
    // and the odd last digit is dropped.
    if (nMaxChars >= 0)
        digits.truncate(nMaxChars);
    const int n = ZERE::hex_pairs_to_bytes(digits, slot + 1, CUSTOM_MIDI_CODE_MAX);
    slot[0] = BYTE(n);
    return n;
}

QString midiCodeToStr(const BYTE* data, int length)
{
    const int n = length > 0 ? int(std::find(data, data + length, BYTE(0)) - data) : 0;
    // Room for each pair plus one, so the buffer is never empty: 10 characters make 5 bytes and
    // get 6.
    std::vector<BYTE> bytes(size_t(n / 2 + 1));
    const int count =
        ZERE::hex_pairs_to_bytes(squeezed(QString::fromLatin1(reinterpret_cast<const char*>(data), n)),
                                 bytes.data(), int(bytes.size()));
    QString out;
    for (int i = 0; i < count; ++i)
        out += ZERE::hex_pair_text(bytes[size_t(i)]);
    return out;
}

const char* FootMidiTypeListName(BYTE type)
{
    // The custom type would also come out as "Note OFF"; RefreshBankLines handles it before asking
    // for a name.
    return FOOT_MIDI_TYPE_NAMES[std::min<int>(type, FOOT_MIDI_NOTE_OFF)];
}

int FootSwitchModeIndex(BYTE mode)
{
    return std::min<int>(mode, FOOT_SWITCH_MODE_COUNT - 1);
}

int FootInterfaceIndex(BYTE type)
{
    return type != 0 ? 1 : 0;
}

bool FootSwitchModeUsesBankB(BYTE mode)
{
    return mode == SWITCH_SINGLE_STEP_TWO_BANKS || mode == SWITCH_PRESS_RELEASE ||
           mode == SWITCH_SHORT_OR_LONG;
}
