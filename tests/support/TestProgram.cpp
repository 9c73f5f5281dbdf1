// What every test program's main does: a headless Qt application whose XDG
// folders point into a private, per-process home under the build tree.
#include "platform/foundation/AppIdentity.h"
#include "platform/foundation/AppInfo.h"
#include "platform/foundation/BackgroundWriter.h"
#include "platform/foundation/Scheduler.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>

#include <memory>

#include <unistd.h>

namespace testing_support {

int runTestProgram(int argc, char** argv, const ApplicationMaker& makeApplication) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString home = QStringLiteral(KYLUM_TEST_HOME_ROOT) + "/" + QString::number(getpid());
    QDir(home).removeRecursively();
    for (const char* sub : {"data", "cache", "config", "runtime"}) {
        QDir().mkpath(home + "/" + sub);
    }
    QFile::setPermissions(home + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("KYLUM_TEST_HOME", home.toUtf8());
    qputenv("XDG_DATA_HOME", (home + "/data").toUtf8());
    qputenv("XDG_CACHE_HOME", (home + "/cache").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + "/config").toUtf8());
    qputenv("XDG_RUNTIME_DIR", (home + "/runtime").toUtf8());
    // Tests never touch the user's real keyring; they inject their own.
    qputenv("KYLUM_KEYRING", "off");

    const std::unique_ptr<QGuiApplication> app = makeApplication(argc, argv);
    // As the app's own main does, before anything reads them.
    platform::AppIdentity::set({QStringLiteral("kylum"), QStringLiteral("KYLUM_")});
    platform::AppInfo::shared().setVersion(testing_support::kAppVersion);
    ::testing::InitGoogleTest(&argc, argv);

    // Every test starts on a fresh manual clock: nothing runs unless the
    // test advances time, and nothing left by another test runs at all. The
    // files a test had written in the background are on the disk before the
    // next one starts.
    class FreshClock : public ::testing::EmptyTestEventListener {
        void OnTestStart(const ::testing::TestInfo&) override { platform::Scheduler::main().resetForTesting(); }
        void OnTestEnd(const ::testing::TestInfo&) override {
            platform::BackgroundWriter::shared().waitUntilIdle();
            platform::Scheduler::main().resetForTesting();
        }
    };
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshClock);
    const int result = RUN_ALL_TESTS();
    QDir(home).removeRecursively();
    if (const QString sockets = testing_support::socketRoot(); !sockets.isEmpty()) {
        QDir(sockets).removeRecursively();
    }
    return result;
}

} // namespace testing_support
