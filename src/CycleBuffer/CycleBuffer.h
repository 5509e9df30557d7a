#pragma once

#include "ZERE/BaseType.h"

#include <atomic>

// Byte ring with one writer and one reader on different threads and no lock:
// each index has exactly one writer, and both are published with
// release/acquire so that a reader never sees the write index ahead of the
// bytes it covers. There is no "full" state: a writer that laps the reader
// overwrites unread bytes.
struct SByteCycleArray
{
    SByteCycleArray();
    explicit SByteCycleArray(UINT n);
    ~SByteCycleArray();

    SByteCycleArray(const SByteCycleArray&) = delete;
    SByteCycleArray& operator=(const SByteCycleArray&) = delete;

    void Init(BYTE* buf, UINT n);

    void Write(BYTE b);
    void Write(const BYTE* src, UINT n);
    void Write(SByteCycleArray& other);

    bool Read(BYTE& b);
    BYTE* Read();
    // The unread bytes that lie in one piece from the read index (up to the
    // end of the storage); p points at the first. Skip(n) then consumes n of
    // them. A reader takes bytes in blocks this way instead of one at a time.
    UINT Peek(const BYTE*& p) const;
    void Skip(UINT n);
    // Where the first unread byte equal to b lies, counted from the read
    // index and at least from; length() when there is none.
    UINT Find(BYTE b, UINT from = 0) const;

    UINT length() const;
    void Clear();

    BYTE* pbyBuf;
    UINT dwSize;
    std::atomic<UINT> dwReadPos;
    std::atomic<UINT> dwWritePos;
    bool boAttached;
};
