#pragma once

#include "kit/KYRequest.h"

#include <QString>

// Sends a request to link with the other parent's account. No instances.
class KYAccountRelateModel {
public:
    using Failure = KYRequest::MessageFailed;

    static KYHttpClient::DataTask relateWithMobile(const QString& mobile, std::function<void()> success,
                                                   Failure failure);
};
