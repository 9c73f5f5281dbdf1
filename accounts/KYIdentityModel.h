#pragma once

#include "kit/KYRequest.h"
#include "kit/KYBabyStatus.h"
#include "kit/KYBaseModel.h"
#include "kit/KYGender.h"
#include "kit/KYHttpClient.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/Json.h"

#include <QString>

#include <functional>
#include <optional>

// The first-run identity: the parent role and the baby's stage, saved with
// one request. No instances.
class KYIdentityModel : public KYBaseModel {
public:
    using Success = std::function<void()>;
    // The service's message; nothing for a transport failure, which the
    // client has broadcast already.
    using Failure = KYRequest::MessageFailed;

    // The form the service is sent, fields in their order: "gender",
    // "baby_status", "baby_birthday" (unless Preparing; "yyyy-MM-dd" in the
    // default zone) and "baby_gender" (only with a child).
    static platform::Json parameters(qint64 parentType, qint64 babyType, qint64 babyGender,
                                     std::optional<platform::Date> babyBirth);

    // POST of parameters(); both blocks are required.
    static KYHttpClient::DataTask saveInfoWithParentType(qint64 parentType, qint64 babyType, qint64 babyGender,
                                                         std::optional<platform::Date> babyBirth, Success success,
                                                         Failure failure);
};
