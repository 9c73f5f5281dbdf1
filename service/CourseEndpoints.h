#pragma once

#include "service/AccountEndpoints.h"
#include "service/LocalService.h"
#include "service/ServiceStore.h"

#include <functional>
#include <memory>
#include <variant>

// The family's courses and plan, served from the store: collecting and
// uncollecting series and classes, removing and handing over tasks, the
// home answer (the user, the week's figures of both parents, this week's
// tasks by day, the experts' picks and the first collected page), the
// tasks of another week, the two tabs of the plan list (collected courses;
// the experts' picks and further plans), a series with its rows, a class's
// detail with the family's finish records, a guide class, the pictures
// every answer names (under kPicturesFolder, resized by an
// "imageView2/2/w/<width>" query) and the voice recordings and videos of
// the lessons (under kMediaFolder).
//
// Every endpoint but the pictures wants a signed-in user, whom it learns
// from the accounts' token. Days are the service's (UTC+8): a day map is
// keyed by the first second of each day, a week starts on Monday.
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

    // Where the pictures are: the service's base address plus this is the
    // app's image base address.
    static inline const QString kPicturesFolder = QStringLiteral("/pictures");
    // Where the lessons' recordings and videos are; their files are the
    // sample media in the resources' "media" folder.
    static inline const QString kMediaFolder = QStringLiteral("/media");

    using StoreOpener = ServiceStoreHandle::Opener;

    // Routes the endpoints on the service over `store`, which the accounts
    // share: they are kept in it from now on. The routes share the returned
    // object, which keeps the accounts and the store alive. Until the
    // store opens, every endpoint answers kStoreFailedCode; the next
    // request tries again.
    static std::shared_ptr<CourseEndpoints> install(LocalService& service, std::shared_ptr<AccountEndpoints> accounts,
                                                    std::shared_ptr<ServiceStoreHandle> store);
    // The same over a store opened already.
    static std::shared_ptr<CourseEndpoints> install(LocalService& service, std::shared_ptr<AccountEndpoints> accounts,
                                                    std::shared_ptr<ServiceStore> store);
    // The same, opening the store when a request first needs it (not on
    // the app's way to its first frame).
    static std::shared_ptr<CourseEndpoints> install(LocalService& service, std::shared_ptr<AccountEndpoints> accounts,
                                                    StoreOpener opener);

    // The store, opened now if it was not yet; null when it cannot be.
    ServiceStore* store() const;

    // Where the lessons' media files are; by default the "media" folder of
    // the app's resources. A service on a thread of its own is told, rather
    // than asking the main thread's resource registry.
    void setMediaFolder(QString folder) { mediaFolder_ = std::move(folder); }

private:
    using Request = LocalService::Request;
    using Answer = LocalService::Answer;

    CourseEndpoints(const LocalService& service, std::shared_ptr<AccountEndpoints> accounts);
    static void addRoutes(LocalService& service, const std::shared_ptr<CourseEndpoints>& self);

    Answer collect(const Request& request, bool collected, quint64 userId, ServiceStore& store);
    Answer removeTask(const Request& request, quint64 userId, ServiceStore& store);
    Answer assignTask(const Request& request, quint64 userId, ServiceStore& store);
    Answer home(const Request& request, quint64 userId, ServiceStore& store) const;
    Answer weeklyTasks(const Request& request, quint64 userId, ServiceStore& store) const;
    Answer list(const Request& request, quint64 userId, ServiceStore& store) const;
    Answer seriesDetail(const Request& request, quint64 userId, ServiceStore& store) const;
    Answer seriesRows(const Request& request, quint64 userId, ServiceStore& store) const;
    Answer classDetail(const Request& request, quint64 userId, ServiceStore& store) const;
    Answer guideDetail(const Request& request, quint64 userId, ServiceStore& store) const;
    Answer picture(const Request& request) const;
    Answer media(const Request& request) const;

    // The task of the request when it is the user's family's; else the
    // refusal.
    static std::variant<ServiceStore::Task, Answer> familyTask(ServiceStore& store, const Request& request,
                                                               quint64 userId);
    static platform::Json statistics(ServiceStore& store, quint64 userId, qint64 weekStart);

    const LocalService* service_;
    std::shared_ptr<AccountEndpoints> accounts_;
    QString mediaFolder_;
};
