/*
 * Sends the phone number as mobile_phone to the create-invite call. The answer's body is dropped,
 * and failures go through messageOnly.
 */
#include "accounts/KYAccountRelateModel.h"

KYHttpClient::DataTask KYAccountRelateModel::relateWithMobile(const QString& mobile, std::function<void()> success,
                                                              Failure failure) {
    return KYRequest::send(
        api::createInvite, platform::Json::object({{QStringLiteral("mobile_phone"), mobile}}),
        [success = std::move(success)](const platform::Json&) { success(); },
        KYRequest::messageOnly(std::move(failure)));
}
