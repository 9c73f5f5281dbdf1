/*
 * Wraps one SQLite connection. Statements are compiled once and kept by their text, values are
 * bound by position, and Rows read results column by column, turning SQLite's types into Qt's. A
 * select takes the kept statement and marks it in use. Its Rows reset the statement when they go,
 * freeing it for the next call; a call with the same text made during that read gets a one-off
 * statement, which the Rows finalise instead. Failures set lastError_ and log only SQLite's
 * message.
 */
#include "service/store/SqlConnection.h"

#include "service/store/SqliteApi.h"

#include <QFile>

namespace sql {

namespace {

// Waits this long for a lock another connection holds before failing.
constexpr int kBusyTimeoutMilliseconds = 5000;

// SQLite itself, once a connection has opened (so the module is loaded).
const SqliteApi& lib() {
    return *sqliteApi();
}

} // namespace

Rows::Rows(sqlite3_stmt* statement, bool* inUse, bool ok) : statement_(statement), inUse_(inUse), ok_(ok) {}

Rows::Rows(Rows&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)), inUse_(std::exchange(other.inUse_, nullptr)),
      ok_(other.ok_) {}

// A moved-from Rows, or one whose statement could not be compiled, holds no statement and does
// nothing.
Rows::~Rows() {
    if (!statement_) {
        return;
    }
    if (inUse_) {
        // Reset ends the read, and clear_bindings sets every parameter back to NULL so the next
        // run starts with no values. Clearing inUse then hands the kept statement to the next
        // select.
        lib().reset(statement_);
        lib().clear_bindings(statement_);
        *inUse_ = false;
    } else {
        lib().finalize(statement_);
    }
}

bool Rows::next() {
    // Once a step has ended or failed, ok_ stays false and next() never steps again.
    if (!ok_) {
        return false;
    }
    const int step = lib().step(statement_);
    if (step == SQLITE_ROW) {
        return true;
    }
    // SQLITE_DONE is the normal end of the rows; any other code is a failure and is logged with
    // SQLite's message.
    if (step != SQLITE_DONE) {
        qWarning("service store: reading rows failed: %s", lib().errmsg(lib().db_handle(statement_)));
    }
    ok_ = false;
    return false;
}

bool Rows::isNull(int column) const {
    return lib().column_type(statement_, column) == SQLITE_NULL;
}

QVariant Rows::value(int column) const {
    switch (lib().column_type(statement_, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(lib().column_int64(statement_, column)));
    case SQLITE_FLOAT:
        return QVariant(lib().column_double(statement_, column));
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_BLOB: {
        const auto* bytes = static_cast<const char*>(lib().column_blob(statement_, column));
        return QVariant(QByteArray(bytes, lib().column_bytes(statement_, column)));
    }
    default:
        // The one type left, text, goes through text().
        return QVariant(text(column));
    }
}

qint64 Rows::integer(int column) const {
    // A real reads as QVariant reads it, not as SQLite would cast it.
    if (lib().column_type(statement_, column) == SQLITE_FLOAT) {
        return QVariant(lib().column_double(statement_, column)).toLongLong();
    }
    return lib().column_int64(statement_, column);
}

double Rows::real(int column) const {
    return lib().column_double(statement_, column);
}

QString Rows::text(int column) const {
    switch (lib().column_type(statement_, column)) {
    case SQLITE_NULL:
        return QString();
    case SQLITE_INTEGER:
        // An integer column holding 42 reads as "42", and a real goes through QVariant's own
        // conversion to a string.
        return QString::number(lib().column_int64(statement_, column));
    case SQLITE_FLOAT:
        return QVariant(lib().column_double(statement_, column)).toString();
    default: {
        const auto* characters = reinterpret_cast<const char*>(lib().column_text(statement_, column));
        // column_text can return a null pointer for an empty value; it is read as an empty string.
        return QString::fromUtf8(characters ? characters : "", lib().column_bytes(statement_, column));
    }
    }
}

std::optional<QString> Rows::maybeText(int column) const {
    // NULL is checked first because text() and integer() would turn it into an empty string or 0.
    return isNull(column) ? std::nullopt : std::optional<QString>(text(column));
}

std::optional<qint64> Rows::maybeInteger(int column) const {
    return isNull(column) ? std::nullopt : std::optional<qint64>(integer(column));
}

