#pragma once

#include "ZERE/BaseType.h"

#include <QString>

#include <vector>

// The byte that every stored byte of a pack entry's data block is combined
// with by exclusive-or; the pack publisher uses the same one.
constexpr BYTE PACK_XOR_KEY = 0xA7;
// A pack names at most 99 entries.
constexpr UINT PACK_MAX_FILES = 99;
constexpr UINT PACK_HEAD_SIZE = 128;
constexpr UINT PACK_ENTRY_HEAD_SIZE = 128;
// Room behind an entry's unpacked length that the unpack buffer keeps.
constexpr UINT PACK_UNPACK_HEADROOM = 100;
// No deflate stream expands by more than this factor (258 bytes from two
// bits), so an entry claiming more than this per stored byte is damaged.
constexpr quint64 PACK_MAX_INFLATE_RATIO = 1032;

// The pack's 128-byte head as it lies in the file (little-endian numbers).
#pragma pack(push, 1)
struct SFileHead
{
    BYTE arrReserved[32]; // covered by the head checksum only
    char szProductId[80]; // decimal digits, NUL-terminated within the field
    char szToken[11];     // "Data Number"
    BYTE byFileCount;     // entries that follow the head
    DWORD dwHeadChecksum; // byte sum of bytes 0..123
};

// One entry head: where the entry's layout text and data block lie.
struct SDataHead
{
    BYTE arrReserved0[64];
    DWORD dwConfigOffset; // layout text, in the file
    DWORD dwConfigLen;
    DWORD dwReserved72;
    DWORD dwDataLen; // the stored (scrambled, compressed) data block
    BYTE arrReserved80[32];
    DWORD dwDataOffset;
    DWORD dwCodeFileLen; // the data's length once unpacked
    DWORD dwReserved120;
    DWORD dwChecksum; // byte sum of the entry head's bytes 0..123
};
#pragma pack(pop)
static_assert(sizeof(SFileHead) == PACK_HEAD_SIZE, "the pack head is 128 bytes");
static_assert(sizeof(SDataHead) == PACK_ENTRY_HEAD_SIZE, "an entry head is 128 bytes");

// One growable byte buffer; it keeps its larger size when asked for less.
class CHeapManger
{
  public:
    CHeapManger() = default;
    ~CHeapManger() { delete[] m_pbyBuffer; }
    CHeapManger(const CHeapManger&) = delete;
    CHeapManger& operator=(const CHeapManger&) = delete;

    // The buffer, at least size bytes; contents are not kept. Null when the
    // memory cannot be had (the old buffer is gone then).
    BYTE* SetSize(UINT size);
    BYTE* GetBuffer() const { return m_pbyBuffer; }
    UINT GetSize() const { return m_dwSize; }

  private:
    BYTE* m_pbyBuffer = nullptr;
    UINT m_dwSize = 0;
};

// A firmware pack file: opened and checked once, then read entry by entry.
// Layout texts and unpacked data are handed out from one buffer, so every
// get_file_config / get_file_data call invalidates the previous pointer.
class CPackFile
{
  public:
    CPackFile() = default;
    CPackFile(const CPackFile&) = delete;
    CPackFile& operator=(const CPackFile&) = delete;

    // Checks the head, every entry head and that every entry's layout text
    // and data block lie inside the file; FALSE with get_last_error() set.
    BOOL open(const QString& path);
    const QString& get_last_error() const { return m_strLastError; }
    UINT get_file_count() const { return m_dwFileCount; }
    UINT get_file_product_ID() const;
    // The layout text of an entry (not NUL-terminated), or null.
    BYTE* get_file_config(UINT index, UINT& len);
    // The unpacked data of an entry, or null.
    BYTE* get_file_data(UINT index, UINT& len);
    // The unpacked length an entry's head announces (0 for a bad index).
    UINT get_file_code_len(UINT index) const;

    BOOL GetFileInfo(const QString& path);
    static UINT GetChecksum(class QFile& file, UINT offset, int len);

  private:
    bool check_entry_ranges(UINT index, quint64 fileSize);

    QString m_strLastError;
    UINT m_dwFileCount = 0;
    QString m_strPath;
    SFileHead m_sFileHead{};
    std::vector<SDataHead> m_arrFiles;
    CHeapManger m_cHeap;
};
