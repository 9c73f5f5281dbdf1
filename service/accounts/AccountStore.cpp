/*
 * Implements AccountStore's queries against the service database. Every read goes through
 * database_.sql(), and every write runs its statements inside database_.transaction with a lambda
 * that returns whether they succeeded. Account rows share one ten-column list, so accountOfRow can
 * map a plain account row or, offset by kAccountColumnCount, the spouse half of a joined row.
 * Tokens are looked up by their SHA-256 hex, so tokenHash must be applied both when a token is
 * stored and when it is looked up. Code events are pruned on each insert, and spouse links are
 * checked and written inside one transaction.
 */
#include "service/accounts/AccountStore.h"

#include <QCryptographicHash>

namespace {

// The prefix is a string literal joined to the others by adjacent-literal concatenation, so
// ACCOUNT_COLUMNS("u") yields "u.id, u.phone, ..., u.baby_birthday". The order must match the
// indices in accountOfRow, and the count must match kAccountColumnCount.
#define ACCOUNT_COLUMNS(u)                                                                                             \
    u ".id, " u ".phone, " u ".name, " u ".avatar, " u ".gender, " u ".filled_up_profile, " u ".spouse_id, " u         \
      ".baby_status, " u ".baby_gender, " u ".baby_birthday"
// The number of names in ACCOUNT_COLUMNS. couple() uses it as the index where the spouse's columns
// begin in its joined row.
constexpr int kAccountColumnCount = 10;

// An empty text, never NULL: the account columns are all NOT NULL.
QString textOf(const QString& text) {
    // Only a null QString, such as a default Account's babyStatus, is replaced. A non-null empty
    // text passes through unchanged.
    return text.isNull() ? QStringLiteral("") : text;
}

// `first` is the index of the account's id column: 0 for a plain select, or 10 for the spouse half
// of couple()'s row, where the spouse's phone is then read from column 11.
AccountStore::Account accountOfRow(const sql::Rows& row, int first = 0) {
    AccountStore::Account account;
    account.id = row.id(first + 0);
    account.phone = row.text(first + 1);
    account.name = row.text(first + 2);
    account.avatar = row.text(first + 3);
    account.gender = row.text(first + 4);
    // updateAccount stores this flag as 1 or 0, and toBool turns it back into a bool.
    account.filledUpProfile = row.value(first + 5).toBool();
    account.spouseId = row.id(first + 6);
    account.babyStatus = row.text(first + 7);
    account.babyGender = row.text(first + 8);
    account.babyBirthday = row.integer(first + 9);
    return account;
}

// Every event other than Sent, which means WrongGuess, is stored as "wrong". addCodeEvent writes
// this word and codeEventsSince matches on it, so the two must agree.
QString kindOf(AccountStore::CodeEvent event) {
    return event == AccountStore::CodeEvent::Sent ? QStringLiteral("sent") : QStringLiteral("wrong");
}

} // namespace

