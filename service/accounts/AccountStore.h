#pragma once

#include "service/store/ServiceDatabase.h"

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

    // --- Linking the two parents --------------------------------------------
    // A request from one parent to link with another, by phone. Pending
    // until the receiver answers; Closed when the two were linked by
    // another request.
    enum class LinkStatus { Pending, Allowed, Denied, Closed };
    static QString wordOf(LinkStatus status);
    struct LinkRequest {
        quint64 id = 0;
        quint64 fromUserId = 0;
        quint64 toUserId = 0;
        LinkStatus status = LinkStatus::Pending;
        double createdAt = 0;
    };
    std::optional<LinkRequest> linkRequest(quint64 requestId) const;
    // The latest request the user sent; nothing when none.
    std::optional<LinkRequest> latestLinkRequestFrom(quint64 userId) const;
    bool hasPendingLinkRequest(quint64 fromUserId, quint64 toUserId) const;
    // The new request's id; nothing when the write failed.
    std::optional<quint64> addLinkRequest(quint64 fromUserId, quint64 toUserId, double now);
    bool setLinkStatus(quint64 requestId, LinkStatus status);
    // Closes every pending request between the two, either way.
    bool closePendingLinkRequests(quint64 firstUserId, quint64 secondUserId);
    // Links two unlinked accounts to each other; false, with nothing
    // written, when either is linked already.
    bool linkSpouses(quint64 firstUserId, quint64 secondUserId);
    // Unlinks two accounts linked to each other; false, with nothing
    // written, when they are not.
    bool unlinkSpouses(quint64 firstUserId, quint64 secondUserId);

private:
    ServiceDatabase& database_;
};
