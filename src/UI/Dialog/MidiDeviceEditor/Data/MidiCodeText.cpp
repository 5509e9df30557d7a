/*
 * Converts both ways between hex text and the length-prefixed bytes of a t_sys.
 */
#include "UI/Dialog/MidiDeviceEditor/Data/MidiCodeText.h"

#include "ZERE/GeneralFunctions.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstring>

namespace
{
// Characters of the text that count: 64 make the 32 bytes a field holds.
constexpr int MAX_TEXT_CHARS = 2 * SYSEX_TEXT_MAX_BYTES;
} // namespace

void qStringToMidiCode(QString text, t_sys* code)
{
    if (code == nullptr)
        return;
    // Clearing first makes equal texts give equal structs, so callers can compare them with
    // memcmp.
    std::memset(code->data, 0, sizeof(code->data));
    static const QRegularExpression s_whiteSpace(QStringLiteral("\\s"));
    text.remove(s_whiteSpace);
    // Cut after the blanks are gone, so they use up none of the 64 characters.
    text = text.toUpper().left(MAX_TEXT_CHARS);

    code->len = BYTE(ZERE::hex_pairs_to_bytes(text, code->data, int(sizeof(code->data))));
}

QString midiCodeToQString(const t_sys& code)
{
    QString text;
    // A stored len can be as high as 255.
    const int count = std::min<int>(code.len, SYSEX_DATA_SIZE);
    for (int i = 0; i < count; ++i)
        text += ZERE::hex_pair_text(code.data[i]);
    return text;
}
