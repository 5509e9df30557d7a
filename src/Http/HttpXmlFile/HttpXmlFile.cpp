#include "Http/HttpXmlFile/HttpXmlFile.h"

#include "ZERE/GeneralFunctions.h"
#include "ZERE/Logging.h"

#include <QDebug>
#include <QRegularExpression>
#include <QTextCodec>
#include <QUrl>
#include <QVector>

#include <algorithm>

namespace
{
const char* const FIRMWARE_URL_FOLDER = "/resources/Update/Firmware/";
const char* const FIRMWARE_URL_EXT = ".dat";

// Names in the directory are written in the publisher's Chinese code page.
QString decode_name(const std::string& bytes)
{
    static QTextCodec* s_codec = QTextCodec::codecForName("GB18030");
    const QByteArray raw(bytes.data(), int(bytes.size()));
    return s_codec ? s_codec->toUnicode(raw) : QString::fromLocal8Bit(raw);
}

// A dir name or file text becomes one segment of the pack's URL. A web server
// decodes "%2F" back to "/" (some also take "\" for one) and resolves "..",
// so a name holding a separator, or a name that is only dots, would reach
// outside the firmware folder; a control character has no place in a file
// name. Such a name is refused whatever percent-encoding would make of it.
bool is_separator(uint c)
{
    // Division slash, fraction slash and set minus: NFKC leaves them alone,
    // but the "best fit" tables of common Windows code pages make them "/"
    // and "\". The yen and won signs stand where "\" is in the Japanese and
    // Korean code pages, and the best-fit tables of those pages make them
    // that byte (their fullwidth forms reach them through NFKC).
    return c == '/' || c == '\\' || c == 0x2215 || c == 0x2044 || c == 0x2216 || c == 0x00A5 || c == 0x20A9;
}

bool is_safe_form(const QString& name)
{
    for (const uint c : name.toUcs4())
        if (is_separator(c) || QChar::category(c) == QChar::Other_Control)
            return false;
    const QString trimmed = name.trimmed();
    return !trimmed.isEmpty() && trimmed != "." && trimmed != "..";
}

// A server that maps look-alikes reads more than is written: NFKC makes
// U+FF0F a "/" and U+2025 "..", and ".." followed by an invisible format
// character such as U+200B is ".." to one that drops them. The name must be
// safe as written, in NFKC and without its format characters.
bool is_safe_reading(const QString& name)
{
    QVector<uint> visible = name.toUcs4();
    visible.erase(std::remove_if(visible.begin(), visible.end(),
                                 [](uint c) { return QChar::category(c) == QChar::Other_Format; }),
                  visible.end());
    const QString bare = QString::fromUcs4(visible.constData(), visible.size());
    for (const QString& form : {name, bare})
        if (!is_safe_form(form) || !is_safe_form(form.normalized(QString::NormalizationForm_KC)))
            return false;
    return true;
}

bool has_control(const QString& name)
{
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

bool is_safe_name(const char* bytes)
{
    if (!bytes || !is_safe_reading(decode_name(bytes)))
        return false;
    // The parser writes a character reference as UTF-8, which the code page
    // reads as other characters (C2 85, a C1 control, as a Han character), so
    // the name must be safe as the XML gave it too. Among code-page bytes only
    // a control character counts there: an ASCII byte such as "\" may be the
    // second half of a Han character.
    static QTextCodec* s_utf8 = QTextCodec::codecForName("UTF-8");
    QTextCodec::ConverterState state;
    const QString given = s_utf8->toUnicode(bytes, int(qstrlen(bytes)), &state);
    return state.invalidChars == 0 ? is_safe_reading(given) : !has_control(given);
}

// The parser turns a reference to the character 0 into an early end of the
// name that holds it, which would quietly make it another name. Such a
// reference is made one to the control character 1 before parsing, so its
// name is refused like any other holding a control character. CDATA sections
// and comments are left as they are: there the text is no reference.
QByteArray mark_nul_references(const QByteArray& data)
{
    static const QRegularExpression s_re("<!\\[CDATA\\[.*?\\]\\]>|<!--.*?-->|&#(?:0+|[xX]0+);",
                                         QRegularExpression::DotMatchesEverythingOption);
    if (!data.contains("&#"))
        return data;
    const QString text = QString::fromLatin1(data);
    QByteArray out;
    out.reserve(data.size());
    int from = 0;
    QRegularExpressionMatchIterator it = s_re.globalMatch(text);
    while (it.hasNext())
    {
        const QRegularExpressionMatch m = it.next();
        if (!m.captured().startsWith("&#"))
            continue;
        out += data.mid(from, m.capturedStart() - from) + "&#1;";
        from = m.capturedEnd();
    }
    return out + data.mid(from);
}
} // namespace

CHttpXmlFile::CHttpXmlFile() : m_doc(true, tinyxml2::COLLAPSE_WHITESPACE) {}

bool CHttpXmlFile::open(const QByteArray& data)
{
    m_lstFiles.clear();
    m_doc.Clear();
    const QByteArray marked = mark_nul_references(data);
    if (m_doc.Parse(marked.constData(), size_t(marked.size())) != tinyxml2::XML_SUCCESS)
        return false;
    // A document without "root" is an empty directory.
    tinyxml2::XMLElement* root = m_doc.FirstChildElement("root");
    if (!root)
        return true;
    for (tinyxml2::XMLElement* dir = root->FirstChildElement("dir"); dir;
         dir = dir->NextSiblingElement("dir"))
        parse_dir({}, dir, m_lstFiles);
    return true;
}

bool CHttpXmlFile::open(const QString& path)
{
    // A file that cannot be opened reads as nothing, which does not parse.
    return open(ZERE::ReadFile(path));
}

void CHttpXmlFile::parse_dir(std::vector<std::string> prefix, tinyxml2::XMLElement* dir,
                             std::list<SDirFile>& out)
{
    // One bad element costs only itself (a dir: with everything in it); the
    // publisher's other packs stay on offer.
    const char* name = dir->Attribute("name");
    if (!is_safe_name(name))
    {
        qCDebug(lcFirmware) << __FILE__ << __LINE__ << "firmware dir refused:" << (name ? name : "(no name)");
        return;
    }
    prefix.push_back(name);
    std::string path;
    for (const std::string& part : prefix)
        path += part + "/";
    for (tinyxml2::XMLElement* file = dir->FirstChildElement("file"); file;
         file = file->NextSiblingElement("file"))
    {
        const char* text = file->GetText();
        if (!is_safe_name(text))
        {
            qCDebug(lcFirmware) << __FILE__ << __LINE__ << "firmware file refused under" << path.c_str()
                                << ":" << (text ? text : "(no text)");
            continue;
        }
        SDirFile f;
        f.strPath = path + text;
        f.vecParts = prefix;
        f.vecParts.push_back(text);
        qCDebug(lcFirmware) << __FILE__ << __LINE__ << f.strPath.c_str();
        out.push_back(std::move(f));
    }
    for (tinyxml2::XMLElement* sub = dir->FirstChildElement("dir"); sub; sub = sub->NextSiblingElement("dir"))
        parse_dir(prefix, sub, out);
}

std::list<CHttpXmlFile::SDirFile> CHttpXmlFile::matching(const char* filter) const
{
    std::list<SDirFile> out;
    for (const SDirFile& f : m_lstFiles)
        if (!filter || f.strPath.find(filter) != std::string::npos)
            out.push_back(f);
    return out;
}

void CHttpXmlFile::get_file_in_folder(const char* filter, std::list<std::string>& out) const
{
    out.clear();
    for (const SDirFile& f : matching(filter))
        out.push_back(f.strPath);
}

std::vector<SFirmwareEntry> CHttpXmlFile::get_firmware_entries(const char* filter) const
{
    // Every part was checked when it was read: each is one safe segment.
    std::vector<SFirmwareEntry> entries;
    for (const SDirFile& f : matching(filter))
    {
        QString suffix = FIRMWARE_URL_FOLDER;
        for (size_t i = 0; i < f.vecParts.size(); ++i)
            suffix += QString::fromLatin1(QUrl::toPercentEncoding(decode_name(f.vecParts[i]))) +
                      (i + 1 < f.vecParts.size() ? "/" : "");
        entries.push_back({decode_name(f.vecParts.back()), suffix + FIRMWARE_URL_EXT});
    }
    return entries;
}
