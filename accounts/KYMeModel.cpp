#include "accounts/KYMeModel.h"

void KYMeModel::initWithJSON(const platform::Json& json) {
    KYBaseModel::initWithJSON(json);
    systemMessageCount_ = unsignedForJSON(json["system_message_count"]);
    serviceUrl_ = textForJSON(json["custom_service_link"]);
}

KYHttpClient::DataTask KYMeModel::queryInfo(std::function<void(std::shared_ptr<KYMeModel>)> success, Failure failure) {
    return KYRequest::send(
        api::myHomePage, platform::Json::object(),
        [success = std::move(success)](const platform::Json& answer) {
            success(KYBaseModel::withJSON<KYMeModel>(answer));
        },
        KYRequest::messageOnly(std::move(failure)), KYRequest::Errors::Quiet);
}
