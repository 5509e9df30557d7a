/*
 * Replaces the global operator new and delete with versions that feed two independent per-thread
 * switches. One counts allocations into a shared atomic total, the other tracks held and peak
 * bytes. The array, nothrow and sized forms all forward to the plain ones, so the bookkeeping
 * exists once.
 */
#include "bench_alloc.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

std::atomic<size_t> g_nAllocs{0};
thread_local bool t_boCount = false;

namespace
{
thread_local bool t_boPeak = false;
thread_local long long t_nHeld = 0;
thread_local long long t_nPeak = 0;
} // namespace

SMeasurePeakBytes::SMeasurePeakBytes()
{
    t_nHeld = 0;
    t_nPeak = 0;
    t_boPeak = true;
}

SMeasurePeakBytes::~SMeasurePeakBytes()
{
    t_boPeak = false;
}

size_t SMeasurePeakBytes::peak()
{
    return size_t(t_nPeak);
}

void* operator new(size_t size)
{
    // Counted before malloc, so a failed attempt counts as well; bytes are added only for a block
    // that exists.
    if (t_boCount)
        ++g_nAllocs;
    if (void* p = std::malloc(size ? size : 1))
    {
        if (t_boPeak)
        {
            t_nHeld += (long long)malloc_usable_size(p);
            if (t_nHeld > t_nPeak)
                t_nPeak = t_nHeld;
        }
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](size_t size)
{
    return operator new(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return operator new(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
void operator delete(void* p) noexcept
{
    // The size has to be asked before free(), after which the pointer is no longer valid.
    if (p && t_boPeak)
        t_nHeld -= (long long)malloc_usable_size(p);
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    operator delete(p);
}
void operator delete(void* p, size_t) noexcept
{
    operator delete(p);
}
void operator delete[](void* p, size_t) noexcept
{
    operator delete(p);
}
