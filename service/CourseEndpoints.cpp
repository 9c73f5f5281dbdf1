/*
 * Serves the course, task and media routes over a ServiceStore reached through the accounts' store
 * handle, so both endpoint sets share one store. install gives the handle to AccountEndpoints.
 * addRoutes then wraps each course handler in signedIn, which resolves the store and the caller's
 * user id before the handler runs, and registers the picture and media folders, which take no
 * token. Handlers parse ids with numberField, check that an id names the right kind of course or a
 * task of the caller's family, and answer through the envelope helpers below. Registration also
 * hands the accounts an identity writer that saves a first-run profile to the store while these
 * endpoints exist.
 */
#include "service/CourseEndpoints.h"

#include "service/ServiceDays.h"
#include "service/ServicePictures.h"

#include "platform/ui/core/Image.h"

#include <QFile>
#include <QRegularExpression>

#include <variant>

using platform::Json;

namespace {

const char* const kSuccess = "success";
// Seven service_days::kDay; home and weeklyTasks pass weekStart + kWeek as the end of the week's
// day map.
constexpr qint64 kWeek = 7 * service_days::kDay;

LocalService::Answer refusal(int code, const char* msg) {
    return LocalService::envelope(code, QString::fromUtf8(msg));
}

LocalService::Answer success(const char* msg, const Json& payload = Json::object()) {
    return LocalService::envelope(LocalService::kSuccessCode, QString::fromUtf8(msg), payload);
}

// One answer both for a store that cannot be opened and for a write the store refused.
LocalService::Answer storeFailure() {
    return refusal(CourseEndpoints::kStoreFailedCode, "系统繁忙，请稍后再试");
}

// Unlike the refusals, this also sets the HTTP status, so the miss shows both in the envelope code
// and in the response status.
LocalService::Answer notFound() {
    LocalService::Answer missing = LocalService::envelope(404, QStringLiteral("not found"));
    missing.status = 404;
    return missing;
}

// A whole-number field: absent gives `absent`; anything but decimal digits
// gives nothing.
std::optional<quint64> numberField(const LocalService::Request& request, const char* name, quint64 absent = 0) {
    const QString name16 = QString::fromLatin1(name);
    for (const auto& [key, value] : request.formFields()) {
        if (key != name16) {
            continue;
        }
        bool ok = false;
        const quint64 number = value.trimmed().toULongLong(&ok);
        return ok ? std::optional<quint64>(number) : std::nullopt;
    }
    return absent;
}

// Keeps the order, and an empty vector gives an empty array, so list fields are arrays even with
// no items.
Json arrayOf(const std::vector<Json>& items) {
    Json array = Json::array();
    for (const Json& item : items) {
        array.append(item);
    }
    return array;
}

} // namespace

// Hands the store handle to the accounts first, because store() reads it back through accounts_,
// then builds the endpoints and registers their routes. The two overloads below wrap a store or an
// opener in a ServiceStoreHandle and come here.
std::shared_ptr<CourseEndpoints> CourseEndpoints::install(LocalService& service,
                                                          std::shared_ptr<AccountEndpoints> accounts,
                                                          std::shared_ptr<ServiceStoreHandle> store) {
    accounts->setStore(std::move(store));
    std::shared_ptr<CourseEndpoints> self(new CourseEndpoints(service, std::move(accounts)));
    addRoutes(service, self);
    return self;
}

std::shared_ptr<CourseEndpoints> CourseEndpoints::install(LocalService& service,
                                                          std::shared_ptr<AccountEndpoints> accounts,
                                                          std::shared_ptr<ServiceStore> store) {
    return install(service, std::move(accounts), std::make_shared<ServiceStoreHandle>(std::move(store)));
}

std::shared_ptr<CourseEndpoints> CourseEndpoints::install(LocalService& service,
                                                          std::shared_ptr<AccountEndpoints> accounts,
                                                          StoreOpener opener) {
    return install(service, std::move(accounts), std::make_shared<ServiceStoreHandle>(std::move(opener)));
}

