/*
 * Checks the file layer the app's private storage relies on: AppDirs' folders, atomic whole-file
 * writes through AtomicFile, safe child names, read errors, and sweeping temporaries left by
 * writers that died before committing. Tests work in folders from testing_support, and those that
 * change HOME or XDG variables hold a RestoredEnvironment so the variables come back after the
 * block. leftBehindTemporary() fakes a killed writer by moving its temporary aside while the
 * writer is destroyed, then putting it back. modeOf() reads permission bits so tests can require
 * 0700 folders and 0600 files.
 */
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Files.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace files_test {

using namespace platform;

namespace {
// The stat result is not checked; the struct starts zeroed, so a path that cannot be read gives
// mode 0.
unsigned modeOf(const QString& path) {
    struct stat st {};
    ::stat(path.toLocal8Bit().constData(), &st);
    return st.st_mode & 0777;
}

// What a writer killed between writing and committing leaves beside
// `path`: its temporary, under the name it was given, with `content`.
QString leftBehindTemporary(const QString& path, const QByteArray& content) {
    // The held name sits in the same folder, so both renames stay within one folder.
    const QString folder = QFileInfo(path).absolutePath();
    const QString held = folder + "/held-for-the-test";
    QString temporary;
    {
        AtomicFile writer(path);
        EXPECT_TRUE(writer.open().ok());
        EXPECT_TRUE(writer.write(content).ok());
        // Found by name: only a name that AtomicFile calls temporary and that starts with a dot
        // plus the target's file name counts as this writer's temporary.
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
            if (AtomicFile::isTemporaryName(name.toLocal8Bit()) && name.startsWith("." + QFileInfo(path).fileName())) {
                temporary = folder + "/" + name;
            }
        }
        // Out of the writer's reach while it goes away as a killed one never
        // would.
        EXPECT_TRUE(QFile::rename(temporary, held));
    }
    // Back under its own name once the writer is gone, so it looks exactly like a temporary from a
    // writer that died.
    EXPECT_TRUE(QFile::rename(held, temporary));
    return temporary;
}

void writePlainFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    // An ASSERT here ends only this helper, not the calling test.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

// Runs against the test home, so every folder must both exist and have mode 0700. tempDir must
// also be a separate folder from cacheDir.
TEST(AppDirs, PrivateFoldersAreOwnerOnlyAndOutsideSharedTmp) {
    for (const QString& dir :
         {AppDirs::dataDir(), AppDirs::cacheDir(), AppDirs::tempDir(), AppDirs::configDir(), AppDirs::runtimeDir()}) {
        SCOPED_TRACE(dir.toStdString());
        EXPECT_TRUE(QFileInfo(dir).isDir());
        EXPECT_EQ(modeOf(dir), 0700u);
        // Inside the private home (the checkout itself may well live under
        // /tmp), and never in a shared temporary folder below it.
        ASSERT_TRUE(dir.startsWith(testing_support::testHome() + "/"));
        // Only the part below the home is checked for /tmp/, since the home itself may sit under
        // /tmp.
        EXPECT_FALSE(dir.mid(testing_support::testHome().size()).contains("/tmp/"));
    }
    EXPECT_NE(AppDirs::tempDir(), AppDirs::cacheDir());
}

TEST(Files, WrittenFilesAreOwnerOnlyAndReadBack) {
    const QString dir = testing_support::makeTestFolder("files");
    const QString path = dir + "/UserInfo";
    ASSERT_TRUE(files::writeAtomically(path, "第一版").ok());
    // A new file is 0600, and replacing it keeps 0600 rather than taking the process umask.
    EXPECT_EQ(modeOf(path), 0600u);
    ASSERT_TRUE(files::writeAtomically(path, "second").ok());
    EXPECT_EQ(files::read(path).value(), "second");
    EXPECT_EQ(modeOf(path), 0600u);
    // Counting hidden files too shows that the temporary was renamed into place or removed.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file is left behind";
    EXPECT_TRUE(files::remove(path).ok());
    // Removing a file that is already gone still succeeds.
    EXPECT_TRUE(files::remove(path).ok());
    EXPECT_FALSE(files::read(path).ok());
}

TEST(Files, NamesThatCouldLeaveTheirFolderAreRefused) {
    const QString dir = testing_support::makeTestFolder("names");
    // Refused: empty, dot and dot-dot names, any name with a slash (relative or absolute), and one
    // with a NUL character. Dots elsewhere in a name are allowed, as the next loop shows.
    for (const QString& bad : {QString(""), QString("."), QString(".."), QString("../x"), QString("a/b"),
                               QString("/etc/passwd"), QString("a") + QChar(0) + "b"}) {
        auto path = files::childPath(dir, bad);
        ASSERT_FALSE(path.ok()) << bad.toStdString();
        EXPECT_TRUE(path.error().message.contains("refused"));
    }
    for (const QString& good :
         {QString("KYLUM_HOME_CACHE"), QString("..hidden"), QString("a..b"), QString("视频.mp4")}) {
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
        // Destroying an AtomicFile that was written but never committed leaves the target
        // untouched, and its temporary is cleaned up.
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
    // The error names the full path that was meant to be written, so it can be found from the
    // message alone.
    auto written = files::writeAtomically(dir + "/nope/file", "x");
    ASSERT_FALSE(written.ok());
    EXPECT_TRUE(written.error().message.contains(dir + "/nope/file"));
}

TEST(AppDirs, BaseFoldersMadeUnderHomeAloneAreOwnerOnly) {
    // HOME points at an empty test folder with one base folder already present, so the AppDirs
    // base folders have to be created under it.
    const QString home = testing_support::makeTestFolder("home");
    // One base folder the person already has, shared as they chose.
    ASSERT_TRUE(QDir().mkdir(home + "/.config"));
    ASSERT_EQ(::chmod((home + "/.config").toLocal8Bit().constData(), 0755), 0);
    {
        testing_support::RestoredEnvironment restorer(
            {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"});
        qputenv("HOME", home.toLocal8Bit());
        for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
            qunsetenv(name);
        }
        for (const QString& dir : {AppDirs::dataDir(), AppDirs::cacheDir(), AppDirs::tempDir(), AppDirs::configDir(),
                                   AppDirs::runtimeDir()}) {
            SCOPED_TRACE(dir.toStdString());
            EXPECT_TRUE(dir.startsWith(home + "/"));
            EXPECT_EQ(modeOf(dir), 0700u);
        }
    }
    // Once the restorer's scope ends, the test environment's XDG_DATA_HOME is back.
    EXPECT_EQ(qEnvironmentVariable("XDG_DATA_HOME"), testing_support::testHome() + "/data");
    struct Case {
        const char* folder;
        unsigned mode;
    };
    for (const Case& c :
         {Case{".cache", 0700}, Case{".local", 0700}, Case{".local/share", 0700}, Case{".config", 0755}}) {
        SCOPED_TRACE(c.folder);
        EXPECT_TRUE(QFileInfo(home + "/" + c.folder).isDir());
        EXPECT_EQ(modeOf(home + "/" + c.folder), c.mode);
    }
}

TEST(Files, TheAppsOwnFoldersAreNeverReachedThroughALinkNorTakenFromAnotherUser) {
    const QString root = testing_support::makeTestFolder("planted");
    // Someone else's folder, open to all, that a planted link leads to.
    const QString target = root + "/target";
    ASSERT_TRUE(QDir().mkdir(target));
    ASSERT_EQ(::chmod(target.toLocal8Bit().constData(), 0755), 0);
    const QString base = root + "/base";
    ASSERT_TRUE(QDir().mkdir(base));
    ASSERT_TRUE(QFile::link(target, base + "/app"));
    // The user's own layout may move a folder elsewhere through a link.
    const QString moved = root + "/moved";
    ASSERT_TRUE(QDir().mkdir(moved));
    ASSERT_TRUE(QFile::link(moved, root + "/relocated"));

    struct Case {
        const char* name;
        QString path;
        QString base;
        bool made;
    };
    // A link at the folder's own place, or at or below the base, is refused. A link among the
    // folders above the base is the user's own layout and is followed.
    const Case cases[] = {
        {"a link in the folder's place", base + "/app", QString(), false},
        {"a link below the base", base + "/app/cache", base, false},
        {"a link above the base", root + "/relocated/app", root + "/relocated", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto made = files::ensurePrivateFolder(c.path, c.base);
        EXPECT_EQ(made.ok(), c.made);
        if (!made.ok()) {
            EXPECT_TRUE(made.error().message.contains("link")) << made.error().message.toStdString();
        }
    }
    // The refused link's target is neither chmodded nor written to.
    EXPECT_EQ(modeOf(target), 0755u) << "its mode is left alone";
    EXPECT_TRUE(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    EXPECT_TRUE(QFileInfo(moved + "/app").isDir());
    EXPECT_EQ(modeOf(moved + "/app"), 0700u);

    // Only the superuser can give a folder away to show this.
    if (::geteuid() == 0) {
        const QString given = root + "/given";
        ASSERT_TRUE(QDir().mkdir(given));
        ASSERT_EQ(::chmod(given.toLocal8Bit().constData(), 0755), 0);
        // Gives the folder to a different user id so that its owner is not the running process.
        ASSERT_EQ(::chown(given.toLocal8Bit().constData(), 65534, 65534), 0);
        const auto taken = files::ensurePrivateFolder(given);
        ASSERT_FALSE(taken.ok());
        EXPECT_TRUE(taken.error().message.contains("another user")) << taken.error().message.toStdString();
        // A folder owned by someone else is refused and its mode is left alone, not taken over.
        EXPECT_EQ(modeOf(given), 0755u);
    }
}

TEST(AppDirs, AnAppFolderPlantedAsALinkIsRefusedAndWhereItLeadsLeftAlone) {
    const QString root = testing_support::makeTestFolder("planted-cache");
    const QString target = root + "/target";
    ASSERT_TRUE(QDir().mkdir(target));
    ASSERT_EQ(::chmod(target.toLocal8Bit().constData(), 0755), 0);
    testing_support::RestoredEnvironment restorer({"XDG_CACHE_HOME"});
    qputenv("XDG_CACHE_HOME", (root + "/cache-home").toLocal8Bit());
    ASSERT_TRUE(QDir().mkdir(root + "/cache-home"));
    // The app's own folder inside the cache base is a link to the open folder, as if planted
    // before the app ran.
    ASSERT_TRUE(QFile::link(target, root + "/cache-home/" + AppDirs::appFolder()));

    (void)AppDirs::cacheDir();
    (void)AppDirs::tempDir();
    // Asking for a subfolder must fail on the link rather than create anything inside its target.
    const auto images = AppDirs::cacheSubfolder("images");
    ASSERT_FALSE(images.ok());
    EXPECT_TRUE(images.error().message.contains("link")) << images.error().message.toStdString();
    EXPECT_EQ(modeOf(target), 0755u);
    EXPECT_TRUE(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST(AppDirs, StaleTemporariesAreRemovedFromEveryAppFolderAndNowhereElse) {
    // A nested folder, so the sweep is shown to reach below the top of each app folder.
    ASSERT_TRUE(files::ensurePrivateFolder(AppDirs::dataDir() + "/push/old").ok());
    QStringList stale;
    for (const QString& dir : {AppDirs::dataDir(), AppDirs::dataDir() + "/push/old", AppDirs::cacheDir(),
                               AppDirs::tempDir(), AppDirs::configDir()}) {
        stale << leftBehindTemporary(dir + "/UserInfo", "{\"token\": \"in the clear\"}");
    }
    // Beside the app's folder, in a base folder that is not the app's.
    const QString outside = QFileInfo(AppDirs::dataDir()).absolutePath() + "/.other.atomicwrite-a1B2c3";
    writePlainFile(outside, "another app's");

    auto swept = AppDirs::removeStaleTemporaries();
    ASSERT_TRUE(swept.ok()) << swept.error().message.toStdString();
    // At least as many as were planted: the count may include others already in those folders.
    EXPECT_GE(swept.value(), stale.size());
    for (const QString& path : stale) {
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(outside));
    QFile::remove(outside);
}

TEST(Files, StaleTemporariesAreRemovedBelowTheFolderOnly) {
    const QString root = testing_support::makeTestFolder("sweep");
    const QString beyond = testing_support::makeTestFolder("beyond");
    ASSERT_TRUE(QDir().mkpath(root + "/a/b"));
    // A folder whose own name has the form of a temporary; its contents are swept but the folder
    // stays.
    ASSERT_TRUE(QDir().mkpath(root + "/.d.atomicwrite-abc123"));
    const QStringList stale{leftBehindTemporary(root + "/UserInfo", "token"),
                            leftBehindTemporary(root + "/a/b/Preferences.json", "{}"),
                            leftBehindTemporary(root + "/.d.atomicwrite-abc123/image", "png")};

    // Names a person or another program could give a file.
    const QStringList kept{"UserInfo",
                           "UserInfo.atomicwrite-abc123",
                           ".UserInfo.atomicwrite-abc12",
                           ".UserInfo.atomicwrite-abc1234",
                           ".UserInfo.atomicwrite-abc_12",
                           ".UserInfo.atomicwrite-abc123.bak",
                           ".UserInfo.AbC123",
                           ".Preferences.json.backup",
                           ".atomicwrite-abc123",
                           "..atomicwrite-abc12"};
    for (const QString& name : kept) {
        writePlainFile(root + "/a/" + name, "the person's");
    }
    // Links lead out of the folder: neither they nor what they lead to go.
    writePlainFile(beyond + "/.x.atomicwrite-abc123", "elsewhere");
    writePlainFile(beyond + "/target", "elsewhere");
    // A link to a folder outside is not followed, and a link whose name fits the pattern is not
    // removed, so nothing outside root is touched.
    ASSERT_EQ(::symlink(beyond.toLocal8Bit().constData(), (root + "/a/linked").toLocal8Bit().constData()), 0);
    ASSERT_EQ(::symlink((beyond + "/target").toLocal8Bit().constData(),
                        (root + "/.y.atomicwrite-abc123").toLocal8Bit().constData()),
              0);

    auto swept = files::removeStaleTemporaries(root);
    ASSERT_TRUE(swept.ok()) << swept.error().message.toStdString();
    // Exactly the three planted temporaries, since this folder is private to the test.
    EXPECT_EQ(swept.value(), stale.size());
    for (const QString& path : stale) {
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    }
    for (const QString& name : kept) {
        EXPECT_EQ(files::read(root + "/a/" + name).valueOr({}), "the person's") << name.toStdString();
    }
    EXPECT_TRUE(QFileInfo(root + "/.d.atomicwrite-abc123").isDir());
    EXPECT_EQ(files::read(beyond + "/.x.atomicwrite-abc123").valueOr({}), "elsewhere");
    EXPECT_EQ(files::read(beyond + "/target").valueOr({}), "elsewhere");
    EXPECT_TRUE(QFileInfo(root + "/.y.atomicwrite-abc123").isSymLink());

    // Sweeping again finds nothing, and a folder that does not exist counts as zero, not as an
    // error.
    auto again = files::removeStaleTemporaries(root);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value(), 0);
    auto missing = files::removeStaleTemporaries(root + "/not-there");
    ASSERT_TRUE(missing.ok());
    EXPECT_EQ(missing.value(), 0);
}

TEST(Files, AWriteUnderWayKeepsItsTemporaryThroughASweep) {
    const QString dir = testing_support::makeTestFolder("under-way");
    const QString path = dir + "/UserInfo";
    AtomicFile writer(path);
    ASSERT_TRUE(writer.open().ok());
    ASSERT_TRUE(writer.write("new").ok());
    // The temporary of a writer that is still open is not stale, so the sweep leaves it; otherwise
    // the commit below would fail.
    auto swept = files::removeStaleTemporaries(dir);
    ASSERT_TRUE(swept.ok());
    EXPECT_EQ(swept.value(), 0);
    ASSERT_TRUE(writer.commit().ok());
    EXPECT_EQ(files::read(path).value(), "new");
    // Once committed, a file of the same name is fair game again.
    const QString stale = leftBehindTemporary(path, "old");
    // After the commit, a temporary left behind under the same file name is swept as usual.
    EXPECT_EQ(files::removeStaleTemporaries(dir).valueOr(-1), 1);
    EXPECT_FALSE(QFileInfo::exists(stale));
}

TEST(Files, AFailedWriteRemovesItsTemporary) {
    const QString dir = testing_support::makeTestFolder("failed");
    // A folder with something in it cannot be replaced by a file.
    const QString path = dir + "/record";
    ASSERT_TRUE(QDir().mkpath(path + "/inside"));
    // The rename onto a non-empty folder fails, and the failed write still leaves nothing but the
    // folder behind.
    auto written = files::writeAtomically(path, "content");
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"record"});
}

TEST(Files, AReadThatFailsIsAnErrorWithTheSystemsCode) {
    const QString dir = testing_support::makeTestFolder("reads");
    const QString path = dir + "/record";
    // 200'000 bytes is larger than one read; the whole content must come back.
    ASSERT_TRUE(files::writeAtomically(path, QByteArray(200000, 'x')).ok());
    EXPECT_EQ(files::read(path).valueOr({}), QByteArray(200000, 'x')) << "longer than one piece, read whole";

    auto missing = files::read(dir + "/not-there");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code, ENOENT);

    for (const int err : {EMFILE, ENFILE, EIO}) {
        SCOPED_TRACE(err);
        // Injects the error code for reads of `path` only, so the read of another file below still
        // gives its real ENOENT.
        testing_support::ReadFault fault([&](const QString& read) { return read == path ? err : 0; });
        auto failed = files::read(path);
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.error().code, err);
        EXPECT_TRUE(failed.error().message.contains(path));
        EXPECT_TRUE(files::read(dir + "/not-there").error().code == ENOENT);
    }
    // The fault ends with its scope at the end of each loop pass.
    EXPECT_TRUE(files::read(path).ok()) << "reads normally once the fault is gone";
}

} // namespace files_test
