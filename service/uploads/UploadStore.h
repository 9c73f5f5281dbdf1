#pragma once

#include "service/store/ServiceDatabase.h"

#include <QString>
#include <QStringList>

#include <optional>

// Upload credentials and what was uploaded with them. A token is kept only
// as its SHA-256, bound to one user and one resource kind until it
// expires; each key issued with it names one file once that file is
// stored, and is never stored twice. What each user was given and stored
// is counted by (China) day, for the service's daily limits.
class UploadStore {
public:
    explicit UploadStore(ServiceDatabase& database) : database_(database) {}

    struct Grant {
        quint64 userId = 0;
        QString kind; // "avatar", "task_record"
        double expiresAt = 0;
    };
    // Records a token with its keys, counted as one of the user's tokens of
    // the day holding `now`; expired tokens and their keys never stored go
    // at the same time, and so do the counts of days before yesterday.
    // False when the store refused it.
    bool issue(const QString& tokenHash, const Grant& grant, const QStringList& keys, double now);
    std::optional<Grant> grant(const QString& tokenHash) const;

    enum class Take { Taken, Unissued, Used };
    // Whether a file may be uploaded under the key with this token: Taken
    // while the key was issued with it and no file of it is stored, so that
    // an upload cut off before its file was stored may be sent again. Two
    // uploads of one key at once are for the caller to keep apart.
    Take takeKey(const QString& tokenHash, const QString& key);

    struct Upload {
        QString key;
        quint64 userId = 0;
        QString kind;
        QString contentType;
    };
    // Marks the key's file as written: `bytes` of it, stored at `now`, and
    // counted in its user's bytes of that day. Without `now` (a file put in
    // place by other means than an upload) it counts nowhere and is as old
    // as its key. False when the key is unknown or stored already.
    bool markStored(const QString& key, const QString& contentType, qint64 bytes = 0,
                    std::optional<double> now = std::nullopt);
    // A file that was written; nothing for any other key.
    std::optional<Upload> storedUpload(const QString& key) const;

    struct Usage {
        int tokens = 0;
        qint64 bytes = 0;
    };
    // What the user was given and stored on the day holding `now`.
    Usage usageOn(quint64 userId, double now) const;

    // Forgets the stored uploads that nothing names (no profile's avatar,
    // no record's photo or video, no message) and that were stored before
    // `storedBefore`: the keys it forgot, whose files may go. Nothing when
    // the store refused it.
    std::optional<QStringList> forgetUnnamed(double storedBefore);

private:
    ServiceDatabase& database_;
};
