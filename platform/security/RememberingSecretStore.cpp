/*
 * Puts a queue and a deadline in front of another SecretStore. Each call goes through enqueue into
 * waiting_, forwardNext hands the front entry to the keyring only when none is already there, and
 * keyringAnswered takes the answer back and forwards the next entry. Each operation's deadline
 * calls deadlinePassed, which answers NoKeyring early; when that operation is the one in the
 * keyring, it also sets stalled_ until the late answer comes. A NoKeyring answer calls decline,
 * which answers every waiting caller and writes the marker file, so a later construction starts
 * out declined.
 */
#include "platform/security/RememberingSecretStore.h"

#include "platform/foundation/BackgroundWriter.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Scheduler.h"

#include <QtDebug>

#include <utility>

namespace platform {

namespace {

// What a person who finds the marker reads.
constexpr const char* kMarkerText =
    "The system keyring was refused or could not be reached, so it is not asked again:\n"
    "secrets are kept in the app's own owner-only files. Delete this file to be asked again.\n";

} // namespace

RememberingSecretStore::RememberingSecretStore(std::shared_ptr<SecretStore> keyring, QString markerPath,
                                               double answerSeconds)
    : keyring_(std::move(keyring)), markerPath_(std::move(markerPath)), answerSeconds_(answerSeconds),
      declined_(files::exists(markerPath_)) {}

RememberingSecretStore::~RememberingSecretStore() = default;

void RememberingSecretStore::read(const QString& key, ReadDone done) {
    enqueue(Kind::Read, key, {}, std::move(done));
}

void RememberingSecretStore::write(const QString& key, const QByteArray& secret, Done done) {
    // Done is wrapped into the ReadResult-taking answer so one queue carries all three kinds; only
    // the status reaches the caller.
    enqueue(Kind::Write, key, secret, [done = std::move(done)](const ReadResult& result) {
        if (done) {
            done(result.status);
        }
    });
}

void RememberingSecretStore::remove(const QString& key, Done done) {
    enqueue(Kind::Remove, key, {}, [done = std::move(done)](const ReadResult& result) {
        if (done) {
            done(result.status);
        }
    });
}

SecretStore::ReadResult RememberingSecretStore::readSynchronously(const QString& key) {
    // A default ReadResult has status NoKeyring, so a declined or stalled store returns at once
    // instead of blocking behind a prompt.
    if (declined_ || stalled_) {
        return {};
    }
    ReadResult result = keyring_->readSynchronously(key);
    if (result.status == Status::NoKeyring) {
        // This includes the keyring's own time-out, so a start-up read that does not come back in
        // time declines for good.
        decline();
        return {};
    }
    // The keyring has seen what was handed to it; what still waits here
    // takes effect after that.
    for (const Waiting& operation : waiting_) {
        // Later entries overwrite earlier ones: with a write of key "a" queued and then a remove
        // of "a", the result is NotFound. Reads leave the keyring's result as it is.
        if (operation.key != key) {
            continue;
        }
        if (operation.kind == Kind::Write) {
            result = {Status::Ok, operation.secret};
        } else if (operation.kind == Kind::Remove) {
            result = {Status::NotFound, {}};
        }
    }
    return result;
}

void RememberingSecretStore::enqueue(Kind kind, const QString& key, const QByteArray& secret,
                                     std::function<void(const ReadResult&)> answer) {
    if (declined_ || stalled_) {
        // Posted rather than called, so the answer never comes inside the caller's call.
        Scheduler::main().async(lifetime_.owner(), [answer = std::move(answer)] {
            if (answer) {
                answer(ReadResult{});
            }
        });
        return;
    }
    // The id lets deadlinePassed find the operation, whether it is still waiting or already in the
    // keyring.
    const std::uint64_t id = nextId_++;
    Waiting operation{id, kind, key, secret, std::move(answer), {}};
    // The deadline counts from the call, not from reaching the keyring. With answerSeconds 3, an
    // operation queued behind one that takes 2 seconds has 1 second left.
    operation.deadline = Scheduler::main().scheduleAfter(answerSeconds_, [this, id] { deadlinePassed(id); });
    waiting_.push_back(std::move(operation));
    forwardNext();
}

void RememberingSecretStore::forwardNext() {
    // Keeps at most one operation in the keyring at a time.
    if (inKeyring_ || waiting_.empty() || declined_ || stalled_) {
        return;
    }
    inKeyring_ = std::move(waiting_.front());
    waiting_.pop_front();
    inKeyringAnswered_ = false;
    const Waiting& operation = *inKeyring_;
    const Owner owner = lifetime_.owner();
    // Every kind ends in keyringAnswered. Writes and removes carry an empty secret.
    switch (operation.kind) {
    case Kind::Read:
        keyring_->read(operation.key, guarded(owner, [this](const ReadResult& result) { keyringAnswered(result); }));
        break;
    case Kind::Write:
        keyring_->write(operation.key, operation.secret, guarded(owner, [this](Status status) {
                            keyringAnswered(ReadResult{status, {}});
                        }));
        break;
    case Kind::Remove:
        keyring_->remove(operation.key, guarded(owner, [this](Status status) {
                             keyringAnswered(ReadResult{status, {}});
                         }));
        break;
    }
}

void RememberingSecretStore::keyringAnswered(const ReadResult& result) {
    if (!inKeyring_) {
        return;
    }
    // The operation is cleared before its caller runs, so a call made from that answer can be
    // forwarded.
    Waiting operation = std::move(*inKeyring_);
    inKeyring_.reset();
    // False when deadlinePassed already answered this caller. A late answer then only updates
    // declined_ or stalled_.
    const bool callerWaits = !inKeyringAnswered_;
    if (result.status == Status::NoKeyring) {
        decline();
    } else {
        // Any other status, even a late one, lets calls reach the keyring again.
        stalled_ = false;
    }
    // Captured before the answer runs: if the caller drops the last reference, no member is
    // touched afterwards.
    const Owner alive = lifetime_.owner();
    if (callerWaits && operation.answer) {
        operation.answer(result);
        // The caller may have let this store go.
        if (alive.expired()) {
            return;
        }
    }
    forwardNext();
}

void RememberingSecretStore::deadlinePassed(std::uint64_t id) {
    // Taking the answer out with exchange leaves nothing for the late keyringAnswered to call
    // twice. Other waiting callers are answered on the next turn; this one is answered now.
    if (inKeyring_ && inKeyring_->id == id) {
        // Something holds the keyring up, most likely a prompt: nothing more
        // goes its way until it answers.
        stalled_ = true;
        inKeyringAnswered_ = true;
        auto answer = std::exchange(inKeyring_->answer, nullptr);
        answerAllNoKeyring();
        if (answer) {
            answer(ReadResult{});
        }
        return;
    }
    // An id found nowhere belongs to an operation already answered, and nothing happens.
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
        if (it->id == id) {
            auto answer = std::move(it->answer);
            waiting_.erase(it);
            if (answer) {
                answer(ReadResult{});
            }
            return;
        }
    }
}

void RememberingSecretStore::answerAllNoKeyring() {
    // On the next turn: this may run inside a caller's call.
    for (Waiting& operation : std::exchange(waiting_, {})) {
        Scheduler::main().async(lifetime_.owner(), [answer = std::move(operation.answer)] {
            if (answer) {
                answer(ReadResult{});
            }
        });
    }
}

void RememberingSecretStore::decline() {
    // Repeated declines do nothing, so the marker is written at most once per run.
    if (declined_) {
        return;
    }
    declined_ = true;
    answerAllNoKeyring();
    // Written on the writer's thread: the main thread never waits for the disk.
    BackgroundWriter::shared().write(markerPath_, QByteArray(kMarkerText), Durability::Record, noOwner,
                                     [](const Result<void>& written) {
                                         // A failed write is only logged.
                                         if (!written.ok()) {
                                             // Still turned down for this run.
                                             qWarning("keyring: the choice not to use it could not be kept (%s)",
                                                      qPrintable(written.error().message));
                                         }
                                     });
}

} // namespace platform
