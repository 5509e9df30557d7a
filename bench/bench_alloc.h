#pragma once

#include <atomic>
#include <cstddef>

// Allocation counting shared by the benchmarks: the program's operator new
// counts the allocations of a thread while that thread holds an
// SCountAllocs.
extern std::atomic<size_t> g_nAllocs;
extern thread_local bool t_boCount;

struct SCountAllocs
{
    SCountAllocs() { t_boCount = true; }
    ~SCountAllocs() { t_boCount = false; }
};

// Leaves the allocations of a stretch out of the count (a simulated
// device's own work on the measuring thread).
struct SPauseAllocCount
{
    SPauseAllocCount() : m_boWas(t_boCount) { t_boCount = false; }
    ~SPauseAllocCount() { t_boCount = m_boWas; }
    bool m_boWas;
};

// Measures the most bytes that the calling thread holds at once through
// operator new while it lives, above what it held when it began.
struct SMeasurePeakBytes
{
    SMeasurePeakBytes();
    ~SMeasurePeakBytes();
    SMeasurePeakBytes(const SMeasurePeakBytes&) = delete;
    SMeasurePeakBytes& operator=(const SMeasurePeakBytes&) = delete;
    static size_t peak();
};
