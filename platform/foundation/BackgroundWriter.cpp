/*
 * Runs whole-file writes, removals, sweeps and handed-over work one at a time on a single thread,
 * fed from a queue that one mutex guards. Until they start, writes and removals are also indexed
 * by normalised path in waiting_, so a later job for the same file merges into the waiting one.
 * current_ holds the job being applied, so pending() can show content not yet on the disk.
 * finish() sets finishing_; the thread drains the queue, sets stopped_ and ends, and from then on
 * enqueue() applies each job on the caller's thread. Completion is signalled through progress_,
 * and done callbacks are posted to the main scheduler.
 */
#include "platform/foundation/BackgroundWriter.h"

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/ThreadPriority.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace platform {

// Shared by the queue, waiting_, current_ and any writeAndWait caller. dones is a list because a
// superseded job hands its callbacks to the job that replaces it. finished and outcome are written
// under the mutex for those who wait on them.
struct BackgroundWriter::Job {
    enum class Kind { Write, Remove, Sweep, Work };

    Kind kind = Kind::Write;
    QString path;
    std::function<void()> work; // Kind::Work
    QByteArray data;
    Durability durability = Durability::Cache;
    std::vector<std::pair<Owner, Done>> dones;
    bool finished = false;
    Result<void> outcome;
};

namespace {

// Published by shared() so that pendingInShared() can ask the writer without creating it; null
// until then.
std::atomic<BackgroundWriter*> sharedWriter{nullptr};

// One name per file, however the caller spelt it.
QString fileKey(const QString& path) {
    // For example a relative "a/../b.json" with /data as the working folder becomes
    // "/data/b.json", so both spellings find the same waiting job.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

Error fileError(const QString& what, const QString& path, int err) {
    return Error{QStringLiteral("File"), err,
                 QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(err)))};
}

void syncFolderOf(const QString& path) {
    const int dir =
        ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void sweepAppFolders() {
    if (auto swept = AppDirs::removeStaleTemporaries(); !swept.ok()) {
        qWarning("writer: %s", qPrintable(swept.error().message));
    }
}

} // namespace

BackgroundWriter& BackgroundWriter::shared() {
    // Allocated and never deleted, so pending() still answers while static objects are being
    // destroyed.
    static BackgroundWriter* const writer = [] {
        auto* made = new BackgroundWriter;
        sharedWriter.store(made);
        // Registered after the main scheduler was made (the constructor
        // makes sure of it), so this runs before the scheduler goes.
        std::atexit([] { sharedWriter.load()->finish(); });
        return made;
    }();
    return *writer;
}

BackgroundWriter::BackgroundWriter() {
    // Done callbacks go through the main scheduler, which must therefore
    // outlive every writer.
    (void)Scheduler::main();
}

BackgroundWriter::~BackgroundWriter() {
    finish();
}

void BackgroundWriter::write(const QString& path, QByteArray data, Durability durability, Owner owner, Done done) {
    auto job = std::make_shared<Job>();
    job->path = fileKey(path);
    job->data = std::move(data);
    job->durability = durability;
    job->dones.emplace_back(std::move(owner), std::move(done));
    enqueue(std::move(job));
}

void BackgroundWriter::remove(const QString& path, Durability durability, Owner owner, Done done) {
    auto job = std::make_shared<Job>();
    job->kind = Job::Kind::Remove;
    job->path = fileKey(path);
    job->durability = durability;
    job->dones.emplace_back(std::move(owner), std::move(done));
    enqueue(std::move(job));
}

Result<void> BackgroundWriter::writeAndWait(const QString& path, QByteArray data, Durability durability) {
    auto job = std::make_shared<Job>();
    job->path = fileKey(path);
    job->data = std::move(data);
    job->durability = durability;
    // enqueue() may return an earlier waiting job that this one merged into; waiting on it covers
    // this write, since it now carries this data.
    const auto applied = enqueue(std::move(job));
    std::unique_lock lock(mutex_);
    // Once the writer has stopped, the job is finished before enqueue() returns and the wait ends
    // at once.
    progress_.wait(lock, [&] { return applied->finished; });
    return applied->outcome;
}

void BackgroundWriter::removeStaleTemporaries() {
    auto job = std::make_shared<Job>();
    job->kind = Job::Kind::Sweep;
    enqueue(std::move(job));
}

void BackgroundWriter::perform(std::function<void()> work) {
    auto job = std::make_shared<Job>();
    job->kind = Job::Kind::Work;
    job->work = std::move(work);
    enqueue(std::move(job));
}

void BackgroundWriter::startThread() {
    std::lock_guard lock(mutex_);
    // Does nothing once stopped, or when a thread runs already, including one started by
    // enqueue().
    if (!stopped_ && !thread_.joinable()) {
        thread_ = std::thread([this] { run(); });
    }
}

std::shared_ptr<BackgroundWriter::Job> BackgroundWriter::enqueue(std::shared_ptr<Job> job) {
    std::unique_lock lock(mutex_);
    // After finish() there is no thread: the job is applied here, outside the lock, and its
    // callbacks are dropped without being called.
    if (stopped_) {
        lock.unlock();
        job->outcome = apply(*job);
        job->dones.clear();
        lock.lock();
        job->finished = true;
        return job;
    }
    if (!thread_.joinable()) {
        thread_ = std::thread([this] { run(); });
    }
    // Sweeps and work have no file and are never merged, so each keeps its own place in the queue.
    if (job->kind != Job::Kind::Sweep && job->kind != Job::Kind::Work) {
        if (const auto found = waiting_.find(job->path); found != waiting_.end()) {
            // Superseded before it started: the later content goes in its
            // place, as carefully as the more careful of the two asks.
            Job& earlier = *found->second;
            // The kind follows too, so a removal replaces a waiting write and a write replaces a
            // waiting removal; a removal brings empty data.
            earlier.kind = job->kind;
            earlier.data = std::move(job->data);
            // Durability only rises: a waiting Cache write superseded by a Record write becomes
            // Record, and a Record superseded by a Cache write stays Record.
            if (job->durability == Durability::Record) {
                earlier.durability = Durability::Record;
            }
            for (auto& done : job->dones) {
                earlier.dones.push_back(std::move(done));
            }
            return found->second;
        }
        waiting_.emplace(job->path, job);
    }
    queue_.push_back(job);
    wake_.notify_one();
    return job;
}

void BackgroundWriter::run() {
    giveWayToInterface();
    std::unique_lock lock(mutex_);
    for (;;) {
        // When finishing, the queue is still drained first; the thread stops only once it is
        // empty.
        wake_.wait(lock, [this] { return !queue_.empty() || finishing_; });
        if (queue_.empty()) {
            // From here enqueue() applies jobs inline, and waitUntilIdle() and writeAndWait()
            // callers are released.
            stopped_ = true;
            progress_.notify_all();
            return;
        }
        std::shared_ptr<Job> job = std::move(queue_.front());
        queue_.pop_front();
        if (job->kind != Job::Kind::Sweep && job->kind != Job::Kind::Work) {
            // Taken out of waiting_ before it runs, so a write handed over now queues a job of its
            // own instead of changing data already being written.
            waiting_.erase(job->path);
        }
        // Kept so that pending() still finds this job's content while it is applied with the lock
        // released.
        current_ = job;
        lock.unlock();

        Result<void> outcome = apply(*job);
        // On the main queue before anyone waiting for the writer to be idle
        // goes on.
        for (auto& [owner, done] : job->dones) {
            if (done) {
                Scheduler::main().async(std::move(owner), [done = std::move(done), outcome] { done(outcome); });
            }
        }
        job->dones.clear();

        lock.lock();
        job->outcome = std::move(outcome);
        job->finished = true;
        current_.reset();
        progress_.notify_all();
    }
}

Result<void> BackgroundWriter::apply(const Job& job) {
    Result<void> outcome;
    switch (job.kind) {
    case Job::Kind::Sweep:
        sweepAppFolders();
        return {};
    case Job::Kind::Work:
        job.work();
        return {};
    case Job::Kind::Remove:
        // A file that is already absent counts as removed.
        if (::unlink(QFile::encodeName(job.path).constData()) != 0 && errno != ENOENT) {
            outcome = fileError(QStringLiteral("cannot remove"), job.path, errno);
        } else if (job.durability == Durability::Record) {
            syncFolderOf(job.path);
        }
        break;
    case Job::Kind::Write: {
        // Each step runs only if the one before succeeded; AtomicFile's destructor discards the
        // temporary when one failed.
        AtomicFile file(job.path);
        outcome = file.open();
        if (outcome) {
            outcome = file.write(job.data);
        }
        if (outcome) {
            outcome = file.commit(job.durability);
        }
        break;
    }
    }
    if (!outcome) {
        sweepAppFolders();
    }
    return outcome;
}

void BackgroundWriter::waitUntilIdle() {
    std::unique_lock lock(mutex_);
    // Also returns once the thread has stopped, since nothing will run from the queue after that.
    progress_.wait(lock, [this] { return (queue_.empty() && !current_) || stopped_; });
}

void BackgroundWriter::finish() {
    {
        std::lock_guard lock(mutex_);
        // No thread was ever started, or it was joined by an earlier call: marking it stopped
        // makes later jobs run inline, and there is nothing to join.
        if (!thread_.joinable()) {
            stopped_ = true;
            return;
        }
        finishing_ = true;
        wake_.notify_all();
    }
    // Joined outside the lock, which the thread needs in order to drain the queue.
    thread_.join();
}

std::optional<BackgroundWriter::Pending> BackgroundWriter::pending(const QString& path) const {
    {
        // Most reads come when nothing is being written.
        std::lock_guard lock(mutex_);
        if (waiting_.empty() && !current_) {
            return std::nullopt;
        }
    }
    // The key is computed with the lock released, so other threads are not held up by it; the
    // lookup below takes the lock again.
    const QString key = fileKey(path);
    std::lock_guard lock(mutex_);
    const Job* job = nullptr;
    // A waiting job is checked first: it was handed over after the one under way, so its content
    // is the newer.
    if (const auto found = waiting_.find(key); found != waiting_.end()) {
        job = found->second.get();
    } else if (current_ && (current_->kind == Job::Kind::Write || current_->kind == Job::Kind::Remove)
               && current_->path == key) {
        job = current_.get();
    }
    if (job == nullptr) {
        return std::nullopt;
    }
    return Pending{job->kind == Job::Kind::Remove, job->data};
}

std::optional<BackgroundWriter::Pending> BackgroundWriter::pendingInShared(const QString& path) {
    BackgroundWriter* writer = sharedWriter.load();
    return writer ? writer->pending(path) : std::nullopt;
}

} // namespace platform
