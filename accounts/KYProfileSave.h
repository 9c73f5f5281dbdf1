#pragma once

#include "frame/KYUserInfo.h"

#include <QString>

#include <functional>

class KYViewController;

// What an editor of the profile does with its save's answer: on success
// the loading overlay goes, the saved notice shows for `seconds`, then the
// screen pops; on failure the overlay goes and the service's message, if
// any, shows as a toast. Either runs only while the screen lives.
struct KYProfileSave {
    std::function<void()> saved;
    KYUserInfo::Failure failed;

    static KYProfileSave handlers(KYViewController& screen, const QString& notice, double seconds);
};
