#pragma once

#include "service/store/ServiceDatabase.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

// The store's families and their plan: who belongs to which family in
// which role and where its baby stands, the tasks by day with who assigned
// them and to whom, and the finish records that outlive them. Every write
// is one transaction.
class PlanStore {
public:
    explicit PlanStore(ServiceDatabase& database) : database_(database) {}

    // --- The family ---------------------------------------------------------
    // The user's family; 0 for none.
    quint64 familyOf(quint64 userId) const;
    // The spouse in the user's family; 0 for none.
    quint64 spouseOf(quint64 userId) const;
    // Both, read together.
    struct Place {
        quint64 familyId = 0;
        quint64 spouseId = 0;
    };
    Place placeOf(quint64 userId) const;

    // The first-run identity a parent saves: their role and where the
    // family's baby stands.
    struct Identity {
        QString role;            // "mother" or "father"
        QString babyStatus;      // "preparing", "expectant" or "has_children"
        QString babyGender;      // "male", "female" or "unknown"
        qint64 babyBirthday = 0; // first second of the day; 0 while preparing
    };
    // What saving an identity came to.
    enum class IdentitySave { Saved, RoleTaken, Failed };
    // Writes it, for a parent linked to `spouseId` (0 for none). A parent
    // without a family joins the spouse's, or else gets a new one with them
    // as its only member; a parent with one takes the role in it. The baby
    // is the family's, as this parent gives it. A linked spouse who has not
    // said their role yet joins in the other one, as linking does, so that
    // a linked pair with a role said is always one family. RoleTaken, with
    // nothing written, when the spouse (linked or in the family) has the
    // role already: one family holds one mother and one father.
    IdentitySave saveIdentity(quint64 userId, quint64 spouseId, const Identity& identity);
    // Tasks go with the parent who is to do them: whenever a parent moves
    // to another family, every task assigned to them moves along, done or
    // not, so that it stays on their list, in their figures and on their
    // family's calendar.
    //
    // Brings two linked parents into one family: the user joins the
    // spouse's, leaving their own. A parent with no family yet (no role
    // said) joins the other's in the other role; nothing changes when
    // neither has one. False, with nothing written, when the two share a
    // role, which one family cannot hold twice.
    bool joinFamily(quint64 userId, quint64 spouseId);
    // The user leaves a shared family for a new one with the same baby,
    // taking their tasks; the spouse keeps the rest. Nothing changes for a
    // user alone in their family or in none.
    bool leaveFamily(quint64 userId);
    // The role the user has in their family; empty for none.
    QString roleOf(quint64 userId) const;
    // The baby of the user's family; nothing when the user has no family.
    std::optional<Identity> identityOf(quint64 userId) const;

    // --- Tasks --------------------------------------------------------------
    struct Task {
        quint64 id = 0;
        quint64 familyId = 0;
        quint64 classId = 0;
        quint64 suiteId = 0;
        qint64 day = 0; // first second of its day
        quint64 assignedBy = 0;
        quint64 assignedTo = 0;
        bool finished = false;

        bool operator==(const Task&) const = default;
    };
    std::optional<Task> task(quint64 taskId) const;
    bool removeTask(quint64 taskId);
    // The one who hands a task over becomes the one who assigned it.
    bool assignTask(quint64 taskId, quint64 assignedTo, quint64 assignedBy);
    // The family's tasks of the days starting in [from, to), by day, then
    // in the order they were planned.
    std::vector<Task> tasks(quint64 familyId, qint64 from, qint64 to) const;

    // One parent's figures for a week.
    struct WeekFigures {
        qint64 minutes = 0;
        qint64 times = 0;
        qint64 pending = 0;
    };
    // The figures of each of the users (0 ignored) for the week starting
    // at `weekStart`; a user with nothing that week has zeros.
    std::map<quint64, WeekFigures> weekFigures(quint64 firstUserId, quint64 secondUserId, qint64 weekStart) const;

    // A finish record of a class, as its page lists it.
    struct FinishRecord {
        quint64 taskId = 0; // 0 once its task is gone
        qint64 day = 0;
        qint64 minutes = 0;
        quint64 userId = 0;
    };
    // The records of a class that the user's family (or, without one, the
    // user alone) made, newest day first.
    std::vector<FinishRecord> finishRecords(quint64 classId, quint64 userId) const;

    // --- Joining classes into the plan ---------------------------------------
    // How many tasks (done or not) the parent is to do on the day.
    qint64 taskCountOf(quint64 assignedTo, qint64 day) const;
    // Adds pending tasks, all or none, in one transaction (joining the
    // caller's, when there is one). Ids and status of the given tasks are
    // not read.
    bool addTasks(const std::vector<Task>& tasks, double now);

private:
    // Moves every task assigned to the user into the family; inside a
    // transaction of the caller's.
    bool gatherTasks(quint64 userId, quint64 familyId);

    ServiceDatabase& database_;
};
