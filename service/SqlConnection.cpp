/*
 * Runs SQL over one database connection, keeping each statement's compiled, forward-only query in
 * prepared_ under its text. run, value and select all get their query from statement() and bind
 * values through execute(), which logs a failure and keeps its message in lastError_. A select
 * hands its query to a Rows, which finishes the query when it goes. Until then the kept query
 * stays active, so a second use of the same text gets a one-off query instead.
 */
#include "service/SqlConnection.h"

#include <QSqlError>

namespace sql {

Rows::Rows(QSqlQuery* query, std::unique_ptr<QSqlQuery> owned, bool ok)
    : query_(query), owned_(std::move(owned)), ok_(ok) {}

// Only the new Rows keeps the query, so only it finishes the statement; the moved-from one holds
// null and does nothing when it goes.
Rows::Rows(Rows&& other) noexcept
    : query_(std::exchange(other.query_, nullptr)), owned_(std::move(other.owned_)), ok_(other.ok_) {}

// Finishing leaves the statement compiled but inactive, so statement() can hand the kept query out
// again.
Rows::~Rows() {
    if (query_) {
        query_->finish();
    }
}

// ok_ is tested first, so a Rows built with a null query never touches it.
bool Rows::next() {
    return ok_ && query_->next();
}

std::optional<QString> Rows::maybeText(int column) const {
    return query_->isNull(column) ? std::nullopt : std::optional<QString>(query_->value(column).toString());
}

std::optional<qint64> Rows::maybeInteger(int column) const {
    return query_->isNull(column) ? std::nullopt : std::optional<qint64>(query_->value(column).toLongLong());
}

Connection::~Connection() = default;

std::unique_ptr<QSqlQuery> Connection::compile(const QString& text) {
    ++counts_.compiled;
    auto query = std::make_unique<QSqlQuery>(database_);
    query->setForwardOnly(true);
    if (!query->prepare(text)) {
        lastError_ = query->lastError().text();
        qWarning("service store: cannot prepare a statement: %s", qPrintable(lastError_));
        // Nothing is kept on failure, so the same text is compiled, and counted, again on its next
        // run.
        return nullptr;
    }
    return query;
}

QSqlQuery* Connection::statement(const QString& text, std::unique_ptr<QSqlQuery>& owned) {
    auto found = prepared_.find(text);
    if (found == prepared_.end()) {
        auto compiled = compile(text);
        if (!compiled) {
            return nullptr;
        }
        found = prepared_.emplace(text, std::move(compiled)).first;
    }
    // A kept query is active while a live Rows from an earlier select of the same text still reads
    // it.
    if (!found->second->isActive()) {
        return found->second.get();
    }
    // Its rows are still being read further up the stack.
    owned = compile(text);
    return owned.get();
}

bool Connection::execute(QSqlQuery& query, const QVariantList& values) {
    ++counts_.runs;
    for (int i = 0; i < values.size(); ++i) {
        query.bindValue(i, values[i]);
    }
    if (!query.exec()) {
        lastError_ = query.lastError().text();
        qWarning("service store: a statement failed: %s", qPrintable(lastError_));
        query.finish();
        return false;
    }
    return true;
}

bool Connection::run(const QString& text, const QVariantList& values) {
    std::unique_ptr<QSqlQuery> owned;
    QSqlQuery* const query = statement(text, owned);
    if (!query) {
        return false;
    }
    const bool ok = execute(*query, values);
    // Finished even on success, so the kept query is free for the next caller; a one-off in
    // `owned` is destroyed on return.
    query->finish();
    return ok;
}

QVariant Connection::value(const QString& text, const QVariantList& values) {
    Rows rows = select(text, values);
    return rows.next() ? rows.value(0) : QVariant();
}

Rows Connection::select(const QString& text, const QVariantList& values) {
    std::unique_ptr<QSqlQuery> owned;
    QSqlQuery* const query = statement(text, owned);
    if (!query) {
        return Rows(nullptr, nullptr, false);
    }
    const bool ok = execute(*query, values);
    // The query stays active until this Rows goes, so any select or run of the same text meanwhile
    // uses a one-off query.
    return Rows(query, std::move(owned), ok);
}

} // namespace sql