// Null when the accounts have no handle or the handle yields no store. Each call resets the
// store's address bases from the current base URL, with pictures under the base plus
// kPicturesFolder, so the store is given the current address on every request.
ServiceStore* CourseEndpoints::store() const {
    const auto& handle = accounts_->storeHandle();
    ServiceStore* const store = handle ? handle->get() : nullptr;
    // The service's own address may change (TLS moves it to a new port).
    if (store) {
        store->setAddressBase(service_->baseUrl(), service_->baseUrl() + kPicturesFolder);
    }
    return store;
}

void CourseEndpoints::addRoutes(LocalService& service, const std::shared_ptr<CourseEndpoints>& self) {
    using Access = LocalService::Access;
    // For the folder routes, which need no user: the handler gets only the endpoints and the
    // request.
    auto bind = [self](auto handler) { return [self, handler](const Request& request) { return handler(*self, request); }; };
    // Every course request names a signed-in user and needs the store: both
    // are settled here, once, before the handler sees the request.
    auto signedIn = [self](auto handler) {
        return [self, handler](const Request& request) -> Answer {
            // A store that cannot be opened is no reason to sign anyone out.
            ServiceStore* const store = self->store();
            if (!store) {
                return storeFailure();
            }
            // userIdFor gives 0 for an absent, malformed or expired authorization header; because
            // the store is resolved first, a store failure wins over a bad token.
            const quint64 userId = self->accounts_->userIdFor(request.header("authorization"));
            if (userId == 0) {
                return refusal(LocalService::kInvalidTokenCode, "invalid token");
            }
            return handler(*self, request, userId, *store);
        };
    };
    // collect and uncollect share one handler; the flag picks the store call and the reply text.
    service.route(QStringLiteral("/api/course/collect"),
                  signedIn([](CourseEndpoints& endpoints, const Request& request, quint64 userId, ServiceStore& store) {
                      return endpoints.collect(request, true, userId, store);
                  }),
                  Access::SignedIn);
    service.route(QStringLiteral("/api/course/uncollect"),
                  signedIn([](CourseEndpoints& endpoints, const Request& request, quint64 userId, ServiceStore& store) {
                      return endpoints.collect(request, false, userId, store);
                  }),
                  Access::SignedIn);
    // std::mem_fn turns a member pointer into a callable taking the object first, which matches
    // handler(*self, request, userId, *store), const members included.
    service.route(QStringLiteral("/api/course/remove_task"), signedIn(std::mem_fn(&CourseEndpoints::removeTask)),
                  Access::SignedIn);
    service.route(QStringLiteral("/api/course/assign_task"), signedIn(std::mem_fn(&CourseEndpoints::assignTask)),
                  Access::SignedIn);
    service.route(QStringLiteral("/api/course/home"), signedIn(std::mem_fn(&CourseEndpoints::home)), Access::SignedIn);
    service.route(QStringLiteral("/api/course/weekly_tasks"), signedIn(std::mem_fn(&CourseEndpoints::weeklyTasks)),
                  Access::SignedIn);
    service.route(QStringLiteral("/api/course/list"), signedIn(std::mem_fn(&CourseEndpoints::list)), Access::SignedIn);
    service.route(QStringLiteral("/api/course/suite_detail"), signedIn(std::mem_fn(&CourseEndpoints::seriesDetail)),
                  Access::SignedIn);
    service.route(QStringLiteral("/api/course/sub_list"), signedIn(std::mem_fn(&CourseEndpoints::seriesRows)),
                  Access::SignedIn);
    service.route(QStringLiteral("/api/course/detail"), signedIn(std::mem_fn(&CourseEndpoints::classDetail)),
                  Access::SignedIn);
    service.route(QStringLiteral("/api/course/guide_detail"), signedIn(std::mem_fn(&CourseEndpoints::guideDetail)),
                  Access::SignedIn);
    // Players fetch the media as image views fetch pictures: no token. Nor
    // can a player send the service's key; the media are the app's own
    // shipped files, which any program of the machine can read anyway.
    service.routeFolder(kMediaFolder, bind(std::mem_fn(&CourseEndpoints::media)));
    service.allowWithoutKey(kMediaFolder);
    // Pictures are fetched by image views, which send no token.
    service.routeFolder(kPicturesFolder, bind(std::mem_fn(&CourseEndpoints::picture)));
    // A parent's first-run identity makes or updates their family here.
    // Held weakly: the accounts outlive nothing of ours.
    self->accounts_->setIdentityWriter(
        [weak = std::weak_ptr<CourseEndpoints>(self)](quint64 userId, const ServiceStore::Identity& identity) {
            const auto endpoints = weak.lock();
            if (!endpoints) {
                return true; // no family side any more: the account alone keeps it
            }
            ServiceStore* const store = endpoints->store();
            // False, for a store that cannot be opened or a refused saveIdentity, makes
            // filledUpProfile refuse and leave the account unchanged.
            return store != nullptr && store->saveIdentity(userId, identity);
        });
}

