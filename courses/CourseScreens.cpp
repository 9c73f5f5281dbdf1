#include "courses/CourseScreens.h"

#include "courses/KYClassInfoController.h"
#include "courses/KYClassInfoGuideController.h"
#include "courses/KYClassListController.h"
#include "courses/KYClassSeriesController.h"
#include "frame/KYSchemeMap.h"

void registerCourseScreens() {
    KYSchemeMap::registerScreen<KYClassListController>();
    KYSchemeMap::registerScreen<KYClassSeriesController>();
    KYSchemeMap::registerScreen<KYClassInfoGuideController>();
    KYSchemeMap::registerScreen<KYClassInfoController>();
}
