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
#include "frame/KYSchemeMap.h"

void registerAccountScreens() {
    KYSchemeMap::registerScreen<KYLoginController>();
    KYSchemeMap::registerScreen<KYInviteController>();
    KYSchemeMap::registerScreen<KYAccountRelateController>();
    KYSchemeMap::registerScreen<KYAccountRelateApplyController>();
    KYSchemeMap::registerScreen<KYSpouseAccountController>();
    KYSchemeMap::registerScreen<KYMeController>();
    KYSchemeMap::registerScreen<KYSettingController>();
    KYSchemeMap::registerScreen<KYAboutController>();
    KYSchemeMap::registerScreen<KYMessageCenterController>();
    KYSchemeMap::registerScreen<KYPersonalInfoController>();
    KYSchemeMap::registerScreen<KYRenameController>();
    KYSchemeMap::registerScreen<KYBabyInfoController>();
}
