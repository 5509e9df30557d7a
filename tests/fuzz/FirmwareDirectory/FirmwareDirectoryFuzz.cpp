// Any bytes as the firmware directory: reading it must never crash, and no
// list entry may name a path outside the firmware folder, even for a server
// that decodes "%2F", resolves ".." and maps look-alike characters.
#include "Http/HttpXmlFile/HttpXmlFile.h"

#include <QByteArray>
#include <QStringList>
#include <QTextCodec>
#include <QUrl>

#include <cstdint>
#include <cstdlib>
#include <list>
#include <string>

namespace
{
QString withoutFormatCharacters(const QString& text)
{
    QString out;
    for (const uint c : text.toUcs4())
        if (QChar::category(c) != QChar::Other_Format)
            out += QString::fromUcs4(&c, 1);
    return out;
}

bool hasControl(const QString& text)
{
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

// The part as a server may read it: as written, folded by NFKC, with its
// invisible format characters dropped, or both in either order. No reading
// may hold a separator (or a character that a "best fit" table makes one: the
// division slash, the fraction slash, the set minus, the yen and won signs),
// a control character, or be only dots.
bool couldLeaveTheFolder(const QString& part)
{
    const auto nfkc = [](const QString& s) { return s.normalized(QString::NormalizationForm_KC); };
    const QString bare = withoutFormatCharacters(part);
    for (const QString& reading : {part, nfkc(part), bare, nfkc(bare), withoutFormatCharacters(nfkc(part))})
    {
        const QString trimmed = reading.trimmed();
        if (trimmed.isEmpty() || trimmed == "." || trimmed == ".." || hasControl(reading))
            return true;
        for (const uint c : reading.toUcs4())
            if (c == '/' || c == '\\' || c == 0x2215 || c == 0x2044 || c == 0x2216 || c == 0x00A5 ||
                c == 0x20A9)
                return true;
    }
    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CHttpXmlFile directory;
    if (!directory.open(QByteArray(reinterpret_cast<const char*>(data), int(size))))
        return 0;
    std::list<std::string> paths;
    directory.get_file_in_folder("1", paths);
    directory.get_file_in_folder(nullptr, paths);
    // Each part as the XML gave it (the parser writes references as UTF-8):
    // text that is UTF-8 is held to the rules above; among code-page bytes,
    // where an ASCII byte may be half of a Han character, no control
    // character may show.
    QTextCodec* utf8 = QTextCodec::codecForName("UTF-8");
    for (const std::string& path : paths)
        for (const QByteArray& raw : QByteArray::fromStdString(path).split('/'))
        {
            QTextCodec::ConverterState state;
            const QString given = utf8->toUnicode(raw.constData(), raw.size(), &state);
            if (state.invalidChars == 0 ? couldLeaveTheFolder(given) : hasControl(given))
                std::abort();
        }
    for (const SFirmwareEntry& e : directory.get_firmware_entries(nullptr))
    {
        const QString prefix = "/resources/Update/Firmware/";
        if (!e.strUrlSuffix.startsWith(prefix) || !e.strUrlSuffix.endsWith(".dat"))
            std::abort();
        const QString path = e.strUrlSuffix.mid(prefix.size());
        if (path.contains('?') || path.contains('#'))
            std::abort();
        // Each part as a web server decodes it.
        for (const QString& encoded : path.split('/'))
            if (couldLeaveTheFolder(QUrl::fromPercentEncoding(encoded.toLatin1())))
                std::abort();
    }
    return 0;
}
