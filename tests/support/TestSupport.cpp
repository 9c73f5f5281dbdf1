/*
 * Helpers that tests use on top of the private home the test main sets up: folders inside that
 * home, a short-path socket root in the system temporary folder, wall-clock waits scaled by
 * KYLUM_TEST_TIME_SCALE, and steps of the main scheduler's manual clock. waitUntil is the one loop
 * that serves real Qt events, and waitUntilWithBackground wraps it. RestoredEnvironment and
 * ReadFault are scope guards whose destructors undo what the test or the constructor changed.
 */
#include "tests/support/TestSupport.h"

#include "platform/foundation/Files.h"
#include "platform/foundation/Scheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <cassert>

namespace testing_support {

QString testHome() {
    return qEnvironmentVariable("KYLUM_TEST_HOME");
}

QString makeTestFolder(const QString& name) {
    // The UUID suffix keeps two calls with the same name apart, e.g. two "cache" folders in one
    // test.
    const QString path = testHome() + "/" + name + "-" + QUuid::createUuid().toString(QUuid::Id128);
    QDir().mkpath(path);
    return path;
}

namespace {
// The one function-local static behind both makeSocketFolder and socketRoot, so the test main can
// find the root at exit; it stays empty until the first socket folder is made.
QString& socketRootPath() {
    static QString path;
    return path;
}
} // namespace

QString socketRoot() {
    return socketRootPath();
}

QString makeSocketFolder(const QString& name) {
    QString& root = socketRootPath();
    if (root.isEmpty()) {
        // A fresh owner-only folder with a name nobody could have taken
        // ahead of us in the shared temporary folder.
        QTemporaryDir made(QDir::tempPath() + "/kylum-sockets-XXXXXX");
        // Without this, the folder would go when `made` leaves the if block; the test main removes
        // it at exit instead.
        made.setAutoRemove(false);
        root = made.path();
    }
    // One counter for every name, so each folder is new within the process: "a" then "b" then "a"
    // give a1, b2, a3.
    static int made = 0;
    const QString path = root + "/" + name + QString::number(++made);
    QDir().mkpath(path);
    return path;
}

double timeScale() {
    // Read once, on the first call. An unset, non-numeric or below-1 value gives 1.0, so scaling
    // never shortens a bound: "2.5" gives 2.5, and "0.5" gives 1.0.
    static const double scale = [] {
        bool ok = false;
        const double set = qEnvironmentVariable("KYLUM_TEST_TIME_SCALE").toDouble(&ok);
        return ok && set >= 1 ? set : 1.0;
    }();
    return scale;
}

int scaledMilliseconds(int milliseconds) {
    // Truncates toward zero: 7 ms at scale 1.5 gives 10.
    return int(milliseconds * timeScale());
}

bool waitUntil(std::function<bool()> done, int maxMilliseconds) {
    const qint64 bound = scaledMilliseconds(maxMilliseconds);
    // Wakes the wait below now and then, so the bound holds even when no
    // event comes.
    constexpr int kWakeMilliseconds = 10;
    // Its timeouts are events, so the blocking processEvents below returns about every 10 ms.
    QTimer wake;
    wake.start(kWakeMilliseconds);
    QElapsedTimer elapsed;
    elapsed.start();
    for (;;) {
        // Due main-queue work runs before done() is checked, so a condition that this work sets is
        // seen in the same round.
        platform::Scheduler::main().runUntilIdle();
        if (done()) {
            return true;
        }
        // Checked after done(), so a done() that holds right at the bound still counts as met.
        if (elapsed.elapsed() > bound) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // Outside a running event loop Qt leaves deleteLater() undone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

bool waitUntilWithBackground(std::function<bool()> done, int maxMilliseconds) {
    return waitUntil(
        [&done] {
            // Blocks on each round until the background pool has finished, so done() sees what
            // that work produced.
            platform::Scheduler::main().waitForBackground();
            return done();
        },
        maxMilliseconds);
}

void advanceInSteps(double seconds, int steps) {
    assert(steps > 0);
    // Even slices: 1.0 second in 4 steps gives four advances of 0.25.
    for (int i = 0; i < steps; ++i) {
        platform::Scheduler::main().advance(seconds / steps);
    }
}

void advanceWhile(const std::function<bool()>& moving, double step, double limitSeconds) {
    assert(step > 0);
    // moving() is asked before each step, so the clock stays put when it is already false. The
    // clock can pass the limit by part of a step: a limit of 1 with a step of 0.3 gives 4
    // advances, 1.2 seconds in all.
    for (double t = 0; t < limitSeconds && moving(); t += step) {
        platform::Scheduler::main().advance(step);
    }
}

RestoredEnvironment::RestoredEnvironment(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        // Stores whether the variable was set, not just its value, so an unset variable is unset
        // again rather than set to empty.
        saved_.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    }
}

RestoredEnvironment::~RestoredEnvironment() {
    for (const auto& [name, value] : saved_) {
        if (value) {
            qputenv(name, *value);
        } else {
            qunsetenv(name);
        }
    }
}

ReadFault::ReadFault(std::function<int(const QString& path)> fault) {
    // One hook for the whole process: a second ReadFault replaces the first, and destroying either
    // one clears it.
    platform::files::setReadFaultForTesting(std::move(fault));
}

ReadFault::~ReadFault() {
    platform::files::setReadFaultForTesting({});
}

} // namespace testing_support
