/*
 * Serves the family's course and plan endpoints over the store that the accounts share. `install`
 * puts a store handle into the accounts, builds the shared object and routes each path through a
 * wrapper. That wrapper resolves the store and the signed-in user before a member handler runs.
 * Handlers check form fields and confirm that the ids name courses or tasks this user may reach,
 * then read or write through CourseStore and PlanStore and shape replies with a CourseAnswers
 * built on the service's current address. Home and task-list replies are kept per user and given
 * again while the store's change mark, the week, the address and their age allow.
 */
#include "service/courses/CourseEndpoints.h"
#include "api/KYEndpoints.h"

#include "service/family/FamilyEndpoints.h"
#include "service/media/KeptPictures.h"
#include "service/tasks/JoinEndpoints.h"
#include "service/finish/FinishEndpoints.h"
#include "service/ServiceDays.h"
#include "service/server/Endpoint.h"
#include "service/tasks/TaskEndpoints.h"

#include "platform/toolkit/core/Image.h"

#include <set>
#include <variant>

using endpoint::answerOf;
using endpoint::numberField;
using endpoint::refusal;
using endpoint::storeFailure;
using endpoint::success;
using endpoint::successBody;
using platform::Json;

namespace {

// The span `week()` adds to a week's start to bound the family's task query: seven of the
// service's days.
constexpr qint64 kWeek = 7 * service_days::kDay;

} // namespace

// The accounts take the handle before anything else, so `store()` (which reads it back through
// `accounts_`) and the accounts' own endpoints share one store. `mediaFolder_` must be set before
// `addRoutes`, which reads it to pick the media folder.
std::shared_ptr<CourseEndpoints> CourseEndpoints::install(LocalService& service,
                                                          std::shared_ptr<AccountEndpoints> accounts,
                                                          std::shared_ptr<ServiceStoreHandle> store,
                                                          QString mediaFolder) {
    accounts->setStore(std::move(store));
    // The constructor is private, so the object is made with `new` inside the class rather than
    // through make_shared.
    std::shared_ptr<CourseEndpoints> self(new CourseEndpoints(service, std::move(accounts)));
    self->mediaFolder_ = std::move(mediaFolder);
    addRoutes(service, self);
    return self;
}

std::shared_ptr<CourseEndpoints> CourseEndpoints::install(LocalService& service,
                                                          std::shared_ptr<AccountEndpoints> accounts,
                                                          std::shared_ptr<ServiceStore> store) {
    // Wraps the already opened store in a handle and goes through the main overload, so all three
    // overloads route alike.
    return install(service, std::move(accounts), std::make_shared<ServiceStoreHandle>(std::move(store)));
}

std::shared_ptr<CourseEndpoints>
CourseEndpoints::install(LocalService& service, std::shared_ptr<AccountEndpoints> accounts, StoreOpener opener) {
    // The handle holds only the opener here; the store opens on the first `get()` a request makes.
    return install(service, std::move(accounts), std::make_shared<ServiceStoreHandle>(std::move(opener)));
}

// There is no store pointer of this class's own: it goes through the accounts' handle each time.
// The result is null when the accounts hold no handle or the handle cannot open the store.
ServiceStore* CourseEndpoints::store() const {
    const auto& handle = accounts_->storeHandle();
    return handle ? handle->get() : nullptr;
}

// Does nothing when the store cannot be opened, so a start without a store leaves the pictures
// folder untouched.
void CourseEndpoints::sweepPictures() const {
    if (ServiceStore* const opened = store()) {
        KeptPictures(opened->picturesFolder()).sweep();
    }
}

// Built afresh on each call from the address as it is now. The media lambda captures the service
// pointer rather than this object, so the answers hold nothing of the endpoints.
CourseAnswers CourseEndpoints::answers() const {
    const QString base = service_->baseUrl();
    return CourseAnswers(base, base + kPicturesFolder,
                         [service = service_](const QString& path) { return service->capabilityAddress(path); });
}

