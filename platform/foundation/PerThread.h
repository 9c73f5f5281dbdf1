#pragma once

#include <pthread.h>

#include <cstdlib>

namespace platform {

// A T of each thread's own, for state that would otherwise be a C++
// thread_local with a destructor: made at the thread's first get(), and
// destroyed when the thread ends (the main thread's stays until the
// process ends).
//
// Why not thread_local: glibc records such a variable's destructor at its
// first use on each thread, and takes the dynamic loader's lock to do it.
// While another thread loads a library (the media backend and its codecs
// take a quarter of a second), that lock is held, and the first use waits
// for all of it: on the interface thread, a stalled frame. A thread key is
// made without that lock, once, when the PerThread is.
//
// Made once and kept for the process, as a function-local static (it has
// no destructor of its own, so it never registers one either):
//
//     static PerThread<Cache> caches;
//     Cache& cache = caches.get();
template <typename T>
class PerThread {
public:
    PerThread() {
        if (pthread_key_create(&key_, [](void* value) { delete static_cast<T*>(value); }) != 0) {
            std::abort(); // out of keys: a program makes a handful
        }
    }
    PerThread(const PerThread&) = delete;
    PerThread& operator=(const PerThread&) = delete;

    T& get() {
        if (void* value = pthread_getspecific(key_)) {
            return *static_cast<T*>(value);
        }
        auto* made = new T();
        if (pthread_setspecific(key_, made) != 0) {
            std::abort(); // out of memory
        }
        return *made;
    }

private:
    pthread_key_t key_;
};

} // namespace platform
