/*
 * Keeps the finish side of tasks in SQL. It looks up a class with its series, writes finish
 * records, lists a task's records and counts a user's tasks in a week. Writing a record for a task
 * also turns that task from pending to finished in the same transaction. Either both changes land
 * or neither does.
 */
#include "service/finish/FinishStore.h"

namespace {

// Seconds in seven days, 604800. weekTasks counts from weekStart up to this many seconds later,
// the end excluded.
constexpr qint64 kWeek = 7 * 24 * 3600;

QVariant orNull(const std::optional<QString>& text) {
    return text ? QVariant(*text) : QVariant();
}

} // namespace

std::optional<FinishStore::ClassFacts> FinishStore::classFacts(quint64 classId) const {
    // The left join keeps classes without a series: their series id reads as 0 and the series name
    // as absent. The share address falls back from the class to its series.
    sql::Rows row = database_.sql().select(
        QStringLiteral("SELECT c.id, COALESCE(c.suite_id, 0), c.name, s.name, COALESCE(c.share_url, s.share_url),"
                       " c.duration"
                       " FROM classes c LEFT JOIN series s ON s.id = c.suite_id WHERE c.id = ?"),
        {classId});
    if (!row.next()) {
        return std::nullopt;
    }
    return ClassFacts{row.id(0), row.id(1), row.text(2), row.maybeText(3), row.maybeText(4), row.integer(5)};
}

FinishStore::Outcome FinishStore::record(const Record& record) {
    sql::Connection& sql = database_.sql();
    // This flag is set only when the task is missing or not pending. It lets the outcome tell that
    // case apart from a failed write.
    bool notPending = false;
    const bool written = database_.transaction([&] {
        if (record.taskId != 0) {
            // Checked inside the transaction: a second save of the same task
            // racing this one finds it finished.
            sql::Rows row = sql.select(QStringLiteral("SELECT status FROM tasks WHERE id = ?"), {record.taskId});
            if (!row.next() || row.text(0) != QLatin1String("pending")) {
                notPending = true;
                return false;
            }
            if (!sql.run(QStringLiteral("UPDATE tasks SET status = 'finished' WHERE id = ?"), {record.taskId})) {
                return false;
            }
        }
        // A record with no task is stored with a NULL task_id, and no task row is touched.
        return sql.run(QStringLiteral("INSERT INTO finish_records (task_id, class_id, suite_id, user_id, schedule_day,"
                                      " consumed_minutes, text_log, image_log, finished_at)"
                                      " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                       {record.taskId != 0 ? QVariant(record.taskId) : QVariant(), record.classId, record.suiteId,
                        record.userId, record.day, record.minutes, orNull(record.textLog), orNull(record.imageLog),
                        record.finishedAt});
    });
    if (written) {
        return Outcome::Recorded;
    }
    return notPending ? Outcome::TaskNotPending : Outcome::Failed;
}

std::vector<FinishStore::Record> FinishStore::recordsOf(quint64 taskId) const {
    std::vector<Record> records;
    sql::Rows row = database_.sql().select(
        QStringLiteral("SELECT class_id, suite_id, user_id, schedule_day, consumed_minutes, text_log, image_log,"
                       " finished_at FROM finish_records WHERE task_id = ? ORDER BY id"),
        {taskId});
    // Records come back in insertion order. A NULL feeling or photo stays absent.
    while (row.next()) {
        Record record;
        record.taskId = taskId;
        record.classId = row.id(0);
        record.suiteId = row.id(1);
        record.userId = row.id(2);
        record.day = row.integer(3);
        record.minutes = row.integer(4);
        if (!row.isNull(5)) {
            record.textLog = row.text(5);
        }
        if (!row.isNull(6)) {
            record.imageLog = row.text(6);
        }
        record.finishedAt = row.real(7);
        records.push_back(std::move(record));
    }
    return records;
}

FinishStore::WeekTasks FinishStore::weekTasks(quint64 userId, qint64 weekStart) const {
    // Each finished task adds 1 to the sum. COALESCE turns the NULL sum of an empty week into 0,
    // so a week of 4 tasks with 3 finished gives {4, 3}.
    sql::Rows row =
        database_.sql().select(QStringLiteral("SELECT COUNT(*), COALESCE(SUM(status = 'finished'), 0) FROM tasks"
                                              " WHERE assigned_to = ? AND schedule_day >= ? AND schedule_day < ?"),
                               {userId, weekStart, weekStart + kWeek});
    return row.next() ? WeekTasks{row.integer(0), row.integer(1)} : WeekTasks{};
}
