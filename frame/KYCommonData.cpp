/*
 * Keeps one app-wide offset, in whole seconds, between the service's clock and the device's, on a
 * single shared instance. queryInitInfo asks the service for its init info and, on a zero code,
 * parseJSON takes the answer's server_time into the offset; updateServerTime sets it from any
 * other server time. serverTimestamp adds the offset to the device's current time, so it keeps
 * ticking between updates.
 */
#include "frame/KYCommonData.h"

#include "frame/KYHttpClient.h"
#include "frame/NSDictionaryKYSafeObjectForKey.h"
#include "frame/NSURLKYAdditions.h"

#include "platform/foundation/Date.h"

#include <cmath>

namespace {

const char* const kInitInfoPath = "api/common/init_info";

double deviceTime() {
    return platform::Date::now().timeIntervalSince1970();
}

} // namespace

KYCommonData& KYCommonData::shareInstance() {
    static KYCommonData data;
    return data;
}

void KYCommonData::setServerTimestampOffset(qint64 serverTime) {
    // A server time of 0 or below clears the offset. With a server time of 1000 and a device time
    // of 990.7, the offset is 1000 − 990 = 10.
    serverTimestampOffset_ = serverTime >= 1 ? serverTime - static_cast<qint64>(std::trunc(deviceTime())) : 0;
}

void KYCommonData::queryInitInfo() {
    KYHttpClient::sharedClient().requestWithMethod(
        QStringLiteral("GET"), NSURLKYAdditions::apiURLWithPath(QString::fromLatin1(kInitInfoPath)), true,
        platform::Json(),
        platform::guarded(lifetime_.owner(),
                          [this](int code, const QString&, const platform::Json& data) {
                              if (code == 0) {
                                  parseJSON(data);
                              }
                          }),
        nullptr);
}

void KYCommonData::parseJSON(const platform::Json& json) {
    const platform::Json serverTime =
        NSDictionaryKYSafeObjectForKey::safeObjectForKey(json, QStringLiteral("server_time"));
    setServerTimestampOffset(serverTime.intValue());
}

double KYCommonData::serverTimestamp() {
    return deviceTime() + static_cast<double>(shareInstance().serverTimestampOffset());
}

void KYCommonData::updateServerTime(double serverTime) {
    shareInstance().setServerTimestampOffset(static_cast<qint64>(serverTime));
}
