#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

class KYClassInfoModel;
class KYSeriesCourseModel;

// The task screens that course pages open. They live in the task layer,
// which sits above courses, so the task layer fills these in when it
// registers its screens; an opener left empty does nothing.
struct KYCourseTaskScreens {
    // The add-one-class screen for a loaded class.
    std::function<void(const std::shared_ptr<KYClassInfoModel>&)> joinOneClass;
    // The join-a-series screen for a loaded series.
    std::function<void(const std::shared_ptr<KYSeriesCourseModel>&)> joinSeries;
    // The mark-done form for a class done without a planned task.
    std::function<void(quint64 courseID, quint64 suiteID)> markDone;

    static KYCourseTaskScreens& shared() {
        static KYCourseTaskScreens screens;
        return screens;
    }
};
