#pragma once

#include "accounts/KYFamilyRequest.h"

#include <QString>

// Sends a request to link with the other parent's account. No instances.
class KYAccountRelateModel {
public:
    static inline const QString kPath = QStringLiteral("/api/matching_request/create");

    static KYHttpClient::DataTask relateWithMobile(const QString& mobile, std::function<void()> success,
                                                   KYFamilyRequest::Failure failure);
};
