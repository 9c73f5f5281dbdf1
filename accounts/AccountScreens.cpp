/*
 * Registers every account screen with the kit's scheme map, one call per screen, so that routing
 * can build them. Three screens (sign-in, invite and the user's own page) get two lambdas. One
 * builds a new controller and ignores the route value's contents. The other yields an empty route
 * value. The remaining screens are registered by their type alone.
 */
#include "accounts/AccountScreens.h"

#include "accounts/KYAboutController.h"
#include "accounts/KYAccountRelateApplyController.h"
#include "accounts/KYAccountRelateController.h"
#include "accounts/KYBabyInfoController.h"
#include "accounts/KYInviteController.h"
#include "accounts/KYLoginController.h"
#include "accounts/KYMeController.h"
#include "accounts/KYMessageCenterController.h"
#include "accounts/KYPersonalInfoController.h"
#include "accounts/KYRenameController.h"
#include "accounts/KYSettingController.h"
#include "accounts/KYSpouseAccountController.h"
#include "kit/KYSchemeMap.h"

void registerAccountScreens() {
    // The kit's sign-in gate opens this one, while nobody is signed in.
    KYSchemeMap::registerScreen<KYLoginController>(
        [](const KYRoutes::Login&) { return std::make_shared<KYLoginController>(); }, [] { return KYRoutes::Login{}; });
    // Like sign-in, the invite screen is a fresh controller for every route, whatever the route
    // holds.
    KYSchemeMap::registerScreen<KYInviteController>(
        [](const KYRoutes::Invite&) { return std::make_shared<KYInviteController>(); },
        [] { return KYRoutes::Invite{}; });
    // The screens registered by type alone include ones that carry a static initWithParams
    // building them from routing parameters.
    KYSchemeMap::registerScreen<KYAccountRelateController>();
    KYSchemeMap::registerScreen<KYAccountRelateApplyController>();
    KYSchemeMap::registerScreen<KYSpouseAccountController>();
    KYSchemeMap::registerScreen<KYMeController>([](const KYRoutes::Me&) { return std::make_shared<KYMeController>(); },
                                                [] { return KYRoutes::Me{}; });
    KYSchemeMap::registerScreen<KYSettingController>();
    KYSchemeMap::registerScreen<KYAboutController>();
    KYSchemeMap::registerScreen<KYMessageCenterController>();
    KYSchemeMap::registerScreen<KYPersonalInfoController>();
    KYSchemeMap::registerScreen<KYRenameController>();
    KYSchemeMap::registerScreen<KYBabyInfoController>();
}
