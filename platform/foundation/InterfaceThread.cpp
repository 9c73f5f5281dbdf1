#include "platform/foundation/InterfaceThread.h"

#include "platform/foundation/BackgroundWriter.h"
#include "platform/foundation/Scheduler.h"

#include <QRegularExpression>
#include <QThreadPool>
#include <QTimeZone>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <latch>
#include <memory>

namespace platform {

namespace {

// Qt's raster engine splits a large fill among QThreadPool::globalInstance()'s
// threads and waits for them. That pool starts a thread where none is idle,
// on the thread that asks, so the first large fills of a process (a poster's
// boxes, a screen's background) would start threads on the interface thread
// in the middle of a frame, and again after every half minute without one.
// Its threads are started here, with the background pool's, and kept.
void startPaintingThreads() {
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    // Each keeps its thread busy until all of them have one.
    const int count = pool->maxThreadCount();
    auto started = std::make_shared<std::latch>(count);
    for (int i = 0; i < count; ++i) {
        pool->start([started] { started->arrive_and_wait(); });
    }
}

// Writing fresh memory costs about 6 ms a megabyte on a virtual machine:
// a turn writes this much.
constexpr std::size_t kWrittenPerTurn = 256 * 1024;

// Writes a page of the block at a time from `from`, in turns of the main
// queue, then frees it.
void writeInTurns(std::shared_ptr<char> block, std::size_t bytes, std::size_t from) {
    Scheduler::main().async([block = std::move(block), bytes, from]() mutable {
        const auto page = std::size_t(sysconf(_SC_PAGESIZE));
        const std::size_t to = std::min(bytes, from + kWrittenPerTurn);
        volatile char* pages = block.get();
        for (std::size_t at = from; at < to; at += page) {
            pages[at] = 0;
        }
        if (to < bytes) {
            writeInTurns(std::move(block), bytes, to);
        }
    });
}

} // namespace

void prepareInterfaceThread() {
    Scheduler::main().startBackgroundThreads();
    BackgroundWriter::shared().startThread();
    startPaintingThreads();
    prepareLibraryThreadState();
}

void prepareLibraryThreadState() {
    // Qt keeps what it read of the system's time zone per thread, in a
    // thread_local with a destructor; a match keeps its stack the same way.
    (void)QTimeZone::systemTimeZone();
    (void)QRegularExpression(QStringLiteral("^0$")).match(QStringLiteral("0")).hasMatch();
}

void prepareFreshMemory(std::size_t bytes) {
    // glibc gives every block at or over its mmap threshold fresh pages, and
    // raises the threshold to the size of such a block once it is freed,
    // keeping up to twice that free in its heap from then on: a block just
    // over `bytes`, freed, has blocks of up to that size served from the
    // heap, where the block written and freed next stays.
    void* volatile over = std::malloc(bytes + 1);
    std::free(over);
    // Dropped unwritten, it is freed all the same.
    std::shared_ptr<char> block(static_cast<char*>(std::malloc(bytes)), std::free);
    if (block) {
        writeInTurns(std::move(block), bytes, 0);
    }
}

} // namespace platform
