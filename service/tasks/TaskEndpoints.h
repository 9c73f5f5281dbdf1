#pragma once

#include "service/courses/CourseAnswers.h"
#include "service/server/LocalService.h"
#include "service/store/ServiceStore.h"

// One parent's tasks week by week ("/api/course/task_list"), for the
// parent or the linked spouse only. Weeks are the service's (Monday 00:00
// to Sunday 23:59:59 at UTC+8) and listed only when they hold a task of
// that parent. A page is up to kWeeksPerPage weeks, oldest first: from the
// current week on, after "end_time_line", or the last ones before
// "start_time_line"; nothing further in that direction is kNoMoreWeeksCode.
namespace task_endpoints {

constexpr int kWeeksPerPage = 4;
constexpr int kNoMoreWeeksCode = 100003;
constexpr int kNotFamilyMemberCode = 200204;

LocalService::Answer taskList(const LocalService::Request& request, quint64 userId, ServiceStore& store,
                              const CourseAnswers& answers, double now);

} // namespace task_endpoints
