// Any bytes as the firmware directory: reading it must never crash, and no
// list entry may name a path outside the firmware folder.
#include "Http/HttpXmlFile/HttpXmlFile.h"

#include <QByteArray>
#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <list>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CHttpXmlFile directory;
    if (!directory.open(QByteArray(reinterpret_cast<const char*>(data), int(size))))
        return 0;
    std::list<std::string> paths;
    directory.get_file_in_folder(nullptr, paths);
    directory.get_file_in_folder("1", paths);
    for (const SFirmwareEntry& e : directory.get_firmware_entries(nullptr))
    {
        const QString prefix = "/resources/Update/Firmware/";
        if (!e.strUrlSuffix.startsWith(prefix) || !e.strUrlSuffix.endsWith(".dat"))
            std::abort();
        const QStringList parts = e.strUrlSuffix.mid(prefix.size()).split('/');
        for (const QString& part : parts)
            if (part.isEmpty() || part == "." || part == ".." || part.contains('?') || part.contains('#'))
                std::abort();
    }
    return 0;
}
