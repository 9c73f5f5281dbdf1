#include "platform/foundation/InterfaceThread.h"

#include "platform/foundation/BackgroundWriter.h"
#include "platform/foundation/Scheduler.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace platform {

void prepareInterfaceThread() {
    Scheduler::main().startBackgroundThreads();
    BackgroundWriter::shared().startThread();
    prepareLibraryThreadState();
}

void prepareLibraryThreadState() {
    // Qt keeps what it read of the system's time zone per thread, in a
    // thread_local with a destructor; a match keeps its stack the same way.
    (void)QTimeZone::systemTimeZone();
    (void)QRegularExpression(QStringLiteral("^0$")).match(QStringLiteral("0")).hasMatch();
}

} // namespace platform
