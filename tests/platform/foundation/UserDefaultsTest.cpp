#include "platform/foundation/AppDirs.h"
#include "platform/foundation/BackgroundWriter.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/ApplicationState.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace user_defaults_test {

using namespace platform;

TEST(UserDefaults, ValuesSurviveARestartButRegisteredDefaultsAreNeverStored) {
    const QString path = testing_support::makeTestFolder("defaults") + "/Preferences.json";
    {
        UserDefaults defaults(path);
        defaults.registerDefaults(Json::object({{"UserAgent", "Mozilla KYLUM/1.0.0"}, {"LUM_HOME_GUIDE", false}}));
        defaults.setObject(Json("1.0.0"), "KYLUMAppVersion");
        defaults.setBool(true, "KYLUM_START_INITED");
        defaults.setInteger(1767196800, "KYLUM_LAST_LOGINTIME");
        EXPECT_EQ(defaults.stringForKey("UserAgent"), "Mozilla KYLUM/1.0.0");
        defaults.setBool(true, "LUM_HOME_GUIDE");
        EXPECT_TRUE(defaults.boolForKey("LUM_HOME_GUIDE"));
        defaults.removeObjectForKey("LUM_HOME_GUIDE");
        EXPECT_FALSE(defaults.boolForKey("LUM_HOME_GUIDE")) << "the registered value shows again";
    }
    struct stat st {};
    ::stat(path.toLocal8Bit().constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    UserDefaults reopened(path);
    EXPECT_EQ(reopened.stringForKey("KYLUMAppVersion"), "1.0.0");
    EXPECT_TRUE(reopened.boolForKey("KYLUM_START_INITED"));
    EXPECT_EQ(reopened.integerForKey("KYLUM_LAST_LOGINTIME"), 1767196800);
    EXPECT_TRUE(reopened.objectForKey("UserAgent").isMissing());
    EXPECT_FALSE(files::read(path).value().contains("UserAgent"));
}

TEST(UserDefaults, UnreadableFileIsSetAsideNotOverwritten) {
    const QString path = testing_support::makeTestFolder("defaults") + "/Preferences.json";
    ASSERT_TRUE(files::writeAtomically(path, "{not json").ok());
    UserDefaults defaults(path);
    EXPECT_TRUE(defaults.objectForKey("anything").isMissing());
    defaults.setBool(true, "KYLUM_START_INITED");
    EXPECT_EQ(files::read(path + ".corrupt").value(), "{not json");
    Scheduler::main().runUntilIdle(); // the end of the turn writes the change
    EXPECT_TRUE(UserDefaults(path).boolForKey("KYLUM_START_INITED"));
}

TEST(UserDefaults, FailedWriteIsRetriedBySynchronize) {
    const QString dir = testing_support::makeTestFolder("defaults");
    const QString path = dir + "/sub/Preferences.json";
    UserDefaults defaults(path);
    defaults.setBool(true, "KYLUM_APNS_INITED");
    EXPECT_TRUE(defaults.boolForKey("KYLUM_APNS_INITED")) << "kept in memory even though the folder is missing";
    EXPECT_FALSE(defaults.synchronize().ok());
    ASSERT_TRUE(files::ensurePrivateFolder(dir + "/sub").ok());
    EXPECT_TRUE(defaults.synchronize().ok());
    EXPECT_TRUE(UserDefaults(path).boolForKey("KYLUM_APNS_INITED"));
}

TEST(UserDefaults, AFileThatCouldNotBeReadIsLeftAloneAndNeverWrittenOver) {
    const QString dir = testing_support::makeTestFolder("defaults");
    const QString path = dir + "/Preferences.json";
    const QByteArray saved = R"({"KYLUMAppVersion": "1.0.0", "KYLUM_START_INITED": true})";
    for (const int err : {EMFILE, ENFILE, EIO}) {
        SCOPED_TRACE(err);
        ASSERT_TRUE(files::writeAtomically(path, saved).ok());
        {
            testing_support::ReadFault fault([&](const QString& read) { return read == path ? err : 0; });
            UserDefaults defaults(path);
            EXPECT_TRUE(defaults.isReadOnly());
            defaults.setBool(true, "LUM_HOME_GUIDE");
            defaults.setInteger(1767196800, "KYLUM_LAST_LOGINTIME");
            EXPECT_TRUE(defaults.boolForKey("LUM_HOME_GUIDE")) << "kept for this run";
            EXPECT_EQ(defaults.integerForKey("KYLUM_LAST_LOGINTIME"), 1767196800);
            EXPECT_FALSE(defaults.synchronize().ok());
        }
        EXPECT_EQ(files::read(path).value(), saved);
        EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"Preferences.json"})
            << "nothing set aside, no temporary left";

        UserDefaults nextStart(path);
        EXPECT_FALSE(nextStart.isReadOnly());
        EXPECT_EQ(nextStart.stringForKey("KYLUMAppVersion"), "1.0.0");
        EXPECT_TRUE(nextStart.boolForKey("KYLUM_START_INITED"));
    }
}

