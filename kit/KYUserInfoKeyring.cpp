/*
 * Keeps the user's token set in one keyring entry and tracks two views of it: holds_, what the
 * keyring's answers have confirmed, and willHold_, what it will hold once every started operation
 * lands. readTokens blocks at start-up and seeds both views. keep sends a write or a removal only
 * when willHold_ differs from the requested set. Each operation counts as in flight until
 * operationAnswered records its outcome and runs answered_. holdsExactly is true only when nothing
 * is pending and the confirmed set matches.
 */
#include "kit/KYUserInfoKeyring.h"

#include "platform/security/SecretStore.h"

#include <QtDebug>

#include <utility>

namespace {

const QString kKeyringEntry = QStringLiteral("UserInfo.tokens");

} // namespace

KYUserInfoKeyring::KYUserInfoKeyring(std::shared_ptr<platform::SecretStore> secrets, std::function<void()> answered)
    : secrets_(std::move(secrets)), answered_(std::move(answered)) {}

const QStringList& KYUserInfoKeyring::tokenKeys() {
    static const QStringList keys{QStringLiteral("token_type"), QStringLiteral("access_token"),
                                  QStringLiteral("refresh_token"), QStringLiteral("expires_in")};
    return keys;
}

platform::Json KYUserInfoKeyring::tokensOf(const platform::Json& record) {
    platform::Json tokens = platform::Json::object();
    for (const QString& key : tokenKeys()) {
        if (record.contains(key)) {
            tokens.set(key, record[key]);
        }
    }
    return tokens;
}

platform::Json KYUserInfoKeyring::withoutTokens(platform::Json record) {
    for (const QString& key : tokenKeys()) {
        record.remove(key);
    }
    return record;
}

std::optional<platform::Json> KYUserInfoKeyring::readTokens() {
    if (!secrets_) {
        return std::nullopt;
    }
    // On the keyring's own thread, never running the app's event loop.
    const auto secret = secrets_->readSynchronously(kKeyringEntry);
    // A status other than Ok is replaced by a default Json, so whether anything comes back then
    // rests on the isObject check below.
    const auto tokens = secret.status == platform::SecretStore::Status::Ok
                            ? platform::Json::parse(secret.secret)
                            : platform::Result<platform::Json>(platform::Json());
    if (!tokens || !tokens->isObject()) {
        return std::nullopt;
    }
    // Only the four token keys survive, so any other entries stored under the entry are dropped
    // before both views are seeded.
    const platform::Json held = tokensOf(*tokens);
    holds_ = held;
    willHold_ = held;
    return held;
}

void KYUserInfoKeyring::keep(const platform::Json& tokens) {
    // Comparing with willHold_ rather than holds_ means a set that is already on its way is not
    // sent again; for example, keep(A) called twice before any answer sends one write.
    if (!secrets_ || (willHold_ && *willHold_ == tokens)) {
        return;
    }
    if (tokens.isEmpty()) {
        remove();
    } else {
        write(tokens);
    }
}

bool KYUserInfoKeyring::holdsExactly(const platform::Json& tokens) const {
    // A pending operation makes this false even if holds_ matches, because that operation may
    // still change the entry.
    return operationsInFlight_ == 0 && holds_ && *holds_ == tokens;
}

void KYUserInfoKeyring::write(const platform::Json& tokens) {
    ++operationsInFlight_;
    willHold_ = tokens;
    secrets_->write(kKeyringEntry, tokens.dump(),
                    platform::guarded(lifetime().owner(), [this, tokens](platform::SecretStore::Status status) {
                        operationAnswered(status == platform::SecretStore::Status::Ok
                                              ? std::optional<platform::Json>(tokens)
                                              : std::nullopt);
                    }));
}

void KYUserInfoKeyring::remove() {
    ++operationsInFlight_;
    willHold_ = platform::Json::object();
    secrets_->remove(kKeyringEntry, platform::guarded(lifetime().owner(), [this](platform::SecretStore::Status status) {
                         // For a removal, every status except NoKeyring counts as the entry being
                         // gone and records an empty object; only a missing keyring leaves holds_
                         // unknown.
                         operationAnswered(status == platform::SecretStore::Status::NoKeyring
                                               ? std::nullopt
                                               : std::optional<platform::Json>(platform::Json::object()));
                     }));
}

void KYUserInfoKeyring::operationAnswered(std::optional<platform::Json> holds) {
    --operationsInFlight_;
    // A refused or timed-out operation leaves the keyring unknown (a late
    // write may still land); the next save or sign-out tries again.
    holds_ = std::move(holds);
    // willHold_ is dropped only when nothing is pending and the latest answer left the keyring
    // unknown. The next keep then no longer matches it and retries instead of being skipped.
    if (operationsInFlight_ == 0 && !holds_) {
        willHold_.reset();
    }
    if (answered_) {
        answered_();
    }
}
