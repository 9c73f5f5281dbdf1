#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace platform {

// Small secrets (tokens, passwords) kept out of plain files: the system
// keyring where one answers, and an in-memory store for tests.
//
// Calls are made on the main thread and never wait: each answer comes later
// on the main queue (never inside the call), so the app's own work (timers,
// network answers, painting) never runs in the middle of a caller's update.
// Operations take effect and answer in the order they were started. A
// keyring that has not answered in a bounded time counts as NoKeyring, so
// callers can fall back to their own storage.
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
    using ReadDone = std::function<void(const ReadResult& result)>;
    using Done = std::function<void(Status status)>;

    virtual ~SecretStore() = default;

    // `done` may be empty.
    virtual void read(const QString& key, ReadDone done) = 0;
    virtual void write(const QString& key, const QByteArray& secret, Done done) = 0;
    // Removing an entry that is not there answers NotFound.
    virtual void remove(const QString& key, Done done) = 0;

    // For start-up only, where nothing can go on without the answer: blocks
    // the calling thread until the keyring answers or the time-out passes,
    // without running the main event loop (the keyring is asked from a
    // thread of its own). Sees every operation started before it.
    virtual ReadResult readSynchronously(const QString& key) = 0;

    // The session's keyring (Secret Service), entries filed under `service`,
    // behind a RememberingSecretStore: asked one operation at a time, and
    // never again once it refused or could not be had (remembered by
    // kDeclinedMarkerName in the app's data folder). With <PREFIX>KEYRING=off
    // in the environment (the AppIdentity's prefix), a store without a
    // keyring.
    static std::shared_ptr<SecretStore> system(const QString& service,
                                               int timeoutMilliseconds = kDefaultTimeoutMilliseconds);

    static constexpr int kDefaultTimeoutMilliseconds = 3000;
    // How long the keyring itself may take over an operation (a prompt the
    // person is reading) before it counts as refused.
    static constexpr int kGiveUpMilliseconds = 5 * 60 * 1000;
    static constexpr const char* kDeclinedMarkerName = "keyring-declined";
};

// Keeps entries in memory. With `available` false it behaves as a machine
// without a keyring: every call answers NoKeyring and nothing is kept.
//
// Works as a keyring does: one operation at a time, each taking effect when
// it answers, on the main scheduler, `secondsPerAnswer` after the previous
// answer (or after the call, when none is waiting); with 0, at the
// scheduler's next turn. Availability counts when an operation answers.
class MemorySecretStore : public SecretStore {
public:
    explicit MemorySecretStore(bool available = true, double secondsPerAnswer = 0);

    void read(const QString& key, ReadDone done) override;
    void write(const QString& key, const QByteArray& secret, Done done) override;
    void remove(const QString& key, Done done) override;
    ReadResult readSynchronously(const QString& key) override;

    void setAvailable(bool available) { available_ = available; }
    bool available() const { return available_; }
    // What the operations answered so far left behind.
    const std::map<QString, QByteArray>& entries() const { return entries_; }
    // As if the keyring had kept these from an earlier run.
    void setEntries(std::map<QString, QByteArray> entries) { entries_ = std::move(entries); }
    // Operations whose answer has not come yet.
    int unanswered() const { return static_cast<int>(pending_.size()); }
    // Operations started on it so far, the reads that wait included.
    int asked() const { return asked_; }

private:
    enum class Kind { Read, Write, Remove };
    struct Operation {
        Kind kind;
        QString key;
        QByteArray secret;
    };

    void start(Operation operation, std::function<void(const ReadResult&)> answer);
    // Takes effect on `entries`.
    ReadResult perform(const Operation& operation, std::map<QString, QByteArray>& entries) const;

    bool available_;
    double secondsPerAnswer_;
    std::map<QString, QByteArray> entries_;
    // Started, not answered yet, in the order they were started.
    std::map<std::uint64_t, Operation> pending_;
    std::uint64_t nextOperation_ = 1;
    int asked_ = 0;
    // When the last answer given out so far is due, on the scheduler's clock.
    double lastAnswerDue_ = 0;
    std::shared_ptr<char> alive_ = std::make_shared<char>(0);
};

} // namespace platform
