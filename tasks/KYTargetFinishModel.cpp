/*
 * Parses the complete-task answer into the poster's fields and builds the two requests of
 * recording a task. queryAccompanyTimeWithTaskID and saveParameters both pick their key by whether
 * a planned task id is given. saveWithTaskID parses the answer through initWithJSON and then
 * stamps the request's day and photo address onto the model, since those come from the request
 * rather than the answer.
 */
#include "tasks/KYTargetFinishModel.h"

#include "kit/KYRequest.h"
#include "kit/NSDateKYAdditions.h"
#include "kit/NSURLKYAdditions.h"
#include "kit/UIImageKYQRCode.h"

#include <algorithm>

using platform::Json;

void KYTargetFinishModel::initWithJSON(const Json& json) {
    KYBaseModel::initWithJSON(json);
    // A null name goes through checkForNull before textForJSON reads it.
    courseName_ = textForJSON(checkForNull(json["course_name"]));
    weekAccompanyTime_ = unsignedForJSON(json["consumed_minutes"]);
    completeRate_ = percentForRate(json["finish_rate"]);
    peacetime_ = unsignedForJSON(json["equivalence_consumed_minutes"]);
    const Json url = checkForNull(json["course_url"]);
    // Only a string address makes a QR code, at kQRCodeDimension; anything else leaves an empty
    // image.
    qrcode_ =
        url.isString() ? UIImageKYQRCode::QRCodeWithContent(url.stringValue(), kQRCodeDimension) : platform::Image();
}

quint64 KYTargetFinishModel::percentForRate(const Json& rate) {
    // Values that are neither number nor string, such as null or an object, give 0 before any
    // conversion.
    if (!rate.isNumber() && !rate.isString()) {
        return 0;
    }
    // Held to the rate's range first: a double beyond float's range has no
    // float to become.
    const double value = rate.doubleValue();
    // Written as !(value > 0) so that NaN, zero and negative values all give 0.
    if (!(value > 0)) {
        return 0;
    }
    // Any rate of 1 or more is capped at 100 before the float cast; for example, 3.7 gives 100.
    if (value >= 1) {
        return 100;
    }
    // Single precision on purpose: 0.29 scaled in double would be 28.999...
    const float scaled = static_cast<float>(value) * 100.0f;
    // The cast cuts toward zero: 0.999 becomes 99.9f and then 99. The min still caps a value just
    // below 1 that rounds up to 100 in float.
    return std::min<quint64>(static_cast<quint64>(scaled), 100);
}

KYHttpClient::DataTask KYTargetFinishModel::queryAccompanyTimeWithTaskID(quint64 taskID, quint64 courseID,
                                                                         std::function<void(quint64)> success,
                                                                         Failure failure) {
    // A non-zero task id wins and the class id is not sent. Only with a zero task id does
    // course_id go out.
    const Json parameters = taskID != 0 ? Json::object({{QStringLiteral("accompany_task_id"), taskID}})
                                        : Json::object({{QStringLiteral("course_id"), courseID}});
    return KYRequest::send(
        api::courseDuration, parameters,
        [success = std::move(success)](const Json& answer) {
            if (success) {
                // The answer's duration is read as unsigned; what unsignedForJSON gives for a
                // missing key is what success receives.
                success(unsignedForJSON(answer["duration"]));
            }
        },
        KYRequest::messageOnly(std::move(failure)), KYRequest::Errors::Quiet);
}

Json KYTargetFinishModel::saveParameters(quint64 taskID, quint64 courseID, quint64 suiteID, platform::Date scheduleDate,
                                         quint64 minutes, const QString& content, const QString& imageUUID) {
    Json parameters = Json::object(
        {{QStringLiteral("schedule_date"), NSDateKYAdditions::dateFormat(scheduleDate, QStringLiteral("yyyy-MM-dd"))},
         {QStringLiteral("consumed_minutes"), minutes}});
    // A planned task is named by its id alone. Otherwise the class and series both go out, the
    // series even when it is 0; for example, task 0, class 5, series 0 sends course_id 5 and
    // suite_course_id 0.
    if (taskID != 0) {
        parameters.set(QStringLiteral("accompany_task_id"), taskID);
    } else {
        parameters.set(QStringLiteral("course_id"), courseID);
        parameters.set(QStringLiteral("suite_course_id"), suiteID);
    }
    // Empty text and an empty photo key leave their keys out rather than sending empty values.
    if (!content.isEmpty()) {
        parameters.set(QStringLiteral("text_log"), content);
    }
    if (!imageUUID.isEmpty()) {
        parameters.set(QStringLiteral("image_log"), imageUUID);
    }
    return parameters;
}

KYHttpClient::DataTask KYTargetFinishModel::saveWithTaskID(quint64 taskID, quint64 courseID, quint64 suiteID,
                                                           platform::Date scheduleDate, quint64 minutes,
                                                           const QString& content, const QString& imageUUID,
                                                           std::function<void(Pointer)> success, Failure failure) {
    return KYRequest::send(
        api::completeTask, saveParameters(taskID, courseID, suiteID, scheduleDate, minutes, content, imageUUID),
        [success = std::move(success), scheduleDate, imageUUID](const Json& answer) {
            auto model = withJSON<KYTargetFinishModel>(answer);
            // The finish day is the day that was sent, not one read from the answer.
            model->setFinishDate(scheduleDate);
            if (!imageUUID.isEmpty()) {
                // The photo address is built from the uploaded key at kPictureSize only when a key
                // was sent; otherwise the URL stays empty.
                model->setPictureURL(NSURLKYAdditions::imageURLWithUUID(imageUUID, kPictureSize));
            }
            if (success) {
                success(std::move(model));
            }
        },
        KYRequest::messageOnly(std::move(failure)));
}
