#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <unordered_map>

// Runs the store's statements over one connection, with their values bound
// in place of "?": no value ever enters the SQL text. Each statement is
// compiled the first time it runs and kept, so a request runs compiled
// statements only. A failed statement is logged (never its values, which
// may be a user's) and reported to the caller.
//
// A connection belongs to the thread that opened it, and so does this.
namespace sql {

class Connection;

// The rows of one run of a statement, read with next(). The statement is
// reset when they go, so that it holds no read open.
class Rows {
public:
    Rows(Rows&& other) noexcept;
    Rows& operator=(Rows&&) = delete;
    Rows(const Rows&) = delete;
    ~Rows();

    bool next();
    QVariant value(int column) const { return query_->value(column); }
    bool isNull(int column) const { return query_->isNull(column); }
    // Typed reads of a column; 0 or empty for NULL.
    quint64 id(int column) const { return query_->value(column).toULongLong(); }
    qint64 integer(int column) const { return query_->value(column).toLongLong(); }
    QString text(int column) const { return query_->value(column).toString(); }
    // Nothing for NULL.
    std::optional<QString> maybeText(int column) const;
    std::optional<qint64> maybeInteger(int column) const;

private:
    friend class Connection;
    // `query` is kept by the connection; `owned` is a one-off statement
    // for a kept one still in use.
    Rows(QSqlQuery* query, std::unique_ptr<QSqlQuery> owned, bool ok);

    QSqlQuery* query_;
    std::unique_ptr<QSqlQuery> owned_;
    bool ok_;
};

class Connection {
public:
    explicit Connection(QSqlDatabase database) : database_(std::move(database)) {}
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    // A statement that returns no rows; false when it failed.
    bool run(const QString& statement, const QVariantList& values = {});
    // The first column of the first row; an invalid value when there is
    // no row or the statement failed.
    QVariant value(const QString& statement, const QVariantList& values = {});
    // The rows of a query; none when it failed.
    Rows select(const QString& statement, const QVariantList& values = {});

    QString lastError() const { return lastError_; }
    const QSqlDatabase& database() const { return database_; }

    // How many statements were compiled, and how many runs there were.
    struct Counts {
        qint64 compiled = 0;
        qint64 runs = 0;
    };
    Counts counts() const { return counts_; }
    // Drops every kept statement: before the connection closes.
    void clear() { prepared_.clear(); }

private:
    // The kept statement, compiled now if it was not yet; a one-off one in
    // `owned` while the kept one is still being read. Null when it cannot
    // be compiled.
    QSqlQuery* statement(const QString& text, std::unique_ptr<QSqlQuery>& owned);
    bool execute(QSqlQuery& query, const QVariantList& values);
    std::unique_ptr<QSqlQuery> compile(const QString& text);

    QSqlDatabase database_;
    QString lastError_;
    Counts counts_;
    std::unordered_map<QString, std::unique_ptr<QSqlQuery>> prepared_;
};

} // namespace sql