Connection::Connection(const QString& path) {
    // Without the library, database_ stays null: isOpen() is false and compile() refuses every
    // statement.
    if (!sqliteApi()) {
        lastError_ = QStringLiteral("SQLite could not be loaded");
        return;
    }
    const QByteArray file = QFile::encodeName(path);
    // One connection for one thread: SQLite need not guard it.
    const int opened = lib().open_v2(file.constData(), &database_,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (opened != SQLITE_OK) {
        // A failed open can still leave a handle, whose message is more specific than the code's
        // generic text. The handle is closed either way.
        lastError_ = QString::fromUtf8(database_ ? lib().errmsg(database_) : lib().errstr(opened));
        lib().close_v2(database_);
        database_ = nullptr;
        return;
    }
    // Waiting up to 5 s lets another connection's write finish, instead of failing at once with a
    // busy error.
    lib().busy_timeout(database_, kBusyTimeoutMilliseconds);
}

Connection::~Connection() {
    if (!database_) {
        return;
    }
    // Kept statements are finalised first, because close_v2 does not free a connection while any
    // of its statements remain.
    for (const auto& [text, kept] : prepared_) {
        lib().finalize(kept.statement);
    }
    lib().close_v2(database_);
}

void Connection::fail(const char* what) {
    lastError_ = QString::fromUtf8(lib().errmsg(database_));
    qWarning("service store: %s: %s", what, qPrintable(lastError_));
}

sqlite3_stmt* Connection::compile(const QString& text) {
    if (!database_) {
        lastError_ = QStringLiteral("the store is not open");
        return nullptr;
    }
    // The count is taken before compiling, so a statement that fails to compile is counted too.
    ++counts_.compiled;
    const QByteArray utf8 = text.toUtf8();
    sqlite3_stmt* statement = nullptr;
    // SQLITE_PREPARE_PERSISTENT tells SQLite that the statement is kept for many runs.
    if (lib().prepare_v3(database_, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &statement, nullptr)
        != SQLITE_OK) {
        fail("cannot prepare a statement");
        lib().finalize(statement);
        return nullptr;
    }
    return statement;
}

sqlite3_stmt* Connection::statement(const QString& text, bool** inUse) {
    *inUse = nullptr;
    // Statements are keyed by their exact text, so two texts that differ only in spacing are
    // compiled and kept separately.
    auto found = prepared_.find(text);
    if (found == prepared_.end()) {
        sqlite3_stmt* const compiled = compile(text);
        if (!compiled) {
            return nullptr;
        }
        // unordered_map keeps an element's address across later inserts, so the pointer to inUse
        // handed out below stays valid as more statements are kept.
        found = prepared_.emplace(text, Kept{compiled, false}).first;
    }
    Kept& kept = found->second;
    if (!kept.inUse) {
        kept.inUse = true;
        *inUse = &kept.inUse;
        return kept.statement;
    }
    // Its rows are still being read further up the stack.
    return compile(text);
}

bool Connection::bind(sqlite3_stmt* statement, const QVariantList& values) {
    // A run is counted on every call, including one whose binding then fails.
    ++counts_.runs;
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& value = values[i];
        // SQLite numbers parameters from 1, so the first value fills the first ?.
        const int index = i + 1;
        int bound = SQLITE_OK;
        switch (value.typeId()) {
        case QMetaType::UnknownType:
            // An invalid QVariant binds NULL.
            bound = lib().bind_null(statement, index);
            break;
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            // Booleans and every integer type are stored as 64-bit integers, with true stored as
            // 1.
            bound = lib().bind_int64(statement, index, value.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            bound = lib().bind_double(statement, index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            // A null value of any kind is SQL's NULL.
            const QByteArray bytes = value.toByteArray();
            // A null QByteArray binds NULL, while an empty but non-null one binds a zero-length
            // blob.
            bound = bytes.isNull() ? lib().bind_null(statement, index)
                                   : lib().bind_blob64(statement, index, bytes.constData(),
                                                       sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QString text = value.toString();
            // Every other type is bound through its string form. QString() binds NULL, while an
            // empty non-null string binds empty text.
            if (text.isNull()) {
                bound = lib().bind_null(statement, index);
                break;
            }
            const QByteArray utf8 = text.toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, since utf8 is freed at the end of this
            // block.
            bound = lib().bind_text64(statement, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT,
                                      SQLITE_UTF8);
            break;
        }
        }
        if (bound != SQLITE_OK) {
            fail("cannot bind a value");
            return false;
        }
    }
    return true;
}

bool Connection::run(const QString& text, const QVariantList& values) {
    Rows rows = select(text, values);
    // ok_ is false both when compiling failed and when binding failed, and lastError_ is already
    // set in either case.
    if (!rows.ok_) {
        return false;
    }
    int step;
    // Steps directly rather than through next(), so that a failure sets lastError_ through fail().
    while ((step = lib().step(rows.statement_)) == SQLITE_ROW) {
    }
    if (step != SQLITE_DONE) {
        fail("a statement failed");
        return false;
    }
    // Leaving here destroys rows, which resets the statement for its next use.
    return true;
}

QVariant Connection::value(const QString& text, const QVariantList& values) {
    Rows rows = select(text, values);
    // Only the first row is read. When the Rows go, the statement is reset, so no read stays open
    // on the file.
    return rows.next() ? rows.value(0) : QVariant();
}

Connection::ChangeMark Connection::changeMark() {
    if (!database_) {
        // A connection that never opened gives the default mark of -1 and -1.
        return {};
    }
    const QVariant others = value(QStringLiteral("PRAGMA data_version"));
    return {qint64(lib().total_changes64(database_)), others.isValid() ? others.toLongLong() : -1};
}

Rows Connection::select(const QString& text, const QVariantList& values) {
    bool* inUse = nullptr;
    sqlite3_stmt* const query = statement(text, &inUse);
    if (!query) {
        // A statement that could not be compiled gives empty Rows: next() returns false and the
        // destructor has nothing to release.
        return Rows(nullptr, nullptr, false);
    }
    // When binding fails, the Rows still take the statement, marked not ok, so it is reset or
    // finalised when they go.
    return Rows(query, inUse, bind(query, values));
}

} // namespace sql
