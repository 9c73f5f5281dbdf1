/*
 * Registers the task screens with the scheme map, each under its route type: one function builds
 * the screen from a route, and the other yields a route of that type.
 */
#include "tasks/TaskScreens.h"

#include "courses/KYClassInfoModel.h"
#include "courses/KYSeriesCourseModel.h"
#include "kit/KYSchemeMap.h"
#include "tasks/KYAccompanyTaskController.h"
#include "tasks/KYJoinOneTaskController.h"
#include "tasks/KYJoinTaskController.h"
#include "tasks/KYTargetFinishedController.h"

void registerTaskScreens() {
    KYSchemeMap::registerScreen<KYAccompanyTaskController>(
        [](const KYRoutes::AccompanyTask&) { return std::make_shared<KYAccompanyTaskController>(); },
        [] { return KYRoutes::AccompanyTask{}; });
    // The class pages below open these for a loaded class or series.
    KYSchemeMap::registerScreen<KYJoinOneTaskController>(
        [](const KYRoutes::JoinOneClass& route) {
            // A route without a model yields null, so no join screen is built for it.
            return route.model ? std::make_shared<KYJoinOneTaskController>(route.model) : nullptr;
        },
        [] { return KYRoutes::JoinOneClass{std::make_shared<KYClassInfoModel>()}; });
    KYSchemeMap::registerScreen<KYJoinTaskController>(
        [](const KYRoutes::JoinSeries& route) {
            return route.model ? std::make_shared<KYJoinTaskController>(route.model) : nullptr;
        },
        [] { return KYRoutes::JoinSeries{std::make_shared<KYSeriesCourseModel>()}; });
    // Both marking routes map to the same controller type; the route type decides which maker
    // runs.
    KYSchemeMap::registerScreen<KYTargetFinishedController>(
        [](const KYRoutes::MarkClassDone& route) {
            return KYTargetFinishedController::initWithCourseID(route.courseID, route.suiteID);
        },
        [] {
            return KYRoutes::MarkClassDone{1, 1};
        });
    KYSchemeMap::registerScreen<KYTargetFinishedController>(
        [](const KYRoutes::MarkTaskDone& route) {
            // A planned task carries its day, while the class route leaves the day to be picked in
            // the form.
            return KYTargetFinishedController::initWithTaskID(route.taskID, route.day);
        },
        [] {
            return KYRoutes::MarkTaskDone{1, platform::Date::now()};
        });
}
