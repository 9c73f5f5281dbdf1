/*
 * Reads the invite answer into a model and fetches it. initWithJSON takes the share data from
 * invite_info and the state of the user's own request from my_request. queryInviteInfo sends the
 * request with an empty form and builds the model from the whole answer.
 */
#include "accounts/KYInviteModel.h"

void KYInviteModel::initWithJSON(const platform::Json& json) {
    KYBaseModel::initWithJSON(json);
    shareModel_ = KYBaseModel::withJSON<KYShareModel>(json["invite_info"]);
    const platform::Json request = json["my_request"];
    // Reset first, so a missing my_request, one that is not an object, or an unknown status word
    // all read as None. A status of "cancelled", for example, gives None.
    inviteRequest_ = KYInviteRequestStatuses::None;
    if (request.isObject()) {
        const QString status = textForJSON(request["request_status"]);
        if (status == QLatin1String("pending")) {
            inviteRequest_ = KYInviteRequestStatuses::Pending;
        } else if (status == QLatin1String("allowed")) {
            inviteRequest_ = KYInviteRequestStatuses::Allowed;
        } else if (status == QLatin1String("denied")) {
            inviteRequest_ = KYInviteRequestStatuses::Denied;
        }
    }
}

KYHttpClient::DataTask KYInviteModel::queryInviteInfo(std::function<void(std::shared_ptr<KYInviteModel>)> success,
                                                      Failure failure) {
    return KYRequest::send(
        api::myInvite, platform::Json::object(),
        [success = std::move(success)](const platform::Json& answer) {
            // The whole answer is parsed, so invite_info and my_request are expected at its top
            // level.
            success(KYBaseModel::withJSON<KYInviteModel>(answer));
        },
        KYRequest::messageOnly(std::move(failure)));
}
