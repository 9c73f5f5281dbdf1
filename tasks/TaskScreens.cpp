#include "tasks/TaskScreens.h"

#include "tasks/KYAccompanyTaskController.h"
#include "frame/KYSchemeMap.h"

void registerTaskScreens() {
    KYSchemeMap::registerFactory(QStringLiteral("KYAccompanyTaskController"), &KYAccompanyTaskController::initWithParams);
}
