/*
 * Keeps upload tokens and their keys in two tables, upload_tokens and uploads, with each key
 * moving from 'issued' to 'taken' to 'stored'. issue writes a token with its keys and first clears
 * expired ones. takeKey moves a key to taken once, under its own token. markStored moves a taken
 * key to stored with its content type, and storedUpload then joins the key back to its token for
 * the owner and kind. grant reads a token's row without checking its expiry, leaving that to the
 * caller.
 */
#include "service/UploadStore.h"

bool UploadStore::issue(const QString& tokenHash, const Grant& grant, const QStringList& keys, double now) {
    return database_.transaction([&] {
        sql::Connection& sql = database_.sql();
        // Order matters: issued keys of expired tokens go first, so the second delete finds those
        // tokens unreferenced. A token with a taken or stored key stays, since storedUpload joins
        // through it. Example: an expired token with one issued and one stored key loses the
        // issued key but keeps its own row.
        if (!sql.run(QStringLiteral("DELETE FROM uploads WHERE state = 'issued' AND token_hash IN"
                                    " (SELECT token_hash FROM upload_tokens WHERE expires_at < ?)"),
                     {now}) ||
            !sql.run(QStringLiteral("DELETE FROM upload_tokens WHERE expires_at < ? AND token_hash NOT IN"
                                    " (SELECT token_hash FROM uploads)"),
                     {now}) ||
            !sql.run(QStringLiteral("INSERT INTO upload_tokens (token_hash, user_id, kind, expires_at)"
                                    " VALUES (?, ?, ?, ?)"),
                     {tokenHash, grant.userId, grant.kind, grant.expiresAt})) {
            // A failed statement returns false from the lambda, and that becomes issue's result
            // through transaction.
            return false;
        }
        for (const QString& key : keys) {
            if (!sql.run(QStringLiteral("INSERT INTO uploads (key, token_hash, state) VALUES (?, ?, 'issued')"),
                         {key, tokenHash})) {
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
    Take outcome = Take::Unissued;
    const bool done = database_.transaction([&] {
        sql::Connection& sql = database_.sql();
        const QVariant state =
            sql.value(QStringLiteral("SELECT state FROM uploads WHERE key = ? AND token_hash = ?"), {key, tokenHash});
        // An invalid QVariant means no row: the key was never issued under this token, and that
        // includes a key issued under another token.
        if (!state.isValid()) {
            outcome = Take::Unissued;
            return true;
        }
        // Taken and stored both answer Used, so a key serves one upload whatever became of the
        // first.
        if (state.toString() != QLatin1String("issued")) {
            outcome = Take::Used;
            return true;
        }
        outcome = Take::Taken;
        return sql.run(QStringLiteral("UPDATE uploads SET state = 'taken' WHERE key = ?"), {key});
    });
    // A failed transaction answers Used, so Taken is returned only when the update's run reported
    // success.
    return done ? outcome : Take::Used;
}

bool UploadStore::markStored(const QString& key, const QString& contentType) {
    return database_.transaction([&] {
        // Only a taken key moves to stored; an issued or already stored key matches no row.
        return database_.sql().run(
            QStringLiteral("UPDATE uploads SET state = 'stored', content_type = ? WHERE key = ? AND state = 'taken'"),
            {contentType, key});
    });
}

std::optional<UploadStore::Upload> UploadStore::storedUpload(const QString& key) const {
    // The owner and kind come from the key's token, and only stored keys match, so issued or taken
    // keys give nothing.
    sql::Rows row = database_.sql().select(
        QStringLiteral("SELECT u.key, t.user_id, t.kind, u.content_type FROM uploads u"
                       " JOIN upload_tokens t ON t.token_hash = u.token_hash WHERE u.key = ? AND u.state = 'stored'"),
        {key});
    if (!row.next()) {
        return std::nullopt;
    }
    return Upload{row.text(0), row.id(1), row.text(2), row.text(3)};
}
