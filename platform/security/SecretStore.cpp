#include "platform/security/SecretStore.h"

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/AppIdentity.h"
#include "platform/foundation/Scheduler.h"
#include "platform/security/RememberingSecretStore.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <future>
#include <utility>
#include <unordered_map>

namespace platform {

namespace {

SecretStore::Status statusOf(QKeychain::Error error) {
    switch (error) {
    case QKeychain::NoError:
        return SecretStore::Status::Ok;
    case QKeychain::EntryNotFound:
        return SecretStore::Status::NotFound;
    default:
        // Denied, no backend, D-Bus trouble: to the caller all of these mean
        // the secret cannot be kept there.
        return SecretStore::Status::NoKeyring;
    }
}

// The thread every keyring job of the process runs on. The keyring library
// runs its jobs one at a time from a queue that belongs to the thread of the
// first job ever started, and answers through that thread's event loop; so
// all jobs start on one thread, and it is not the main one: waiting for the
// keyring never runs the app's own work. It lives as long as the process,
// since a job may still be talking to the keyring at exit.
class KeyringThread {
public:
    static KeyringThread& shared() {
        static auto* thread = new KeyringThread;
        return *thread;
    }

    // Runs `work` on the keyring thread, after everything posted before it.
    void post(std::function<void()> work) {
        QMetaObject::invokeMethod(context_, std::move(work), Qt::QueuedConnection);
    }

private:
    KeyringThread() : thread_(new QThread), context_(new QObject) {
        thread_->setObjectName(QStringLiteral("keyring"));
        context_->moveToThread(thread_);
        thread_->start();
    }

    QThread* thread_;
    QObject* context_;
};

// A job's answer, handed over once.
struct JobAnswer {
    SecretStore::Status status = SecretStore::Status::NoKeyring;
    QByteArray secret;
};
using AnswerFn = std::function<void(const JobAnswer&)>;

enum class JobKind { Read, Write, Remove };

// On the keyring thread: starts one job and answers exactly once, when it
// finishes or when the time-out passes, whichever comes first. A job that
// outlives its time-out deletes itself whenever it ends.
void startJob(JobKind kind, const QString& service, const QString& key, const QByteArray& secret,
              int timeoutMilliseconds, AnswerFn answer) {
    QKeychain::Job* job = nullptr;
    switch (kind) {
    case JobKind::Read:
        job = new QKeychain::ReadPasswordJob(service);
        break;
    case JobKind::Write: {
        auto* write = new QKeychain::WritePasswordJob(service);
        write->setBinaryData(secret);
        job = write;
        break;
    }
    case JobKind::Remove:
        job = new QKeychain::DeletePasswordJob(service);
        break;
    }
    job->setKey(key);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);

    auto answered = std::make_shared<bool>(false);
    QObject::connect(job, &QKeychain::Job::finished, job, [answered, answer, kind](QKeychain::Job* finished) {
        if (std::exchange(*answered, true)) {
            return;
        }
        JobAnswer result{statusOf(finished->error()), {}};
        if (kind == JobKind::Read && result.status == SecretStore::Status::Ok) {
            result.secret = static_cast<QKeychain::ReadPasswordJob*>(finished)->binaryData();
        }
        answer(result);
    });
    // Tied to the job: once it has finished and gone, there is nothing left
    // to time out.
    QTimer::singleShot(timeoutMilliseconds, job, [answered, answer] {
        if (!std::exchange(*answered, true)) {
            answer(JobAnswer{});
        }
    });
    job->start();
}

// The keyring itself. A read at start waits `readMilliseconds` at most; the
// other operations are given `giveUpMilliseconds`, long enough for a person
// to answer a prompt, since the store in front of this one answers its
// callers in time anyway and waits for the real answer to learn whether the
// keyring can be had.
class KeychainSecretStore final : public SecretStore {
public:
    KeychainSecretStore(QString service, int readMilliseconds, int giveUpMilliseconds)
        : service_(std::move(service)), timeoutMilliseconds_(readMilliseconds), giveUpMilliseconds_(giveUpMilliseconds),
          pending_(std::make_shared<Pending>()) {
        // The keyring's thread starts with the store, as the app starts:
        // started by the first job, it would be started on the main thread
        // whenever that comes, and starting a thread waits for as long as
        // another thread is loading a library.
        KeyringThread::shared();
    }

    void read(const QString& key, ReadDone done) override {
        start(JobKind::Read, key, {}, [done = std::move(done)](const JobAnswer& answer) {
            if (done) {
                done(ReadResult{answer.status, answer.secret});
            }
        });
    }

    void write(const QString& key, const QByteArray& secret, Done done) override {
        start(JobKind::Write, key, secret, [done = std::move(done)](const JobAnswer& answer) {
            if (done) {
                done(answer.status);
            }
        });
    }

    void remove(const QString& key, Done done) override {
        start(JobKind::Remove, key, {}, [done = std::move(done)](const JobAnswer& answer) {
            if (done) {
                done(answer.status);
            }
        });
    }

    ReadResult readSynchronously(const QString& key) override {
        auto promise = std::make_shared<std::promise<JobAnswer>>();
        std::future<JobAnswer> future = promise->get_future();
        KeyringThread::shared().post([service = service_, key, timeout = timeoutMilliseconds_, promise] {
            startJob(JobKind::Read, service, key, {}, timeout,
                     [promise](const JobAnswer& answer) { promise->set_value(answer); });
        });
        // The keyring thread answers within the time-out by itself; the
        // margin covers a thread that is slow to pick the job up.
        const auto bound = std::chrono::milliseconds(timeoutMilliseconds_ + kPickUpMarginMilliseconds);
        if (future.wait_for(bound) != std::future_status::ready) {
            return {};
        }
        const JobAnswer answer = future.get();
        return ReadResult{answer.status, answer.secret};
    }

private:
    static constexpr int kPickUpMarginMilliseconds = 1000;

