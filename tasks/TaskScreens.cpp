#include "tasks/TaskScreens.h"

#include "tasks/KYAccompanyTaskController.h"
#include "tasks/KYTargetFinishedController.h"
#include "courses/KYCourseTaskScreens.h"
#include "frame/KYSchemeMap.h"

void registerTaskScreens() {
    KYSchemeMap::registerScreen<KYAccompanyTaskController>();
    KYCourseTaskScreens::shared().markDone = [](quint64 courseID, quint64 suiteID) {
        KYTargetFinishedController::initWithCourseID(courseID, suiteID)->present();
    };
}
