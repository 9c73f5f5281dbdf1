#include "accounts/AccountScreens.h"

#include "accounts/KYLoginController.h"
#include "frame/KYSchemeMap.h"

void registerAccountScreens() {
    KYSchemeMap::registerScreen<KYLoginController>();
}
