#pragma once

#include "kit/KYRequest.h"
#include "kit/KYBaseModel.h"
#include "kit/KYHttpClient.h"
#include "platform/foundation/Date.h"
#include "platform/toolkit/core/Image.h"

#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

// The service's answer to a recorded task, as the finish poster shows it:
// the week's minutes and completion rate, the equivalent everyday minutes,
// the plan with a QR code of its address, the photo and the day. Also the
// two requests of recording a task: the proposed minutes and the record.
class KYTargetFinishModel : public KYBaseModel {
public:
    using Pointer = std::shared_ptr<KYTargetFinishModel>;
    // The service's message, or nothing after a transport failure.
    using Failure = KYRequest::MessageFailed;
    static constexpr double kQRCodeDimension = 100;
    // The photo's address is asked at the largest list size.
    static constexpr int kPictureSize = 2;

    // Reads the whole complete-task answer.
    void initWithJSON(const platform::Json& json) override;

    // "finish_rate" (0 to 1) as a whole percent: scaled in single precision
    // and cut toward zero, so 0.29 is 29 and 0.999 is 99; anything outside
    // the rate's range is held to 0 or 100, and what is not a number is 0.
    static quint64 percentForRate(const platform::Json& rate);

    const QString& courseName() const { return courseName_; }
    quint64 weekAccompanyTime() const { return weekAccompanyTime_; }
    quint64 completeRate() const { return completeRate_; }
    quint64 peacetime() const { return peacetime_; }
    // Null without an address, or when the address is too long for a code.
    const platform::Image& qrcode() const { return qrcode_; }
    // Empty when no photo was sent.
    const QUrl& pictureURL() const { return pictureURL_; }
    void setPictureURL(const QUrl& url) { pictureURL_ = url; }
    platform::Date finishDate() const { return finishDate_; }
    void setFinishDate(platform::Date date) { finishDate_ = date; }

    // The minutes the class usually takes, for a planned task by its id,
    // else for the class. Quiet: a failure is broadcast nowhere.
    static KYHttpClient::DataTask queryAccompanyTimeWithTaskID(quint64 taskID, quint64 courseID,
                                                               std::function<void(quint64 minutes)> success,
                                                               Failure failure);

    // The form-encoded parameters of a record: a planned task by its id
    // alone, a class with its series (0 too); the feeling and the photo key
    // only when non-empty.
    static platform::Json saveParameters(quint64 taskID, quint64 courseID, quint64 suiteID, platform::Date scheduleDate,
                                         quint64 minutes, const QString& content, const QString& imageUUID);
    // Records the task as done; failures are broadcast. The model handed to
    // success carries the day and, with a photo key, the photo's address.
    static KYHttpClient::DataTask saveWithTaskID(quint64 taskID, quint64 courseID, quint64 suiteID,
                                                 platform::Date scheduleDate, quint64 minutes, const QString& content,
                                                 const QString& imageUUID, std::function<void(Pointer model)> success,
                                                 Failure failure);

private:
    QString courseName_;
    quint64 weekAccompanyTime_ = 0;
    quint64 completeRate_ = 0;
    quint64 peacetime_ = 0;
    platform::Image qrcode_;
    QUrl pictureURL_;
    platform::Date finishDate_;
};
