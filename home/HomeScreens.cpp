#include "home/HomeScreens.h"

#include "frame/KYSchemeMap.h"
#include "home/KYHomeCache.h"
#include "home/KYHomeController.h"

void registerHomeScreens() {
    KYSchemeMap::registerFactory(QStringLiteral("KYHomeController"), &KYHomeController::initWithParams);
    KYHomeCache::removeOnSignOut();
}
