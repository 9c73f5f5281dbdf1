/*
 * Opens and upgrades the service's store. It readies the file's folder, creates the file
 * owner-only, opens the database and builds the domain stores over its one connection. It then
 * brings the schema up to the last step of store_schema and makes the pictures and uploads
 * folders. Any step that fails returns its error and ends the open, so a returned store has passed
 * every one of them. Notes are a small key-value table, read and written straight through the
 * connection.
 */
#include "service/store/ServiceStore.h"

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Files.h"
#include "service/store/StoreSchema.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::Error;
using platform::Result;

namespace {

const QString kDomain = QStringLiteral("ServiceStore");
const QString kFileName = QStringLiteral("service.sqlite");

Error storeError(const QString& message) {
    return Error{kDomain, 0, message};
}

// Creates the file owner-only before SQLite first opens it; SQLite gives
// its journal files the same mode.
Result<void> makePrivateFile(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    // O_CREAT without O_TRUNC leaves an existing store's contents alone, so only its mode is
    // touched here.
    const int fd = ::open(native.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        return storeError(QStringLiteral("cannot create %1").arg(path));
    }
    // The 0600 passed to open applies only to a file that open creates, so fchmod is what sets the
    // mode of a store that already existed.
    const int changed = ::fchmod(fd, 0600);
    ::close(fd);
    if (changed != 0) {
        return storeError(QStringLiteral("cannot make %1 private").arg(path));
    }
    return {};
}

} // namespace

QString ServiceStore::defaultPath() {
    return platform::AppDirs::dataDir() + QLatin1Char('/') + kFileName;
}

Result<std::unique_ptr<ServiceStore>> ServiceStore::open(const QString& path, double now) {
    const QFileInfo info(path);
    if (auto folder = platform::files::ensurePrivateFolder(info.absolutePath()); !folder) {
        return folder.error();
    }
    // Runs before SQLite opens the path, so the file already exists with mode 0600 when SQLite
    // first writes to it.
    if (auto made = makePrivateFile(path); !made) {
        return made.error();
    }
    auto database = ServiceDatabase::open(path);
    if (!database) {
        return database.error();
    }
    std::unique_ptr<ServiceStore> store(new ServiceStore(path, std::move(database).value()));
    if (auto migrated = store->migrate(now); !migrated) {
        return migrated.error();
    }
    if (auto folder = platform::files::ensurePrivateFolder(store->picturesFolder()); !folder) {
        return folder.error();
    }
    if (auto folder = platform::files::ensurePrivateFolder(store->uploadsFolder()); !folder) {
        return folder.error();
    }
    return store;
}

// database_ is declared before the domain stores, so it is already set when each of them is given
// *database_.
ServiceStore::ServiceStore(QString path, std::unique_ptr<ServiceDatabase> database)
    : path_(std::move(path)), database_(std::move(database)), accounts_(*database_), courses_(*database_),
      plan_(*database_), media_(*database_), messages_(*database_), uploads_(*database_), finishes_(*database_) {}

ServiceStore::~ServiceStore() = default;

QString ServiceStore::picturesFolder() const {
    const QFileInfo info(path_);
    // For a path of /data/service.sqlite this gives /data/service-pictures. completeBaseName keeps
    // everything but the last suffix, so a.b.sqlite gives a.b-pictures.
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral("-pictures");
}

QString ServiceStore::uploadsFolder() const {
    const QFileInfo info(path_);
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral("-uploads");
}

Result<void> ServiceStore::migrate(double now) {
    const auto& steps = store_schema::steps();
    const int current = database_->userVersion();
    // A user_version above the number of steps means a schema this code has no steps for, so the
    // file is refused rather than read.
    if (current > static_cast<int>(steps.size())) {
        return storeError(QStringLiteral("the store was written by a newer service (version %1)").arg(current));
    }
    sql::Connection& sql = database_->sql();
    // Each missing step runs in its own transaction. From version 8 with 11 steps, versions 9, 10
    // and 11 run in turn; a failure at 10 returns with 9 committed, and the next open resumes at
    // 10.
    for (int version = current + 1; version <= static_cast<int>(steps.size()); ++version) {
        QString failure;
        const bool done = database_->transaction([&] {
            for (const QString& statement : steps[version - 1]) {
                if (!sql.run(statement)) {
                    failure = sql.lastError();
                    return false;
                }
            }
            // A new store is seeded in the same transaction that makes it:
            // a kill on the first start leaves an empty file, never half a
            // family.
            if (!store_schema::seed(version, sql, now)) {
                failure = QStringLiteral("the sample data of version %1 could not be written").arg(version);
                return false;
            }
            // Setting user_version in the same transaction means the new number is committed only
            // together with that step's statements and seed.
            return sql.run(QStringLiteral("PRAGMA user_version = %1").arg(version));
        });
        if (!done) {
            return storeError(failure.isEmpty() ? QStringLiteral("migration %1 failed").arg(version) : failure);
        }
    }
    return {};
}

QString ServiceStore::note(const QString& key) const {
    // No row gives an invalid QVariant, which reads as an empty string.
    return database_->sql().value(QStringLiteral("SELECT value FROM notes WHERE key = ?"), {key}).toString();
}

bool ServiceStore::setNote(const QString& key, const QString& value) {
    // INSERT OR REPLACE overwrites the value of a key that is already set.
    return database_->transaction([&] {
        return database_->sql().run(QStringLiteral("INSERT OR REPLACE INTO notes (key, value) VALUES (?, ?)"),
                                    {key, value});
    });
}
