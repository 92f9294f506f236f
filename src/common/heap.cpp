#include "common/heap.h"

#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tessellon {

void releaseFreedHeap()
{
#if defined(__GLIBC__)
    static std::mutex running;
    std::unique_lock lock(running, std::try_to_lock);
    if (!lock.owns_lock())
        return; // another thread is doing it
    malloc_trim(0);
#endif
}

} // namespace tessellon
