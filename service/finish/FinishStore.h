#pragma once

#include "service/store/ServiceDatabase.h"

#include <QString>

#include <optional>
#include <vector>

// Recording a companionship task as done: what the service tells about the
// class done, the record itself with its task's status, and the caller's
// share of the week's tasks.
class FinishStore {
public:
    explicit FinishStore(ServiceDatabase& database) : database_(database) {}

    // A class as the finish answer names it.
    struct ClassFacts {
        quint64 classId = 0;
        quint64 suiteId = 0; // 0 outside any series
        QString name;
        std::optional<QString> seriesName;
        // The class's own share address, else its series'.
        std::optional<QString> shareUrl;
        qint64 duration = 0; // minutes
    };
    // Nothing when the id names no class.
    std::optional<ClassFacts> classFacts(quint64 classId) const;

    struct Record {
        quint64 taskId = 0; // 0: a class done outside the plan
        quint64 classId = 0;
        quint64 suiteId = 0;
        quint64 userId = 0;
        qint64 day = 0; // first second of its day
        qint64 minutes = 0;
        std::optional<QString> textLog;
        std::optional<QString> imageLog;
        double finishedAt = 0;
    };
    enum class Outcome { Recorded, TaskNotPending, Failed };
    // Writes the record and finishes its task in one transaction. A task
    // that is no longer pending when the transaction runs writes nothing.
    Outcome record(const Record& record);
    // The records made for a task, oldest first (a task is done once, so
    // one at most while the store is sound).
    std::vector<Record> recordsOf(quint64 taskId) const;

    // The tasks assigned to the user on the days of the week from
    // `weekStart`: how many, and how many of them are finished.
    struct WeekTasks {
        qint64 total = 0;
        qint64 finished = 0;
    };
    WeekTasks weekTasks(quint64 userId, qint64 weekStart) const;

private:
    ServiceDatabase& database_;
};
