#include "tasks/TaskScreens.h"

#include "tasks/KYAccompanyTaskController.h"
#include "frame/KYSchemeMap.h"

void registerTaskScreens() {
    KYSchemeMap::registerScreen<KYAccompanyTaskController>();
}
