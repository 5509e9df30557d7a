#include "UI/Dialog/Update/PackFile/FlashConfig.h"

#include "USBConnect/USBConnectProtocol.h"

#include <QFile>

#include <map>

namespace
{
constexpr int FLASH_SECTION_COUNT = 99;
// Far more sectors than any flash area has: the whole 32-bit address space in
// 4 KiB sectors. A layout asking for more would only exhaust memory.
constexpr quint64 FLASH_MAX_SECTORS = 1u << 20;

// The keys of an INI text, as "section/key" -> value. Lines are "[section]"
// or "key = value"; ';' and '#' lines are comments; a value in double quotes
// is taken as it stands, otherwise it ends at the first ';'. A later key of
// the same name wins, as with the settings reader the layouts were made for.
std::map<QString, QString> parse_ini(const QByteArray& text)
{
    std::map<QString, QString> keys;
    QByteArray data = text;
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    data.replace("\r\n", "\n");
    data.replace('\r', '\n');
    QString section;
    for (const QByteArray& raw : data.split('\n'))
    {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('['))
        {
            const int close = line.indexOf(']');
            section = line.mid(1, close < 0 ? -1 : close - 1).trimmed();
            continue;
        }
        const int eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        QString value = line.mid(eq + 1).trimmed();
        if (value.startsWith('"'))
        {
            const int end = value.indexOf('"', 1);
            value = value.mid(1, end < 0 ? -1 : end - 1);
        }
        else
        {
            value = value.section(';', 0, 0).trimmed();
        }
        keys[section.isEmpty() ? key : section + "/" + key] = value;
    }
    return keys;
}

// Digits of the given base and nothing else, as a number that fits 32 bits.
bool parse_digits(const QString& digits, int base, DWORD& value)
{
    if (digits.isEmpty())
        return false;
    for (const QChar c : digits)
    {
        const QChar l = c.toLower();
        if (!(l >= '0' && l <= '9') && !(base == 16 && l >= 'a' && l <= 'f'))
            return false;
    }
    bool ok = false;
    const qulonglong v = digits.toULongLong(&ok, base);
    if (!ok || v > 0xFFFFFFFFull)
        return false;
    value = DWORD(v);
    return true;
}

// An address or size: the text up to the first ';', trimmed, hexadecimal
// after "0x" (any case), otherwise decimal.
bool parse_number(const QString& text, DWORD& value)
{
    const QString t = text.section(';', 0, 0).trimmed();
    if (t.startsWith("0x", Qt::CaseInsensitive))
        return parse_digits(t.mid(2), 16, value);
    return parse_digits(t, 10, value);
}
} // namespace

bool CFlashConfig::fail(const QString& text)
{
    m_strLastError = text;
    return false;
}

bool CFlashConfig::load_flash_config(const QString& iniPath)
{
    QFile file(iniPath);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = file.readAll();
    file.close();
    return load_flash_config_text(text);
}

bool CFlashConfig::load_flash_config_text(const QByteArray& text)
{
    const std::map<QString, QString> keys = parse_ini(text);
    m_vecSectors.clear();
    m_dwFreeSize = 0;
    bool haveType = false;
    DWORD commonType = 0;
    DWORD prevEnd = 0;
    for (int i = 1; i <= FLASH_SECTION_COUNT; ++i)
    {
        const QString name = QString::asprintf("FLASH %d", i);
        // An error text of this section: its name in place of %s.
        auto fault = [this, &name](const char* format)
        { return fail(QString::asprintf(format, name.toLatin1().constData())); };
        // One address or size of the section; false with the error set.
        auto number = [&](const char* key, const QString& emptyError, const char* notNumber, DWORD& out)
        {
            const auto it = keys.find(name + "/" + key);
            if (it == keys.end() || it->second.isEmpty())
                return fail(emptyError);
            return parse_number(it->second, out) || fault(notNumber);
        };

        const auto typeIt = keys.find(name + "/TYPE");
        if (typeIt == keys.end())
            return true;
        DWORD type = 0;
        if (!parse_digits(typeIt->second.trimmed(), 10, type))
            return fault("%s TYPE is not a number");
        // The type goes to the device as its one-byte area selector.
        EFlashType area = FLASH_TYPE_SYSTEM;
        if (type > 0xFF || !flash_type_from_byte(BYTE(type), area))
            return fault("%s TYPE is not a flash area");
        if (haveType && commonType != type)
            return fail("All FLASH should be same type!");
        haveType = true;
        commonType = type;

        DWORD start = 0;
        if (!number("Start Address", "FLASH start address is empty", "%s start address is not a number",
                    start))
            return false;
        if (prevEnd != 0 && prevEnd != start)
            return fault("%s address not follow the last flash");
        DWORD end = 0;
        if (!number("End Address", "FLASH end address is empty", "%s end address is not a number", end))
            return false;
        if (end <= start)
            return fault("%s end address is not above its start address");
        prevEnd = end;
        DWORD size = 0;
        if (!number("Sector Size", name + " sector size is empty", "%s sector size is not a number", size))
            return false;
        if (size == 0)
            return fault("%s sector size is 0");

        // The sectors start, start + size, ... below end; the last one must
        // still end inside the 32-bit address space, or the next step wraps.
        const quint64 count = (quint64(end - start) + size - 1) / size;
        if (quint64(start) + count * size > 0x100000000ull)
            return fault("%s sectors pass the end of the address space");
        if (m_vecSectors.size() + count > FLASH_MAX_SECTORS)
            return fault("%s has too many sectors");
        for (quint64 a = start; a < end; a += size)
            m_vecSectors.push_back({commonType, DWORD(a), size});
        m_dwFreeSize += end - start;
    }
    return true;
}

UINT CFlashConfig::envaluate_sector_count_to_save_data(UINT len) const
{
    quint64 total = 0;
    UINT n = 0;
    for (const SFlashSector& s : m_vecSectors)
    {
        total += s.dwSize;
        ++n;
        if (total >= len)
            break;
    }
    return n;
}
