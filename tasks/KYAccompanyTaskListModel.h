#pragma once

#include "kit/KYBaseModel.h"
#include "kit/KYHttpClient.h"
#include "kit/KYRequest.h"

#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

// One planned task as task management lists it: the class, its series and
// who assigned it to whom.
class KYAccompanyTaskModel : public KYBaseModel {
public:
    static inline const QString kMumIcon = QStringLiteral("icon_mum");
    static inline const QString kDadIcon = QStringLiteral("icon_dad");
    static inline const QString kByMum = QStringLiteral("由妈妈分配");
    static inline const QString kByDad = QStringLiteral("由爸爸分配");

    // The class's keys and those of its nested "task"; the assigner is
    // named from the current user's id and role as they are now.
    void initWithJSON(const platform::Json& json) override;

    quint64 taskID = 0;
    quint64 courseID = 0;
    quint64 suiteID = 0; // 0 for none
    bool completed = false;
    bool isPassWeek = false; // set by the week
    QString title;           // the series name
    QString subtitle;        // the class name
    QUrl picture;
    QString iconName; // empty: no icon
    quint64 assignedBy = 0;
    quint64 assignedTo = 0;
    QString distributor; // empty: no text
};

// One day of a week: its title and its tasks.
class KYAccompanyTaskDayModel : public KYBaseModel {
public:
    using Tasks = std::vector<std::shared_ptr<KYAccompanyTaskModel>>;

    // "今天 (M月d日)" on the server's today, else "M月d日".
    void initWithJSON(const platform::Json& json) override;

    QString title;
    Tasks taskList;
};

// One week of one parent's tasks, decided against the server clock when
// built: current (opened, "本周 (M/d-M/d)"), future or past. Counts and
// title stay as answered when rows are taken out later.
class KYAccompanyTaskListModel : public KYBaseModel {
public:
    // A row of the week's list: a day, then that day's tasks.
    using Row = std::variant<std::shared_ptr<KYAccompanyTaskDayModel>, std::shared_ptr<KYAccompanyTaskModel>>;
    using Rows = std::vector<Row>;
    using Weeks = std::vector<std::shared_ptr<KYAccompanyTaskListModel>>;
    using Success = std::function<void(Weeks weeks)>;
    // The service's code and message; -1 and nothing after a transport
    // failure, which the client has already broadcast.
    using Failure = KYRequest::Failed;

    static constexpr int kTransportFailureCode = KYRequest::kTransport;
    // No (more) weeks in the direction asked.
    static constexpr int kNoMoreWeeksCode = 100003;

    void initWithJSON(const platform::Json& json) override;

    // The user's weeks (type 0) or the spouse's (any other type), from the
    // current week on, or before `startTimeline`, or after `endTimeline`
    // (the start wins when both are given; 0 is none). Exactly one
    // callback runs, once, unless the task is ended first.
    static KYHttpClient::DataTask queryTasksWithType(qint64 type, quint64 startTimeline, quint64 endTimeline,
                                                     Success success, Failure failure);
    // The weeks of an answer's "tasks"; none when it is not a list.
    static Weeks weeksWithArray(const platform::Json& array);

    bool expand = false;
    bool futureWeek = false;
    quint64 startTimeline = 0;
    quint64 endTimeline = 0;
    QString title;
    quint64 completedCount = 0;
    quint64 uncompletedCount = 0;
    Rows taskList;
};
