#include "tasks/TaskScreens.h"

#include "courses/KYCourseTaskScreens.h"
#include "frame/KYSchemeMap.h"
#include "tasks/KYAccompanyTaskController.h"
#include "tasks/KYJoinOneTaskController.h"
#include "tasks/KYJoinTaskController.h"
#include "tasks/KYTargetFinishedController.h"

void registerTaskScreens() {
    KYSchemeMap::registerScreen<KYAccompanyTaskController>();
    KYCourseTaskScreens& screens = KYCourseTaskScreens::shared();
    screens.joinOneClass = [](const std::shared_ptr<KYClassInfoModel>& model) {
        if (model) {
            std::make_shared<KYJoinOneTaskController>(model)->present();
        }
    };
    screens.joinSeries = [](const std::shared_ptr<KYSeriesCourseModel>& model) {
        if (model) {
            std::make_shared<KYJoinTaskController>(model)->present();
        }
    };
    screens.markDone = [](quint64 courseID, quint64 suiteID) {
        KYTargetFinishedController::initWithCourseID(courseID, suiteID)->present();
    };
}