CourseEndpoints::CourseEndpoints(const LocalService& service, std::shared_ptr<AccountEndpoints> accounts)
    : service_(&service), accounts_(std::move(accounts)) {}

// Needs a non-zero id and a suite_id that may be 0 (absent reads as 0), and the pair must fit the
// course's kind. For series 7 containing class 12, id 7 with suite_id 0 and id 12 with suite_id 7
// pass, while id 12 with suite_id 0 or id 7 with suite_id 7 are refused.
LocalService::Answer CourseEndpoints::collect(const Request& request, bool collected, quint64 userId,
                                              ServiceStore& store) {
    const std::optional<quint64> courseId = numberField(request, "id");
    const std::optional<quint64> suiteId = numberField(request, "suite_id");
    if (!courseId || *courseId == 0 || !suiteId) {
        return refusal(kBadParameterCode, "参数错误");
    }
    // A series is named by its own id alone; a class with the series it
    // belongs to (none outside any series).
    switch (store.kindOf(*courseId)) {
    case ServiceStore::CourseKind::None:
        return refusal(kNoSuchCourseCode, "课程不存在");
    case ServiceStore::CourseKind::Series:
        if (*suiteId != 0) {
            return refusal(kNoSuchCourseCode, "课程不存在");
        }
        break;
    case ServiceStore::CourseKind::Class:
        if (*suiteId != store.seriesOfClass(*courseId)) {
            return refusal(kNoSuchCourseCode, "课程不存在");
        }
        break;
    }
    // Only collecting records a time, the service's current one.
    const bool written = collected ? store.collect(userId, *courseId, *suiteId, service_->now())
                                   : store.uncollect(userId, *courseId, *suiteId);
    if (!written) {
        return storeFailure();
    }
    return success(collected ? "收藏成功" : "已取消收藏");
}

// Returns either the task or a ready refusal, which callers tell apart with get_if. The task must
// exist and carry the caller's family id; a caller with no family, where familyOf gives 0, is
// refused like an unknown task.
std::variant<ServiceStore::Task, LocalService::Answer> CourseEndpoints::familyTask(ServiceStore& store,
                                                                                    const Request& request,
                                                                                    quint64 userId) {
    const std::optional<quint64> taskId = numberField(request, "accompany_task_id");
    if (!taskId || *taskId == 0) {
        return refusal(kBadParameterCode, "参数错误");
    }
    const std::optional<ServiceStore::Task> task = store.task(*taskId);
    const quint64 familyId = store.familyOf(userId);
    // Another family's task is as good as none to this user.
    if (!task || familyId == 0 || task->familyId != familyId) {
        return refusal(kNoSuchTaskCode, "任务不存在");
    }
    return *task;
}

// Only an unfinished task of the caller's family can be removed.
LocalService::Answer CourseEndpoints::removeTask(const Request& request, quint64 userId, ServiceStore& store) {
    const auto found = familyTask(store, request, userId);
    if (const auto* refused = std::get_if<Answer>(&found)) {
        return *refused;
    }
    const ServiceStore::Task& task = std::get<ServiceStore::Task>(found);
    // What was done stays in the record of the week.
    if (task.finished) {
        return refusal(kTaskFinishedCode, "已完成的任务不能删除");
    }
    if (!store.removeTask(task.id)) {
        return storeFailure();
    }
    return success("删除成功");
}

