#include "platform/foundation/InterfaceThread.h"

#include "platform/foundation/BackgroundWriter.h"
#include "platform/foundation/Scheduler.h"

#include <QRegularExpression>
#include <QThreadPool>
#include <QTimeZone>

#include <unistd.h>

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
    auto* block = static_cast<volatile char*>(std::malloc(bytes));
    if (!block) {
        return;
    }
    const auto page = std::size_t(sysconf(_SC_PAGESIZE));
    for (std::size_t at = 0; at < bytes; at += page) {
        block[at] = 0;
    }
    std::free(const_cast<char*>(block));
}

} // namespace platform
