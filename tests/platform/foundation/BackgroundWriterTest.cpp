/*
 * Tests BackgroundWriter: that a record reported done survives a SIGKILL right after, that writes
 * to one path land in order and are readable at once, and that done callbacks of a dead owner are
 * dropped. It also checks that failed writes leave the old file and no temporary, and that a
 * finished writer works synchronously. contentOf and roundIn stamp each write with its round
 * number, so a file can be traced to one whole write. Done callbacks run on Scheduler::main, so
 * tests call waitUntilIdle and then runUntilIdle before reading outcomes.
 */
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/BackgroundWriter.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Scheduler.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <csignal>
#include <cstdint>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace background_writer_test {

using namespace platform;

namespace {

// Write number `round` of a file `size` bytes long: its number first, then
// filler that changes with it, so a file mixing two writes is told apart.
QByteArray contentOf(int round, qsizetype size) {
    // For round 7 and size 64: "00000007" followed by 56 'h' ('a' + 7). For size 8 there is no
    // filler. left(size) cuts the header when size is below 8, leaving the filler count at zero.
    QByteArray content = QByteArray::number(round).rightJustified(8, '0').left(size);
    content.append(QByteArray(size - content.size(), char('a' + round % 26)));
    return content;
}

// Which write a file holds, or -1 when it is not whole.
int roundIn(const QByteArray& content, qsizetype size) {
    // A wrong length or a file too short to hold the eight-digit number counts as not whole.
    if (content.size() != size || size < 8) {
        return -1;
    }
    bool ok = false;
    const int round = content.left(8).toInt(&ok);
    // Rebuilding the expected content from the number rejects a file whose header and filler came
    // from different writes.
    return ok && content == contentOf(round, size) ? round : -1;
}

QStringList filesIn(const QString& folder) {
    // Hidden and System entries are included so dot-named temporaries show up in before-and-after
    // listings.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

struct Outcomes {
    std::vector<std::optional<Result<void>>> got;

    BackgroundWriter::Done next() {
        // Each callback gets a fixed slot before it can run, so outcomes stay in call order. An
        // empty optional means that callback has not run. Outcomes must outlive every callback,
        // because each one captures this.
        const size_t index = got.size();
        got.emplace_back();
        return [this, index](const Result<void>& outcome) { got[index] = outcome; };
    }
};

} // namespace

// A record reported done is on the disk whatever happens to the process
// right after: a child writes through the real writer, says "done" through
// a pipe from the done callback, and is killed as soon as it has. The file
// then holds that write or a later one, whole.
TEST(BackgroundWriter, ARecordReportedDoneSurvivesAKillRightAfter) {
    const QString folder = testing_support::makeTestFolder("killed");
    BackgroundWriter::shared().waitUntilIdle(); // no lock held across fork
    struct Case {
        qsizetype size;
        int killAfter; // the done reports to wait for
    };
    // Each case gives a file size and the number of done reports the parent reads before killing
    // the child.
    for (const Case& round : std::vector<Case>{{8, 1}, {4096, 3}, {100 * 1024, 2}, {1024 * 1024, 2}}) {
        SCOPED_TRACE(round.size);
        const QString path = folder + "/record-" + QString::number(round.size);
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            // The writer of this process only: the parent's thread is not
            // in the child.
            auto* writer = new BackgroundWriter;
            // Far more turns than the parent waits for, so the kill lands while the child is still
            // writing.
            for (int k = 1; k <= 10000; ++k) {
                // Two writes a turn: the first may be superseded.
                writer->write(path, contentOf(2 * k - 1, round.size), Durability::Record);
                writer->write(path, contentOf(2 * k, round.size), Durability::Record, noOwner,
                              [fd = pipeFds[1], k](const Result<void>& outcome) {
                                  // Only the even round of each turn reports, sending its round
                                  // number, or -1 on failure, as a 4-byte integer through the
                                  // pipe.
                                  const std::int32_t done = outcome ? 2 * k : -1;
                                  (void)!::write(fd, &done, sizeof done);
                              });
                // The done callback runs on the child's main queue, so it is drained each turn
                // before the next writes are queued.
                writer->waitUntilIdle();
                Scheduler::main().runUntilIdle();
            }
            ::_exit(0);
        }
        ::close(pipeFds[1]);
        std::int32_t reported = 0;
        // Keeps the last round number reported done; reports arrive in increasing order.
        for (int reports = 0; reports < round.killAfter;) {
            std::int32_t done = 0;
            ASSERT_EQ(::read(pipeFds[0], &done, sizeof done), ssize_t(sizeof done));
            ASSERT_GT(done, 0) << "a write failed in the child";
            reported = done;
            ++reports;
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(pipeFds[0]);
        EXPECT_TRUE(WIFSIGNALED(status));

        const auto content = files::read(path);
        ASSERT_TRUE(content.ok());
        const int held = roundIn(content.value(), round.size);
        // A torn file gives -1, which fails this check since every report is positive.
        EXPECT_GE(held, reported) << "held " << held << ", reported done " << reported;
        EXPECT_EQ(::access(QFile::encodeName(path).constData(), R_OK), 0);
    }
}

TEST(BackgroundWriter, WritesOfOneFileLandInOrderAndReadsSeeTheLastOneAtOnce) {
    const QString folder = testing_support::makeTestFolder("order");
    const QString path = folder + "/file";
    auto& writer = BackgroundWriter::shared();
    Outcomes outcomes;
    for (int round = 1; round <= 50; ++round) {
        // Odd rounds are Record and even rounds Cache, so both durabilities share one file's
        // queue.
        writer.write(path, contentOf(round, 64), round % 2 ? Durability::Record : Durability::Cache, noOwner,
                     outcomes.next());
        // The read comes straight after queuing, so the write is visible before the writer's
        // thread has run.
        ASSERT_EQ(files::read(path).valueOr({}), contentOf(round, 64)) << "read back before it is on the disk";
    }
    writer.remove(path, Durability::Record, noOwner, outcomes.next());
    // A queued remove is visible at once too: the file reads as missing with ENOENT.
    EXPECT_FALSE(files::exists(path));
    EXPECT_EQ(files::read(path).error().code, ENOENT);
    writer.write(path, contentOf(99, 64), Durability::Cache, noOwner, outcomes.next());
    EXPECT_TRUE(files::exists(path));

    writer.waitUntilIdle();
    // Once idle, the writer holds nothing pending for the path.
    EXPECT_FALSE(writer.pending(path).has_value());
    for (const auto& outcome : outcomes.got) {
        EXPECT_FALSE(outcome.has_value()) << "done runs on the main queue, not on the writer's thread";
    }
    Scheduler::main().runUntilIdle();
    for (const auto& outcome : outcomes.got) {
        ASSERT_TRUE(outcome.has_value());
        EXPECT_TRUE(outcome->ok());
    }
    EXPECT_EQ(files::read(path).valueOr({}), contentOf(99, 64));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The file ends up readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(filesIn(folder), QStringList{"file"}) << "no temporary left";
}

TEST(BackgroundWriter, ADoneCallbackOfAnOwnerThatDiedNeverRuns) {
    const QString path = testing_support::makeTestFolder("owner") + "/file";
    bool ran = false;
    {
        // The Lifetime ends before the writer's thread or the main queue runs, so the callback is
        // dropped while the write itself still lands.
        Lifetime lifetime;
        BackgroundWriter::shared().write(path, "x", Durability::Record, lifetime.owner(),
                                         [&](const Result<void>&) { ran = true; });
    }
    BackgroundWriter::shared().waitUntilIdle();
    Scheduler::main().runUntilIdle();
    EXPECT_FALSE(ran);
    EXPECT_EQ(files::read(path).valueOr({}), "x");
}

// A write that fails reports it, leaves the old file as it was, removes its
// own temporary and sweeps what earlier writes cut short left in the app's
// folders.
TEST(BackgroundWriter, AFailedWriteIsReportedAndLeavesTheOldFileAndNoTemporary) {
    const QString folder = testing_support::makeTestFolder("failing");
    struct Case {
        const char* name;
        QString path;
        bool needsNonRoot;
    };
    // The folder gets "old" written in it while writable; it is made read-only (0500) below so
    // that no temporary can be created there.
    ASSERT_TRUE(files::ensurePrivateFolder(folder + "/readonly").ok());
    ASSERT_TRUE(files::writeAtomically(folder + "/readonly/file", "old").ok());
    ASSERT_TRUE(QDir().mkpath(folder + "/dir/is-a-folder"));
    const std::vector<Case> cases{
        {"read-only folder", folder + "/readonly/file", true},
        {"path is a folder", folder + "/dir/is-a-folder", false},
        {"folder is missing", folder + "/missing/file", false},
    };
    ::chmod(QFile::encodeName(folder + "/readonly").constData(), 0500);
    // Permission checks do not stop root, so the read-only case is skipped under it.
    const bool root = ::geteuid() == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsNonRoot && root) {
            continue; // the owner of everything writes anywhere
        }
        const QString parent = QFileInfo(c.path).absolutePath();
        const QStringList before = filesIn(parent);
        // A leftover named like a cut-short atomic write's temporary in the app's data folder,
        // which a failed write is expected to sweep.
        const QString stale = AppDirs::dataDir() + "/.UserInfo.atomicwrite-Ab12Cd";
        ASSERT_TRUE(files::writeAtomically(stale, "cut short").ok());

