/*
 * Registers the photo picker's route: the factory passes the route's delegate to a new picker, and
 * the second function gives an empty default route.
 */
#include "media/MediaScreens.h"

#include "kit/KYSchemeMap.h"
#include "media/KYPhotoPicker.h"

void registerMediaScreens() {
    KYSchemeMap::registerScreen<KYPhotoPicker>(
        [](const KYRoutes::PhotoPicker& route) {
            auto picker = std::make_shared<KYPhotoPicker>();
            picker->setDelegate(route.delegate);
            return picker;
        },
        [] { return KYRoutes::PhotoPicker{}; });
}
