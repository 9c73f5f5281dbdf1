#pragma once

#include "frame/KYViewController.h"
#include "frame/NSDictionaryKYSafeObjectForKey.h"

#include <QtGlobal>

#include <memory>
#include <utility>

// The page of one class of a course series.
// Placeholder: an empty screen of this name that the router can open; the
// course screens replace it.
class KYClassInfoController : public KYViewController {
public:
    KYClassInfoController(qint64 classID, qint64 seriesID, platform::Json params = {})
        : classID_(classID), seriesID_(seriesID), params_(std::move(params)) {}

    // Routing: the class id under "id" and the series id under "sid"; no
    // screen without both.
    static std::shared_ptr<KYViewController> initWithParams(const platform::Json& params) {
        using NSDictionaryKYSafeObjectForKey::safeObjectForKey;
        const qint64 classID = safeObjectForKey(params, QStringLiteral("id")).intValue();
        const qint64 seriesID = safeObjectForKey(params, QStringLiteral("sid")).intValue();
        if (classID == 0 || seriesID == 0) {
            return nullptr;
        }
        return std::make_shared<KYClassInfoController>(classID, seriesID, params);
    }

    qint64 classID() const { return classID_; }
    qint64 seriesID() const { return seriesID_; }
    // What the screen was opened with (routing parameters, or nothing).
    const platform::Json& params() const { return params_; }

private:
    qint64 classID_;
    qint64 seriesID_;
    platform::Json params_;
};
