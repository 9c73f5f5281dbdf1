#pragma once

#include "courses/KYCourseModel.h"
#include "kit/KYShareModel.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

// One class row of a series or of its catalogue.
class KYCourseListItemModel : public KYBaseModel {
public:
    // "id", "video_id", "course_name", "course_pre", "duration",
    // "player_role".
    void initWithJSON(const platform::Json& json) override;

    const QString& taskRoleString() const { return taskRoleString_; }
    // "male" the father, "female" the mother, anything else either.
    void setTaskRoleString(const QString& text);
    quint64 courseID() const { return courseID_; }
    bool isVideoCourse() const { return isVideoCourse_; }
    const QString& title() const { return title_; }
    // The row's prefix label ("第1课"), shown before the title.
    const QString& section() const { return section_; }
    quint64 duration() const { return duration_; }
    KYGender taskRole() const { return taskRole_; }

private:
    QString taskRoleString_;
    quint64 courseID_ = 0;
    bool isVideoCourse_ = false;
    QString title_;
    QString section_;
    quint64 duration_ = 0;
    KYGender taskRole_ = KYGenderUnknown;
};

// The guide-class row of a series: at most one, always first. It opens the
// guide page where a class row opens the class page.
class KYGuideCourseListItemModel : public KYBaseModel {
public:
    // "id" and "guide_course_name".
    void initWithJSON(const platform::Json& json) override;

    quint64 courseID() const { return courseID_; }
    const QString& title() const { return title_; }

private:
    quint64 courseID_ = 0;
    QString title_;
};

// The rows of a series in order: the guide row first when there is one,
// then one row per class. Screens tell the kinds apart by class.
using KYSeriesRows = std::vector<std::shared_ptr<KYBaseModel>>;

// The rows of an answer holding "guide_course" and "sub_courses".
KYSeriesRows KYSeriesRowsForAnswer(const platform::Json& answer);

// One series, from the whole "/api/course/suite_detail" answer.
class KYSeriesCourseModel : public KYCourseModel {
public:
    using Success = std::function<void(std::shared_ptr<KYSeriesCourseModel> series)>;
    using Failure = KYCourseModel::Failure;

    KYSeriesCourseModel();

    // The course keys from "course_info", then the series' own keys.
    void initWithJSON(const platform::Json& json) override;

    bool collected() const { return collected_; }
    void setCollected(bool collected) { collected_ = collected; }
    const std::optional<QStringList>& tags() const { return tags_; }
    // The summary paragraphs joined by line feeds; null when the answer
    // gave no list.
    const QString& summary() const { return summary_; }
    const KYSeriesRows& subCourses() const { return subCourses_; }
    const std::shared_ptr<KYShareModel>& shareData() const { return shareData_; }

    // "/api/course/suite_detail" for the series.
    static KYHttpClient::DataTask querySeriesCourseWithID(quint64 seriesID, Success success, Failure failure);

private:
    bool collected_ = false;
    std::optional<QStringList> tags_;
    QString summary_;
    KYSeriesRows subCourses_;
    std::shared_ptr<KYShareModel> shareData_;
};

// The catalogue of a series: its rows alone.
class KYClassSectionModel : public KYBaseModel {
public:
    using Success = std::function<void(KYSeriesRows rows)>;
    using Failure = KYCourseModel::Failure;

    // "/api/course/sub_list" for the series.
    static KYHttpClient::DataTask queryWithSuiteID(quint64 seriesID, Success success, Failure failure);
};
