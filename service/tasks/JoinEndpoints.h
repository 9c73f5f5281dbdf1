#pragma once

#include "api/KYEndpoints.h"
#include "service/server/LocalService.h"
#include "service/store/ServiceStore.h"

#include <QtGlobal>

// Joining classes into the family's plan: "/api/course/add_to_task", a
// POST whose body is the JSON object {"tasks": [item, ...]}, each item
// {"course_id", "suite_course_id" (optional), "assigned_to",
// "schedule_date" ("yyyy-MM-dd", the service's day)}. Every item is checked
// before anything is written, and the items are written in one
// transaction: a refusal adds nothing.
namespace join_endpoints {

// A day would hold more than kMaxTasksPerDay tasks of one parent.
constexpr int kTooManyTasksCode = 200401;
constexpr int kMaxTasksPerDay = 10;
// The most a request may carry; anything larger is refused unread.
constexpr qsizetype kMaxBodyBytes = 64 * 1024;
constexpr int kMaxItems = 100;

inline const QString kPath = QString::fromLatin1(api::addToTask.path);

// The answer for the signed-in `userId`, at the service's `now`.
LocalService::Answer addToTask(const LocalService::Request& request, quint64 userId, ServiceStore& store, double now);

} // namespace join_endpoints
