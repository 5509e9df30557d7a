#pragma once

// Memory figures for the benchmarks: allocations through operator new made by
// the measuring thread (count and peak bytes), and the process's resident
// size from /proc.

#include <atomic>
#include <cstddef>

// Allocations counted since the program started (measuring thread only).
extern std::atomic<size_t> g_nAllocs;

// Counts the calling thread's allocations while it lives; peakBytes() is the
// most that was held at once above what was held when it began.
class SCountAllocs
{
  public:
    SCountAllocs();
    ~SCountAllocs();
    SCountAllocs(const SCountAllocs&) = delete;
    SCountAllocs& operator=(const SCountAllocs&) = delete;

    static size_t peakBytes();
};

// A line of /proc/self/status ("VmRSS", "VmHWM") in bytes; -1 when missing.
long procStatusBytes(const char* key);
// Starts a new high-water mark at the current resident size.
void resetPeakRss();
