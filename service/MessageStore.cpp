#include "service/MessageStore.h"

int MessageStore::unreadCount(quint64 userId) const {
    return database_.sql()
        .value(QStringLiteral("SELECT COUNT(*) FROM messages WHERE user_id = ? AND read = 0"), {userId})
        .toInt();
}
