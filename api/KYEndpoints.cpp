/*
 * Gathers every endpoint declared in the header into one table for checks that walk them all.
 */
#include "api/KYEndpoints.h"

#include <array>

namespace api {

std::span<const Endpoint> all() {
    // The array is deduced as 34 Endpoints with static storage, so the returned span stays valid;
    // an endpoint added to the header appears here only if added by hand.
    static constexpr std::array table{
        initInfo,
        uploadConfig,
        token,
        bindAccount,
        thirdPartyCallback,
        logout,
        sendValidationCode,
        userInfo,
        updateProfile,
        updateBabyProfile,
        filledUpProfile,
        myHomePage,
        systemMessage,
        myInvite,
        createInvite,
        showInvite,
        acceptInvite,
        rejectInvite,
        divorce,
        courseHome,
        weeklyTasks,
        courseList,
        seriesDetail,
        seriesClasses,
        classDetail,
        guideDetail,
        collect,
        uncollect,
        removeTask,
        assignTask,
        addToTask,
        taskList,
        courseDuration,
        completeTask,
    };
    return table;
}

} // namespace api