// Every handler route is wrapped in `signedIn`; the finish routes reuse the same wrapper; media,
// family and the identity writer hold the endpoints weakly or not at all.
void CourseEndpoints::addRoutes(LocalService& service, const std::shared_ptr<CourseEndpoints>& self) {
    using Access = LocalService::Access;
    // Every course request names a signed-in user and needs the store: both
    // are settled here, once, before the handler sees the request.
    auto signedIn = [self](auto handler) {
        // Each route captures `self` as a shared_ptr, which is how the routes keep the endpoints,
        // and through them the accounts and store, alive.
        return [self, handler](const Request& request) -> Answer {
            // A store that cannot be opened is no reason to sign anyone out.
            ServiceStore* const store = self->store();
            // User 0: the sign-in gate could not open the store a moment ago.
            if (!store || request.userId == 0) {
                // A missing store and user 0 both answer the store-failure code, so the app
                // retries instead of treating the user as signed out.
                return storeFailure();
            }
            return handler(*self, request, request.userId, *store);
        };
    };
    // Collect and uncollect share one handler; only the `collected` flag differs.
    service.route(QString::fromLatin1(api::collect.path),
                  signedIn([](CourseEndpoints& endpoints, const Request& request, quint64 userId, ServiceStore& store) {
                      return endpoints.collect(request, true, userId, store);
                  }),
                  Access::SignedIn);
    service.route(QString::fromLatin1(api::uncollect.path),
                  signedIn([](CourseEndpoints& endpoints, const Request& request, quint64 userId, ServiceStore& store) {
                      return endpoints.collect(request, false, userId, store);
                  }),
                  Access::SignedIn);
    // mem_fn lets a member handler be called as (endpoints, request, userId, store), the shape
    // `signedIn` passes.
    service.route(QString::fromLatin1(api::removeTask.path), signedIn(std::mem_fn(&CourseEndpoints::removeTask)),
                  Access::SignedIn);
    service.route(QString::fromLatin1(api::assignTask.path), signedIn(std::mem_fn(&CourseEndpoints::assignTask)),
                  Access::SignedIn);
    service.route(QString::fromLatin1(api::courseHome.path), signedIn(std::mem_fn(&CourseEndpoints::home)),
                  Access::SignedIn);
    service.route(QString::fromLatin1(api::weeklyTasks.path), signedIn(std::mem_fn(&CourseEndpoints::weeklyTasks)),
                  Access::SignedIn);
    service.route(QString::fromLatin1(api::taskList.path), signedIn(std::mem_fn(&CourseEndpoints::taskList)),
                  Access::SignedIn);
    service.route(QString::fromLatin1(api::courseList.path), signedIn(std::mem_fn(&CourseEndpoints::list)),
                  Access::SignedIn);
    service.route(QString::fromLatin1(api::seriesDetail.path), signedIn(std::mem_fn(&CourseEndpoints::seriesDetail)),
                  Access::SignedIn);
    service.route(QString::fromLatin1(api::seriesClasses.path), signedIn(std::mem_fn(&CourseEndpoints::seriesRows)),
                  Access::SignedIn);
    service.route(QString::fromLatin1(api::classDetail.path), signedIn(std::mem_fn(&CourseEndpoints::classDetail)),
                  Access::SignedIn);
    service.route(QString::fromLatin1(api::guideDetail.path), signedIn(std::mem_fn(&CourseEndpoints::guideDetail)),
                  Access::SignedIn);
    service.route(join_endpoints::kPath,
                  signedIn([](CourseEndpoints& endpoints, const Request& request, quint64 userId, ServiceStore& store) {
                      // Joining uses the service's clock, read through the endpoints, as the time
                      // the task is added.
                      return join_endpoints::addToTask(request, userId, store, endpoints.service_->now());
                  }),
                  Access::SignedIn);
    FinishEndpoints::addRoutes(service, signedIn);
    // Held weakly: the routes of the files do not keep the courses alive.
    MediaEndpoints::install(
        service,
        [weak = std::weak_ptr<CourseEndpoints>(self)]() -> ServiceStore* {
            // Once the endpoints are gone, the media routes get a null store rather than keeping
            // the object alive.
            const auto endpoints = weak.lock();
            return endpoints ? endpoints->store() : nullptr;
        },
        self->mediaFolder_.isEmpty() ? platform::Image::resourceRoot() + QStringLiteral("/media") : self->mediaFolder_);
    // A player can send no key: the media are fetched with a capability
    // for one file, which the answers that name them carry.
    service.allowWithCapability(kMediaFolder);
    // The family link, the messages and the service's own pages share the
    // accounts' store.
    FamilyEndpoints::install(service, self->accounts_);
    // A parent's first-run identity makes or updates their family here.
    // Held weakly: the accounts outlive nothing of ours.
    self->accounts_->setIdentityWriter([weak = std::weak_ptr<CourseEndpoints>(self)](
                                           quint64 userId, quint64 spouseId, const PlanStore::Identity& identity) {
        // With the endpoints gone, the writer reports Saved so the account's own save stands; with
        // them alive but no store, Failed.
        const auto endpoints = weak.lock();
        if (!endpoints) {
            return PlanStore::IdentitySave::Saved; // no family side any more: the account alone keeps it
        }
        ServiceStore* const store = endpoints->store();
        // The plan store makes or updates the family from the parent and spouse ids; its result is
        // passed through as the outcome.
        return store != nullptr ? store->plan().saveIdentity(userId, spouseId, identity)
                                : PlanStore::IdentitySave::Failed;
    });
}

