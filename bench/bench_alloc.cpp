#include "bench_alloc.h"

#include <cstdlib>
#include <new>

std::atomic<size_t> g_nAllocs{0};
thread_local bool t_boCount = false;

void* operator new(size_t size)
{
    if (t_boCount)
        ++g_nAllocs;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size)
{
    return operator new(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept
{
    std::free(p);
}
