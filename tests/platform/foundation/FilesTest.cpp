#include "platform/foundation/AppDirs.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Files.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

using namespace platform;

namespace {
unsigned modeOf(const QString& path) {
    struct stat st {};
    ::stat(path.toLocal8Bit().constData(), &st);
    return st.st_mode & 0777;
}
} // namespace

TEST(AppDirs, PrivateFoldersAreOwnerOnlyAndOutsideSharedTmp) {
    for (const QString& dir : {AppDirs::dataDir(), AppDirs::cacheDir(), AppDirs::tempDir(), AppDirs::configDir(),
                               AppDirs::runtimeDir()}) {
        SCOPED_TRACE(dir.toStdString());
        EXPECT_TRUE(QFileInfo(dir).isDir());
        EXPECT_EQ(modeOf(dir), 0700u);
        // Inside the private home (the checkout itself may well live under
        // /tmp), and never in a shared temporary folder below it.
        ASSERT_TRUE(dir.startsWith(testing_support::testHome() + "/"));
        EXPECT_FALSE(dir.mid(testing_support::testHome().size()).contains("/tmp/"));
    }
    EXPECT_NE(AppDirs::tempDir(), AppDirs::cacheDir());
}

TEST(Files, WrittenFilesAreOwnerOnlyAndReadBack) {
    const QString dir = testing_support::makeTestFolder("files");
    const QString path = dir + "/UserInfo";
    ASSERT_TRUE(files::writeAtomically(path, "第一版").ok());
    EXPECT_EQ(modeOf(path), 0600u);
    ASSERT_TRUE(files::writeAtomically(path, "second").ok());
    EXPECT_EQ(files::read(path).value(), "second");
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file is left behind";
    EXPECT_TRUE(files::remove(path).ok());
    EXPECT_TRUE(files::remove(path).ok());
    EXPECT_FALSE(files::read(path).ok());
}

TEST(Files, NamesThatCouldLeaveTheirFolderAreRefused) {
    const QString dir = testing_support::makeTestFolder("names");
    for (const QString& bad : {QString(""), QString("."), QString(".."), QString("../x"), QString("a/b"),
                               QString("/etc/passwd"), QString("a") + QChar(0) + "b"}) {
        auto path = files::childPath(dir, bad);
        ASSERT_FALSE(path.ok()) << bad.toStdString();
        EXPECT_TRUE(path.error().message.contains("refused"));
    }
    for (const QString& good : {QString("KYLUM_HOME_CACHE"), QString("..hidden"), QString("a..b"), QString("视频.mp4")}) {
        auto path = files::childPath(dir, good);
        ASSERT_TRUE(path.ok()) << good.toStdString();
        EXPECT_EQ(path.value(), dir + "/" + good);
    }
}

TEST(Files, InterruptedWriteLeavesTheOldFileIntact) {
    const QString dir = testing_support::makeTestFolder("atomic");
    const QString path = dir + "/record";
    ASSERT_TRUE(files::writeAtomically(path, "old content").ok());
    {
        AtomicFile file(path);
        ASSERT_TRUE(file.open().ok());
        ASSERT_TRUE(file.write("new content, only half wri").ok());
        // The writer stops here (a crash or an error): no commit.
    }
    EXPECT_EQ(files::read(path).value(), "old content");
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(Files, WriteIntoAMissingFolderFailsClearly) {
    const QString dir = testing_support::makeTestFolder("missing");
    auto written = files::writeAtomically(dir + "/nope/file", "x");
    ASSERT_FALSE(written.ok());
    EXPECT_TRUE(written.error().message.contains(dir + "/nope/file"));
}
