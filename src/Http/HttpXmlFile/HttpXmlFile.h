#pragma once

#include <QByteArray>
#include <QString>

#include <tinyxml2.h>

#include <list>
#include <string>
#include <vector>

// One pack of the firmware directory as the update offers it.
struct SFirmwareEntry
{
    QString strName;      // the list row: the last part of the path
    QString strUrlSuffix; // "/resources/Update/Firmware/" + encoded path + ".dat"
};

// The firmware directory: "root" holds "dir" elements (attribute "name"),
// which hold "file" elements (text: a pack name without ".dat") and further
// "dir" elements. A file's path is the names of its dirs, outermost first,
// each followed by "/", then its text. A dir without a usable name is left
// out with everything in it, a file without a usable text on its own; a
// usable name holds no "/", "\" (or a look-alike) or control character and
// is not empty, "." or ".." once trimmed, read in the directory's code page
// and as UTF-8, as written, in NFKC and without format characters.
class CHttpXmlFile
{
  public:
    CHttpXmlFile();

    // Parses the directory; false only when it is not XML. A document
    // without "root" is an empty directory.
    bool open(const QByteArray& data);
    bool open(const QString& path);

    // Every file path containing filter (bytes, case-sensitive; all paths
    // for null), depth first: a dir's own files, then its dirs, in document
    // order.
    void get_file_in_folder(const char* filter, std::list<std::string>& out) const;
    // The same paths as list rows and URL suffixes. Each part of a path is
    // percent-encoded on its own; as no part holds a separator or is only
    // dots, no entry can reach outside the firmware folder.
    std::vector<SFirmwareEntry> get_firmware_entries(const char* filter) const;

  private:
    struct SDirFile
    {
        std::string strPath;
        std::vector<std::string> vecParts;
    };
    // The recursive step: collects the files of dir and of its dirs.
    void parse_dir(std::vector<std::string> prefix, tinyxml2::XMLElement* dir, std::list<SDirFile>& out);
    std::list<SDirFile> matching(const char* filter) const;

    tinyxml2::XMLDocument m_doc;
    std::list<SDirFile> m_lstFiles;
};
