#pragma once

#include "platform/foundation/Json.h"
#include "platform/foundation/Lifetime.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class SecretStore;
} // namespace platform

// The signed-in user's four token values in the system keyring, under one
// entry of their own. The keyring answers later and nothing waits for it
// (but the one read at start-up), so this keeps what the keyring holds by
// its answers so far and what it will hold once every operation started has
// taken effect. A token set is an object of the four token entries; an
// empty object means nothing of ours is there.
//
// Main thread only.
class KYUserInfoKeyring : public platform::HasLifetime {
public:
    // `secrets` may be null: no keyring, every call does nothing. `answered`
    // runs after each answer of the keyring, with the bookkeeping updated.
    KYUserInfoKeyring(std::shared_ptr<platform::SecretStore> secrets, std::function<void()> answered);

    // The record's entries that are tokens, by their names in the record.
    static const QStringList& tokenKeys();
    // The token entries `record` holds (an empty object when none).
    static platform::Json tokensOf(const platform::Json& record);
    static platform::Json withoutTokens(platform::Json record);

    bool exists() const { return secrets_ != nullptr; }

    // At start-up, the tokens the keyring holds, waiting for them: start-up
    // cannot choose its first screen without them. Nothing when it gave no
    // token set back.
    std::optional<platform::Json> readTokens();
    // Makes the keyring hold `tokens` (an empty set: removes ours), unless
    // it will hold them already.
    void keep(const platform::Json& tokens);
    void clear() { keep(platform::Json::object()); }
    // The keyring is known to hold exactly `tokens`, nothing of ours on its
    // way there.
    bool holdsExactly(const platform::Json& tokens) const;

private:
    void write(const platform::Json& tokens);
    void remove();
    void operationAnswered(std::optional<platform::Json> holds);

    std::shared_ptr<platform::SecretStore> secrets_;
    std::function<void()> answered_;
    // What the keyring holds by its answers so far; nothing: not known.
    std::optional<platform::Json> holds_;
    // What it will hold once every operation started has taken effect.
    std::optional<platform::Json> willHold_;
    int operationsInFlight_ = 0;
};
