/*
 * Registers KYHomeController with the scheme map, built from a Home route, then calls
 * KYHomeCache::removeOnSignOut.
 */
#include "home/HomeScreens.h"

#include "kit/KYSchemeMap.h"
#include "home/KYHomeCache.h"
#include "home/KYHomeController.h"

void registerHomeScreens() {
    KYSchemeMap::registerScreen<KYHomeController>(
        [](const KYRoutes::Home&) { return std::make_shared<KYHomeController>(); }, [] { return KYRoutes::Home{}; });
    KYHomeCache::removeOnSignOut();
}
