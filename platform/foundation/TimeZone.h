#pragma once

#include "platform/foundation/Date.h"

#include <QString>
#include <QTimeZone>

namespace platform {

// Where wall-clock time is read: either the device's own zone, with its
// daylight-saving rules, or a fixed offset from UTC with none. A small value
// type; copies are cheap.
class TimeZone {
public:
    // The host's zone as the process found it (honours TZ).
    static TimeZone system();
    static TimeZone fixed(int secondsEastOfUtc);

    // The zone calendars and formatters use unless given one. Starts as the
    // system zone; the app moves it early at start. Safe from any thread.
    static TimeZone defaultZone();
    static void setDefaultZone(const TimeZone& zone);

    bool isSystem() const { return system_.isValid(); }
    // Seconds east of UTC in effect at `date`.
    int offsetAt(Date date) const;
    // For logs: the zone's identifier, or "UTC+08:00" for a fixed offset.
    QString name() const;

    bool operator==(const TimeZone& other) const;

private:
    TimeZone() = default;

    QTimeZone system_; // invalid for a fixed offset
    int fixedOffset_ = 0;
};

} // namespace platform
