#pragma once

#include "platform/foundation/Lifetime.h"
#include "platform/security/SecretStore.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <memory>

namespace platform {

// Stands in front of a keyring that may ask the person something (a
// password for a new keyring, an unlock) and makes sure they are asked at
// most once: once a keyring has refused or could not be had, it is never
// asked again, in this run or a later one.
//
// - One operation at a time reaches the keyring; the others wait their
//   turn here, so a keyring never queues a second prompt behind the first.
// - Every caller has its answer within `answerSeconds` of its call (on the
//   main scheduler). When the keyring has not answered by then (a prompt
//   is up, say), the waiting callers hear NoKeyring, and so does every call
//   made until the keyring's late answer comes.
// - An answer of NoKeyring (the person cancelled, nothing serves the
//   keyring, it gave up) turns the keyring down for good: `markerPath` is
//   written, and from then on, and in every run that finds the file, every
//   call answers NoKeyring without the keyring being asked. A late answer
//   that is not NoKeyring means the keyring works: calls reach it again.
// - The blocking read at start counts too: a keyring that does not give it
//   back in time is turned down (nothing may wait on a prompt at start).
//
// Callers keep what they could not store here in their own owner-only
// files. Deleting the marker file asks again at the next start.
class RememberingSecretStore : public SecretStore {
public:
    RememberingSecretStore(std::shared_ptr<SecretStore> keyring, QString markerPath, double answerSeconds);
    ~RememberingSecretStore() override;

    // Whether the keyring has been turned down (the marker exists, or an
    // answer of this run said so).
    bool declined() const { return declined_; }
    const QString& markerPath() const { return markerPath_; }

    // SecretStore:
    void read(const QString& key, ReadDone done) override;
    void write(const QString& key, const QByteArray& secret, Done done) override;
    void remove(const QString& key, Done done) override;
    ReadResult readSynchronously(const QString& key) override;

private:
    enum class Kind { Read, Write, Remove };
    struct Waiting {
        std::uint64_t id;
        Kind kind;
        QString key;
        QByteArray secret;
        std::function<void(const ReadResult&)> answer;
        Subscription deadline;
    };

    void enqueue(Kind kind, const QString& key, const QByteArray& secret,
                 std::function<void(const ReadResult&)> answer);
    // Hands the next waiting operation to the keyring, when none is there.
    void forwardNext();
    void keyringAnswered(const ReadResult& result);
    void deadlinePassed(std::uint64_t id);
    // Answers every waiting caller NoKeyring, on the next turn.
    void answerAllNoKeyring();
    void decline();

    std::shared_ptr<SecretStore> keyring_;
    QString markerPath_;
    double answerSeconds_;
    bool declined_ = false;
    // The keyring holds an operation whose caller was already answered: it
    // is not asked anything more until that answer comes.
    bool stalled_ = false;
    // The operation the keyring is working on (its caller may have had its
    // answer already), and the ones waiting behind it.
    std::optional<Waiting> inKeyring_;
    bool inKeyringAnswered_ = false;
    std::deque<Waiting> waiting_;
    std::uint64_t nextId_ = 1;
    Lifetime lifetime_;
};

} // namespace platform