CourseEndpoints::CourseEndpoints(const LocalService& service, std::shared_ptr<AccountEndpoints> accounts)
    : service_(&service), accounts_(std::move(accounts)) {}

LocalService::Answer CourseEndpoints::collect(const Request& request, bool collected, quint64 userId,
                                              ServiceStore& store) {
    // "suite_id" may be 0 (a series, or a class outside any series) but must be present; "id" must
    // be nonzero.
    const std::optional<quint64> courseId = numberField(request, "id");
    const std::optional<quint64> suiteId = numberField(request, "suite_id");
    if (!courseId || *courseId == 0 || !suiteId) {
        return refusal(kBadParameterCode, "参数错误");
    }
    // A series is named by its own id alone; a class with the series it
    // belongs to (none outside any series).
    CourseStore& courses = store.courses();
    // For example, series 5 is accepted only with suite 0. A class of series 7 is accepted only
    // with suite 7. A class outside any series is accepted only with suite 0. Any mismatch reads
    // as no such course.
    switch (courses.kindOf(*courseId)) {
    case CourseStore::Kind::None:
        return refusal(kNoSuchCourseCode, "课程不存在");
    case CourseStore::Kind::Series:
        if (*suiteId != 0) {
            return refusal(kNoSuchCourseCode, "课程不存在");
        }
        break;
    case CourseStore::Kind::Class:
        if (*suiteId != courses.seriesOfClass(*courseId)) {
            return refusal(kNoSuchCourseCode, "课程不存在");
        }
        break;
    }
    // Collecting stamps the service's time; uncollecting needs none. A false result from either
    // counts as a store failure.
    const bool written = collected ? courses.collect(userId, *courseId, *suiteId, service_->now())
                                   : courses.uncollect(userId, *courseId, *suiteId);
    if (!written) {
        return storeFailure();
    }
    return success(collected ? "收藏成功" : "已取消收藏");
}

std::variant<PlanStore::Task, LocalService::Answer>
CourseEndpoints::familyTask(ServiceStore& store, const Request& request, quint64 userId) {
    const std::optional<quint64> taskId = numberField(request, "accompany_task_id");
    if (!taskId || *taskId == 0) {
        return refusal(kBadParameterCode, "参数错误");
    }
    const std::optional<PlanStore::Task> task = store.plan().task(*taskId);
    const quint64 familyId = store.plan().familyOf(userId);
    // Another family's task is as good as none to this user.
    if (!task || familyId == 0 || task->familyId != familyId) {
        return refusal(kNoSuchTaskCode, "任务不存在");
    }
    return *task;
}

// Finished tasks are refused before the store is touched. Only the removal itself can fail as a
// store failure.
LocalService::Answer CourseEndpoints::removeTask(const Request& request, quint64 userId, ServiceStore& store) {
    const auto found = familyTask(store, request, userId);
    if (const auto* refused = std::get_if<Answer>(&found)) {
        return *refused;
    }
    const PlanStore::Task& task = std::get<PlanStore::Task>(found);
    // What was done stays in the record of the week.
    if (task.finished) {
        return refusal(kTaskFinishedCode, "已完成的任务不能删除");
    }
    if (!store.plan().removeTask(task.id)) {
        return storeFailure();
    }
    return success("删除成功");
}

