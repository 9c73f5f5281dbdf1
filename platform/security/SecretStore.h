#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>

namespace platform {

// Small secrets (tokens, passwords) kept out of plain files: the system
// keyring where one answers, and an in-memory store for tests. Calls are
// synchronous; the keyring implementation waits for the keyring's answer for
// a bounded time and reports NoKeyring when none came, so callers can fall
// back to their own storage. Main thread only.
class SecretStore {
public:
    enum class Status {
        Ok,
        NotFound,  // the keyring answered: there is no such entry
        NoKeyring, // no keyring answered (none running, locked, refused, timed out)
    };
    struct ReadResult {
        Status status = Status::NoKeyring;
        QByteArray secret; // only with Ok
    };

    virtual ~SecretStore() = default;

    virtual ReadResult read(const QString& key) = 0;
    virtual Status write(const QString& key, const QByteArray& secret) = 0;
    // Removing an entry that is not there gives NotFound.
    virtual Status remove(const QString& key) = 0;

    // The session's keyring (Secret Service), entries filed under `service`.
    // With KYLUM_KEYRING=off in the environment, a store without a keyring.
    static std::shared_ptr<SecretStore> system(const QString& service, int timeoutMilliseconds = kDefaultTimeoutMilliseconds);

    static constexpr int kDefaultTimeoutMilliseconds = 3000;
};

// Keeps entries in memory. With `available` false it behaves as a machine
// without a keyring: every call answers NoKeyring and nothing is kept.
class MemorySecretStore : public SecretStore {
public:
    explicit MemorySecretStore(bool available = true) : available_(available) {}

    ReadResult read(const QString& key) override;
    Status write(const QString& key, const QByteArray& secret) override;
    Status remove(const QString& key) override;

    void setAvailable(bool available) { available_ = available; }
    bool available() const { return available_; }
    const std::map<QString, QByteArray>& entries() const { return entries_; }

private:
    bool available_;
    std::map<QString, QByteArray> entries_;
};

} // namespace platform
