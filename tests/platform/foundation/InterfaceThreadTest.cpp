// While a thread loads a library, the dynamic loader holds locks that
// starting a thread and a thread's first use of a thread_local with a
// destructor also take. These tests hold them as a long load does and check
// that what the interface thread does once the app runs gets by without
// them.
#include "platform/foundation/BackgroundWriter.h"
#include "platform/foundation/InterfaceThread.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/TextUtil.h"
#include "platform/toolkit/layout/Solver.h"
#include "platform/toolkit/text/Font.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace interface_thread_test {

using namespace platform;

namespace {

// Long enough for anything that does not wait for the loader, even under
// the sanitizers on a loaded machine.
constexpr int kHoldMilliseconds = 10000;

// While it lives, the dynamic loader holds its locks as it does while it
// maps and relocates a library. The "library" is a named pipe: the loader
// opens it and waits for its header, which never comes; the pipe closes
// when the hold ends and the load fails. A watch ends the hold by itself
// after a generous bound, so that a test whose subject waits for the
// loader ends too, and can tell.
class LoaderHold {
public:
    LoaderHold() : path_(testing_support::makeTestFolder(QStringLiteral("loader-hold")) + "/library.so") {
        const QByteArray file = QFile::encodeName(path_);
        if (mkfifo(file.constData(), 0600) != 0) {
            ADD_FAILURE() << "no pipe at " << file.constData();
            return;
        }
        // Both threads start before the hold: starting one waits during it.
        watch_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            if (!ended_.wait_for(lock,
                                 std::chrono::milliseconds(testing_support::scaledMilliseconds(kHoldMilliseconds)),
                                 [this] { return endAsked_; })) {
                gaveUp_ = true;
            }
            lock.unlock();
            // The write end is open by now, or the loader never got as far.
            if (const int end = writeEnd_.exchange(-1); end >= 0) {
                ::close(end);
            }
        });
        loading_ = std::thread([this, file] { loaded_ = dlopen(file.constData(), RTLD_NOW) != nullptr; });
        // Opens once the loader has opened the pipe, inside its locks.
        writeEnd_ = ::open(file.constData(), O_WRONLY);
    }
    ~LoaderHold() { end(); }
    LoaderHold(const LoaderHold&) = delete;
    LoaderHold& operator=(const LoaderHold&) = delete;

    // Whether the watch had to end the hold: something waited for it.
    bool end() {
        if (watch_.joinable()) {
            {
                std::lock_guard lock(mutex_);
                endAsked_ = true;
            }
            ended_.notify_all();
            watch_.join();
        }
        if (loading_.joinable()) {
            loading_.join();
        }
        EXPECT_FALSE(loaded_) << "a pipe is no library";
        return gaveUp_;
    }

private:
    QString path_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool endAsked_ = false;
    bool gaveUp_ = false;
    std::atomic<int> writeEnd_{-1};
    std::atomic<bool> loaded_{false};
    std::thread watch_;
    std::thread loading_;
};

} // namespace

// Each on a thread that has never used it: what a frame's work first does
// on the interface thread, on the app's way to the state it keeps per
// thread.
TEST(InterfaceThread, FirstUseOfPerThreadStateWaitsForNoLibraryLoad) {
    struct Case {
        const char* what;
        std::function<bool()> use;
        // What the app's start does on the interface thread first.
        std::function<void()> prepare = [] {};
    };
    const Case cases[] = {
        {"a JSON answer parsed", [] { return Json::parse(R"({"code":0,"msg":"ok","data":{"id":7}})").ok(); }},
        {"a text checked against a pattern",
         [] { return text::fullMatch(QStringLiteral("1[0-9]{10}"), "13812345678"); }, prepareLibraryThreadState},
        {"a font's line metrics", [] { return Font::system(15).ascender() > 0; }},
        {"constraints solved",
         [] {
             layout::Solver solver;
             const auto x = solver.addVariable();
             const auto y = solver.addVariable();
             layout::Solver::Expression sum(-10);
             sum.add(x, 1).add(y, 1);
             layout::Solver::Expression apart(-2);
             apart.add(x, 1).add(y, -1);
             return solver.addConstraint(sum, layout::Solver::Relation::Equal, layout::Solver::kRequired)
                    && solver.addConstraint(apart, layout::Solver::Relation::Equal, layout::Solver::kRequired)
                    && std::abs(solver.value(x) - 6) < 1e-6;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::promise<void> prepared;
        std::promise<void> go;
        std::promise<bool> done;
        std::thread fresh([&] {
            c.prepare();
            prepared.set_value();
            go.get_future().wait();
            done.set_value(c.use());
        });
        bool used = false;
        bool waited = false;
        prepared.get_future().wait();
        {
            LoaderHold hold;
            go.set_value();
            used = done.get_future().get();
            waited = hold.end();
        }
        fresh.join();
        EXPECT_TRUE(used);
        EXPECT_FALSE(waited) << "it waited for the library load to end";
    }
}

// Once prepared, the interface thread hands work to threads that are there
// already: every one of the pool's at once, and the writer's.
TEST(InterfaceThread, PreparedItHandsWorkOverWithoutStartingThreads) {
    prepareInterfaceThread();
    const QString file = testing_support::makeTestFolder(QStringLiteral("prepared")) + "/written";
    const int poolThreads = QThread::idealThreadCount();

    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    int together = 0; // tasks that saw all of them running at once
    std::optional<Result<void>> written;
    bool waited = false;
    {
        LoaderHold hold;
        for (int i = 0; i < poolThreads; ++i) {
            Scheduler::main().background(
                [&] {
                    std::unique_lock lock(mutex);
                    ++running;
                    changed.notify_all();
                    if (changed.wait_for(
                            lock, std::chrono::milliseconds(testing_support::scaledMilliseconds(kHoldMilliseconds)),
                            [&] { return running == poolThreads; })) {
                        ++together;
                    }
                },
                noOwner, [] {});
        }
        BackgroundWriter::shared().write(file, "saved", Durability::Cache, noOwner,
                                         [&](const Result<void>& outcome) { written = outcome; });
        EXPECT_TRUE(testing_support::waitUntil([&] {
            std::lock_guard lock(mutex);
            return written.has_value() && together == poolThreads;
        }));
        waited = hold.end();
    }
    Scheduler::main().waitForBackground();
    EXPECT_FALSE(waited) << "handing work over waited for the library load to end";
    EXPECT_EQ(together, poolThreads);
    ASSERT_TRUE(written.has_value());
    EXPECT_TRUE(written->ok());
}

// Qt's painting splits a large blend among its own pool's threads: once
// prepared, those are there already, and a frame's large blend starts none.
TEST(InterfaceThread, PreparedItBlendsLargeAreasWithoutStartingThreads) {
    prepareInterfaceThread();
    QImage frame(750, 1334, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::white);
    bool waited = false;
    {
        LoaderHold hold;
        QPainter painter(&frame);
        painter.fillRect(frame.rect(), QColor(0, 0, 0, 128));
        painter.end();
        waited = hold.end();
    }
    EXPECT_FALSE(waited) << "painting waited for the library load to end";
    EXPECT_EQ(frame.pixel(10, 1300), QColor(127, 127, 127).rgb());
}

} // namespace interface_thread_test
