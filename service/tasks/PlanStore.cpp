/*
 * Keeps each parent's family, role and tasks in SQL, and moves tasks when parents join or leave a
 * family. A family holds at most one mother and one father, so placeOf finds the spouse as the one
 * other member of the parent's family. saveIdentity, joinFamily and leaveFamily change who is in
 * which family inside a transaction and then call gatherTasks. gatherTasks moves every task
 * assigned to a parent into that parent's present family, so a task follows its doer. Reads go
 * straight to the connection, and each write runs in database_.transaction, whose lambda returns
 * false when a statement fails.
 */
#include "service/tasks/PlanStore.h"

namespace {

// Seven days in seconds; weekStart + kWeek ends the week's half-open range.
constexpr qint64 kWeek = 7 * 24 * 3600;

// taskOfRow reads these columns by position, so the two must change together.
#define TASK_COLUMNS "id, family_id, class_id, suite_id, schedule_day, assigned_by, assigned_to, status"

// Any status but 'finished' reads as not finished.
PlanStore::Task taskOfRow(const sql::Rows& row) {
    return PlanStore::Task{row.id(0),      row.id(1), row.id(2), row.id(3),
                           row.integer(4), row.id(5), row.id(6), row.text(7) == QLatin1String("finished")};
}

} // namespace

// --- The family ---------------------------------------------------------------

quint64 PlanStore::familyOf(quint64 userId) const {
    return placeOf(userId).familyId;
}

quint64 PlanStore::spouseOf(quint64 userId) const {
    return placeOf(userId).spouseId;
}

PlanStore::Place PlanStore::placeOf(quint64 userId) const {
    // The LEFT JOIN keeps a parent who is alone in their family, with a null second column. A user
    // in no family gives no row and so the empty Place.
    sql::Rows row = database_.sql().select(
        QStringLiteral("SELECT me.family_id, other.user_id FROM members me LEFT JOIN members other"
                       " ON other.family_id = me.family_id AND other.user_id <> me.user_id WHERE me.user_id = ?"),
        {userId});
    return row.next() ? Place{row.id(0), row.id(1)} : Place{};
}

PlanStore::IdentitySave PlanStore::saveIdentity(quint64 userId, quint64 spouseId, const Identity& identity) {
    sql::Connection& sql = database_.sql();
    IdentitySave outcome = IdentitySave::Saved;
    const bool done = database_.transaction([&] {
        const Place place = placeOf(userId);
        // Both the spouse being linked and the one already in the family are tested. If either
        // holds the asked role, the save stops before any write.
        for (const quint64 other : {spouseId, place.spouseId}) {
            if (other != 0 && roleOf(other) == identity.role) {
                outcome = IdentitySave::RoleTaken;
                return true; // nothing written
            }
        }
        quint64 familyId = place.familyId;
        // Already in a family: only the role changes here, and the baby's details change at the
        // end.
        if (familyId != 0) {
            if (!sql.run(QStringLiteral("UPDATE members SET role = ? WHERE user_id = ?"), {identity.role, userId})) {
                return false;
            }
        } else {
            // A newcomer goes into the spouse's family when the spouse has one, otherwise into a
            // new family made from the identity.
            familyId = spouseId != 0 ? familyOf(spouseId) : 0;
            if (familyId == 0) {
                if (!sql.run(QStringLiteral("INSERT INTO families (baby_status, baby_gender, baby_birthday)"
                                            " VALUES (?, ?, ?)"),
                             {identity.babyStatus, identity.babyGender, identity.babyBirthday})) {
                    return false;
                }
                // The id of the families row just inserted on this connection.
                familyId = sql.value(QStringLiteral("SELECT last_insert_rowid()")).toULongLong();
            }
            // Tasks already assigned to the user in other families come into this one.
            if (familyId == 0
                || !sql.run(QStringLiteral("INSERT INTO members (user_id, family_id, role) VALUES (?, ?, ?)"),
                            {userId, familyId, identity.role})
                || !gatherTasks(userId, familyId)) {
                return false;
            }
        }
        // A spouse without a role comes in, and a linked pair found in two
        // families ends up in the spouse's.
        if (spouseId != 0 && !joinFamily(userId, spouseId)) {
            return false;
        }
        // familyOf is read again, since joinFamily may have moved the user into the spouse's
        // family.
        return sql.run(QStringLiteral("UPDATE families SET baby_status = ?, baby_gender = ?, baby_birthday = ?"
                                      " WHERE id = ?"),
                       {identity.babyStatus, identity.babyGender, identity.babyBirthday, familyOf(userId)});
    });
    // RoleTaken is kept only when the transaction went through; a failed one reports Failed.
    return done ? outcome : IdentitySave::Failed;
}

QString PlanStore::roleOf(quint64 userId) const {
    return database_.sql().value(QStringLiteral("SELECT role FROM members WHERE user_id = ?"), {userId}).toString();
}

