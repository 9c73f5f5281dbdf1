#pragma once

#include "kit/KYRequest.h"
#include "kit/KYBaseModel.h"
#include "kit/KYGender.h"
#include "kit/KYHttpClient.h"
#include "platform/foundation/Event.h"
#include "platform/foundation/Json.h"

#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <functional>
#include <optional>

// A series (an expert's plan made of classes) or a single class.
enum KYCourseType : qint64 {
    KYCourseTypeSeries = 0,
    KYCourseTypeSingle = 1,
};

// What a collect or uncollect changed: the object of
// "CourseCollectionNotification". Observers find their entries by equal
// series id and equal course id.
class KYCourseCollectionNotificationModel : public KYBaseModel {
public:
    bool collect = false; // true after a collect, false after an uncollect
    quint64 courseID = 0; // the course id sent
    quint64 suiteID = 0;  // the series id given, 0 for none
};

// The one description of a course that every list shares, read from the
// service's course object, and the small requests that change the user's
// relation to a course or to a planned task. Built fresh from each answer.
class KYCourseModel : public KYBaseModel {
public:
    using Success = std::function<void()>;
    // The service's message (never empty), or nothing after a transport
    // failure, which the client has already broadcast.
    using Failure = KYRequest::MessageFailed;

    // Image size codes of the three pictures.
    static constexpr int kSharePictureSize = 1;
    static constexpr int kListPictureSize = 2;
    static constexpr int kPictureSize = 2;

    // Reads every key of the course object; subclasses read theirs after.
    void initWithJSON(const platform::Json& json) override;

    const QString& courseTypeString() const { return courseTypeString_; }
    // "suite" is a series; anything else, or nothing, a single class.
    void setCourseTypeString(const QString& text);
    const QString& taskRoleString() const { return taskRoleString_; }
    // "male" the father, "female" the mother, anything else either.
    void setTaskRoleString(const QString& text);
    // The role a "player_role" text names, as setTaskRoleString reads it.
    static KYGender roleForString(const QString& text);
    const QString& sharePictureUUID() const { return sharePictureUUID_; }
    const QString& listPictureUUID() const { return listPictureUUID_; }
    const QString& pictureUUID() const { return pictureUUID_; }
    // A non-empty key (or full address) gives its picture's address; an
    // empty one leaves the address as it was.
    void setSharePictureUUID(const QString& key);
    void setListPictureUUID(const QString& key);
    void setPictureUUID(const QString& key);

    KYCourseType courseType() const { return courseType_; }
    KYGender taskRole() const { return taskRole_; }
    // Made from the settings when first read (on the main thread, as every
    // read of a model).
    const QUrl& sharePicture() const { return sharePicture_.address(kSharePictureSize); }
    const QUrl& listPicture() const { return listPicture_.address(kListPictureSize); }
    const QUrl& picture() const { return picture_.address(kPictureSize); }
    quint64 courseID() const { return courseID_; }
    void setCourseID(quint64 value) { courseID_ = value; }
    quint64 suiteID() const { return suiteID_; }
    void setSuiteID(quint64 value) { suiteID_ = value; }
    const QString& title() const { return title_; }
    void setTitle(const QString& value) { title_ = value; }
    quint64 duration() const { return duration_; }
    void setDuration(quint64 value) { duration_ = value; }
    // Absent unless the course has a video.
    const QString& videoURL() const { return videoURL_; }
    void setVideoURL(const QString& value) { videoURL_ = value; }
    const QString& seriesCourseName() const { return seriesCourseName_; }
    void setSeriesCourseName(const QString& value) { seriesCourseName_ = value; }
    quint64 guideCourseID() const { return guideCourseID_; }
    void setGuideCourseID(quint64 value) { guideCourseID_ = value; }

    // Requests, each a form POST whose failures the client broadcasts.
    // Exactly one callback runs, once, on the main queue; a refusal (any
    // code but 0) gives its message.

    // "/api/course/collect" when collected, else "/api/course/uncollect";
    // "suite_id" is sent only when non-zero. On code 0: success(), then
    // "CourseCollectionNotification" once.
    static KYHttpClient::DataTask courseWithCollected(bool collected, quint64 courseID, quint64 suiteID,
                                                      Success success, Failure failure);
    // "/api/course/remove_task".
    static KYHttpClient::DataTask deleteTaskWithID(quint64 taskID, Success success, Failure failure);
    // "/api/course/assign_task" to the spouse or to the user. A hand-over
    // to the spouse while none is linked is refused here, without a
    // request: it would name nobody.
    static KYHttpClient::DataTask assignTaskWithID(quint64 taskID, bool spouse, Success success, Failure failure);

    static const platform::Event<KYCourseCollectionNotificationModel>& courseCollectionNotification();
    static inline const QString kCourseCollectionNotification = QStringLiteral("CourseCollectionNotification");
    // The refusal of a hand-over to a spouse who is not linked.
    static inline const QString kNoSpouseMessage = QStringLiteral("还没有关联另一半，不能分配给TA");

private:
    // A picture's address, made from the last non-empty key given only when
    // it is read: a list shows one picture of a course, or none, and an
    // answer brings hundreds of courses.
    class Picture {
    public:
        // An empty key leaves the address as it was.
        void setKey(const QString& key);
        const QUrl& address(int size) const;

    private:
        QString key_;
        mutable std::optional<QUrl> address_;
    };

    QString courseTypeString_;
    QString taskRoleString_;
    QString sharePictureUUID_;
    QString listPictureUUID_;
    QString pictureUUID_;
    KYCourseType courseType_ = KYCourseTypeSingle;
    KYGender taskRole_ = KYGenderUnknown;
    Picture sharePicture_;
    Picture listPicture_;
    Picture picture_;
    quint64 courseID_ = 0;
    quint64 suiteID_ = 0;
    QString title_;
    quint64 duration_ = 0;
    QString videoURL_;
    QString seriesCourseName_;
    quint64 guideCourseID_ = 0;
};
