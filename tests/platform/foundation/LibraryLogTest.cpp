/*
 * Checks that hiding library logging drops debug and warning messages written without message
 * context, and warnings from a category named like Qt's, while critical messages and the app's own
 * messages still reach the handler. It also checks that environment variables are set for
 * libraries that write to standard error themselves. The test installs a capturing handler and
 * saves both variables before the first `setShown` call, then restores the handler and the
 * variables at the end.
 */
#include "platform/foundation/LibraryLog.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

namespace library_log_test {

namespace {

// Every message the installed handler receives, in arrival order; it is cleared before each phase
// so that each expectation sees only that phase.
QStringList gSeen;

// Type and context are ignored, so expectations compare message text only.
void capture(QtMsgType, const QMessageLogContext&, const QString& message) {
    gSeen << message;
}

// The category name starts with "qt.", and its warning is expected to be hidden along with the
// library messages.
Q_LOGGING_CATEGORY(lcQtLike, "qt.multimedia.test")

// What a library built without message context says, as Qt's plugins do.
void sayAsALibrary() {
    QMessageLogger().debug("Checking HW acceleration for decoder h264");
    QMessageLogger().warning("PulseAudioService: pa_context_connect() failed");
    QMessageLogger().critical("library trouble that matters");
    qCWarning(lcQtLike) << "a category of Qt's";
}

void sayAsTheApp() {
    qInfo("account service: code 123456 for 13812345678");
    qWarning("the app's own warning");
}

} // namespace

TEST(LibraryLog, HiddenLibraryMessagesLeaveTheAppsOwnAndWhatIsCritical) {
    gSeen.clear();
    const QtMessageHandler previous = qInstallMessageHandler(&capture);
    // Saved before `setShown(false)` can change it; `isNull` later tells a variable that was unset
    // from one set to empty, so each is restored exactly.
    const QByteArray libva = qgetenv("LIBVA_MESSAGING_LEVEL");
    const QByteArray chromium = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");

    platform::LibraryLog::setShown(false);
    EXPECT_FALSE(platform::LibraryLog::shown());
    sayAsALibrary();
    sayAsTheApp();
    EXPECT_EQ(gSeen, (QStringList{"library trouble that matters", "account service: code 123456 for 13812345678",
                                  "the app's own warning"}));
    // Libraries that write to standard error themselves are told before
    // they load.
    EXPECT_EQ(qgetenv("LIBVA_MESSAGING_LEVEL"), "0");
    // Only that something was written is checked, not what.
    EXPECT_FALSE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").isEmpty());

    // Asked for, everything is shown.
    gSeen.clear();
    platform::LibraryLog::setShown(true);
    sayAsALibrary();
    // Four is every message `sayAsALibrary` sends, including the debug one and the category
    // warning.
    EXPECT_EQ(gSeen.size(), 4);

    qInstallMessageHandler(previous);
    libva.isNull() ? qunsetenv("LIBVA_MESSAGING_LEVEL") : qputenv("LIBVA_MESSAGING_LEVEL", libva);
    chromium.isNull() ? qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS") : qputenv("QTWEBENGINE_CHROMIUM_FLAGS", chromium);
}

} // namespace library_log_test