// Reads "assigned_to" only after the task is found, so an unknown task is reported before a
// missing parameter.
LocalService::Answer CourseEndpoints::assignTask(const Request& request, quint64 userId, ServiceStore& store) {
    const auto found = familyTask(store, request, userId);
    if (const auto* refused = std::get_if<Answer>(&found)) {
        return *refused;
    }
    const PlanStore::Task& task = std::get<PlanStore::Task>(found);
    const std::optional<quint64> assignedTo = numberField(request, "assigned_to");
    if (!assignedTo) {
        return refusal(kBadParameterCode, "参数错误");
    }
    if (task.finished) {
        return refusal(kTaskFinishedCode, "已完成的任务不能再分配");
    }
    const quint64 spouseId = store.plan().spouseOf(userId);
    // The assignee may be the user or a nonzero spouse. For example, with no spouse, assigning to
    // the user is accepted and assigning to id 9 gives kNoSpouseCode. With spouse 12, id 9 gives
    // kNotFamilyMemberCode.
    if (*assignedTo != userId && (*assignedTo != spouseId || spouseId == 0)) {
        return spouseId == 0 ? refusal(kNoSpouseCode, "请先邀请另一半加入")
                             : refusal(kNotFamilyMemberCode, "只能分配给自己或另一半");
    }
    if (!store.plan().assignTask(task.id, *assignedTo, userId)) {
        return storeFailure();
    }
    return success("分配成功");
}

// Prefers the mark the sign-in check already read for this request, which saves reading it again;
// otherwise the store reads it now.
sql::Connection::ChangeMark CourseEndpoints::markOf(const Request& request, ServiceStore& store) const {
    if (const auto read = accounts_->signInMark(request)) {
        return *read;
    }
    return store.changeMark();
}

// With no family (id 0) the week is an empty object. Class ids are deduplicated through the set,
// so each class is fetched once however many tasks name it.
Json CourseEndpoints::week(ServiceStore& store, const CourseAnswers& answers, quint64 familyId,
                           qint64 weekStart) const {
    if (familyId == 0) {
        return Json::object();
    }
    const std::vector<PlanStore::Task> tasks = store.plan().tasks(familyId, weekStart, weekStart + kWeek);
    std::set<quint64> classIds;
    for (const PlanStore::Task& task : tasks) {
        classIds.insert(task.classId);
    }
    return answers.dayMap(tasks, store.courses().classes(std::vector<quint64>(classIds.begin(), classIds.end())));
}

// The reply is reused only if the mark, week start and base address all match and it was made less
// than the reuse span ago. A kept reply never comes from a mark whose `others` is negative, and
// the clock must not have gone back past `madeAt`.
LocalService::Answer CourseEndpoints::home(const Request& request, quint64 userId, ServiceStore& store) const {
    const double now = service_->now();
    const qint64 weekStart = service_days::weekStart(now);
    // Taken before the answer is read: a change meanwhile makes the next
    // ask read again rather than keep a mark older than the answer.
    const sql::Connection::ChangeMark mark = markOf(request, store);
    const QString baseUrl = service_->baseUrl();
    if (const auto kept = homeAnswers_.find(userId); kept != homeAnswers_.end()) {
        const HomeAnswer& answer = kept->second;
        if (mark.others >= 0 && answer.mark == mark && answer.weekStart == weekStart && answer.baseUrl == baseUrl
            && now >= answer.madeAt && now - answer.madeAt < kHomeAnswerReuseSeconds) {
            // A reused reply carries only the kept body, with the Answer's defaults for everything
            // else.
            LocalService::Answer again;
            again.body = answer.body;
            return again;
        }
    }
    const CourseAnswers answers = this->answers();
    Json body = successBody();
    // Every part of the answer from one state of the store.
    store.snapshot([&] {
        const PlanStore::Place place = store.plan().placeOf(userId);
        const auto figures = store.plan().weekFigures(userId, place.spouseId, weekStart);
        // A partner missing from the figures, including spouse id 0, shows as empty WeekFigures
        // rather than being left out.
        const auto figuresOf = [&figures](quint64 id) {
            const auto found = figures.find(id);
            return CourseAnswers::weekFigures(found != figures.end() ? found->second : PlanStore::WeekFigures());
        };
        // The home shows the first collected page: offset 0, kDefaultPageSize courses, with
        // `has_more` telling the app to page on through the list endpoint.
        const CourseStore::Page collected = store.courses().collected(userId, 0, kDefaultPageSize);
        body.set(QStringLiteral("user_info"), accounts_->userRecord(userId));
        body.set(QStringLiteral("system_message_count"), store.messages().unreadCount(userId));
        Json statistic = Json::object();
        statistic.set(QStringLiteral("mine"), figuresOf(userId));
        statistic.set(QStringLiteral("mate"), figuresOf(place.spouseId));
        body.set(QStringLiteral("task_statistic"), std::move(statistic));
        body.set(QStringLiteral("task_courses"), week(store, answers, place.familyId, weekStart));
        body.set(QStringLiteral("recommend_courses"), answers.courses(store.courses().picks(userId), true));
        body.set(QStringLiteral("collection_courses"), answers.courses(collected.courses, true));
        body.set(QStringLiteral("has_more"), collected.hasMore);
    });
    LocalService::Answer answer = answerOf(body);
    // Reaching kHomeAnswersKept users empties the whole table rather than evicting one; the next
    // asks simply rebuild.
    if (homeAnswers_.size() >= kHomeAnswersKept) {
        homeAnswers_.clear();
    }
    homeAnswers_[userId] = HomeAnswer{mark, weekStart, baseUrl, now, answer.body};
    return answer;
}

