#pragma once

#include "frame/KYViewController.h"
#include "frame/NSDictionaryKYSafeObjectForKey.h"

#include <QtGlobal>

#include <memory>

// The guide page of a course series.
// Placeholder: an empty screen of this name that the router can open; the
// course screens replace it.
class KYClassInfoGuideController : public KYViewController {
public:
    KYClassInfoGuideController(qint64 classID, qint64 seriesID) : classID_(classID), seriesID_(seriesID) {}

    // Routing: the guide class id under "id" and the series id under
    // "sid"; no screen without both.
    static std::shared_ptr<KYViewController> initWithParams(const platform::Json& params) {
        using NSDictionaryKYSafeObjectForKey::safeObjectForKey;
        const qint64 classID = safeObjectForKey(params, QStringLiteral("id")).intValue();
        const qint64 seriesID = safeObjectForKey(params, QStringLiteral("sid")).intValue();
        if (classID == 0 || seriesID == 0) {
            return nullptr;
        }
        return std::make_shared<KYClassInfoGuideController>(classID, seriesID);
    }

    qint64 classID() const { return classID_; }
    qint64 seriesID() const { return seriesID_; }

private:
    qint64 classID_;
    qint64 seriesID_;
};
