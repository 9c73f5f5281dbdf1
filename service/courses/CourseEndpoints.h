#pragma once

#include "service/accounts/AccountEndpoints.h"
#include "service/courses/CourseAnswers.h"
#include "service/server/LocalService.h"
#include "service/media/MediaEndpoints.h"
#include "service/store/ServiceStore.h"

#include <functional>
#include <memory>
#include <unordered_map>
#include <variant>

// The family's courses and plan, served from the store: collecting and
// uncollecting series and classes, removing and handing over tasks, the
// home answer (the user, the week's figures of both parents, this week's
// tasks by day, the experts' picks and the first collected page), the
// tasks of another week, the two tabs of the plan list (collected courses;
// the experts' picks and further plans), a series with its rows, a class's
// detail with the family's finish records, a guide class, and (through
// MediaEndpoints) the pictures every answer names and the lessons' media.
//
// Every endpoint but the pictures and media wants a signed-in user, whom
// it learns from the accounts' token. Days are the service's (UTC+8): a day
// map is keyed by the first second of each day, a week starts on Monday.
class CourseEndpoints {
public:
    // Business codes of refused requests.
    static constexpr int kBadParameterCode = AccountEndpoints::kBadParameterCode;
    static constexpr int kNoSuchCourseCode = 200101;
    static constexpr int kNoSuchTaskCode = 200201;
    static constexpr int kTaskFinishedCode = 200202;
    static constexpr int kNoSpouseCode = 200203;
    static constexpr int kNotFamilyMemberCode = 200204;
    // The store could not be written; nothing changed.
    static constexpr int kStoreFailedCode = AccountEndpoints::kStoreFailedCode;

    static constexpr int kDefaultPageSize = 10;
    static constexpr int kMaxPageSize = 50;

    static inline const QString kPicturesFolder = MediaEndpoints::kPicturesFolder;
    // Where the lessons' recordings and videos are; their files are the
    // sample media in the resources' "media" folder.
    static inline const QString kMediaFolder = MediaEndpoints::kMediaFolder;

    using StoreOpener = ServiceStoreHandle::Opener;

    // Routes the endpoints on the service over `store`, which the accounts
    // share: they are kept in it from now on. The routes share the returned
    // object, which keeps the accounts and the store alive. Until the
    // store opens, every endpoint answers kStoreFailedCode; the next
    // request tries again. The lessons' media files are in `mediaFolder`;
    // empty, the "media" folder of the app's resources. A service on a
    // thread of its own is told, rather than asking the main thread's
    // resource registry.
    static std::shared_ptr<CourseEndpoints> install(LocalService& service, std::shared_ptr<AccountEndpoints> accounts,
                                                    std::shared_ptr<ServiceStoreHandle> store,
                                                    QString mediaFolder = {});
    // The same over a store opened already.
    static std::shared_ptr<CourseEndpoints> install(LocalService& service, std::shared_ptr<AccountEndpoints> accounts,
                                                    std::shared_ptr<ServiceStore> store);
    // The same, opening the store when a request first needs it (not on
    // the app's way to its first frame).
    static std::shared_ptr<CourseEndpoints> install(LocalService& service, std::shared_ptr<AccountEndpoints> accounts,
                                                    StoreOpener opener);

    // The store, opened now if it was not yet; null when it cannot be.
    ServiceStore* store() const;
    // At start, before any picture is asked for: what writes cut short by
    // a kill left beside the pictures goes, and the pictures kept are
    // brought within their cap (KeptPictures).
    void sweepPictures() const;

private:
    using Request = LocalService::Request;
    using Answer = LocalService::Answer;

    CourseEndpoints(const LocalService& service, std::shared_ptr<AccountEndpoints> accounts);
    static void addRoutes(LocalService& service, const std::shared_ptr<CourseEndpoints>& self);
    // The answers' shape, on the service's address as it is now (TLS moves
    // it to a new port).
    CourseAnswers answers() const;

    Answer collect(const Request& request, bool collected, quint64 userId, ServiceStore& store);
    Answer removeTask(const Request& request, quint64 userId, ServiceStore& store);
    Answer assignTask(const Request& request, quint64 userId, ServiceStore& store);
    Answer home(const Request& request, quint64 userId, ServiceStore& store) const;
    Answer weeklyTasks(const Request& request, quint64 userId, ServiceStore& store) const;
    Answer taskList(const Request& request, quint64 userId, ServiceStore& store) const;
    Answer list(const Request& request, quint64 userId, ServiceStore& store) const;
    Answer seriesDetail(const Request& request, quint64 userId, ServiceStore& store) const;
    Answer seriesRows(const Request& request, quint64 userId, ServiceStore& store) const;
    Answer classDetail(const Request& request, quint64 userId, ServiceStore& store) const;
    Answer guideDetail(const Request& request, quint64 userId, ServiceStore& store) const;

    // The task of the request when it is the user's family's; else the
    // refusal.
    static std::variant<PlanStore::Task, Answer> familyTask(ServiceStore& store, const Request& request,
                                                            quint64 userId);
    // The store's mark for a kept answer to this request: the one the
    // token check read for it a moment ago, else one read now. Reading the
    // mark costs a read of the file, as much as the rest of an answer given
    // again.
    sql::Connection::ChangeMark markOf(const Request& request, ServiceStore& store) const;
    // The family's week from `weekStart`, as a day map.
    platform::Json week(ServiceStore& store, const CourseAnswers& answers, quint64 familyId, qint64 weekStart) const;

    const LocalService* service_;
    std::shared_ptr<AccountEndpoints> accounts_;
    QString mediaFolder_;
    // The last home answer of each user, given again while nothing it was
    // made from has moved: the store (its change mark), the week, the
    // service's address, and for at most kHomeAnswerReuseSeconds, since its
    // media addresses carry capabilities that expire. Parents' apps ask
    // for the home at every start and return to it; most of those asks
    // find the family's week as it was.
    static constexpr double kHomeAnswerReuseSeconds = 60;
    static constexpr std::size_t kHomeAnswersKept = 256;
    struct HomeAnswer {
        sql::Connection::ChangeMark mark;
        qint64 weekStart = 0;
        QString baseUrl;
        double madeAt = 0;
        QByteArray body;
    };
    mutable std::unordered_map<quint64, HomeAnswer> homeAnswers_;
    // The last answer of each user's task management to the same question
    // (whose weeks, from where), given again on a home answer's terms: task
    // management asks again each time it shows and as it pages.
    struct TaskListAnswer {
        QStringList question;
        HomeAnswer kept;
    };
    mutable std::unordered_map<quint64, TaskListAnswer> taskListAnswers_;
};
