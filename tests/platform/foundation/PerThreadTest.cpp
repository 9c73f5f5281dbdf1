/*
 * Tests `PerThread`. `get()` returns an object for the calling thread, default-made on first use
 * and the same on every later call. It is destroyed when that thread ends, and other threads'
 * objects are left alone. `Counted` keeps a live count so the test can see the destruction.
 */
#include "platform/foundation/PerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace per_thread_test {

using platform::PerThread;

namespace {

// Atomic because construction and destruction happen on both threads.
std::atomic<int> alive{0};

struct Counted {
    Counted() { ++alive; }
    ~Counted() { --alive; }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
    int value = 0;
};

} // namespace

TEST(PerThread, EachThreadHasItsOwnUntilItEnds) {
    // Static so both threads share the same `PerThread`.
    static PerThread<Counted> state;
    Counted& mine = state.get();
    mine.value = 1;
    // `before` already includes this thread's object, so getting back to it after `join` shows the
    // other thread's object was destroyed.
    const int before = alive;

    int seen = -1;
    bool sameTwice = false;
    std::thread other([&] {
        Counted& theirs = state.get();
        seen = theirs.value; // made fresh for this thread
        theirs.value = 2;
        sameTwice = &state.get() == &theirs;
    });
    other.join();

    EXPECT_EQ(seen, 0);
    EXPECT_TRUE(sameTwice);
    EXPECT_EQ(alive, before) << "the other thread's is destroyed when that thread ends";
    EXPECT_EQ(&state.get(), &mine);
    EXPECT_EQ(mine.value, 1) << "and this thread's is left alone";
}

} // namespace per_thread_test