TEST(UserDefaults, EarlierSetAsideFilesAreKeptUpToAFew) {
    const QString dir = testing_support::makeTestFolder("defaults");
    const QString path = dir + "/Preferences.json";
    const QStringList setAside{path + ".corrupt", path + ".corrupt.2", path + ".corrupt.3"};
    ASSERT_EQ(setAside.size(), UserDefaults::kMaxSetAside);
    for (int start = 1; start <= UserDefaults::kMaxSetAside + 2; ++start) {
        SCOPED_TRACE(start);
        ASSERT_TRUE(files::writeAtomically(path, "{broken " + QByteArray::number(start)).ok());
        UserDefaults defaults(path);
        EXPECT_FALSE(defaults.isReadOnly());
        EXPECT_TRUE(defaults.objectForKey("start").isMissing());
        defaults.setInteger(start, "start");
        EXPECT_TRUE(defaults.synchronize().ok());
        EXPECT_EQ(UserDefaults(path).integerForKey("start"), start);
        for (int copy = 1; copy <= UserDefaults::kMaxSetAside; ++copy) {
            EXPECT_EQ(files::read(setAside[copy - 1]).valueOr({}),
                      copy <= start ? "{broken " + QByteArray::number(copy) : QByteArray())
                << setAside[copy - 1].toStdString();
        }
        EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(),
                  1 + std::min(start, UserDefaults::kMaxSetAside));
    }
}

// However many changes a turn of the run loop makes, the file is written
// once, after the last of them, and holds them all.
TEST(UserDefaults, ChangesOfOneTurnAreWrittenOnceAtItsEnd) {
    const QString path = testing_support::makeTestFolder("defaults") + "/Preferences.json";
    auto& writer = BackgroundWriter::shared();
    UserDefaults defaults(path);
    for (int i = 0; i < 100; ++i) {
        defaults.setInteger(i, QStringLiteral("key%1").arg(i));
    }
    EXPECT_FALSE(writer.pending(path).has_value()) << "nothing handed over within the turn";
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(defaults.integerForKey("key99"), 99);

    Scheduler::main().runUntilIdle();
    writer.waitUntilIdle();
    const auto stored = Json::parse(files::read(path).valueOr({}));
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored.value().members().size(), 100u);
    EXPECT_EQ(stored.value().value("key42").intValue(), 42);

    // The next turn's change is a write of its own.
    defaults.setBool(true, "LUM_HOME_GUIDE");
    Scheduler::main().runUntilIdle();
    writer.waitUntilIdle();
    EXPECT_TRUE(UserDefaults(path).boolForKey("LUM_HOME_GUIDE"));
}

TEST(UserDefaults, GoingToTheBackgroundHandsTheChangesOverAtOnce) {
    auto& defaults = UserDefaults::standard();
    const QString path = defaults.filePath();
    auto& state = ApplicationState::shared();
    defaults.setInteger(7, "KYLUM_BACKGROUND_CHECK");
    EXPECT_FALSE(BackgroundWriter::shared().pending(path).has_value());
    state.setStateForTesting(ApplicationState::State::Background);
    const auto pending = BackgroundWriter::shared().pending(path);
    const QByteArray handedOver = pending ? pending->content : files::read(path).valueOr({});
    EXPECT_TRUE(handedOver.contains("KYLUM_BACKGROUND_CHECK")) << "before the turn ends";
    state.setStateForTesting(ApplicationState::State::Active);
    defaults.removeObjectForKey("KYLUM_BACKGROUND_CHECK");
    EXPECT_TRUE(defaults.synchronize().ok());
}

} // namespace user_defaults_test
