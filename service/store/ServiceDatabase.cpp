#include "service/store/ServiceDatabase.h"

using platform::Error;
using platform::Result;

namespace {

const QString kDomain = QStringLiteral("ServiceStore");

Error storeError(const QString& message) {
    return Error{kDomain, 0, message};
}

} // namespace

Result<std::unique_ptr<ServiceDatabase>> ServiceDatabase::open(const QString& path) {
    std::unique_ptr<ServiceDatabase> database(new ServiceDatabase());
    database->sql_ = std::make_unique<sql::Connection>(path);
    if (!database->sql_->isOpen()) {
        return storeError(database->sql_->lastError());
    }
    if (auto configured = database->configure(); !configured) {
        return configured.error();
    }
    return database;
}

ServiceDatabase::ServiceDatabase() = default;

ServiceDatabase::~ServiceDatabase() = default;

Result<void> ServiceDatabase::configure() {
    // WAL keeps readers off the writer's back; a full sync at each commit
    // makes a commit survive a crash of the machine, not only of the app.
    const QVariant mode = sql_->value(QStringLiteral("PRAGMA journal_mode = WAL"));
    if (mode.toString().compare(QStringLiteral("wal"), Qt::CaseInsensitive) != 0) {
        return storeError(QStringLiteral("the store cannot use a write-ahead log"));
    }
    if (!sql_->run(QStringLiteral("PRAGMA synchronous = FULL"))
        || !sql_->run(QStringLiteral("PRAGMA foreign_keys = ON"))) {
        return storeError(sql_->lastError());
    }
    return {};
}

int ServiceDatabase::userVersion() {
    return sql_->value(QStringLiteral("PRAGMA user_version")).toInt();
}

bool ServiceDatabase::isIntact() {
    return sql_->value(QStringLiteral("PRAGMA integrity_check")).toString() == QLatin1String("ok");
}

bool ServiceDatabase::transaction(const std::function<bool()>& work) {
    if (transactionDepth_ > 0) {
        ++transactionDepth_;
        const bool ok = work();
        --transactionDepth_;
        transactionFailed_ = transactionFailed_ || !ok;
        return ok;
    }
    // Takes the write lock at once, so that the work never finds it taken
    // halfway.
    if (!sql_->run(QStringLiteral("BEGIN IMMEDIATE"))) {
        return false;
    }
    transactionDepth_ = 1;
    transactionFailed_ = false;
    const bool ok = work() && !transactionFailed_;
    transactionDepth_ = 0;
    if (ok && sql_->run(QStringLiteral("COMMIT"))) {
        return true;
    }
    sql_->run(QStringLiteral("ROLLBACK"));
    return false;
}

void ServiceDatabase::snapshot(const std::function<void()>& work) {
    if (transactionDepth_ > 0) {
        work();
        return;
    }
    // Deferred: the read lock is taken by the first read.
    const bool begun = sql_->run(QStringLiteral("BEGIN"));
    transactionDepth_ = begun ? 1 : 0;
    work();
    transactionDepth_ = 0;
    if (begun && !sql_->run(QStringLiteral("COMMIT"))) {
        sql_->run(QStringLiteral("ROLLBACK"));
    }
}
