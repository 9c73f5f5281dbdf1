#pragma once

#include "api/KYEndpoints.h"
#include "service/server/LocalService.h"
#include "service/store/ServiceStore.h"

// Recording a task as done: "/api/course/course_duration" proposes the
// minutes a class takes, "/api/course/complete_task" records a pending task
// of the caller's family, or a class done outside the plan, with its day,
// minutes, feeling and photo, and answers the caller's figures of the week
// for the poster.
class FinishEndpoints {
public:
    using Request = LocalService::Request;
    using Answer = LocalService::Answer;

    // Business codes of refused records, beside the courses' own.
    static constexpr int kBadDayCode = 200501;
    static constexpr int kBadMinutesCode = 200502;
    static constexpr int kBadTextCode = 200503;
    static constexpr int kBadImageCode = 200504;

    static constexpr qint64 kMaxMinutes = 1440;
    static constexpr qint64 kMaxPastDays = 365;
    static constexpr qsizetype kMaxTextCharacters = 10'000;
    // An hour of companionship given the child's whole attention counts
    // as this many of ordinary time spent beside them.
    static constexpr qint64 kEquivalenceFactor = 4;

    // Routes both endpoints through the courses' `signedIn` wrapper, which
    // settles the user and the store before a handler runs.
    template <typename SignedIn>
    static void addRoutes(LocalService& service, const SignedIn& signedIn) {
        const LocalService* const self = &service; // the routes live inside the service
        service.route(QString::fromLatin1(api::courseDuration.path),
                      signedIn([](auto&, const Request& request, quint64 userId, ServiceStore& store) {
                          return courseDuration(request, userId, store);
                      }),
                      LocalService::Access::SignedIn);
        service.route(QString::fromLatin1(api::completeTask.path),
                      signedIn([self](auto&, const Request& request, quint64 userId, ServiceStore& store) {
                          return completeTask(request, userId, store, self->now(), self->baseUrl());
                      }),
                      LocalService::Access::SignedIn);
    }

    static Answer courseDuration(const Request& request, quint64 userId, ServiceStore& store);
    // `serviceBase`: the service's own address, on which a share address
    // kept as a path is answered.
    static Answer completeTask(const Request& request, quint64 userId, ServiceStore& store, double now,
                               const QString& serviceBase);
};