// Kept on the same terms as the home reply, plus the question: a kept reply serves only the same
// three form fields.
LocalService::Answer CourseEndpoints::taskList(const Request& request, quint64 userId, ServiceStore& store) const {
    const double now = service_->now();
    const qint64 weekStart = service_days::weekStart(now);
    // As for home: the mark is taken before the answer is read.
    const sql::Connection::ChangeMark mark = markOf(request, store);
    const QString baseUrl = service_->baseUrl();
    // Field by field: joined into one text, two questions could read alike.
    QStringList question;
    for (const char* field : {"user_id", "start_time_line", "end_time_line"}) {
        question.append(request.formField(QString::fromLatin1(field)));
    }
    if (const auto found = taskListAnswers_.find(userId); found != taskListAnswers_.end()) {
        const HomeAnswer& kept = found->second.kept;
        if (found->second.question == question && mark.others >= 0 && kept.mark == mark && kept.weekStart == weekStart
            && kept.baseUrl == baseUrl && now >= kept.madeAt && now - kept.madeAt < kHomeAnswerReuseSeconds) {
            LocalService::Answer again;
            again.body = kept.body;
            return again;
        }
    }
    // The task list itself is built by the task endpoints, with this service's answers and clock.
    LocalService::Answer answer = task_endpoints::taskList(request, userId, store, answers(), now);
    // Only what the store said is kept: a store that failed may answer
    // the next time.
    const auto read = platform::Json::parse(answer.body);
    // A reply is kept if it is a 200 whose JSON code is not the store-failure code. Refusals for
    // bad parameters are kept too, and come back for the same question.
    const bool fromTheStore =
        answer.status == 200 && read.ok() && (*read)[QStringLiteral("code")].intValue() != kStoreFailedCode;
    if (fromTheStore) {
        if (taskListAnswers_.size() >= kHomeAnswersKept) {
            taskListAnswers_.clear();
        }
        taskListAnswers_[userId] = TaskListAnswer{question, HomeAnswer{mark, weekStart, baseUrl, now, answer.body}};
    }
    return answer;
}

// Not kept: any week the app names is read fresh. An unreadable "current_date" is refused,
// otherwise the week containing that day is answered.
LocalService::Answer CourseEndpoints::weeklyTasks(const Request& request, quint64 userId, ServiceStore& store) const {
    const std::optional<qint64> day = service_days::dayFromText(request.formField(QStringLiteral("current_date")));
    if (!day) {
        return refusal(kBadParameterCode, "参数错误");
    }
    const qint64 weekStart = service_days::weekStart(double(*day));
    Json body = successBody();
    body.set(QStringLiteral("task_courses"), week(store, answers(), store.plan().familyOf(userId), weekStart));
    return answerOf(body);
}

