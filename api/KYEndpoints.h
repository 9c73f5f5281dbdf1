#pragma once

#include <span>

// The service's API, once, for the app that calls it and the service that
// answers it: every path with how it is sent. The app sends through
// kit/KYRequest, which reads the envelope; the service routes each path
// to its handler. A path is written nowhere else.
namespace api {

enum class Method {
    Get,      // parameters in the query
    Post,     // a form-encoded body
    JsonPost, // the parameters as a JSON body
};

struct Endpoint {
    const char* path;
    Method method;
};

// Start-up.
inline constexpr Endpoint initInfo{"/api/common/init_info", Method::Get};
inline constexpr Endpoint uploadConfig{"/api/common/upload_config", Method::Get};

// Signing in and out.
inline constexpr Endpoint token{"/api/oauth/token", Method::Post};
inline constexpr Endpoint bindAccount{"/api/oauth/bind_account", Method::Post};
inline constexpr Endpoint thirdPartyCallback{"/api/oauth/third_party_callback", Method::Post};
inline constexpr Endpoint logout{"/api/oauth/logout", Method::Post};
inline constexpr Endpoint sendValidationCode{"/api/common/send_validation_code", Method::Post};

// The parent's own record.
inline constexpr Endpoint userInfo{"/api/account/user_info", Method::Get};
inline constexpr Endpoint updateProfile{"/api/account/update_profile", Method::Post};
inline constexpr Endpoint updateBabyProfile{"/api/account/update_baby_profile", Method::Post};
inline constexpr Endpoint filledUpProfile{"/api/account/filled_up_profile", Method::Post};
inline constexpr Endpoint myHomePage{"/api/account/my_home_page", Method::Get};
inline constexpr Endpoint systemMessage{"/api/account/system_message", Method::Get};

// The family: linking the two parents.
inline constexpr Endpoint myInvite{"/api/matching_request/my_invite", Method::Get};
inline constexpr Endpoint createInvite{"/api/matching_request/create", Method::Post};
inline constexpr Endpoint showInvite{"/api/matching_request/show", Method::Get};
inline constexpr Endpoint acceptInvite{"/api/matching_request/accept", Method::Post};
inline constexpr Endpoint rejectInvite{"/api/matching_request/reject", Method::Post};
inline constexpr Endpoint divorce{"/api/account/divorce", Method::Post};

// Courses and the plan.
inline constexpr Endpoint courseHome{"/api/course/home", Method::Get};
inline constexpr Endpoint weeklyTasks{"/api/course/weekly_tasks", Method::Get};
inline constexpr Endpoint courseList{"/api/course/list", Method::Get};
inline constexpr Endpoint seriesDetail{"/api/course/suite_detail", Method::Get};
inline constexpr Endpoint seriesClasses{"/api/course/sub_list", Method::Get};
inline constexpr Endpoint classDetail{"/api/course/detail", Method::Get};
inline constexpr Endpoint guideDetail{"/api/course/guide_detail", Method::Get};
inline constexpr Endpoint collect{"/api/course/collect", Method::Post};
inline constexpr Endpoint uncollect{"/api/course/uncollect", Method::Post};
inline constexpr Endpoint removeTask{"/api/course/remove_task", Method::Post};
inline constexpr Endpoint assignTask{"/api/course/assign_task", Method::Post};
inline constexpr Endpoint addToTask{"/api/course/add_to_task", Method::JsonPost};
inline constexpr Endpoint taskList{"/api/course/task_list", Method::Get};
inline constexpr Endpoint courseDuration{"/api/course/course_duration", Method::Get};
inline constexpr Endpoint completeTask{"/api/course/complete_task", Method::Post};

// Every endpoint above, for checks that the service answers each one.
std::span<const Endpoint> all();

} // namespace api
