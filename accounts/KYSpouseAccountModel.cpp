#include "accounts/KYSpouseAccountModel.h"

#include "frame/KYUserInfo.h"

KYHttpClient::DataTask KYSpouseAccountModel::divorceAccountWithSpouseID(quint64 spouseID, std::function<void()> success,
                                                                        KYFamilyRequest::Failure failure) {
    return KYFamilyRequest::send(
        KYFamilyRequest::Method::Post, kPath, platform::Json::object({{QStringLiteral("couple_id"), spouseID}}),
        [success = std::move(success), startedIn = KYUserInfo::sharedUserInfo().generation()](const platform::Json&) {
            KYUserInfo::sharedUserInfo().removeSpouseInfo(startedIn);
            success();
        },
        std::move(failure));
}