// The target must be the caller or the caller's spouse. With spouse 9, the caller or 9 passes and
// 5 gets kNotFamilyMemberCode; with no spouse, any other target gets kNoSpouseCode. An absent
// assigned_to reads as 0, which is never a signed-in caller, so it is refused too.
LocalService::Answer CourseEndpoints::assignTask(const Request& request, quint64 userId, ServiceStore& store) {
    const auto found = familyTask(store, request, userId);
    if (const auto* refused = std::get_if<Answer>(&found)) {
        return *refused;
    }
    const ServiceStore::Task& task = std::get<ServiceStore::Task>(found);
    const std::optional<quint64> assignedTo = numberField(request, "assigned_to");
    if (!assignedTo) {
        return refusal(kBadParameterCode, "参数错误");
    }
    if (task.finished) {
        return refusal(kTaskFinishedCode, "已完成的任务不能再分配");
    }
    const quint64 spouseId = store.spouseOf(userId);
    if (*assignedTo != userId && (*assignedTo != spouseId || spouseId == 0)) {
        return spouseId == 0 ? refusal(kNoSpouseCode, "请先邀请另一半加入")
                             : refusal(kNotFamilyMemberCode, "只能分配给自己或另一半");
    }
    if (!store.assignTask(task.id, *assignedTo)) {
        return storeFailure();
    }
    return success("分配成功");
}

// userId 0, which spouseOf gives when there is no spouse, skips the store and reports WeekFigures'
// defaults.
Json CourseEndpoints::statistics(ServiceStore& store, quint64 userId, qint64 weekStart) {
    ServiceStore::WeekFigures figures;
    if (userId != 0) {
        figures = store.weekFigures(userId, weekStart);
    }
    return Json::object({{QStringLiteral("consumed_minutes"), figures.minutes},
                         {QStringLiteral("accompany_times"), figures.times},
                         {QStringLiteral("pending_tasks_count"), figures.pending}});
}

// Gathers the caller's record, unread message count, this week's figures for the caller and
// spouse, the family's day map for the current week, recommendations and the first page of
// collections; a caller with no family gets an empty day map.
LocalService::Answer CourseEndpoints::home(const Request& request, quint64 userId, ServiceStore& store) const {
    const qint64 weekStart = service_days::weekStart(service_->now());
    const quint64 familyId = store.familyOf(userId);
    bool hasMore = false;
    // Offset 0 with kDefaultPageSize gives the same items as page 1 of list's collection tab at
    // its default size, with hasMore telling whether more follow.
    const std::vector<Json> collected = store.collectedCourses(userId, 0, kDefaultPageSize, &hasMore);
    return success(
        kSuccess,
        Json::object(
            {{QStringLiteral("user_info"), accounts_->userRecord(userId)},
             {QStringLiteral("system_message_count"), store.unreadMessageCount(userId)},
             {QStringLiteral("task_statistic"),
              Json::object({{QStringLiteral("mine"), statistics(store, userId, weekStart)},
                            {QStringLiteral("mate"), statistics(store, store.spouseOf(userId), weekStart)}})},
             {QStringLiteral("task_courses"),
              familyId != 0 ? store.dayMap(familyId, weekStart, weekStart + kWeek) : Json::object()},
             {QStringLiteral("recommend_courses"), arrayOf(store.recommendedCourses(userId))},
             {QStringLiteral("collection_courses"), arrayOf(collected)},
             {QStringLiteral("has_more"), hasMore}}));
}

// The week returned is the one containing current_date, as service_days::weekStart decides; an
// unparsable date is refused.
LocalService::Answer CourseEndpoints::weeklyTasks(const Request& request, quint64 userId, ServiceStore& store) const {
    const std::optional<qint64> day = service_days::dayFromText(request.formField(QStringLiteral("current_date")));
    if (!day) {
        return refusal(kBadParameterCode, "参数错误");
    }
    const qint64 weekStart = service_days::weekStart(double(*day));
    const quint64 familyId = store.familyOf(userId);
    return success(kSuccess, Json::object({{QStringLiteral("task_courses"),
                                            familyId != 0 ? store.dayMap(familyId, weekStart, weekStart + kWeek)
                                                          : Json::object()}}));
}

