#include "service/sample/SampleBusyDay.h"

#include "service/accounts/AccountEndpoints.h"
#include "service/ServiceDays.h"

namespace {

constexpr int kTasksOnTheBusyDay = 9;
// Wednesday of the fifth week after the current one.
constexpr qint64 kBusyDayOffset = (5 * 7 + 2) * service_days::kDay;
// The sample plans' classes, ids 101 to 140.
constexpr quint64 kFirstClassId = 101;
constexpr int kClassesPerSeries = 4;

} // namespace

qint64 sampleBusyDay(double now) {
    return service_days::weekStart(now) + kBusyDayOffset;
}

bool seedSampleBusyDay(sql::Connection& sql, double now) {
    using Accounts = AccountEndpoints;
    const qint64 day = sampleBusyDay(now);
    for (int i = 0; i < kTasksOnTheBusyDay; ++i) {
        const quint64 classId = kFirstClassId + quint64(i) * kClassesPerSeries;
        const quint64 seriesId = quint64(i) + 1;
        const quint64 assignedBy = i % 2 == 0 ? Accounts::kMotherId : Accounts::kFatherId;
        // Only into the mother's own family, and only for classes the store
        // holds: a store that lost either gains nothing here.
        if (!sql.run(QStringLiteral("INSERT INTO tasks (family_id, class_id, suite_id, schedule_day, assigned_by,"
                                    " assigned_to, status, created_at)"
                                    " SELECT m.family_id, c.id, ?, ?, ?, m.user_id, 'pending', ?"
                                    " FROM members m JOIN classes c ON c.id = ? AND c.suite_id = ?"
                                    " WHERE m.user_id = ?"),
                     {seriesId, day, assignedBy, now, classId, seriesId, Accounts::kMotherId})) {
            return false;
        }
    }
    return true;
}
