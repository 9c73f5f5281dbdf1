#pragma once

#include "kit/KYRequest.h"
#include "courses/KYStructureModel.h"
#include "kit/KYBaseModel.h"
#include "kit/KYGender.h"
#include "kit/KYHttpClient.h"
#include "kit/KYShareModel.h"
#include "platform/foundation/Event.h"

#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

using KYStructureList = std::vector<std::shared_ptr<KYStructureModel>>;

// One detail photo of a video class, with its caption.
class KYClassInfoDetailImageModel : public KYBaseModel {
public:
    static constexpr int kImageSizeCode = 1;

    // "photo_uuid" and "photo_desc".
    void initWithJSON(const platform::Json& json) override;

    const QString& UUID() const { return UUID_; }
    const QUrl& imageURL() const { return imageURL_; }
    const QString& title() const { return title_; }

private:
    QString UUID_;
    QUrl imageURL_;
    QString title_;
};

// One record of a class having been done, worded from the current user's
// side. Also what "TaskFinishNotification" carries: the mark-done form
// builds one from {"id", "schedule_date", "consumed_minutes",
// "assigned_to"} and posts it.
class KYClassInfoRecordModel : public KYBaseModel {
public:
    using Pointer = std::shared_ptr<KYClassInfoRecordModel>;

    // "id", "schedule_date" (seconds since 1970, shown as "MM/dd" in the
    // app's zone), "consumed_minutes", "assigned_to" and, on a record just
    // made by the mark-done form, "course_id".
    void initWithJSON(const platform::Json& json) override;

    // The task that was done; 0 for a class done without one.
    quint64 taskID() const { return taskID_; }
    // The class the record was made for: set only on a record announced by
    // the mark-done form (0 for a planned task), so an open class page takes
    // only its own class's new records.
    quint64 courseID() const { return courseID_; }
    const QString& date() const { return date_; }
    const QString& accompanyTime() const { return accompanyTime_; }
    // "爸爸完成" or "妈妈完成".
    const QString& parentsTask() const { return parentsTask_; }

    static const platform::Event<Pointer>& taskFinishNotification();
    static inline const QString kTaskFinishNotification = QStringLiteral("TaskFinishNotification");

private:
    quint64 taskID_ = 0;
    quint64 courseID_ = 0;
    QString date_;
    QString accompanyTime_;
    QString parentsTask_;
};

// The detail of one class, from the whole "/api/course/detail" answer: a
// video class (video, four introduction sections, detail photos) or an
// image-and-text class (one structured body), as "video_id" says. Fields
// a kind does not have stay absent.
class KYClassInfoModel : public KYBaseModel {
public:
    using Success = std::function<void(std::shared_ptr<KYClassInfoModel> info)>;
    using Failure = KYRequest::MessageFailed;
    using Records = std::vector<KYClassInfoRecordModel::Pointer>;

    static constexpr int kLearnerSizeCode = 0;

    KYClassInfoModel();
    void initWithJSON(const platform::Json& json) override;

    const QString& taskRoleString() const { return taskRoleString_; }
    // "male" the father, "female" the mother, anything else either.
    void setTaskRoleString(const QString& text);
    quint64 courseID() const { return courseID_; }
    quint64 suiteID() const { return suiteID_; }
    KYGender taskRole() const { return taskRole_; }
    const QString& title() const { return title_; }
    bool isVideoCourse() const { return isVideoCourse_; }
    // Video class only.
    const QUrl& videoCoverURL() const { return videoCoverURL_; }
    const QUrl& videoURL() const { return videoURL_; }
    // "陪伴时长约N分钟".
    const QString& accompanyTime() const { return accompanyTime_; }
    qint64 classCount() const { return classCount_; }
    qint64 currentClass() const { return currentClass_; }
    bool isCollection() const { return isCollection_; }
    void setIsCollection(bool collected) { isCollection_ = collected; }
    quint64 learnCount() const { return learnCount_; }
    const std::vector<QUrl>& learners() const { return learners_; }
    const std::shared_ptr<KYShareModel>& shareData() const { return shareData_; }
    // The family's records, newest on top once a page adds one; absent when
    // the answer gave no list.
    const std::optional<Records>& records() const { return records_; }
    // Puts a record on top (the pages do so on "TaskFinishNotification").
    void insertRecord(KYClassInfoRecordModel::Pointer record);
    // Image-and-text class only.
    const std::optional<KYStructureList>& structureData() const { return structureData_; }
    // Video class only: "所需材料", "任务目的", "任务要点", "专家介绍", "细节图".
    const std::optional<KYStructureList>& classTool() const { return classTool_; }
    const std::optional<KYStructureList>& classPurpose() const { return classPurpose_; }
    const std::optional<KYStructureList>& classPoint() const { return classPoint_; }
    const std::optional<KYStructureList>& classExpert() const { return classExpert_; }
    const std::optional<std::vector<std::shared_ptr<KYClassInfoDetailImageModel>>>& classPicture() const {
        return classPicture_;
    }

    // "/api/course/detail"; "suite_id" is always sent, 0 for no series.
    // Exactly one callback runs, once.
    static KYHttpClient::DataTask queryWithCourseID(quint64 courseID, quint64 suiteID, Success success,
                                                    Failure failure);

private:
    QString taskRoleString_;
    quint64 courseID_ = 0;
    quint64 suiteID_ = 0;
    KYGender taskRole_ = KYGenderUnknown;
    QString title_;
    bool isVideoCourse_ = false;
    QUrl videoCoverURL_;
    QUrl videoURL_;
    QString accompanyTime_;
    qint64 classCount_ = 0;
    qint64 currentClass_ = 0;
    bool isCollection_ = false;
    quint64 learnCount_ = 0;
    std::vector<QUrl> learners_;
    std::shared_ptr<KYShareModel> shareData_;
    std::optional<Records> records_;
    std::optional<KYStructureList> structureData_;
    std::optional<KYStructureList> classTool_;
    std::optional<KYStructureList> classPurpose_;
    std::optional<KYStructureList> classPoint_;
    std::optional<KYStructureList> classExpert_;
    std::optional<std::vector<std::shared_ptr<KYClassInfoDetailImageModel>>> classPicture_;
};

// The guide class of a series, from the whole "/api/course/guide_detail"
// answer.
class KYClassInfoGuideModel : public KYBaseModel {
public:
    using Success = std::function<void(std::shared_ptr<KYClassInfoGuideModel> guide)>;
    using Failure = KYClassInfoModel::Failure;

    KYClassInfoGuideModel();
    void initWithJSON(const platform::Json& json) override;

    quint64 courseID() const { return courseID_; }
    const QString& title() const { return title_; }
    const KYStructureList& structureData() const { return structureData_; }
    const std::shared_ptr<KYShareModel>& shareData() const { return shareData_; }

    // "/api/course/guide_detail" with "id" and "suite_id".
    static KYHttpClient::DataTask queryWithCourseID(quint64 courseID, quint64 suiteID, Success success,
                                                    Failure failure);

private:
    quint64 courseID_ = 0;
    QString title_;
    KYStructureList structureData_;
    std::shared_ptr<KYShareModel> shareData_;
};
