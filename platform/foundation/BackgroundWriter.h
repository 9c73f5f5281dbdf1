#pragma once

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Lifetime.h"

#include <QByteArray>
#include <QHashFunctions> // std::hash<QString>, for the map below
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace platform {

// Writes whole files on a thread of its own, so the main thread never waits
// for the disk.
//
// - Durability: a Record write is reported done only once its content and
//   its folder's entry are on the disk; a Cache write once it has been
//   renamed into place (see Durability).
// - Order: writes of one file are applied in the order they were handed
//   over. A write still waiting its turn is superseded by a later write or
//   removal of the same file: only the later one is applied, and both are
//   reported done with its outcome. What was reported done is never undone
//   (a later write of the same file is what replaces it).
// - Reads: files::read and files::exists see what the last write handed
//   over for a file leaves there while it is still waiting or under way, so
//   the app never reads back older content than it wrote.
// - Failure: the old file stays as it was and the write's temporary is
//   removed. The stale temporaries of the app's folders are swept as well:
//   a full disk is the likeliest cause, and they take room.
// - Done runs on the main queue (Scheduler::main()) unless its owner died.
//
// The thread starts with the first write (or startThread()). finish() (at app exit) waits for
// every write handed over and ends it; the shared writer also finishes when
// the process exits.
class BackgroundWriter {
public:
    using Done = std::function<void(const Result<void>& outcome)>;

    // What a pending write of a file leaves there.
    struct Pending {
        bool removed = false;
        QByteArray content;
    };

    // Never destroyed: it answers until the very end of the process.
    static BackgroundWriter& shared();

    BackgroundWriter();
    // Finishes first.
    ~BackgroundWriter();
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // Replaces the file's content (mode 0600) once the writes before it
    // are done.
    void write(const QString& path, QByteArray data, Durability durability, Owner owner = noOwner, Done done = {});
    // Removes the file (one that is not there is removed already).
    void remove(const QString& path, Durability durability, Owner owner = noOwner, Done done = {});
    // Hands a write over and waits until it is applied: for exit, and for
    // the rare caller that cannot go on before the disk has answered.
    Result<void> writeAndWait(const QString& path, QByteArray data, Durability durability);
    // Sweeps the app's folders of stale temporaries
    // (AppDirs::removeStaleTemporaries) after the writes handed over before.
    void removeStaleTemporaries();
    // Runs `work` on the writer's thread, after what was handed over before
    // and before what comes after: for a file kept some other way than
    // written whole (an append-only record), which must not be written
    // whole by this writer too. Done at exit like the writes.
    void perform(std::function<void()> work);

    // Starts the thread now rather than with the first write, which may
    // come from the main thread while another thread loads a library (see
    // Scheduler::startBackgroundThreads).
    void startThread();

    // Waits until everything handed over is applied. The done callbacks are
    // then on the main queue, still to run.
    void waitUntilIdle();
    // Waits for every write handed over, then ends the thread. A write
    // handed over later is done at once on the caller's thread and reports
    // to nobody: the app is going away.
    void finish();

    // What the last write handed over for `path` leaves there, while it is
    // waiting or under way; nothing when no write of the file is pending.
    std::optional<Pending> pending(const QString& path) const;
    // The same for the shared writer, which this never makes.
    static std::optional<Pending> pendingInShared(const QString& path);

private:
    struct Job;

    std::shared_ptr<Job> enqueue(std::shared_ptr<Job> job);
    void run();
    static Result<void> apply(const Job& job);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable progress_;
    std::deque<std::shared_ptr<Job>> queue_;
    // The queued writes not yet started, by file: where a later write of
    // the same file goes.
    std::unordered_map<QString, std::shared_ptr<Job>> waiting_;
    std::shared_ptr<Job> current_;
    std::thread thread_;
    bool finishing_ = false;
    bool stopped_ = false;
};

} // namespace platform
