#include "accounts/AccountScreens.h"

#include "accounts/KYLoginController.h"
#include "frame/KYSchemeMap.h"

void registerAccountScreens() {
    KYSchemeMap::registerFactory(QStringLiteral("KYLoginController"), &KYLoginController::initWithParams);
}
