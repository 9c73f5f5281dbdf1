#pragma once

#include "accounts/KYFamilyRequest.h"

// Unlinks the spouse's account. No instances.
class KYSpouseAccountModel {
public:
    static inline const QString kPath = QStringLiteral("/api/account/divorce");

    // On success the spouse leaves the current-user store before the
    // success block runs.
    static KYHttpClient::DataTask divorceAccountWithSpouseID(quint64 spouseID, std::function<void()> success,
                                                             KYFamilyRequest::Failure failure);
};
