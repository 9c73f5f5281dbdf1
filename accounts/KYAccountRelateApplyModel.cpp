/*
 * Reads an incoming link request from the service's JSON and sends the three calls made on it:
 * show, accept and reject. All three are keyed by the same matching_request_id parameter. Accept
 * and reject drop the answer's body on success, and every failure is handed on through
 * messageOnly.
 */
#include "accounts/KYAccountRelateApplyModel.h"

using platform::Json;

namespace {

// The one-field body shared by all three calls.
Json requestParameters(quint64 requestID) {
    return Json::object({{QStringLiteral("matching_request_id"), requestID}});
}

} // namespace

void KYAccountRelateApplyModel::initWithJSON(const Json& json) {
    KYBaseModel::initWithJSON(json);
    requestID_ = unsignedForJSON(json["matching_request_id"]);
    const Json from = json["from_user_info"];
    avatar_ = textForJSON(from["avatar"]);
    // Any gender other than exactly "male" reads as female, including a missing or empty one.
    gender_ = textForJSON(from["gender"]) == QLatin1String("male") ? KYGenderMale : KYGenderFemale;
}

KYHttpClient::DataTask KYAccountRelateApplyModel::queryInfoWithRequestID(
    quint64 requestID, std::function<void(std::shared_ptr<KYAccountRelateApplyModel>)> success, Failure failure) {
    return KYRequest::send(
        api::showInvite, requestParameters(requestID),
        [success = std::move(success)](const Json& answer) {
            // The whole answer is parsed as the request, so its fields are read from the top level
            // of the answer.
            success(KYBaseModel::withJSON<KYAccountRelateApplyModel>(answer));
        },
        KYRequest::messageOnly(std::move(failure)));
}

KYHttpClient::DataTask KYAccountRelateApplyModel::acceptWithRequestID(quint64 requestID, std::function<void()> success,
                                                                      Failure failure) {
    return KYRequest::send(
        api::acceptInvite, requestParameters(requestID), [success = std::move(success)](const Json&) { success(); },
        KYRequest::messageOnly(std::move(failure)));
}

KYHttpClient::DataTask KYAccountRelateApplyModel::rejectWithRequestID(quint64 requestID, std::function<void()> success,
                                                                      Failure failure) {
    return KYRequest::send(
        api::rejectInvite, requestParameters(requestID), [success = std::move(success)](const Json&) { success(); },
        KYRequest::messageOnly(std::move(failure)));
}
