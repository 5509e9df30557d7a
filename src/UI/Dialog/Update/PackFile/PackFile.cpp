/*
 * Opens a pack file, checks it completely, and then serves its entries one at a time. open must
 * succeed first: it loads the head and entry heads, and the getters rely on those checked values
 * without repeating the range checks. Each getter reopens the file by its stored path, so no
 * handle stays open between calls. Entry data is read, unscrambled by exclusive-or and then
 * inflated, and the result lies in the one heap buffer that layout texts also use.
 */
#include "UI/Dialog/Update/PackFile/PackFile.h"

#include "ZERE/GeneralFunctions.h"
#include "ZERE/Logging.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QtEndian>

#include <zlib.h>

#include <cstring>
#include <memory>
#include <new>

namespace
{
const char PACK_TOKEN[] = "Data Number";
// The token fills its 11-byte field with no terminator, so it is compared by length and never as a
// C string.
constexpr int PACK_TOKEN_LEN = 11;
// The head and entry checksums cover every byte before the checksum word.
constexpr int CHECKSUMMED_LEN = 124;

DWORD le(DWORD v)
{
    return qFromLittleEndian(v);
}

// Reads exactly len bytes; a short read is a failure.
bool read_exact(QFile& file, void* buf, qint64 len)
{
    qint64 done = 0;
    while (done < len)
    {
        // A single read may return fewer bytes than asked for, so the loop continues from done;
        // zero or a negative result ends it as a failure.
        const qint64 got = file.read(static_cast<char*>(buf) + done, len - done);
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}
} // namespace

BYTE* CHeapManger::SetSize(UINT size)
{
    // A larger buffer is reused as it is, so GetSize can exceed the size just asked for.
    if (m_pbyBuffer && m_dwSize >= size)
        return m_pbyBuffer;
    delete[] m_pbyBuffer;
    // A request for zero bytes still allocates one, so null means only that the allocation failed.
    m_pbyBuffer = new (std::nothrow) BYTE[size ? size : 1];
    m_dwSize = m_pbyBuffer ? size : 0;
    return m_pbyBuffer;
}

BOOL CPackFile::open(const QString& path)
{
    m_dwFileCount = 0;
    m_arrFiles.clear();
    m_strPath = path;
    const BOOL ok = GetFileInfo(path);
    // Entries of a refused pack were never checked: nothing may read them.
    if (!ok)
        m_dwFileCount = 0;
    return ok;
}

// Moves the file position, so a caller that reads in sequence must seek again afterwards. A range
// cut short by the end of the file is summed over the bytes that exist; an unreadable one gives 0.
UINT CPackFile::GetChecksum(QFile& file, UINT offset, int len)
{
    if (len <= 0 || qint64(offset) >= file.size() || !file.seek(offset))
        return 0;
    std::unique_ptr<BYTE[]> buf(new BYTE[size_t(len)]);
    const qint64 got = file.read(reinterpret_cast<char*>(buf.get()), len);
    return got > 0 ? ZERE::GetChecksumByByte(buf.get(), int(got)) : 0;
}

BOOL CPackFile::GetFileInfo(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
    {
        m_strLastError = "Open file failed";
        return FALSE;
    }
    const quint64 fileSize = quint64(file.size());

    if (!read_exact(file, &m_sFileHead, PACK_HEAD_SIZE))
    {
        m_strLastError = "File header incomplete";
        return FALSE;
    }
    if (std::memcmp(m_sFileHead.szToken, PACK_TOKEN, PACK_TOKEN_LEN) != 0)
    {
        m_strLastError = "File Token Error";
        return FALSE;
    }
    m_dwFileCount = m_sFileHead.byFileCount;
    if (le(m_sFileHead.dwHeadChecksum) != GetChecksum(file, 0, CHECKSUMMED_LEN))
    {
        m_strLastError = "File header checksum Error";
        return FALSE;
    }
    if (m_dwFileCount > PACK_MAX_FILES)
    {
        m_strLastError = "File count Error";
        return FALSE;
    }

    m_arrFiles.resize(m_dwFileCount);
    // The checksum above left the position inside the head.
    if (!file.seek(PACK_HEAD_SIZE))
    {
        m_strLastError = "File header incomplete";
        return FALSE;
    }
    for (UINT j = 0; j < m_dwFileCount; ++j)
    {
        if (!read_exact(file, &m_arrFiles[j], PACK_ENTRY_HEAD_SIZE))
        {
            m_strLastError = QString::asprintf("Data%u header incomplete", j + 1);
            return FALSE;
        }
    }
    // A second pass, because checksumming inside the reading loop would move the position between
    // two entry heads.
    for (UINT j = 0; j < m_dwFileCount; ++j)
    {
        // For the third entry j is 2, so its head starts at 128 + 128 * 2 = 384 and the checksum
        // covers bytes 384 to 507.
        const UINT at = PACK_HEAD_SIZE + PACK_ENTRY_HEAD_SIZE * j;
        if (le(m_arrFiles[j].dwChecksum) != GetChecksum(file, at, CHECKSUMMED_LEN))
        {
            // The format's own text: a printf "%u" followed by the letter l.
            m_strLastError = QString::asprintf("Data%ul header checksum Error", j + 1);
            return FALSE;
        }
        if (!check_entry_ranges(j, fileSize))
            return FALSE;
    }
    file.close();
    return TRUE;
}

// Every offset and length is checked against the file in 64-bit arithmetic
// now, so that nothing later reads outside the file, computes anything from
// bytes the file does not hold, or allocates for an impossible length.
bool CPackFile::check_entry_ranges(UINT index, quint64 fileSize)
{
    const SDataHead& h = m_arrFiles[index];
    // Widened before adding: offset 0xFFFFFFF0 plus length 0x20 would wrap to 0x10 in 32 bits and
    // pass. A block ending exactly at the end of the file is accepted.
    if (quint64(le(h.dwConfigOffset)) + le(h.dwConfigLen) > fileSize)
    {
        m_strLastError = QString::asprintf("Data%u config out of file", index + 1);
        return false;
    }
    if (quint64(le(h.dwDataOffset)) + le(h.dwDataLen) > fileSize)
    {
        m_strLastError = QString::asprintf("Data%u data out of file", index + 1);
        return false;
    }
    const quint64 codeLen = le(h.dwCodeFileLen);
    // Ten stored bytes may announce at most 10320 unpacked ones, and an empty block only zero. The
    // second test keeps the buffer size computed in get_file_data from wrapping.
    if (codeLen > quint64(le(h.dwDataLen)) * PACK_MAX_INFLATE_RATIO ||
        codeLen + PACK_UNPACK_HEADROOM > quint64(UINT(~0u)))
    {
        m_strLastError = QString::asprintf("Data%u length Error", index + 1);
        return false;
    }
    return true;
}

UINT CPackFile::get_file_product_ID() const
{
    const char* id = m_sFileHead.szProductId;
    // The length is bounded by the field, which may lack a terminator. Text that is not a plain
    // decimal number, or is empty, yields 0.
    const size_t n = strnlen(id, sizeof(m_sFileHead.szProductId));
    bool ok = false;
    const UINT value = QByteArray(id, int(n)).toUInt(&ok, 10);
    return ok ? value : 0;
}

UINT CPackFile::get_file_code_len(UINT index) const
{
    return index < m_dwFileCount ? le(m_arrFiles[index].dwCodeFileLen) : 0;
}

// On failure len is left untouched, so callers must test the pointer first.
BYTE* CPackFile::get_file_config(UINT index, UINT& len)
{
    if (index >= m_dwFileCount)
        return nullptr;
    const SDataHead& h = m_arrFiles[index];
    const UINT textLen = le(h.dwConfigLen);
    BYTE* buf = m_cHeap.SetSize(textLen);
    if (!buf || !ZERE::ReadFile(m_strPath, le(h.dwConfigOffset), textLen, buf))
    {
        // The file changed since it was checked; the reader says nothing of a short read.
        m_strLastError = QString::asprintf("Data%u read failed", index + 1);
        return nullptr;
    }
    len = textLen;
    return buf;
}

BYTE* CPackFile::get_file_data(UINT index, UINT& len)
{
    if (index >= m_dwFileCount)
        return nullptr;
    const SDataHead& h = m_arrFiles[index];
    const UINT codeLen = le(h.dwCodeFileLen);
    const UINT dataLen = le(h.dwDataLen);
    BYTE* dst = m_cHeap.SetSize(codeLen + PACK_UNPACK_HEADROOM);
    // The stored bytes need their own buffer because the shared one receives the output.
    std::unique_ptr<BYTE[]> stored(new (std::nothrow) BYTE[dataLen ? dataLen : 1]);
    if (!dst || !stored)
    {
        m_strLastError = QString::asprintf("Data%u length Error", index + 1);
        return nullptr;
    }
    if (!ZERE::ReadFile(m_strPath, le(h.dwDataOffset), dataLen, stored.get()))
    {
        m_strLastError = QString::asprintf("Data%u read failed", index + 1);
        return nullptr;
    }
    // Exclusive-or with the same byte undoes itself; this must come before inflating, since zlib
    // would not recognise the scrambled stream.
    for (UINT i = 0; i < dataLen; ++i)
        stored[i] ^= PACK_XOR_KEY;

    // The capacity is the whole buffer, possibly grown by an earlier entry, and not the announced
    // length.
    uLongf unpacked = m_cHeap.GetSize();
    if (uncompress(dst, &unpacked, stored.get(), dataLen) != Z_OK)
    {
        m_strLastError = "decode bin file failed";
        return nullptr;
    }
    // Z_OK alone does not prove the length: with 1000 bytes announced the buffer holds at least
    // 1100, so a stream of 1050 unpacks without error and is refused here.
    if (unpacked != codeLen)
    {
        qCDebug(lcFirmware) << __FILE__ << __LINE__ << "entry" << index << "unpacked to" << unpacked << "of"
                            << codeLen;
        m_strLastError = QString::asprintf("Data%u length Error", index + 1);
        return nullptr;
    }
    len = UINT(unpacked);
    return dst;
}
