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

    UINT length() const;
    void Clear();

    BYTE* pbyBuf;
    UINT dwSize;
    std::atomic<UINT> dwReadPos;
    std::atomic<UINT> dwWritePos;
    bool boAttached;
};
