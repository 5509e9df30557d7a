#include "UI/Dialog/FootCtrlCommon/Data/FootMidiCode.h"

#include <algorithm>
#include <cstring>

namespace
{
// Value of an upper-case hexadecimal digit, -1 for anything else.
int hexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Whitespace removed, upper-cased: the form both readers of hex text walk.
QString squeezed(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!c.isSpace())
            out.append(c);
    return out.toUpper();
}

// Walks pairs of digits; a non-digit drops a pending half byte. Calls
// store(byte) for every complete pair until it returns false.
template <class Store> void walkPairs(const QString& text, Store store)
{
    int pending = -1;
    for (const QChar c : text)
    {
        const int d = hexDigit(c);
        if (d < 0)
            pending = -1;
        else if (pending < 0)
            pending = d * 16;
        else
        {
            const int value = pending + d;
            pending = -1;
            if (!store(BYTE(value)))
                return;
        }
    }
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
    const int n = std::min<int>(slot[0], CUSTOM_MIDI_CODE_MAX);
    QString text;
    text.reserve(n * 3);
    for (int i = 1; i <= n; ++i)
        text += QString::asprintf("%02X ", unsigned(slot[i]));
    return text;
}

int strToX16MidiCode(const QString& text, BYTE* slot, int nMaxChars)
{
    std::memset(slot + 1, 0, CUSTOM_MIDI_CODE_MAX);
    QString digits = squeezed(text);
    if (nMaxChars >= 0)
        digits.truncate(nMaxChars);
    int n = 0;
    walkPairs(digits,
              [&](BYTE b)
              {
                  slot[1 + n++] = b;
                  return n < CUSTOM_MIDI_CODE_MAX;
              });
    slot[0] = BYTE(n);
    return n;
}

QString midiCodeToStr(const BYTE* data, int length)
{
    const int n = length > 0 ? int(std::find(data, data + length, BYTE(0)) - data) : 0;
    QString out;
    walkPairs(squeezed(QString::fromLatin1(reinterpret_cast<const char*>(data), n)),
              [&](BYTE b)
              {
                  out += QString::asprintf("%02X ", unsigned(b));
                  return true;
              });
    return out;
}

const char* FootMidiTypeListName(BYTE type)
{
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
