#pragma once

#include "service/ServiceDatabase.h"

// The store's messages to the family's parents.
class MessageStore {
public:
    explicit MessageStore(ServiceDatabase& database) : database_(database) {}

    int unreadCount(quint64 userId) const;

private:
    ServiceDatabase& database_;
};