        Outcomes outcomes;
        // 100 KiB, written into each failing location in turn.
        BackgroundWriter::shared().write(c.path, QByteArray(100 * 1024, 'n'), Durability::Record, noOwner,
                                         outcomes.next());
        BackgroundWriter::shared().waitUntilIdle();
        Scheduler::main().runUntilIdle();
        ASSERT_TRUE(outcomes.got.front().has_value());
        EXPECT_FALSE(outcomes.got.front()->ok());
        // The listing matches the one taken before the write, so neither a temporary nor a changed
        // file is left beside it.
        EXPECT_EQ(filesIn(parent), before) << "the old file as it was, no temporary beside it";
        EXPECT_FALSE(files::exists(stale)) << "a failed write sweeps the app's folders";
    }
    EXPECT_EQ(files::read(folder + "/readonly/file").valueOr({}), "old");
    // The folder standing at the file's path is still a folder.
    EXPECT_TRUE(QFileInfo(folder + "/dir/is-a-folder").isDir());
    ::chmod(QFile::encodeName(folder + "/readonly").constData(), 0700);
}

TEST(BackgroundWriter, AfterFinishingWritesAreDoneAtOnceOnTheCallersThread) {
    const QString path = testing_support::makeTestFolder("finished") + "/file";
    // A writer of its own, so finishing it does not stop the shared one.
    BackgroundWriter writer;
    writer.write(path, "queued", Durability::Record);
    // finish completes the write handed over before it.
    writer.finish();
    EXPECT_EQ(files::read(path).valueOr({}), "queued") << "finish waits for what was handed over";
    // After finish, a write lands before the call returns, without a wait.
    writer.write(path, "late", Durability::Cache);
    EXPECT_EQ(files::read(path).valueOr({}), "late");
    // writeAndWait returns the write's own result.
    EXPECT_TRUE(writer.writeAndWait(path, "later", Durability::Record).ok());
    EXPECT_EQ(files::read(path).valueOr({}), "later");
}

} // namespace background_writer_test
