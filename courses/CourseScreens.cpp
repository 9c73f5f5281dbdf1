#include "courses/CourseScreens.h"

#include "courses/KYClassInfoController.h"
#include "courses/KYClassInfoGuideController.h"
#include "courses/KYClassListController.h"
#include "courses/KYClassSeriesController.h"
#include "frame/KYSchemeMap.h"

void registerCourseScreens() {
    KYSchemeMap::registerFactory(QStringLiteral("KYClassListController"), &KYClassListController::initWithParams);
    KYSchemeMap::registerFactory(QStringLiteral("KYClassSeriesController"), &KYClassSeriesController::initWithParams);
    KYSchemeMap::registerFactory(QStringLiteral("KYClassInfoGuideController"), &KYClassInfoGuideController::initWithParams);
    KYSchemeMap::registerFactory(QStringLiteral("KYClassInfoController"), &KYClassInfoController::initWithParams);
}
