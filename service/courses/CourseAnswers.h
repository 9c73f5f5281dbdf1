#pragma once

#include "platform/foundation/Json.h"
#include "service/courses/CourseStore.h"
#include "service/tasks/PlanStore.h"

#include <QString>

#include <functional>
#include <map>
#include <vector>

// Shapes the course store's rows into the API's answers. Media addresses
// kept as the service's own paths ("/media/...") are answered whole, on
// the service's base address, each with what a player needs to fetch it
// (`mediaAddress`); a class cover (a picture key) on the pictures' base.
class CourseAnswers {
public:
    // What a class outside any series shows where a series' name would be.
    static inline const QString kStandaloneClassSeriesName = QStringLiteral("单节课");

    // The whole address a player fetches a path of the service at.
    using MediaAddress = std::function<QString(const QString& path)>;

    CourseAnswers(QString serviceBase, QString picturesBase, MediaAddress mediaAddress)
        : serviceBase_(std::move(serviceBase)), picturesBase_(std::move(picturesBase)),
          mediaAddress_(std::move(mediaAddress)) {}

    // The course object of a list; `forUser` adds the user's part
    // ("has_collected" and "tags").
    platform::Json course(const CourseStore::Course& course, bool forUser) const;
    platform::Json courses(const std::vector<CourseStore::Course>& courses, bool forUser) const;
    // The day map of the API: "<first second of the day>" -> {"has_completed",
    // "courses": the tasks' classes, each with its "task"}. Days without
    // tasks (or whose classes are gone) are left out.
    platform::Json dayMap(const std::vector<PlanStore::Task>& tasks,
                          const std::map<quint64, CourseStore::Course>& classes) const;
    static platform::Json weekFigures(const PlanStore::WeekFigures& figures);

    platform::Json contentItems(const std::vector<CourseStore::ContentItem>& items) const;
    // {"guide_course" (when it has one), "sub_courses"}.
    static platform::Json seriesRows(const CourseStore::SeriesRows& rows);
    // The "/api/course/suite_detail" payload.
    platform::Json seriesDetail(const CourseStore::SeriesPage& page) const;
    // The "/api/course/detail" payload, with the finish records the user
    // may see.
    platform::Json classDetail(const CourseStore::ClassPage& page,
                               const std::vector<PlanStore::FinishRecord>& records) const;
    // The "/api/course/guide_detail" payload.
    platform::Json guideDetail(const CourseStore::GuidePage& page) const;

    // A share address as kept: a path of the service's own ("/share/...")
    // on `serviceBase`, anything else as it is.
    static QString shareAddress(const QString& serviceBase, const QString& stored);

private:
    // A path of the service as a whole address; anything else unchanged.
    QString wholeAddress(const QString& address) const;

    QString serviceBase_;
    QString picturesBase_;
    MediaAddress mediaAddress_;
};
