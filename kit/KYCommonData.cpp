#include "kit/KYCommonData.h"

#include "kit/KYRequest.h"
#include "kit/KYHttpClient.h"
#include "kit/NSDictionaryKYSafeObjectForKey.h"
#include "kit/NSURLKYAdditions.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/Numbers.h"

#include <cmath>

namespace {

double deviceTime() {
    return platform::Date::now().timeIntervalSince1970();
}

} // namespace

KYCommonData& KYCommonData::shareInstance() {
    static KYCommonData data;
    return data;
}

void KYCommonData::setServerTimestampOffset(qint64 serverTime) {
    // A time past the year 9999 is no clock reading either: unknown, like
    // one before 1970.
    const bool known = serverTime >= 1 && serverTime <= qint64(platform::kMaxDateSeconds);
    serverTimestampOffset_ = known ? serverTime - platform::clampedInteger<qint64>(deviceTime()) : 0;
}

void KYCommonData::queryInitInfo() {
    // The app's own start-up work: it runs for as long as this object.
    KYRequest::send(
        api::initInfo, platform::Json(), [this](const platform::Json& data) { parseJSON(data); }, nullptr,
        KYRequest::Errors::Quiet)
        .detach(lifetime().owner());
}

void KYCommonData::parseJSON(const platform::Json& json) {
    const platform::Json serverTime =
        NSDictionaryKYSafeObjectForKey::safeObjectForKey(json, QStringLiteral("server_time"));
    // Read as a double so that a text like "1e999" is the infinity it says,
    // not the 1 it starts with.
    updateServerTime(serverTime.doubleValue());
}

double KYCommonData::serverTimestamp() {
    return deviceTime() + static_cast<double>(shareInstance().serverTimestampOffset());
}

void KYCommonData::updateServerTime(double serverTime) {
    shareInstance().setServerTimestampOffset(
        platform::isSaneSeconds(serverTime) ? platform::clampedInteger<qint64>(serverTime) : 0);
}
