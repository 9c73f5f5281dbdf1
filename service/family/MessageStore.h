#pragma once

#include "service/store/ServiceDatabase.h"

#include <QString>

#include <optional>
#include <vector>

// The service's system messages to each parent, newest first, each read
// or not.
class MessageStore {
public:
    explicit MessageStore(ServiceDatabase& database) : database_(database) {}

    struct Message {
        quint64 id = 0;
        QString title;
        QString content;
        QString link; // a target the app's router accepts; may be empty
        qint64 createdAt = 0;
    };
    struct Page {
        std::vector<Message> messages;
        bool hasMore = false;
    };

    int unreadCount(quint64 userId) const;
    // Up to `size` of the user's messages older than `beforeId` (0: from
    // the newest), newest first.
    Page page(quint64 userId, quint64 beforeId, int size) const;
    bool markAllRead(quint64 userId);
    // The new message's id; nothing when the write failed.
    std::optional<quint64> add(quint64 userId, const Message& message);

private:
    ServiceDatabase& database_;
};
