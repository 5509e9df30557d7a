/*
 * Stores bytes in a circular array and hands them out in arrival order, singly, as pointers or in
 * contiguous blocks. Writers copy data first and then advance dwWritePos; readers compare
 * dwReadPos with it and advance their own index after taking bytes. Equal indexes mean empty, so a
 * ring of 8 bytes can show at most 7 as unread. The storage is either allocated here or supplied
 * through Init.
 */
#include "CycleBuffer/CycleBuffer.h"

#include <QtGlobal>

#include <cstring>
#include <new>

SByteCycleArray::SByteCycleArray() : pbyBuf(nullptr), dwSize(0), dwReadPos(0), dwWritePos(0), boAttached(true)
{
}

SByteCycleArray::SByteCycleArray(UINT n)
    : pbyBuf(nullptr), dwSize(n), dwReadPos(0), dwWritePos(0), boAttached(false)
{
    pbyBuf = new (std::nothrow) BYTE[n];
    Q_ASSERT_X(pbyBuf, __FILE__, "pbyBuf");
}

SByteCycleArray::~SByteCycleArray()
{
    if (!boAttached)
        delete[] pbyBuf;
}

// Switches to caller-owned storage, which the destructor leaves alone. Both indexes restart at 0,
// so no other thread may be using the ring during the call.
void SByteCycleArray::Init(BYTE* buf, UINT n)
{
    if (!boAttached)
        delete[] pbyBuf;
    pbyBuf = buf;
    dwSize = n;
    boAttached = true;
    dwReadPos.store(0, std::memory_order_relaxed);
    dwWritePos.store(0, std::memory_order_release);
}

void SByteCycleArray::Write(BYTE b)
{
    // A default-constructed ring has no storage, so writes are dropped until Init supplies some.
    if (dwSize == 0)
        return;
    UINT w = dwWritePos.load(std::memory_order_relaxed);
    pbyBuf[w] = b;
    if (++w >= dwSize)
        w = 0;
    dwWritePos.store(w, std::memory_order_release);
}

void SByteCycleArray::Write(const BYTE* src, UINT n)
{
    if (dwSize == 0 || n == 0)
        return;
    UINT w = dwWritePos.load(std::memory_order_relaxed);
    // More than a lap only keeps the last dwSize bytes; skipping the rest
    // keeps every copy inside the storage.
    if (n > dwSize)
    {
        const UINT skip = n - dwSize;
        // With dwSize 8, w 6 and n 11, skip is 3 and w becomes 1; 7 bytes then go to the end and 1
        // to the start. The 64-bit sum cannot wrap before the modulo.
        w = UINT((quint64(w) + skip) % dwSize);
        src += skip;
        n = dwSize;
    }
    const UINT first = qMin(n, dwSize - w);
    std::memcpy(pbyBuf + w, src, first);
    if (n > first)
        std::memcpy(pbyBuf, src + first, n - first);
    w = UINT((quint64(w) + n) % dwSize);
    dwWritePos.store(w, std::memory_order_release);
}

// Drains other through its read index, so the caller acts as reader of other and writer of this
// ring.
void SByteCycleArray::Write(SByteCycleArray& other)
{
    BYTE b;
    while (other.Read(b))
        Write(b);
}

bool SByteCycleArray::Read(BYTE& b)
{
    const UINT r = dwReadPos.load(std::memory_order_relaxed);
    if (r == dwWritePos.load(std::memory_order_acquire))
        return false;
    b = pbyBuf[r];
    dwReadPos.store(r + 1 >= dwSize ? 0 : r + 1, std::memory_order_release);
    return true;
}

// The index moves on before the caller uses the pointer, so the byte stays valid only until the
// writer comes round to it.
BYTE* SByteCycleArray::Read()
{
    const UINT r = dwReadPos.load(std::memory_order_relaxed);
    if (r == dwWritePos.load(std::memory_order_acquire))
        return nullptr;
    BYTE* p = pbyBuf + r;
    dwReadPos.store(r + 1 >= dwSize ? 0 : r + 1, std::memory_order_release);
    return p;
}

UINT SByteCycleArray::Peek(const BYTE*& p) const
{
    const UINT r = dwReadPos.load(std::memory_order_relaxed);
    const UINT w = dwWritePos.load(std::memory_order_acquire);
    p = pbyBuf + r;
    // With dwSize 8, r 6 and w 3 this gives 2; after Skip(2) the next Peek gives the remaining 3.
    return w >= r ? w - r : dwSize - r;
}

// n is not checked against the unread count, so the caller keeps it within what Peek or length
// reported.
void SByteCycleArray::Skip(UINT n)
{
    if (n == 0)
        return;
    const UINT r = dwReadPos.load(std::memory_order_relaxed);
    dwReadPos.store(UINT((quint64(r) + n) % dwSize), std::memory_order_release);
}

UINT SByteCycleArray::Find(BYTE b, UINT from) const
{
    const UINT r = dwReadPos.load(std::memory_order_relaxed);
    const UINT w = dwWritePos.load(std::memory_order_acquire);
    const UINT n = w >= r ? w - r : dwSize + w - r;
    // The unread bytes lie in at most two pieces: up to the end of the
    // storage, then from its start.
    const UINT first = w >= r ? n : dwSize - r;
    for (UINT i = from; i < n;)
    {
        // Offsets from first onwards map to the start of the storage: with r 6 and dwSize 8,
        // offset 3 is index 1.
        const UINT at = i < first ? r + i : i - first;
        const UINT piece = i < first ? first - i : n - i;
        const void* hit = std::memchr(pbyBuf + at, b, piece);
        if (hit)
            return i + UINT(static_cast<const BYTE*>(hit) - (pbyBuf + at));
        i += piece;
    }
    return n;
}

UINT SByteCycleArray::length() const
{
    const UINT r = dwReadPos.load(std::memory_order_acquire);
    const UINT w = dwWritePos.load(std::memory_order_acquire);
    return w >= r ? w - r : dwSize + w - r;
}

// Discards unread bytes by moving the read index, which makes this a call for the reader's side.
void SByteCycleArray::Clear()
{
    dwReadPos.store(dwWritePos.load(std::memory_order_acquire), std::memory_order_release);
}