std::optional<PlanStore::Identity> PlanStore::identityOf(quint64 userId) const {
    sql::Rows row = database_.sql().select(
        QStringLiteral("SELECT m.role, f.baby_status, f.baby_gender, f.baby_birthday FROM members m"
                       " JOIN families f ON f.id = m.family_id WHERE m.user_id = ?"),
        {userId});
    if (!row.next()) {
        return std::nullopt;
    }
    return Identity{row.text(0), row.text(1), row.text(2), row.integer(3)};
}

// --- Tasks ----------------------------------------------------------------------

std::optional<PlanStore::Task> PlanStore::task(quint64 taskId) const {
    sql::Rows row = database_.sql().select(QStringLiteral("SELECT " TASK_COLUMNS " FROM tasks WHERE id = ?"), {taskId});
    if (!row.next()) {
        return std::nullopt;
    }
    return taskOfRow(row);
}

bool PlanStore::removeTask(quint64 taskId) {
    return database_.transaction(
        [&] { return database_.sql().run(QStringLiteral("DELETE FROM tasks WHERE id = ?"), {taskId}); });
}

// The doer and the one who assigned the task change together; the task's family stays as it is.
bool PlanStore::assignTask(quint64 taskId, quint64 assignedTo, quint64 assignedBy) {
    return database_.transaction([&] {
        return database_.sql().run(QStringLiteral("UPDATE tasks SET assigned_to = ?, assigned_by = ? WHERE id = ?"),
                                   {assignedTo, assignedBy, taskId});
    });
}

// Half-open day range, ordered by day and then by id.
std::vector<PlanStore::Task> PlanStore::tasks(quint64 familyId, qint64 from, qint64 to) const {
    std::vector<Task> tasks;
    sql::Rows row = database_.sql().select(QStringLiteral("SELECT " TASK_COLUMNS
                                                          " FROM tasks WHERE family_id = ? AND schedule_day >= ?"
                                                          " AND schedule_day < ? ORDER BY schedule_day, id"),
                                           {familyId, from, to});
    while (row.next()) {
        tasks.push_back(taskOfRow(row));
    }
    return tasks;
}

// Gives, per user, the week's finished minutes, finish records and pending tasks. A zero id or a
// repeated one is skipped, so the map holds at most two entries.
std::map<quint64, PlanStore::WeekFigures> PlanStore::weekFigures(quint64 firstUserId, quint64 secondUserId,
                                                                 qint64 weekStart) const {
    std::map<quint64, WeekFigures> figures;
    for (const quint64 userId : {firstUserId, secondUserId}) {
        if (userId == 0 || figures.count(userId) != 0) {
            continue;
        }
        // One user at a time: a list of users would have SQLite build a
        // temporary table for it at every run.
        sql::Rows row = database_.sql().select(
            QStringLiteral("SELECT (SELECT COALESCE(SUM(consumed_minutes), 0) FROM finish_records"
                           " WHERE user_id = ? AND schedule_day >= ? AND schedule_day < ?),"
                           " (SELECT COUNT(*) FROM finish_records WHERE user_id = ? AND schedule_day >= ?"
                           " AND schedule_day < ?),"
                           " (SELECT COUNT(*) FROM tasks WHERE assigned_to = ? AND status = 'pending'"
                           " AND schedule_day >= ? AND schedule_day < ?)"),
            {userId, weekStart, weekStart + kWeek, userId, weekStart, weekStart + kWeek, userId, weekStart,
             weekStart + kWeek});
        // The entry exists even when no row came back, holding WeekFigures' defaults.
        WeekFigures& user = figures[userId];
        if (row.next()) {
            user = WeekFigures{row.integer(0), row.integer(1), row.integer(2)};
        }
    }
    return figures;
}

// Returns the records of one class by the user or anyone in their family, newest day first and
// latest first within a day. A record whose task is gone gives task id 0.
std::vector<PlanStore::FinishRecord> PlanStore::finishRecords(quint64 classId, quint64 userId) const {
    std::vector<FinishRecord> records;
    // A parent without a family sees only what they did themselves.
    sql::Rows row = database_.sql().select(
        QStringLiteral("SELECT COALESCE(r.task_id, 0), r.schedule_day, r.consumed_minutes, r.user_id"
                       " FROM finish_records r WHERE r.class_id = ? AND (r.user_id = ? OR r.user_id IN"
                       " (SELECT o.user_id FROM members me JOIN members o ON o.family_id = me.family_id"
                       " WHERE me.user_id = ?)) ORDER BY r.schedule_day DESC, r.id DESC"),
        {classId, userId, userId});
    while (row.next()) {
        records.push_back({row.id(0), row.integer(1), row.integer(2), row.id(3)});
    }
    return records;
}

