/*
 * Sends the divorce request with the spouse id as couple_id. On success it removes the spouse from
 * the shared user store first, then calls the caller's success; failures pass through messageOnly.
 */
#include "accounts/KYSpouseAccountModel.h"

#include "kit/KYUserInfo.h"

KYHttpClient::DataTask KYSpouseAccountModel::divorceAccountWithSpouseID(quint64 spouseID, std::function<void()> success,
                                                                        Failure failure) {
    return KYRequest::send(
        api::divorce, platform::Json::object({{QStringLiteral("couple_id"), spouseID}}),
        [success = std::move(success), startedIn = KYUserInfo::sharedUserInfo().generation()](const platform::Json&) {
            KYUserInfo::sharedUserInfo().removeSpouseInfo(startedIn);
            success();
        },
        KYRequest::messageOnly(std::move(failure)));
}