    // The callers' completions stay on the main thread; the keyring thread
    // only ever sees an id, so no caller's state is copied or destroyed
    // there.
    struct Pending {
        std::uint64_t nextId = 1;
        std::unordered_map<std::uint64_t, std::function<void(const JobAnswer&)>> completions;
    };

    void start(JobKind kind, const QString& key, const QByteArray& secret,
               std::function<void(const JobAnswer&)> completion) {
        const std::uint64_t id = pending_->nextId++;
        pending_->completions.emplace(id, std::move(completion));
        std::weak_ptr<Pending> weak = pending_;
        KeyringThread::shared().post([service = service_, key, secret, kind, id, weak, timeout = giveUpMilliseconds_] {
            startJob(kind, service, key, secret, timeout, [weak, id](const JobAnswer& answer) {
                Scheduler::main().async([weak, id, answer] {
                    const auto pending = weak.lock();
                    if (!pending) {
                        return;
                    }
                    const auto found = pending->completions.find(id);
                    if (found == pending->completions.end()) {
                        return;
                    }
                    auto completion = std::move(found->second);
                    pending->completions.erase(found);
                    completion(answer);
                });
            });
        });
    }

    QString service_;
    int timeoutMilliseconds_;
    int giveUpMilliseconds_;
    std::shared_ptr<Pending> pending_;
};

} // namespace

std::shared_ptr<SecretStore> SecretStore::system(const QString& service, int timeoutMilliseconds) {
    // Test runs (and people who want it) keep the user's real keyring out
    // of reach: the app then behaves as on a machine without one.
    if (qEnvironmentVariable(qPrintable(AppIdentity::environmentName(QStringLiteral("keyring"))))
        == QLatin1String("off")) {
        return std::make_shared<MemorySecretStore>(false);
    }
    // Asked at most once: a keyring the person turned down (or that cannot
    // be had) is not asked again at the next start either.
    auto keyring = std::make_shared<KeychainSecretStore>(service, timeoutMilliseconds, kGiveUpMilliseconds);
    const QString marker = AppDirs::dataDir() + QLatin1Char('/') + QLatin1String(kDeclinedMarkerName);
    return std::make_shared<RememberingSecretStore>(std::move(keyring), marker, timeoutMilliseconds / 1000.0);
}

MemorySecretStore::MemorySecretStore(bool available, double secondsPerAnswer)
    : available_(available), secondsPerAnswer_(std::max(0.0, secondsPerAnswer)) {}

void MemorySecretStore::read(const QString& key, ReadDone done) {
    start(Operation{Kind::Read, key, {}}, std::move(done));
}

void MemorySecretStore::write(const QString& key, const QByteArray& secret, Done done) {
    start(Operation{Kind::Write, key, secret}, [done = std::move(done)](const ReadResult& result) {
        if (done) {
            done(result.status);
        }
    });
}

void MemorySecretStore::remove(const QString& key, Done done) {
    start(Operation{Kind::Remove, key, {}}, [done = std::move(done)](const ReadResult& result) {
        if (done) {
            done(result.status);
        }
    });
}

SecretStore::ReadResult MemorySecretStore::readSynchronously(const QString& key) {
    ++asked_;
    // Behind every operation already started, as a keyring would queue it.
    std::map<QString, QByteArray> entries = entries_;
    for (const auto& [id, operation] : pending_) {
        (void)perform(operation, entries);
    }
    return perform(Operation{Kind::Read, key, {}}, entries);
}

SecretStore::ReadResult MemorySecretStore::perform(const Operation& operation,
                                                   std::map<QString, QByteArray>& entries) const {
    if (!available_) {
        return {};
    }
    switch (operation.kind) {
    case Kind::Read: {
        const auto found = entries.find(operation.key);
        if (found == entries.end()) {
            return {Status::NotFound, {}};
        }
        return {Status::Ok, found->second};
    }
    case Kind::Write:
        entries[operation.key] = operation.secret;
        return {Status::Ok, {}};
    case Kind::Remove:
        return {entries.erase(operation.key) > 0 ? Status::Ok : Status::NotFound, {}};
    }
    return {};
}

void MemorySecretStore::start(Operation operation, std::function<void(const ReadResult&)> answer) {
    Scheduler& scheduler = Scheduler::main();
    const double now = scheduler.now();
    // Answers queue behind the ones still waiting. The bound keeps a clock
    // that a test set back from leaving answers due far in the future.
    const double queuedUntil = std::min(lastAnswerDue_, now + secondsPerAnswer_ * static_cast<double>(pending_.size()));
    lastAnswerDue_ = std::max(now, queuedUntil) + secondsPerAnswer_;
    const std::uint64_t id = nextOperation_++;
    ++asked_;
    pending_.emplace(id, std::move(operation));
    scheduler.after(lastAnswerDue_ - now, alive_, [this, id, answer = std::move(answer)] {
        auto started = pending_.extract(id);
        if (!started) {
            return;
        }
        const ReadResult result = perform(started.mapped(), entries_);
        if (answer) {
            answer(result);
        }
    });
}

} // namespace platform
