#pragma once

#include "kit/KYRequest.h"

// Unlinks the spouse's account. No instances.
class KYSpouseAccountModel {
public:
    using Failure = KYRequest::MessageFailed;

    // On success the spouse leaves the current-user store before the
    // success block runs.
    static KYHttpClient::DataTask divorceAccountWithSpouseID(quint64 spouseID, std::function<void()> success,
                                                             Failure failure);
};
