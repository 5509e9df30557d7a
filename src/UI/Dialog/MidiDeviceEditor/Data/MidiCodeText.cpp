#include "UI/Dialog/MidiDeviceEditor/Data/MidiCodeText.h"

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
    std::memset(code->data, 0, sizeof(code->data));
    static const QRegularExpression s_whiteSpace(QStringLiteral("\\s"));
    text.remove(s_whiteSpace);
    text = text.toUpper().left(MAX_TEXT_CHARS);

    static const QString s_strHexDigits = QStringLiteral("0123456789ABCDEF");
    int count = 0;
    int high = 0;
    bool pending = false;
    for (const QChar c : qAsConst(text))
    {
        const int digit = s_strHexDigits.indexOf(c);
        if (digit < 0)
            pending = false;
        else if (pending)
        {
            code->data[count++] = BYTE(high + digit);
            pending = false;
        }
        else
        {
            high = digit * 16;
            pending = true;
        }
    }
    code->len = BYTE(count);
}

QString midiCodeToQString(const t_sys& code)
{
    QString text;
    const int count = std::min<int>(code.len, SYSEX_DATA_SIZE);
    for (int i = 0; i < count; ++i)
        text += midi_hex_pair(code.data[i]);
    return text;
}

QString midi_hex_pair(BYTE b)
{
    return QString::asprintf("%02X ", unsigned(b));
}
