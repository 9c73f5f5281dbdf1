#include "platform/security/SecretStore.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>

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

// The keyring's jobs answer asynchronously over D-Bus; callers need the answer
// now (the signed-in state is read at start), so each job runs in a local
// event loop for a bounded time.
class KeychainSecretStore final : public SecretStore {
public:
    KeychainSecretStore(QString service, int timeoutMilliseconds)
        : service_(std::move(service)), timeoutMilliseconds_(timeoutMilliseconds) {}

    ReadResult read(const QString& key) override {
        auto* job = new QKeychain::ReadPasswordJob(service_);
        job->setKey(key);
        ReadResult result;
        result.status = run(job, [&] { result.secret = job->binaryData(); });
        return result;
    }

    Status write(const QString& key, const QByteArray& secret) override {
        auto* job = new QKeychain::WritePasswordJob(service_);
        job->setKey(key);
        job->setBinaryData(secret);
        return run(job, [] {});
    }

    Status remove(const QString& key) override {
        auto* job = new QKeychain::DeletePasswordJob(service_);
        job->setKey(key);
        return run(job, [] {});
    }

private:
    // Takes the job. `onOk` reads its answer before it goes. A job that has
    // not finished in time counts as no keyring and is left to delete itself
    // whenever it ends.
    template <class OnOk>
    Status run(QKeychain::Job* job, OnOk&& onOk) {
        job->setAutoDelete(false);
        job->setInsecureFallback(false);
        QEventLoop loop;
        bool finished = false;
        QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
            finished = true;
            loop.quit();
        });
        QTimer::singleShot(timeoutMilliseconds_, &loop, &QEventLoop::quit);
        job->start();
        if (!finished) {
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
        if (!finished) {
            job->setAutoDelete(true);
            return Status::NoKeyring;
        }
        const Status status = statusOf(job->error());
        if (status == Status::Ok) {
            onOk();
        }
        delete job;
        return status;
    }

    QString service_;
    int timeoutMilliseconds_;
};

} // namespace

std::shared_ptr<SecretStore> SecretStore::system(const QString& service, int timeoutMilliseconds) {
    // Test runs (and people who want it) keep the user's real keyring out
    // of reach: the app then behaves as on a machine without one.
    if (qEnvironmentVariable("KYLUM_KEYRING") == QLatin1String("off")) {
        return std::make_shared<MemorySecretStore>(false);
    }
    return std::make_shared<KeychainSecretStore>(service, timeoutMilliseconds);
}

SecretStore::ReadResult MemorySecretStore::read(const QString& key) {
    if (!available_) {
        return {};
    }
    const auto found = entries_.find(key);
    if (found == entries_.end()) {
        return {Status::NotFound, {}};
    }
    return {Status::Ok, found->second};
}

SecretStore::Status MemorySecretStore::write(const QString& key, const QByteArray& secret) {
    if (!available_) {
        return Status::NoKeyring;
    }
    entries_[key] = secret;
    return Status::Ok;
}

SecretStore::Status MemorySecretStore::remove(const QString& key) {
    if (!available_) {
        return Status::NoKeyring;
    }
    return entries_.erase(key) > 0 ? Status::Ok : Status::NotFound;
}

} // namespace platform
