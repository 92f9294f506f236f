#pragma once

namespace tessellon {

// Gives the free pages of every allocator arena back to the system. After a big model or
// text copy is freed, the allocator keeps the memory for the process (most of it in the
// middle of an arena, where it is never trimmed by itself), so resident memory would grow
// with every re-parse of a big file. Safe on any thread; when another thread is already
// releasing, returns at once. Costs a walk over the free lists: call it off the UI thread,
// after large frees only.
void releaseFreedHeap();

} // namespace tessellon
