#include "Http/HttpXmlFile/HttpXmlFile.h"

#include "ZERE/GeneralFunctions.h"

#include <QDebug>
#include <QTextCodec>
#include <QUrl>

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
} // namespace

CHttpXmlFile::CHttpXmlFile() : m_doc(true, tinyxml2::COLLAPSE_WHITESPACE) {}

bool CHttpXmlFile::open(const QByteArray& data)
{
    m_lstFiles.clear();
    m_doc.Clear();
    if (m_doc.Parse(data.constData(), size_t(data.size())) != tinyxml2::XML_SUCCESS)
        return false;
    tinyxml2::XMLElement* root = m_doc.FirstChildElement("root");
    if (!root)
        return false;
    for (tinyxml2::XMLElement* dir = root->FirstChildElement("dir"); dir;
         dir = dir->NextSiblingElement("dir"))
        if (!parse_dir({}, dir, m_lstFiles))
        {
            m_lstFiles.clear();
            return false;
        }
    return true;
}

bool CHttpXmlFile::open(const QString& path)
{
    // A file that cannot be opened reads as nothing, which does not parse.
    return open(ZERE::ReadFile(path));
}

bool CHttpXmlFile::parse_dir(std::vector<std::string> prefix, tinyxml2::XMLElement* dir,
                             std::list<SDirFile>& out)
{
    const char* name = dir->Attribute("name");
    if (!name)
        return false;
    prefix.push_back(name);
    std::string path;
    for (const std::string& part : prefix)
        path += part + "/";
    for (tinyxml2::XMLElement* file = dir->FirstChildElement("file"); file;
         file = file->NextSiblingElement("file"))
    {
        const char* text = file->GetText();
        if (!text)
            return false;
        SDirFile f;
        f.strPath = path + text;
        f.vecParts = prefix;
        f.vecParts.push_back(text);
        qDebug() << __FILE__ << __LINE__ << f.strPath.c_str();
        out.push_back(std::move(f));
    }
    for (tinyxml2::XMLElement* sub = dir->FirstChildElement("dir"); sub; sub = sub->NextSiblingElement("dir"))
        if (!parse_dir(prefix, sub, out))
            return false;
    return true;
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
    std::vector<SFirmwareEntry> entries;
    for (const SDirFile& f : matching(filter))
    {
        QString suffix = FIRMWARE_URL_FOLDER;
        bool ok = true;
        for (size_t i = 0; i < f.vecParts.size() && ok; ++i)
        {
            const QString part = decode_name(f.vecParts[i]);
            ok = !part.isEmpty() && part != "." && part != "..";
            suffix +=
                QString::fromLatin1(QUrl::toPercentEncoding(part)) + (i + 1 < f.vecParts.size() ? "/" : "");
        }
        if (!ok)
        {
            qDebug() << __FILE__ << __LINE__ << "firmware path refused:" << f.strPath.c_str();
            continue;
        }
        const QString path = decode_name(f.strPath);
        entries.push_back({path.mid(path.lastIndexOf('/') + 1), suffix + FIRMWARE_URL_EXT});
    }
    return entries;
}
