/*
 * Reads and writes the system_messages table through the shared database connection. It counts a
 * user's unread messages, pages them newest first, marks them all read and adds one. The id is the
 * page cursor: a client passes the smallest id it holds to get the next older batch. Both writes
 * run inside the database's transaction wrapper.
 */
#include "service/family/MessageStore.h"

#include <limits>

int MessageStore::unreadCount(quint64 userId) const {
    return database_.sql()
        .value(QStringLiteral("SELECT COUNT(*) FROM system_messages WHERE user_id = ? AND read = 0"), {userId})
        .toInt();
}

MessageStore::Page MessageStore::page(quint64 userId, quint64 beforeId, int size) const {
    Page page;
    // An id of 0 means there is no cursor. The largest signed 64-bit value then lets every id
    // through, so the first page starts at the newest message.
    const quint64 before = beforeId == 0 ? quint64(std::numeric_limits<qint64>::max()) : beforeId;
    // One more than asked for tells whether more remain.
    sql::Rows rows =
        database_.sql().select(QStringLiteral("SELECT id, title, content, link, created_at FROM system_messages"
                                              " WHERE user_id = ? AND id < ? ORDER BY id DESC LIMIT ?"),
                               {userId, before, size + 1});
    while (rows.next()) {
        // The extra row only signals that more remain. With size 10 and 11 rows back, ten are kept
        // and hasMore is set.
        if (int(page.messages.size()) == size) {
            page.hasMore = true;
            break;
        }
        page.messages.push_back(Message{rows.id(0), rows.text(1), rows.text(2), rows.text(3), rows.integer(4)});
    }
    return page;
}

bool MessageStore::markAllRead(quint64 userId) {
    return database_.transaction([&] {
        return database_.sql().run(QStringLiteral("UPDATE system_messages SET read = 1 WHERE user_id = ? AND read = 0"),
                                   {userId});
    });
}

std::optional<quint64> MessageStore::add(quint64 userId, const Message& message) {
    std::optional<quint64> added;
    const bool done = database_.transaction([&] {
        sql::Connection& sql = database_.sql();
        // A null link is written as an empty string.
        if (!sql.run(QStringLiteral("INSERT INTO system_messages (user_id, title, content, link, created_at)"
                                    " VALUES (?, ?, ?, ?, ?)"),
                     {userId, message.title, message.content, message.link.isNull() ? QStringLiteral("") : message.link,
                      message.createdAt})) {
            return false;
        }
        // The id is read inside the same transaction, so it is this insert's. An invalid value
        // fails the transaction, and add then returns nothing.
        const QVariant id = sql.value(QStringLiteral("SELECT last_insert_rowid()"));
        added = id.toULongLong();
        return id.isValid();
    });
    return done ? added : std::nullopt;
}
