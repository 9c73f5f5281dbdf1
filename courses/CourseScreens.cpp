/*
 * Registers four course screens with the scheme map. Three of them pass a builder that turns their
 * route into a controller, plus a second lambda that returns a fixed route.
 */
#include "courses/CourseScreens.h"

#include "courses/KYClassInfoController.h"
#include "courses/KYClassInfoGuideController.h"
#include "courses/KYClassListController.h"
#include "courses/KYClassSeriesController.h"
#include "kit/KYSchemeMap.h"

void registerCourseScreens() {
    KYSchemeMap::registerScreen<KYClassListController>(
        [](const KYRoutes::ClassList& route) { return std::make_shared<KYClassListController>(route.tab); },
        [] { return KYRoutes::ClassList{}; });
    // The fixed route names series 1.
    KYSchemeMap::registerScreen<KYClassSeriesController>(
        [](const KYRoutes::ClassSeries& route) { return std::make_shared<KYClassSeriesController>(route.seriesID); },
        [] { return KYRoutes::ClassSeries{1}; });
    // Registered with no builder and no route lambda.
    KYSchemeMap::registerScreen<KYClassInfoGuideController>();
    KYSchemeMap::registerScreen<KYClassInfoController>(
        [](const KYRoutes::ClassInfo& route) {
            return std::make_shared<KYClassInfoController>(route.courseID, route.suiteID);
        },
        [] {
            // Course 1 in suite 1.
            return KYRoutes::ClassInfo{1, 1};
        });
}
