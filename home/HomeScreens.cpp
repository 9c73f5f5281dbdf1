#include "home/HomeScreens.h"

#include "frame/KYSchemeMap.h"
#include "home/KYHomeCache.h"
#include "home/KYHomeController.h"

void registerHomeScreens() {
    KYSchemeMap::registerScreen<KYHomeController>();
    KYHomeCache::removeOnSignOut();
}
