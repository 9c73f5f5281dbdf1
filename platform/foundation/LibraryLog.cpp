#include "platform/foundation/LibraryLog.h"

#include <QLoggingCategory>
#include <QtGlobal>

#include <atomic>

namespace platform {

namespace {

// Qt's own categories below critical, and the pages' console. The rules of
// QT_LOGGING_RULES are applied after these, so a person's own still count.
constexpr const char* kHiddenRules = "qt.*.debug=false\n"
                                     "qt.*.info=false\n"
                                     "qt.*.warning=false\n"
                                     "js=false\n";
// libva's probing of the video hardware, read when FFmpeg first opens it.
constexpr const char* kLibvaLevelVariable = "LIBVA_MESSAGING_LEVEL";
// Chromium logs to standard error from every process of the web engine;
// level 3 leaves only what ends it.
constexpr const char* kChromiumFlagsVariable = "QTWEBENGINE_CHROMIUM_FLAGS";
constexpr const char* kChromiumQuietFlags = "--log-level=3";

std::atomic<bool> gShown{true};
// Where the messages that are kept go on to.
std::atomic<QtMessageHandler> gNext{nullptr};

// The app's own code is built with its message context (QT_MESSAGELOGCONTEXT),
// the libraries' (Qt's plugins among them: FFmpeg's hardware probing, the
// audio devices) without: a message with no source file is a library's.
bool isLibraryMessage(QtMsgType type, const QMessageLogContext& context) {
    const bool critical = type == QtCriticalMsg || type == QtFatalMsg;
    return !critical && context.file == nullptr;
}

void filterMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (!gShown && isLibraryMessage(type, context)) {
        return;
    }
    if (const QtMessageHandler next = gNext) {
        next(type, context, message);
    }
}

} // namespace

void LibraryLog::setShown(bool shown) {
    gShown = shown;
    if (const QtMessageHandler previous = qInstallMessageHandler(&filterMessage); previous != &filterMessage) {
        gNext = previous;
    }
    if (shown) {
        QLoggingCategory::setFilterRules(QString());
        return;
    }
    QLoggingCategory::setFilterRules(QString::fromLatin1(kHiddenRules));
    if (!qEnvironmentVariableIsSet(kLibvaLevelVariable)) {
        qputenv(kLibvaLevelVariable, "0");
    }
    if (!qEnvironmentVariableIsSet(kChromiumFlagsVariable)) {
        qputenv(kChromiumFlagsVariable, kChromiumQuietFlags);
    }
}

bool LibraryLog::shown() {
    return gShown;
}

} // namespace platform