// page defaults to 1 and page_size to kDefaultPageSize when absent; tab must be collection or
// more, page above 0, and page_size from 1 to kMaxPageSize.
LocalService::Answer CourseEndpoints::list(const Request& request, quint64 userId, ServiceStore& store) const {
    const std::optional<quint64> page = numberField(request, "page", 1);
    const std::optional<quint64> pageSize = numberField(request, "page_size", kDefaultPageSize);
    const QString tab = request.formField(QStringLiteral("tab"));
    const bool collection = tab == QLatin1String("collection");
    if ((!collection && tab != QLatin1String("more")) || !page || *page == 0 || !pageSize || *pageSize == 0 ||
        *pageSize > kMaxPageSize) {
        return refusal(kBadParameterCode, "参数错误");
    }
    // Far beyond the last page is simply empty.
    constexpr quint64 kMaxOffset = 1'000'000;
    // The offset is (page - 1) × page_size, capped: page 3 of size 10 starts at 20, while page
    // 1,000,000,000 of size 10 would be 9,999,999,990 and is cut to 1,000,000, which fits the int
    // casts below.
    const quint64 offset = std::min((*page - 1) * *pageSize, kMaxOffset);
    bool hasMore = false;
    if (collection) {
        const std::vector<Json> collected =
            store.collectedCourses(userId, static_cast<int>(offset), static_cast<int>(*pageSize), &hasMore);
        return success(kSuccess, Json::object({{QStringLiteral("collection"), arrayOf(collected)},
                                               {QStringLiteral("has_more"), hasMore}}));
    }
    // The picks head the first page; the further plans are paged.
    const std::vector<Json> other =
        store.otherSeries(userId, static_cast<int>(offset), static_cast<int>(*pageSize), &hasMore);
    // The picks are outside the paging: they count toward neither offset nor hasMore, and later
    // pages carry an empty recommend array.
    return success(kSuccess,
                   Json::object({{QStringLiteral("recommend"),
                                  arrayOf(*page == 1 ? store.recommendedCourses(userId) : std::vector<Json>())},
                                 {QStringLiteral("other"), arrayOf(other)},
                                 {QStringLiteral("has_more"), hasMore}}));
}

// A missing detail means the id names no series; the caller's id goes to the store along with it.
LocalService::Answer CourseEndpoints::seriesDetail(const Request& request, quint64 userId, ServiceStore& store) const {
    const std::optional<quint64> seriesId = numberField(request, "id");
    if (!seriesId || *seriesId == 0) {
        return refusal(kBadParameterCode, "参数错误");
    }
    const Json detail = store.seriesDetail(*seriesId, userId);
    if (detail.isMissing()) {
        return refusal(kNoSuchCourseCode, "课程不存在");
    }
    return success(kSuccess, detail);
}

// The kind check refuses any id that is not a series before rows are read.
LocalService::Answer CourseEndpoints::seriesRows(const Request& request, quint64 userId, ServiceStore& store) const {
    const std::optional<quint64> seriesId = numberField(request, "suite_id");
    if (!seriesId || *seriesId == 0) {
        return refusal(kBadParameterCode, "参数错误");
    }
    if (store.kindOf(*seriesId) != ServiceStore::CourseKind::Series) {
        return refusal(kNoSuchCourseCode, "课程不存在");
    }
    return success(kSuccess, store.seriesRows(*seriesId));
}

LocalService::Answer CourseEndpoints::classDetail(const Request& request, quint64 userId, ServiceStore& store) const {
    const std::optional<quint64> classId = numberField(request, "id");
    const std::optional<quint64> suiteId = numberField(request, "suite_id");
    if (!classId || *classId == 0 || !suiteId) {
        return refusal(kBadParameterCode, "参数错误");
    }
    // A class is named with the series it belongs to (0 outside any); an
    // id that names no class finds no detail.
    if (store.seriesOfClass(*classId) != *suiteId) {
        return refusal(kNoSuchCourseCode, "课程不存在");
    }
    const Json detail = store.classDetail(*classId, userId);
    if (detail.isMissing()) {
        return refusal(kNoSuchCourseCode, "课程不存在");
    }
    return success(kSuccess, detail);
}

