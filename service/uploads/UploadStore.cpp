#include "service/uploads/UploadStore.h"

#include "service/ServiceDays.h"

namespace {

// What names an upload: a profile's avatar, a record's photo or video (its
// image_log), or a message that mentions its key (its text or its link).
const QString kUnnamed = QStringLiteral(
    "NOT EXISTS (SELECT 1 FROM users WHERE avatar = u.key)"
    " AND NOT EXISTS (SELECT 1 FROM finish_records WHERE image_log = u.key)"
    " AND NOT EXISTS (SELECT 1 FROM system_messages WHERE instr(content, u.key) > 0 OR instr(link, u.key) > 0)");

// The counts of a day are kept while they can still be asked for: today's,
// and yesterday's for a clock set back a little.
constexpr qint64 kDaysKept = 2;

} // namespace

bool UploadStore::issue(const QString& tokenHash, const Grant& grant, const QStringList& keys, double now) {
    const qint64 day = service_days::dayStart(now);
    return database_.transaction([&] {
        sql::Connection& sql = database_.sql();
        // A token's keys outlive it by a day: an upload begun just before
        // it expired may still be under way.
        const double forgotten = now - service_days::kDay;
        if (!sql.run(QStringLiteral("DELETE FROM uploads WHERE state <> 'stored' AND token_hash IN"
                                    " (SELECT token_hash FROM upload_tokens WHERE expires_at < ?)"),
                     {forgotten})
            || !sql.run(QStringLiteral("DELETE FROM upload_tokens WHERE expires_at < ? AND token_hash NOT IN"
                                       " (SELECT token_hash FROM uploads)"),
                        {forgotten})
            || !sql.run(QStringLiteral("DELETE FROM upload_days WHERE day <= ?"),
                        {day - kDaysKept * service_days::kDay})
            || !sql.run(QStringLiteral("INSERT INTO upload_tokens (token_hash, user_id, kind, expires_at)"
                                       " VALUES (?, ?, ?, ?)"),
                        {tokenHash, grant.userId, grant.kind, grant.expiresAt})
            || !sql.run(QStringLiteral("INSERT INTO upload_days (user_id, day, tokens) VALUES (?, ?, 1)"
                                       " ON CONFLICT (user_id, day) DO UPDATE SET tokens = tokens + 1"),
                        {grant.userId, day})) {
            return false;
        }
        for (const QString& key : keys) {
            if (!sql.run(QStringLiteral("INSERT INTO uploads (key, token_hash, state, issued_at)"
                                        " VALUES (?, ?, 'issued', ?)"),
                         {key, tokenHash, now})) {
                return false;
            }
        }
        return true;
    });
}

std::optional<UploadStore::Grant> UploadStore::grant(const QString& tokenHash) const {
    sql::Rows row = database_.sql().select(
        QStringLiteral("SELECT user_id, kind, expires_at FROM upload_tokens WHERE token_hash = ?"), {tokenHash});
    if (!row.next()) {
        return std::nullopt;
    }
    return Grant{row.id(0), row.text(1), row.real(2)};
}

UploadStore::Take UploadStore::takeKey(const QString& tokenHash, const QString& key) {
    // 'taken' is what an upload cut off before its file was stored left
    // behind under an earlier service: such a key is as free as one issued.
    const QVariant state = database_.sql().value(
        QStringLiteral("SELECT state FROM uploads WHERE key = ? AND token_hash = ?"), {key, tokenHash});
    if (!state.isValid()) {
        return Take::Unissued;
    }
    return state.toString() == QLatin1String("stored") ? Take::Used : Take::Taken;
}

bool UploadStore::markStored(const QString& key, const QString& contentType, qint64 bytes, std::optional<double> now) {
    return database_.transaction([&] {
        sql::Connection& sql = database_.sql();
        if (!sql.run(QStringLiteral("UPDATE uploads SET state = 'stored', content_type = ?, bytes = ?,"
                                    " stored_at = COALESCE(?, issued_at) WHERE key = ? AND state <> 'stored'"),
                     {contentType, bytes, now ? QVariant(*now) : QVariant(), key})
            || sql.value(QStringLiteral("SELECT changes()")).toLongLong() != 1) {
            return false;
        }
        if (!now) {
            return true;
        }
        return sql.run(QStringLiteral("INSERT INTO upload_days (user_id, day, bytes)"
                                      " SELECT t.user_id, ?, ? FROM uploads u"
                                      " JOIN upload_tokens t ON t.token_hash = u.token_hash WHERE u.key = ?"
                                      " ON CONFLICT (user_id, day) DO UPDATE SET bytes = bytes + excluded.bytes"),
                       {service_days::dayStart(*now), bytes, key});
    });
}

std::optional<UploadStore::Upload> UploadStore::storedUpload(const QString& key) const {
    sql::Rows row = database_.sql().select(
        QStringLiteral("SELECT u.key, t.user_id, t.kind, u.content_type FROM uploads u"
                       " JOIN upload_tokens t ON t.token_hash = u.token_hash WHERE u.key = ? AND u.state = 'stored'"),
        {key});
    if (!row.next()) {
        return std::nullopt;
    }
    return Upload{row.text(0), row.id(1), row.text(2), row.text(3)};
}

UploadStore::Usage UploadStore::usageOn(quint64 userId, double now) const {
    sql::Rows row =
        database_.sql().select(QStringLiteral("SELECT tokens, bytes FROM upload_days WHERE user_id = ? AND day = ?"),
                               {userId, service_days::dayStart(now)});
    if (!row.next()) {
        return {};
    }
    return Usage{int(row.integer(0)), row.integer(1)};
}

std::optional<QStringList> UploadStore::forgetUnnamed(double storedBefore) {
    QStringList keys;
    const bool done = database_.transaction([&] {
        sql::Connection& sql = database_.sql();
        {
            // A row with no time (none should be left) is never taken for
            // an old one: kept rather than lost.
            sql::Rows rows = sql.select(QStringLiteral("SELECT u.key FROM uploads u WHERE u.state = 'stored'"
                                                       " AND u.stored_at < ? AND ")
                                            + kUnnamed,
                                        {storedBefore});
            while (rows.next()) {
                keys.push_back(rows.text(0));
            }
        }
        for (const QString& key : keys) {
            if (!sql.run(QStringLiteral("DELETE FROM uploads WHERE key = ?"), {key})) {
                return false;
            }
        }
        return true;
    });
    if (!done) {
        return std::nullopt;
    }
    return keys;
}
