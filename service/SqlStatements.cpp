/*
 * Runs statements over one database, binding values by position and logging each failure into
 * lastError_. Only run() keeps its prepared queries, in prepared_ by their text, and finishes each
 * one after executing it. value() and select() prepare a new query on every call.
 */
#include "service/SqlStatements.h"

#include <QSqlError>

namespace sql {

bool Statements::prepare(QSqlQuery& query, const QString& statement) {
    query.setForwardOnly(true);
    if (!query.prepare(statement)) {
        lastError_ = query.lastError().text();
        qWarning("service store: cannot prepare a statement: %s", qPrintable(lastError_));
        return false;
    }
    return true;
}

bool Statements::execute(QSqlQuery& query, const QVariantList& values) {
    for (int i = 0; i < values.size(); ++i) {
        query.bindValue(i, values[i]);
    }
    if (!query.exec()) {
        lastError_ = query.lastError().text();
        qWarning("service store: a statement failed: %s", qPrintable(lastError_));
        return false;
    }
    return true;
}

bool Statements::run(const QString& statement, const QVariantList& values) {
    auto found = prepared_.find(statement);
    if (found == prepared_.end()) {
        QSqlQuery query(database_);
        if (!prepare(query, statement)) {
            return false;
        }
        // Kept only once prepare succeeds, so a text that fails to prepare is prepared again on
        // every call.
        found = prepared_.insert(statement, query);
    }
    QSqlQuery& query = found.value();
    const bool ok = execute(query, values);
    // Reset, still compiled: a kept statement holds no read open.
    query.finish();
    return ok;
}

QVariant Statements::value(const QString& statement, const QVariantList& values) {
    QSqlQuery query(database_);
    // Short-circuits: an invalid QVariant when preparing fails, executing fails or there is no
    // first row.
    if (!prepare(query, statement) || !execute(query, values) || !query.next()) {
        return {};
    }
    return query.value(0);
}

QSqlQuery Statements::select(const QString& statement, const QVariantList& values) {
    QSqlQuery query(database_);
    if (!prepare(query, statement) || !execute(query, values)) {
        // On failure the caller gets an inactive query on the same database, whose next() returns
        // false.
        return QSqlQuery(database_);
    }
    return query;
}

} // namespace sql