QString AccountStore::tokenHash(const QString& token) {
    // Hashes the token's UTF-8 bytes and returns the digest as 64 lowercase hex characters. The
    // result is deterministic, so a presented token can be found by hashing it the same way.
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

std::optional<AccountStore::Account> AccountStore::account(quint64 userId) const {
    sql::Rows row =
        database_.sql().select(QStringLiteral("SELECT " ACCOUNT_COLUMNS("u") " FROM users u WHERE u.id = ?"), {userId});
    // When no user has this id, the result is nothing rather than a default Account.
    if (!row.next()) {
        return std::nullopt;
    }
    return accountOfRow(row);
}

std::optional<AccountStore::Account> AccountStore::accountWithPhone(const QString& phone) const {
    // addAccount relies on this lookup to read back the row it has just inserted.
    sql::Rows row = database_.sql().select(
        QStringLiteral("SELECT " ACCOUNT_COLUMNS("u") " FROM users u WHERE u.phone = ?"), {phone});
    if (!row.next()) {
        return std::nullopt;
    }
    return accountOfRow(row);
}

std::optional<AccountStore::Couple> AccountStore::couple(quint64 userId) const {
    // The LEFT JOIN keeps the user's row when no spouse matches. The extra condition u.spouse_id
    // <> 0 keeps an unlinked user, whose spouse_id is 0, from joining any row whose id is 0.
    sql::Rows row =
        database_.sql().select(QStringLiteral("SELECT " ACCOUNT_COLUMNS("u") ", " ACCOUNT_COLUMNS(
                                   "s") " FROM users u"
                                        " LEFT JOIN users s ON s.id = u.spouse_id AND u.spouse_id <> 0 WHERE u.id = ?"),
                               {userId});
    if (!row.next()) {
        return std::nullopt;
    }
    Couple couple{accountOfRow(row), std::nullopt};
    // When no spouse row joined, all of s's columns are NULL, so a NULL spouse id at index 10
    // means there is no spouse. This also covers a spouse_id that points at no existing user.
    if (!row.isNull(kAccountColumnCount)) {
        couple.spouse = accountOfRow(row, kAccountColumnCount);
    }
    return couple;
}

std::optional<AccountStore::Account> AccountStore::addAccount(const QString& phone, const QString& name) {
    std::optional<Account> added;
    // The insert and the read-back by phone share one transaction. The returned Account therefore
    // carries the id the store assigned and the values of any columns the insert left to their
    // defaults.
    const bool done = database_.transaction([&] {
        if (!database_.sql().run(QStringLiteral("INSERT INTO users (phone, name) VALUES (?, ?)"), {phone, name})) {
            return false;
        }
        added = accountWithPhone(phone);
        return added.has_value();
    });
    // `added` may already be set when the transaction as a whole reports failure, so `done`
    // decides the result.
    return done ? added : std::nullopt;
}

bool AccountStore::updateAccount(const Account& account) {
    // Every field except phone is overwritten, keyed on account.id. Text fields go through textOf,
    // and the flag is written as 1 or 0.
    return database_.transaction([&] {
        return database_.sql().run(
            QStringLiteral("UPDATE users SET name = ?, avatar = ?, gender = ?, filled_up_profile = ?, spouse_id = ?,"
                           " baby_status = ?, baby_gender = ?, baby_birthday = ? WHERE id = ?"),
            {textOf(account.name), textOf(account.avatar), textOf(account.gender), account.filledUpProfile ? 1 : 0,
             account.spouseId, textOf(account.babyStatus), textOf(account.babyGender), account.babyBirthday,
             account.id});
    });
}

quint64 AccountStore::userOfSocialAccount(const QString& oauthType, const QString& accountId) const {
    // With no matching row, value() presumably gives an invalid QVariant, and toULongLong of that
    // is 0. That 0 is the "none" result promised in the header.
    return database_.sql()
        .value(QStringLiteral("SELECT user_id FROM social_accounts WHERE oauth_type = ? AND account_id = ?"),
               {oauthType, accountId})
        .toULongLong();
}

bool AccountStore::bindSocialAccount(const QString& oauthType, const QString& accountId, quint64 userId) {
    // INSERT OR REPLACE means a row that conflicts on a unique key is replaced instead of the
    // write failing.
    return database_.transaction([&] {
        return database_.sql().run(
            QStringLiteral("INSERT OR REPLACE INTO social_accounts (oauth_type, account_id, user_id) VALUES (?, ?, ?)"),
            {oauthType, accountId, userId});
    });
}

bool AccountStore::addTempToken(const QString& token, const QString& oauthType, const QString& accountId, double now) {
    return database_.transaction([&] {
        // Only the token's hash is stored with the social account. The raw token cannot be
        // recovered from the table.
        return database_.sql().run(
            QStringLiteral(
                "INSERT INTO temp_tokens (token_hash, oauth_type, account_id, created_at) VALUES (?, ?, ?, ?)"),
            {tokenHash(token), oauthType, accountId, now});
    });
}

std::optional<std::pair<QString, QString>> AccountStore::socialAccountOfTempToken(const QString& token) const {
    sql::Rows row = database_.sql().select(
        QStringLiteral("SELECT oauth_type, account_id FROM temp_tokens WHERE token_hash = ?"), {tokenHash(token)});
    if (!row.next()) {
        return std::nullopt;
    }
    // Returned as (oauth_type, account_id), in that order.
    return std::pair{row.text(0), row.text(1)};
}

bool AccountStore::removeTempToken(const QString& token) {
    return database_.transaction([&] {
        // The row is matched by hash, so the raw token, not its hash, must be passed in.
        return database_.sql().run(QStringLiteral("DELETE FROM temp_tokens WHERE token_hash = ?"), {tokenHash(token)});
    });
}

bool AccountStore::addGrant(quint64 userId, const QString& accessToken, const QString& refreshToken, double expiresAt) {
    return database_.transaction([&] {
        // One row holds both tokens' hashes, each hashed separately, so either token can find the
        // same grant.
        return database_.sql().run(
            QStringLiteral("INSERT INTO grants (access_hash, refresh_hash, user_id, expires_at) VALUES (?, ?, ?, ?)"),
            {tokenHash(accessToken), tokenHash(refreshToken), userId, expiresAt});
    });
}

std::optional<AccountStore::Grant> AccountStore::grantOfAccessToken(const QString& accessToken) const {
    sql::Rows row = database_.sql().select(
        QStringLiteral("SELECT user_id, expires_at FROM grants WHERE access_hash = ?"), {tokenHash(accessToken)});
    // No expiry check is made here. An expired grant is still returned, with its expiresAt for the
    // caller to compare.
    if (!row.next()) {
        return std::nullopt;
    }
    return Grant{row.id(0), row.value(1).toDouble()};
}

std::optional<AccountStore::Grant> AccountStore::grantOfRefreshToken(const QString& refreshToken) const {
    sql::Rows row = database_.sql().select(
        QStringLiteral("SELECT user_id, expires_at FROM grants WHERE refresh_hash = ?"), {tokenHash(refreshToken)});
    if (!row.next()) {
        return std::nullopt;
    }
    return Grant{row.id(0), row.value(1).toDouble()};
}

bool AccountStore::endGrant(const QString& token) {
    // The hash is computed once and tested against both columns. Presenting either the access
    // token or the refresh token deletes the whole grant row.
    const QString hash = tokenHash(token);
    return database_.transaction([&] {
        return database_.sql().run(QStringLiteral("DELETE FROM grants WHERE access_hash = ? OR refresh_hash = ?"),
                                   {hash, hash});
    });
}

bool AccountStore::addCodeEvent(const QString& phone, CodeEvent event, double at) {
    return database_.transaction([&] {
        // Pruning is relative to this event's time and covers every phone. With at = 100000 and a
        // lifetime of 86400, rows with at <= 13600 are deleted. The && stops at the first failed
        // statement, so the transaction reports failure.
        return database_.sql().run(QStringLiteral("DELETE FROM code_events WHERE at <= ?"), {at - kCodeEventLifetime})
               && database_.sql().run(QStringLiteral("INSERT INTO code_events (phone, kind, at) VALUES (?, ?, ?)"),
                                      {phone, kindOf(event), at});
    });
}

int AccountStore::codeEventsSince(const QString& phone, CodeEvent event, double since) const {
    // The comparison is strictly after `since`: an event stamped exactly at `since` is not
    // counted.
    return database_.sql()
        .value(QStringLiteral("SELECT COUNT(*) FROM code_events WHERE phone = ? AND kind = ? AND at > ?"),
               {phone, kindOf(event), since})
        .toInt();
}

namespace {

// Any word not listed, including "pending" and an empty text, maps to Pending.
AccountStore::LinkStatus linkStatusOf(const QString& word) {
    if (word == QLatin1String("allowed")) {
        return AccountStore::LinkStatus::Allowed;
    }
    if (word == QLatin1String("denied")) {
        return AccountStore::LinkStatus::Denied;
    }
    if (word == QLatin1String("closed")) {
        return AccountStore::LinkStatus::Closed;
    }
    return AccountStore::LinkStatus::Pending;
}

AccountStore::LinkRequest linkRequestOfRow(const sql::Rows& row) {
    AccountStore::LinkRequest request;
    // The column indices follow the order of LINK_REQUEST_COLUMNS.
    request.id = row.id(0);
    request.fromUserId = row.id(1);
    request.toUserId = row.id(2);
    request.status = linkStatusOf(row.text(3));
    request.createdAt = row.value(4).toDouble();
    return request;
}

// The order here must match the indices read in linkRequestOfRow.
#define LINK_REQUEST_COLUMNS "id, from_user_id, to_user_id, status, created_at"

} // namespace

// This is the inverse of linkStatusOf. The same words appear as literals in the SQL of
// hasPendingLinkRequest and closePendingLinkRequests.
QString AccountStore::wordOf(LinkStatus status) {
    switch (status) {
    case LinkStatus::Allowed:
        return QStringLiteral("allowed");
    case LinkStatus::Denied:
        return QStringLiteral("denied");
    case LinkStatus::Closed:
        return QStringLiteral("closed");
    case LinkStatus::Pending:
        break;
    }
    return QStringLiteral("pending");
}

std::optional<AccountStore::LinkRequest> AccountStore::linkRequest(quint64 requestId) const {
    sql::Rows row = database_.sql().select(
        QStringLiteral("SELECT " LINK_REQUEST_COLUMNS " FROM link_requests WHERE id = ?"), {requestId});
    if (!row.next()) {
        return std::nullopt;
    }
    return linkRequestOfRow(row);
}

std::optional<AccountStore::LinkRequest> AccountStore::latestLinkRequestFrom(quint64 userId) const {
    // "Latest" means the highest id, not the largest created_at.
    sql::Rows row = database_.sql().select(QStringLiteral("SELECT " LINK_REQUEST_COLUMNS
                                                          " FROM link_requests WHERE from_user_id = ?"
                                                          " ORDER BY id DESC LIMIT 1"),
                                           {userId});
    if (!row.next()) {
        return std::nullopt;
    }
    return linkRequestOfRow(row);
}

bool AccountStore::hasPendingLinkRequest(quint64 fromUserId, quint64 toUserId) const {
    // Only requests in the given direction are counted. A pending request from toUserId to
    // fromUserId does not count.
    return database_.sql()
               .value(QStringLiteral("SELECT COUNT(*) FROM link_requests WHERE from_user_id = ? AND to_user_id = ?"
                                     " AND status = 'pending'"),
                      {fromUserId, toUserId})
               .toInt()
           > 0;
}

std::optional<quint64> AccountStore::addLinkRequest(quint64 fromUserId, quint64 toUserId, double now) {
    std::optional<quint64> added;
    const bool done = database_.transaction([&] {
        sql::Connection& sql = database_.sql();
        if (!sql.run(
                QStringLiteral("INSERT INTO link_requests (from_user_id, to_user_id, created_at) VALUES (?, ?, ?)"),
                {fromUserId, toUserId, now})) {
            return false;
        }
        // SQLite's last_insert_rowid is per connection, so it is read on the same connection and
        // inside the same transaction as the insert. An invalid result fails the whole write.
        const QVariant id = sql.value(QStringLiteral("SELECT last_insert_rowid()"));
        if (!id.isValid()) {
            return false;
        }
        added = id.toULongLong();
        return true;
    });
    return done ? added : std::nullopt;
}

bool AccountStore::setLinkStatus(quint64 requestId, LinkStatus status) {
    // The current status is not checked, so any request can be moved to any status.
    return database_.transaction([&] {
        return database_.sql().run(QStringLiteral("UPDATE link_requests SET status = ? WHERE id = ?"),
                                   {wordOf(status), requestId});
    });
}

bool AccountStore::closePendingLinkRequests(quint64 firstUserId, quint64 secondUserId) {
    return database_.transaction([&] {
        return database_.sql().run(
            QStringLiteral("UPDATE link_requests SET status = 'closed' WHERE status = 'pending' AND"
                           " ((from_user_id = ? AND to_user_id = ?) OR (from_user_id = ? AND to_user_id = ?))"),
            {firstUserId, secondUserId, secondUserId, firstUserId});
    });
}

bool AccountStore::linkSpouses(quint64 firstUserId, quint64 secondUserId) {
    // A user cannot be linked to itself. Returning here writes nothing.
    if (firstUserId == secondUserId) {
        return false;
    }
    return database_.transaction([&] {
        sql::Connection& sql = database_.sql();
        // Read inside the write: a link made meanwhile by another request
        // is seen here, and refuses this one.
        const int free = sql.value(QStringLiteral("SELECT COUNT(*) FROM users WHERE id IN (?, ?) AND spouse_id = 0"),
                                   {firstUserId, secondUserId})
                             .toInt();
        // The count is 2 only when both ids exist and both have spouse_id 0. A missing id or an
        // already linked user gives 0 or 1, and then neither update runs.
        return free == 2
               && sql.run(QStringLiteral("UPDATE users SET spouse_id = ? WHERE id = ?"), {secondUserId, firstUserId})
               && sql.run(QStringLiteral("UPDATE users SET spouse_id = ? WHERE id = ?"), {firstUserId, secondUserId});
    });
}

bool AccountStore::unlinkSpouses(quint64 firstUserId, quint64 secondUserId) {
    return database_.transaction([&] {
        sql::Connection& sql = database_.sql();
        // The count is 2 only when each user points at the other. A one-sided link gives 1, and so
        // does passing the same id twice, and in either case nothing is written.
        const int linked = sql.value(QStringLiteral("SELECT COUNT(*) FROM users WHERE (id = ? AND spouse_id = ?)"
                                                    " OR (id = ? AND spouse_id = ?)"),
                                     {firstUserId, secondUserId, secondUserId, firstUserId})
                               .toInt();
        return linked == 2
               && sql.run(QStringLiteral("UPDATE users SET spouse_id = 0 WHERE id IN (?, ?)"),
                          {firstUserId, secondUserId});
    });
}