// Puts the two parents in one family, and returns false without writing when both hold the same
// role. It returns true without writing when they already share a family or neither has one.
bool PlanStore::joinFamily(quint64 userId, quint64 spouseId) {
    sql::Connection& sql = database_.sql();
    return database_.transaction([&] {
        const Place user = placeOf(userId);
        const quint64 spouseFamily = familyOf(spouseId);
        const QString role = roleOf(userId);
        const QString spouseRole = roleOf(spouseId);
        // One family holds one mother and one father: two of a role would
        // be linked with no family to share, which is worse than no link.
        if (!role.isEmpty() && role == spouseRole) {
            return false;
        }
        // Already sharing one family: no move is needed.
        if (user.familyId != 0 && user.familyId == spouseFamily) {
            return true;
        }
        if (user.familyId == 0 && spouseFamily == 0) {
            return true; // nothing to share yet: their first identity makes the family
        }
        // E.g. the user has no family and the spouse is the mother of family 5: the user is
        // inserted into family 5 as father, and their tasks follow.
        if (user.familyId == 0 || spouseFamily == 0) {
            // A parent who never said who they are takes the other role in
            // the family of the one who did.
            const quint64 newcomer = user.familyId == 0 ? userId : spouseId;
            const quint64 family = user.familyId == 0 ? spouseFamily : user.familyId;
            // The one with a family holds a role, as members requires, so the newcomer takes the
            // other.
            const QString other = (user.familyId == 0 ? spouseRole : role) == QLatin1String("mother")
                                      ? QStringLiteral("father")
                                      : QStringLiteral("mother");
            return sql.run(QStringLiteral("INSERT INTO members (user_id, family_id, role) VALUES (?, ?, ?)"),
                           {newcomer, family, other})
                   && gatherTasks(newcomer, family);
        }
        // The user leaves their own family for the spouse's, and what
        // they were to do comes along.
        return sql.run(QStringLiteral("UPDATE members SET family_id = ? WHERE user_id = ?"), {spouseFamily, userId})
               && gatherTasks(userId, spouseFamily) && gatherTasks(spouseId, spouseFamily);
    });
}

bool PlanStore::leaveFamily(quint64 userId) {
    sql::Connection& sql = database_.sql();
    return database_.transaction([&] {
        const Place place = placeOf(userId);
        // Alone or in no family: there is nothing to split.
        if (place.familyId == 0 || place.spouseId == 0) {
            return true;
        }
        // The leaver gets a new family with a copy of the baby's details; the parent who stays
        // keeps the old family id.
        if (!sql.run(QStringLiteral("INSERT INTO families (baby_status, baby_gender, baby_birthday)"
                                    " SELECT baby_status, baby_gender, baby_birthday FROM families WHERE id = ?"),
                     {place.familyId})) {
            return false;
        }
        // Zero here means the new id could not be read, and the whole move fails.
        const quint64 newFamily = sql.value(QStringLiteral("SELECT last_insert_rowid()")).toULongLong();
        // Each task goes with the parent who is to do it, done or not: it
        // stays on their list, in their week's figures and on their
        // calendar, and the one who stays keeps the rest.
        return newFamily != 0
               && sql.run(QStringLiteral("UPDATE members SET family_id = ? WHERE user_id = ?"), {newFamily, userId})
               && gatherTasks(userId, newFamily) && gatherTasks(place.spouseId, place.familyId);
    });
}

// Opens no transaction of its own; every caller here runs it inside theirs. Who assigned a task is
// left as it was.
bool PlanStore::gatherTasks(quint64 userId, quint64 familyId) {
    // Every family of the parent's past, not only the one just left: a
    // task stranded by an earlier move finds its way back too.
    return database_.sql().run(
        QStringLiteral("UPDATE tasks SET family_id = ? WHERE assigned_to = ? AND family_id <> ?"),
        {familyId, userId, familyId});
}

// --- Joining classes into the plan -------------------------------------------

qint64 PlanStore::taskCountOf(quint64 assignedTo, qint64 day) const {
    // Counts every task of the parent on that day, done or pending, in whatever family holds it.
    return database_.sql()
        .value(QStringLiteral("SELECT COUNT(*) FROM tasks WHERE assigned_to = ? AND schedule_day = ?"),
               {assignedTo, day})
        .toLongLong();
}

// One insert per task, each pending and dated now; the task's id and finished flag are not used. A
// failed insert ends the transaction with false.
bool PlanStore::addTasks(const std::vector<Task>& tasks, double now) {
    sql::Connection& sql = database_.sql();
    return database_.transaction([&] {
        for (const Task& task : tasks) {
            if (!sql.run(
                    QStringLiteral("INSERT INTO tasks (family_id, class_id, suite_id, schedule_day, assigned_by,"
                                   " assigned_to, status, created_at) VALUES (?, ?, ?, ?, ?, ?, 'pending', ?)"),
                    {task.familyId, task.classId, task.suiteId, task.day, task.assignedBy, task.assignedTo, now})) {
                return false;
            }
        }
        return true;
    });
}
