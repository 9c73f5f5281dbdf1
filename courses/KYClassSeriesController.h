#pragma once

#include "frame/KYViewController.h"
#include "frame/NSDictionaryKYSafeObjectForKey.h"

#include <QtGlobal>

#include <memory>

// The page of one course series.
// Placeholder: an empty screen of this name that the router can open; the
// course screens replace it.
class KYClassSeriesController : public KYViewController {
public:
    explicit KYClassSeriesController(qint64 seriesID) : seriesID_(seriesID) {}

    // Routing: the series id under "id"; no screen without one.
    static std::shared_ptr<KYViewController> initWithParams(const platform::Json& params) {
        const qint64 seriesID = NSDictionaryKYSafeObjectForKey::safeObjectForKey(params, QStringLiteral("id")).intValue();
        return seriesID == 0 ? nullptr : std::make_shared<KYClassSeriesController>(seriesID);
    }

    qint64 seriesID() const { return seriesID_; }

private:
    qint64 seriesID_;
};
