// Any bytes as the firmware directory: reading it must never crash, and no
// list entry may name a path outside the firmware folder, even for a server
// that decodes "%2F" and resolves "..".
#include "Http/HttpXmlFile/HttpXmlFile.h"

#include <QByteArray>
#include <QStringList>
#include <QUrl>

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
        const QString path = e.strUrlSuffix.mid(prefix.size());
        if (path.contains('?') || path.contains('#'))
            std::abort();
        // Each part as a web server decodes it: never a separator, a control
        // character or a part that is only dots.
        for (const QString& encoded : path.split('/'))
        {
            const QString part = QUrl::fromPercentEncoding(encoded.toLatin1());
            const QString trimmed = part.trimmed();
            if (trimmed.isEmpty() || trimmed == "." || trimmed == ".." || part.contains('/') ||
                part.contains('\\'))
                std::abort();
            for (const QChar c : part)
                if (c.category() == QChar::Other_Control)
                    std::abort();
        }
    }
    return 0;
}
