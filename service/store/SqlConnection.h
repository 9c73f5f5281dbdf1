#pragma once

#include <QString>
#include <QVariant>

#include <optional>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

// Runs the store's statements over one SQLite connection, with their
// values bound in place of "?": no value ever enters the SQL text. Each
// statement is compiled the first time it runs and kept, so a request runs
// compiled statements only, and rows are read straight from SQLite. A
// failed statement is logged (never its values, which may be a user's) and
// reported to the caller.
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
    bool isNull(int column) const;
    // A column as SQLite holds it: an integer, a real, a text; invalid for
    // NULL.
    QVariant value(int column) const;
    // Typed reads of a column; 0 or empty for NULL.
    quint64 id(int column) const { return quint64(integer(column)); }
    qint64 integer(int column) const;
    double real(int column) const;
    QString text(int column) const;
    // Nothing for NULL.
    std::optional<QString> maybeText(int column) const;
    std::optional<qint64> maybeInteger(int column) const;

private:
    friend class Connection;
    // A kept statement is reset when the rows go; a one-off one (for a
    // kept one still in use) is finalised.
    // `inUse` marks a kept statement taken until the rows go; null for a
    // one-off one.
    Rows(sqlite3_stmt* statement, bool* inUse, bool ok);

    sqlite3_stmt* statement_;
    bool* inUse_;
    bool ok_;
};

class Connection {
public:
    // Opens (creating) the file at `path`; check isOpen().
    explicit Connection(const QString& path);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    // Finalises every kept statement and closes the connection.
    ~Connection();

    bool isOpen() const { return database_ != nullptr; }

    // A statement; its rows, if any, are stepped through and dropped.
    // False when it failed.
    bool run(const QString& statement, const QVariantList& values = {});
    // The first column of the first row; an invalid value when there is
    // no row, the column is NULL or the statement failed.
    QVariant value(const QString& statement, const QVariantList& values = {});
    // The rows of a query; none when it failed.
    Rows select(const QString& statement, const QVariantList& values = {});

    QString lastError() const { return lastError_; }

    // Differs from an earlier mark whenever the file may have changed since
    // that one was taken: rows changed by this connection (even in a
    // transaction rolled back later) or a commit by any other.
    struct ChangeMark {
        qint64 own = -1;
        qint64 others = -1;
        bool operator==(const ChangeMark&) const = default;
    };
    ChangeMark changeMark();

    // How many statements were compiled, and how many runs there were.
    struct Counts {
        qint64 compiled = 0;
        qint64 runs = 0;
    };
    Counts counts() const { return counts_; }

private:
    // The kept statement (`inUse` set to its mark), compiled now if it was
    // not yet; a one-off one (`inUse` null) while the kept one is still
    // being read. Null when it cannot be compiled.
    sqlite3_stmt* statement(const QString& text, bool** inUse);
    sqlite3_stmt* compile(const QString& text);
    bool bind(sqlite3_stmt* statement, const QVariantList& values);
    void fail(const char* what);

    sqlite3* database_ = nullptr;
    QString lastError_;
    Counts counts_;
    struct Kept {
        sqlite3_stmt* statement = nullptr;
        // Its rows are being read: a statement of the same text meanwhile
        // is a one-off one.
        bool inUse = false;
    };
    std::unordered_map<QString, Kept> prepared_;
};

} // namespace sql