// Unlike a class, a guide must belong to a series: seriesOfGuide giving 0 is refused even when
// suite_id is 0.
LocalService::Answer CourseEndpoints::guideDetail(const Request& request, quint64 userId, ServiceStore& store) const {
    const std::optional<quint64> guideId = numberField(request, "id");
    const std::optional<quint64> suiteId = numberField(request, "suite_id");
    if (!guideId || *guideId == 0 || !suiteId) {
        return refusal(kBadParameterCode, "参数错误");
    }
    const quint64 seriesId = store.seriesOfGuide(*guideId);
    if (seriesId == 0 || seriesId != *suiteId) {
        return refusal(kNoSuchCourseCode, "课程不存在");
    }
    const Json detail = store.guideDetail(*guideId);
    if (detail.isMissing()) {
        return refusal(kNoSuchCourseCode, "课程不存在");
    }
    return success(kSuccess, detail);
}

// Serves only a name directly under the pictures folder that the store knows; a deeper path, such
// as the folder then a then b, differs from the folder plus its last segment and gets 404.
LocalService::Answer CourseEndpoints::picture(const Request& request) const {
    ServiceStore* const store = this->store();
    if (!store) {
        return storeFailure();
    }
    const QString name = request.path.mid(request.path.lastIndexOf(QLatin1Char('/')) + 1);
    const QString folder = kPicturesFolder + QLatin1Char('/');
    // One level below the folder, and a picture the store knows.
    const std::optional<ServiceStore::Picture> found =
        request.path == folder + name ? store->picture(name) : std::nullopt;
    if (!found) {
        return notFound();
    }
    // Only a whole query of imageView2/2/w/N, with N of one to five digits, resizes; N is capped
    // at ServicePictures::kMaxWidth, and any other query passes width 0.
    static const QRegularExpression kResize(QStringLiteral("^imageView2/2/w/([0-9]{1,5})$"));
    const QRegularExpressionMatch resize = kResize.match(request.query.query(QUrl::FullyDecoded));
    const int width = resize.hasMatch() ? std::min(resize.captured(1).toInt(), ServicePictures::kMaxWidth) : 0;
    // A picture the store knows but cannot render answers 500, unlike the 404 for an unknown name.
    const platform::Result<QByteArray> png = ServicePictures(store->picturesFolder()).png(*found, width);
    if (!png) {
        Answer failed = LocalService::envelope(500, QStringLiteral("picture unavailable"));
        failed.status = 500;
        return failed;
    }
    Answer answer;
    answer.contentType = "image/png";
    answer.body = *png;
    // A picture key never names other pixels.
    answer.headers.emplace_back("Cache-Control", "public, max-age=31536000, immutable");
    return answer;
}

// Follows the same one-level rule as pictures, but reads the bytes from a file under mediaFolder_,
// or under the resource root's media folder when that is empty, with the content type the store
// lists for the name.
LocalService::Answer CourseEndpoints::media(const Request& request) const {
    ServiceStore* const store = this->store();
    if (!store) {
        return storeFailure();
    }
    const QString name = request.path.mid(request.path.lastIndexOf(QLatin1Char('/')) + 1);
    // One level below the folder, and a file the store lists: no other
    // file of the resources is reachable.
    const std::optional<ServiceStore::Media> found =
        request.path == kMediaFolder + QLatin1Char('/') + name ? store->media(name) : std::nullopt;
    const QString folder =
        mediaFolder_.isEmpty() ? platform::Image::resourceRoot() + QStringLiteral("/media") : mediaFolder_;
    QFile file(folder + QLatin1Char('/') + name);
    // The short circuit leaves the file unopened when the store does not list the name; an
    // unlisted name and an unopenable file both answer 404.
    if (!found || !file.open(QIODevice::ReadOnly)) {
        return notFound();
    }
    Answer answer;
    answer.contentType = found->contentType.toLatin1();
    answer.body = file.readAll();
    answer.headers.emplace_back("Cache-Control", "public, max-age=31536000, immutable");
    return answer;
}
