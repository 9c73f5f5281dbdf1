#pragma once

#include <cstddef>

namespace platform {

// Keeps the interface thread from waiting on another thread's library load.
//
// While a thread loads a library (the media backend and its codecs take a
// quarter of a second, a picture format or the store's engine a few
// milliseconds), the dynamic loader holds locks that two everyday things
// also take: starting a thread, and the first use on a thread of a C++
// thread_local with a destructor. On the interface thread either would
// stall the frames for as long as the load lasts. So once the app runs, the
// interface thread does neither: per-thread state of our own is PerThread's,
// which needs no such lock, and the threads the interface thread hands work
// to are started by this.
//
// Called once, on the interface thread, at the app's start, before any other
// thread loads a library: starts the background pool's threads and the
// background writer's, makes the interface thread's share of the
// per-thread state of the libraries under the app that it uses, and starts
// the threads Qt's painting hands large fills to.
void prepareInterfaceThread();

// The last part of that: makes the calling thread's share of the
// per-thread state of the libraries under the app (Qt's time zone and its
// regular expressions' matching stack), which they keep in thread_locals
// of their own.
void prepareLibraryThreadState();

// Hands the allocator `bytes` of memory already written, which it keeps for
// the interface thread's next allocations. Memory a process gets fresh from
// the system costs a page fault per page when first written, milliseconds
// a megabyte on a virtual machine: a frame that makes new pictures (a
// layer, a text's picture) would pay for them in the middle of it. For idle
// time before such frames: the memory is written in short turns of the
// main queue. With an allocator that keeps nothing so (not glibc's, or a
// sanitizer's), it only costs the writing. Main thread only.
void prepareFreshMemory(std::size_t bytes);

} // namespace platform
