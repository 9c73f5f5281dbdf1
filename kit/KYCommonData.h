#pragma once

#include "platform/foundation/Json.h"
#include "platform/foundation/Lifetime.h"

#include <QtGlobal>

// The service's clock, learnt once at start from its init info, and the
// longest user name the app accepts. One shared object. Main thread only.
class KYCommonData : public platform::HasLifetime {
public:
    static KYCommonData& shareInstance();

    // Server clock minus device clock, whole seconds; 0 until the service
    // has told its time.
    qint64 serverTimestampOffset() const { return serverTimestampOffset_; }
    // Takes the server's current time (seconds since 1970), not an offset;
    // anything below 1 or past the year 9999 means "unknown" and sets the
    // offset to 0.
    void setServerTimestampOffset(qint64 serverTime);
    quint64 maxUserNameLength() const { return maxUserNameLength_; }

    // Asks the service for its init info, quietly: a failure changes nothing
    // and is never shown.
    void queryInitInfo();
    // Reads "server_time" (a number or a numeric text) of the init info.
    void parseJSON(const platform::Json& json);

    // Now by the server's clock, seconds since 1970 with the device clock's
    // fraction. Every "now" that concerns the service comes from here.
    static double serverTimestamp();
    // The server's time in seconds since 1970; the fraction is dropped, and
    // a time that is not finite is unknown.
    static void updateServerTime(double serverTime);

    static constexpr quint64 kMaxUserNameLength = 14;

private:
    KYCommonData() = default;

    qint64 serverTimestampOffset_ = 0;
    quint64 maxUserNameLength_ = kMaxUserNameLength;
};
