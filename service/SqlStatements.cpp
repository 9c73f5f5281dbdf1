#include "service/SqlStatements.h"

#include <QSqlError>

namespace sql {

bool Statements::execute(QSqlQuery& query, const QString& statement, const QVariantList& values) {
    query.setForwardOnly(true);
    if (!query.prepare(statement)) {
        lastError_ = query.lastError().text();
        qWarning("service store: cannot prepare a statement: %s", qPrintable(lastError_));
        return false;
    }
    for (const QVariant& value : values) {
        query.addBindValue(value);
    }
    if (!query.exec()) {
        lastError_ = query.lastError().text();
        qWarning("service store: a statement failed: %s", qPrintable(lastError_));
        return false;
    }
    return true;
}

bool Statements::run(const QString& statement, const QVariantList& values) {
    QSqlQuery query(database_);
    return execute(query, statement, values);
}

QVariant Statements::value(const QString& statement, const QVariantList& values) {
    QSqlQuery query(database_);
    if (!execute(query, statement, values) || !query.next()) {
        return {};
    }
    return query.value(0);
}

QSqlQuery Statements::select(const QString& statement, const QVariantList& values) {
    QSqlQuery query(database_);
    if (!execute(query, statement, values)) {
        return QSqlQuery(database_);
    }
    return query;
}

} // namespace sql