LocalService::Answer CourseEndpoints::list(const Request& request, quint64 userId, ServiceStore& store) const {
    // "page" defaults to 1 and "page_size" to kDefaultPageSize; both must be nonzero, and the size
    // at most kMaxPageSize.
    const std::optional<quint64> page = numberField(request, "page", {.absent = 1});
    const std::optional<quint64> pageSize = numberField(request, "page_size", {.absent = kDefaultPageSize});
    const QString tab = request.formField(QStringLiteral("tab"));
    const bool collection = tab == QLatin1String("collection");
    if ((!collection && tab != QLatin1String("more")) || !page || *page == 0 || !pageSize || *pageSize == 0
        || *pageSize > kMaxPageSize) {
        return refusal(kBadParameterCode, "参数错误");
    }
    // Far beyond the last page is simply empty.
    constexpr quint64 kMaxOffset = 1'000'000;
    // For example, page 3 of size 10 gives offset 20. Any offset past 1,000,000 is held there,
    // which also keeps the int casts below in range.
    const quint64 offset = std::min((*page - 1) * *pageSize, kMaxOffset);
    const CourseAnswers answers = this->answers();
    if (collection) {
        const CourseStore::Page collected =
            store.courses().collected(userId, static_cast<int>(offset), static_cast<int>(*pageSize));
        Json body = successBody();
        body.set(QStringLiteral("collection"), answers.courses(collected.courses, true));
        body.set(QStringLiteral("has_more"), collected.hasMore);
        return answerOf(body);
    }
    // The picks head the first page; the further plans are paged.
    const CourseStore::Page other =
        store.courses().otherSeries(userId, static_cast<int>(offset), static_cast<int>(*pageSize));
    Json body = successBody();
    // Only page 1 carries the picks; later pages send an empty "recommend" list.
    body.set(QStringLiteral("recommend"),
             answers.courses(*page == 1 ? store.courses().picks(userId) : std::vector<CourseStore::Course>(), true));
    body.set(QStringLiteral("other"), answers.courses(other.courses, true));
    body.set(QStringLiteral("has_more"), other.hasMore);
    return answerOf(body);
}

LocalService::Answer CourseEndpoints::seriesDetail(const Request& request, quint64 userId, ServiceStore& store) const {
    const std::optional<quint64> seriesId = numberField(request, "id");
    if (!seriesId || *seriesId == 0) {
        return refusal(kBadParameterCode, "参数错误");
    }
    // The series page is read with the user, so a missing series and a failed read both answer no
    // such course.
    const std::optional<CourseStore::SeriesPage> page = store.courses().seriesPage(*seriesId, userId);
    if (!page) {
        return refusal(kNoSuchCourseCode, "课程不存在");
    }
    return success("success", answers().seriesDetail(*page));
}

LocalService::Answer CourseEndpoints::seriesRows(const Request& request, quint64 userId, ServiceStore& store) const {
    const std::optional<quint64> seriesId = numberField(request, "suite_id");
    if (!seriesId || *seriesId == 0) {
        return refusal(kBadParameterCode, "参数错误");
    }
    // Only a series id is accepted; a class or an unknown id is refused before the rows are read.
    if (store.courses().kindOf(*seriesId) != CourseStore::Kind::Series) {
        return refusal(kNoSuchCourseCode, "课程不存在");
    }
    return success("success", CourseAnswers::seriesRows(store.courses().seriesRows(*seriesId)));
}

LocalService::Answer CourseEndpoints::classDetail(const Request& request, quint64 userId, ServiceStore& store) const {
    const std::optional<quint64> classId = numberField(request, "id");
    const std::optional<quint64> suiteId = numberField(request, "suite_id");
    if (!classId || *classId == 0 || !suiteId) {
        return refusal(kBadParameterCode, "参数错误");
    }
    // A class is named with the series it belongs to (0 outside any); an
    // id that names no class finds no page.
    if (store.courses().seriesOfClass(*classId) != *suiteId) {
        return refusal(kNoSuchCourseCode, "课程不存在");
    }
    const std::optional<CourseStore::ClassPage> page = store.courses().classPage(*classId, userId);
    if (!page) {
        return refusal(kNoSuchCourseCode, "课程不存在");
    }
    // The finish records are read for this class and user alongside the page.
    return success("success", answers().classDetail(*page, store.plan().finishRecords(*classId, userId)));
}

LocalService::Answer CourseEndpoints::guideDetail(const Request& request, quint64 userId, ServiceStore& store) const {
    const std::optional<quint64> guideId = numberField(request, "id");
    const std::optional<quint64> suiteId = numberField(request, "suite_id");
    if (!guideId || *guideId == 0 || !suiteId) {
        return refusal(kBadParameterCode, "参数错误");
    }
    const quint64 seriesId = store.courses().seriesOfGuide(*guideId);
    // A guide outside any series (series 0) is refused, so unlike a class a guide always needs a
    // nonzero matching suite.
    if (seriesId == 0 || seriesId != *suiteId) {
        return refusal(kNoSuchCourseCode, "课程不存在");
    }
    const std::optional<CourseStore::GuidePage> page = store.courses().guidePage(*guideId);
    if (!page) {
        return refusal(kNoSuchCourseCode, "课程不存在");
    }
    return success("success", answers().guideDetail(*page));
}
