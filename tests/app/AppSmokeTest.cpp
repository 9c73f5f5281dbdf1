// Starts the built app as a person would, headless, and checks that it
// draws its first screen.
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/AppInfo.h"
#include "platform/foundation/Files.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

namespace {

// Start-up, a short wait for the first screen, and the save.
constexpr int kMaxRunMilliseconds = 10000;

} // namespace

TEST(AppSmoke, SavesTheFirstScreenAndExits) {
    QProcess app;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    app.setProcessEnvironment(environment);
    app.start(QStringLiteral(KYLUM_APP_BINARY), {QStringLiteral("--snapshot-and-exit")});
    ASSERT_TRUE(app.waitForStarted());
    ASSERT_TRUE(testing_support::waitUntil([&] { return app.state() == QProcess::NotRunning; }, kMaxRunMilliseconds));

    const QString output = QString::fromUtf8(app.readAllStandardOutput());
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0) << qPrintable(QString::fromUtf8(app.readAllStandardError()));
    const auto saved = QRegularExpression(QStringLiteral("saved to (\\S+\\.png)")).match(output);
    ASSERT_TRUE(saved.hasMatch()) << qPrintable(output);
    // Inside this test's private home, never a shared folder.
    EXPECT_TRUE(saved.captured(1).startsWith(testing_support::testHome()));

    const QImage image(saved.captured(1));
    const platform::ScreenMetrics screen;
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(int(screen.width * screen.scale), int(screen.height * screen.scale)));
}

TEST(AppSmoke, AStartRemovesTheTemporariesOfWritesCutShort) {
    // What a write killed before its commit leaves, deep in the app's data
    // folder, beside a file of the person's with a name much like it.
    const QString folder = platform::AppDirs::dataDir() + "/records/old";
    ASSERT_TRUE(platform::files::ensurePrivateFolder(folder).ok());
    const QString stale = folder + "/.UserInfo.atomicwrite-Q7x2Lm";
    const QString kept = folder + "/.UserInfo.backup";
    for (const QString& path : {stale, kept}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"token\": \"in the clear\"}");
    }

    // Started as a person would (no check run), it keeps running: the saved
    // first screen says its start is over.
    QProcess app;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    app.setProcessEnvironment(environment);
    app.start(QStringLiteral(KYLUM_APP_BINARY), QStringList{});
    ASSERT_TRUE(app.waitForStarted());
    QString output;
    const bool started = testing_support::waitUntil(
        [&] {
            output += QString::fromUtf8(app.readAllStandardOutput());
            return output.contains("first screen saved") || app.state() == QProcess::NotRunning;
        },
        kMaxRunMilliseconds);
    app.kill();
    testing_support::waitUntil([&] { return app.state() == QProcess::NotRunning; }, kMaxRunMilliseconds);
    ASSERT_TRUE(started && output.contains("first screen saved"))
        << qPrintable(output) << qPrintable(QString::fromUtf8(app.readAllStandardError()));

    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(kept));
}
