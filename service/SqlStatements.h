#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

// Runs the store's statements with their values bound in place of "?": no
// value ever enters the SQL text. A failed statement is logged
// (never its values, which may be a user's) and reported to the caller.
namespace sql {

class Statements {
public:
    explicit Statements(QSqlDatabase database) : database_(std::move(database)) {}

    // A statement that returns no rows; false when it failed. A statement
    // run again on the same object is not compiled again: a writer that
    // runs one many times (the seeding) prepares it once.
    bool run(const QString& statement, const QVariantList& values = {});
    // The first column of the first row; an invalid value when there is
    // no row or the statement failed.
    QVariant value(const QString& statement, const QVariantList& values = {});
    // The rows of a query, read with next(); none when it failed.
    QSqlQuery select(const QString& statement, const QVariantList& values = {});

    QString lastError() const { return lastError_; }

private:
    bool prepare(QSqlQuery& query, const QString& statement);
    bool execute(QSqlQuery& query, const QVariantList& values);

    QSqlDatabase database_;
    QString lastError_;
    // The statements run() has prepared, by their text.
    QHash<QString, QSqlQuery> prepared_;
};

} // namespace sql
