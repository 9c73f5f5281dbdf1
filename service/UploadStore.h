#pragma once

#include "service/ServiceDatabase.h"

#include <QString>
#include <QStringList>

#include <optional>

// Upload credentials and what was uploaded with them. A token is kept only
// as its SHA-256, bound to one user and one resource kind until it
// expires; each key issued with it names one file and is taken once.
class UploadStore {
public:
    explicit UploadStore(ServiceDatabase& database) : database_(database) {}

    struct Grant {
        quint64 userId = 0;
        QString kind; // "avatar", "task_record"
        double expiresAt = 0;
    };
    // Records a token with its keys; expired tokens and their untaken keys
    // go at the same time. False when the store refused it.
    bool issue(const QString& tokenHash, const Grant& grant, const QStringList& keys, double now);
    std::optional<Grant> grant(const QString& tokenHash) const;

    enum class Take { Taken, Unissued, Used };
    // Takes the key for an upload under this token: once only, whatever
    // becomes of the upload.
    Take takeKey(const QString& tokenHash, const QString& key);

    struct Upload {
        QString key;
        quint64 userId = 0;
        QString kind;
        QString contentType;
    };
    // Marks the key's file as written.
    bool markStored(const QString& key, const QString& contentType);
    // A file that was written; nothing for any other key.
    std::optional<Upload> storedUpload(const QString& key) const;

private:
    ServiceDatabase& database_;
};
