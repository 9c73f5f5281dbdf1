#pragma once

#include "service/ServiceDatabase.h"

#include <QString>

#include <optional>
#include <utility>

// The store's accounts: users, the social accounts that sign them in,
// temporary tokens, grants, and the record of validation codes sent and
// wrongly guessed per phone. Tokens are secrets: only their SHA-256 is
// kept, and a token presented is found by hashing it. Every write is one
// transaction.
class AccountStore {
public:
    explicit AccountStore(ServiceDatabase& database) : database_(database) {}

    // A user's account. Ids come from the store and are never given twice.
    struct Account {
        quint64 id = 0;
        QString phone;
        QString name;
        QString avatar;
        QString gender = QStringLiteral("unknown");
        bool filledUpProfile = false;
        quint64 spouseId = 0;
        QString babyStatus; // empty until set
        QString babyGender;
        qint64 babyBirthday = 0;
    };
    std::optional<Account> account(quint64 userId) const;
    std::optional<Account> accountWithPhone(const QString& phone) const;
    // The account and its linked spouse's, read together.
    struct Couple {
        Account account;
        std::optional<Account> spouse;
    };
    std::optional<Couple> couple(quint64 userId) const;
    // A new account for a phone the store has not seen; nothing when the
    // write failed.
    std::optional<Account> addAccount(const QString& phone, const QString& name);
    // Writes every field of the account with its id.
    bool updateAccount(const Account& account);

    // The user a social account signs in; 0 for none.
    quint64 userOfSocialAccount(const QString& oauthType, const QString& accountId) const;
    bool bindSocialAccount(const QString& oauthType, const QString& accountId, quint64 userId);

    static QString tokenHash(const QString& token);
    // A temporary token stands for a social account until a phone is
    // bound to it.
    bool addTempToken(const QString& token, const QString& oauthType, const QString& accountId, double now);
    // The social account (type, id) of a temporary token.
    std::optional<std::pair<QString, QString>> socialAccountOfTempToken(const QString& token) const;
    bool removeTempToken(const QString& token);

    struct Grant {
        quint64 userId = 0;
        double expiresAt = 0;
    };
    bool addGrant(quint64 userId, const QString& accessToken, const QString& refreshToken, double expiresAt);
    std::optional<Grant> grantOfAccessToken(const QString& accessToken) const;
    std::optional<Grant> grantOfRefreshToken(const QString& refreshToken) const;
    // Ends the grant either of whose tokens this is.
    bool endGrant(const QString& token);

    // What happened to a phone's validation codes. Each event is kept for
    // kCodeEventLifetime seconds, then dropped.
    enum class CodeEvent { Sent, WrongGuess };
    static constexpr double kCodeEventLifetime = 24 * 3600;
    bool addCodeEvent(const QString& phone, CodeEvent event, double at);
    // How many such events the phone had after `since`.
    int codeEventsSince(const QString& phone, CodeEvent event, double since) const;

private:
    ServiceDatabase& database_;
};
