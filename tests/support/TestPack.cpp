/*
 * Builds firmware packs in memory. STestPack::build fills the head and the entry heads first, then
 * appends each entry's layout and data while writing their positions into its head. The checksums
 * are plain byte sums, stored little-endian, so a test that alters a field can reseal the head
 * concerned and keep the rest of the pack as it was.
 */
#include "support/TestPack.h"

#include <QFile>

#include <zlib.h>

uint32_t GetLE32(const QByteArray& bytes, int at)
{
    uint32_t v = 0;
    // From the highest byte down: 01 02 00 00 gives 0x201.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | uint8_t(bytes[at + i]);
    return v;
}

void SetLE32(QByteArray& bytes, int at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(uint8_t(value >> (8 * i)));
}

namespace
{
uint32_t ByteSum(const QByteArray& bytes, int at, int len)
{
    uint32_t sum = 0;
    for (int i = 0; i < len; ++i)
        sum += uint8_t(bytes[at + i]);
    return sum;
}
} // namespace

void ResealHead(QByteArray& pack)
{
    // The sum covers bytes 0 to 123 and is stored right behind them at 124, so it never includes
    // itself.
    SetLE32(pack, PACK_HEAD_SUM_AT, ByteSum(pack, 0, 124));
}

void ResealEntry(QByteArray& pack, int i)
{
    SetLE32(pack, EntryHeadAt(i) + ENTRY_SUM_AT, ByteSum(pack, EntryHeadAt(i), 124));
}

QByteArray ScrambleData(const QByteArray& data, BYTE key)
{
    uLongf len = compressBound(uLong(data.size()));
    QByteArray out(int(len), '\0');
    if (compress(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(data.constData()),
                 uLong(data.size())) != Z_OK)
        return QByteArray();
    // compress has set len to the real size, which replaces the upper bound allocated before.
    out.resize(int(len));
    for (char& c : out)
        c = char(uint8_t(c) ^ key);
    return out;
}

QByteArray STestPack::build() const
{
    const int count = int(entries.size());
    QByteArray pack(128 + 128 * count, '\0');
    // Values run from 0x30 to 0x6C and start again every 61 bytes.
    for (int i = 0; i < pack.size(); ++i)
        pack[i] = char(0x30 + i % 61);
    // The id has 80 bytes, 32 to 111, up to the token at 112. "10026" takes 32 to 36 and its NUL
    // goes to 37; the pattern stays behind it.
    QByteArray id = productId.left(80);
    if (id.size() < 80)
        id.append('\0');
    pack.replace(PACK_PRODUCT_AT, id.size(), id);
    pack.replace(PACK_TOKEN_AT, 11, "Data Number");
    pack[PACK_COUNT_AT] = char(uint8_t(count));
    // Comes after the id, token and count, which are all part of the sum.
    ResealHead(pack);

    for (int i = 0; i < count; ++i)
    {
        const STestPackEntry& e = entries[size_t(i)];
        const QByteArray stored = ScrambleData(e.data, e.key);
        const int head = EntryHeadAt(i);
        // The current size is the offset of what is appended next. With one entry and a layout of
        // 60 bytes, the layout starts at 256 and the data at 316.
        SetLE32(pack, head + ENTRY_CONFIG_OFFSET_AT, uint32_t(pack.size()));
        SetLE32(pack, head + ENTRY_CONFIG_LEN_AT, uint32_t(e.layout.size()));
        pack.append(e.layout);
        SetLE32(pack, head + ENTRY_DATA_OFFSET_AT, uint32_t(pack.size()));
        SetLE32(pack, head + ENTRY_DATA_LEN_AT, uint32_t(stored.size()));
        SetLE32(pack, head + ENTRY_CODE_LEN_AT, uint32_t(e.data.size()));
        pack.append(stored);
        // Only now are all the fields of this entry's head final.
        ResealEntry(pack, i);
    }
    return pack;
}

QByteArray LayoutText(const std::vector<STestLayoutSection>& sections)
{
    QByteArray text;
    int n = 1;
    for (const STestLayoutSection& s : sections)
    {
        // Sections are numbered from 1.
        text += QString("[FLASH %1]\n").arg(n++).toLatin1();
        text += "TYPE=" + s.type.toLatin1() + "\n";
        text += "Start Address=" + s.start.toLatin1() + "\n";
        text += "End Address=" + s.end.toLatin1() + "\n";
        text += "Sector Size=" + s.sectorSize.toLatin1() + "\n";
    }
    return text;
}

QByteArray Layout(int type, uint32_t start, uint32_t end, uint32_t sectorSize)
{
    auto hex = [](uint32_t v) { return "0x" + QString::number(v, 16); };
    return LayoutText({{QString::number(type), hex(start), hex(end), hex(sectorSize)}});
}

QByteArray PatternBytes(int len, int seed)
{
    QByteArray out(len, '\0');
    for (int i = 0; i < len; ++i)
        out[i] = char(uint8_t((i + seed) % 251));
    return out;
}
