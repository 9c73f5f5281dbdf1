#include "home/HomeScreens.h"

#include "home/KYHomeController.h"
#include "frame/KYSchemeMap.h"

void registerHomeScreens() {
    KYSchemeMap::registerFactory(QStringLiteral("KYHomeController"), &KYHomeController::initWithParams);
}
