#pragma once

#include "support/TestFixtures.h"

#include "UI/Dialog/Update/PackFile/PackFile.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

// Writes firmware packs and flash layouts for the tests, valid or broken.
//
// A pack built here is laid out as: the 128-byte head, the entry heads, then
// each entry's layout text followed by its scrambled zlib data. Every
// uninterpreted byte carries a pattern, so a checksum that skipped them
// would be noticed.

// Field offsets of the head and of an entry head.
enum ETestPackOffset
{
    PACK_PRODUCT_AT = 32,
    PACK_TOKEN_AT = 112,
    PACK_COUNT_AT = 123,
    PACK_HEAD_SUM_AT = 124,
    ENTRY_CONFIG_OFFSET_AT = 64,
    ENTRY_CONFIG_LEN_AT = 68,
    ENTRY_DATA_LEN_AT = 76,
    ENTRY_DATA_OFFSET_AT = 112,
    ENTRY_CODE_LEN_AT = 116,
    ENTRY_SUM_AT = 124,
};

struct STestPackEntry
{
    QByteArray layout; // the layout text
    QByteArray data;   // the bytes the entry unpacks to
    BYTE key = PACK_XOR_KEY;
};

struct STestPack
{
    QByteArray productId = "10026"; // the id text; a NUL follows when it is shorter than 80 bytes
    std::vector<STestPackEntry> entries;

    QByteArray build() const;
};

// Position of entry i's head in a pack.
inline int EntryHeadAt(int i)
{
    return 128 + 128 * i;
}
uint32_t GetLE32(const QByteArray& bytes, int at);
void SetLE32(QByteArray& bytes, int at, uint32_t value);
// Recomputes the head checksum, or entry i's checksum, after a change.
void ResealHead(QByteArray& pack);
void ResealEntry(QByteArray& pack, int i);
// The stored form of data: zlib-compressed, then every byte XORed with key.
QByteArray ScrambleData(const QByteArray& data, BYTE key = PACK_XOR_KEY);

// One "FLASH n" section of a layout, as texts so that broken values can be written.
struct STestLayoutSection
{
    QString type;
    QString start;
    QString end;
    QString sectorSize;
};
QByteArray LayoutText(const std::vector<STestLayoutSection>& sections);
// A one-section layout with hexadecimal addresses.
QByteArray Layout(int type, uint32_t start, uint32_t end, uint32_t sectorSize);

// Bytes 0, 1, 2, ... (mod 251), offset by seed, so entries differ.
QByteArray PatternBytes(int len, int seed = 0);
