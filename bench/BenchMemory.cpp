/*
 * Replaces the program's global operator new and delete so that a thread can measure its own heap
 * use. A guard object zeroes the thread's held and peak byte counts and switches counting on; from
 * then on new adds a block's usable size and delete takes it off. Two helpers use /proc/self for
 * the whole process's figures.
 */
#include "BenchMemory.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>

std::atomic<size_t> g_nAllocs{0};

namespace
{
thread_local bool t_boCount = false;
thread_local long long t_nHeld = 0;
thread_local long long t_nPeak = 0;
} // namespace

SCountAllocs::SCountAllocs()
{
    t_nHeld = 0;
    t_nPeak = 0;
    t_boCount = true;
}

SCountAllocs::~SCountAllocs()
{
    t_boCount = false;
}

size_t SCountAllocs::peakBytes()
{
    return size_t(t_nPeak);
}

void* operator new(size_t size)
{
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    if (t_boCount)
    {
        ++g_nAllocs;
        t_nHeld += (long long)malloc_usable_size(p);
        if (t_nHeld > t_nPeak)
            t_nPeak = t_nHeld;
    }
    return p;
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
    // Blocks from before the guard are subtracted too, so t_nHeld may go below zero, while the
    // peak never does.
    if (p && t_boCount)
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

long procStatusBytes(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t len = std::strlen(key);
    while (std::getline(in, line))
    {
        // With key "VmHWM" len is 5, so substr(6) skips the colon; stol passes the blanks and
        // stops at "kB": 1234 * 1024 = 1263616.
        if (line.compare(0, len, key) == 0)
            return std::stol(line.substr(len + 1)) * 1024; // "VmHWM:   1234 kB"
    }
    return -1;
}

void resetPeakRss()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}
