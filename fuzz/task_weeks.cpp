// The task_list answer as task management reads it: weeks, their days and
// task rows, whatever the service or a man in the middle sends. Then what
// the screen does with a week: its rows taken out one by one.
#include "fuzz/support/FuzzSupport.h"

#include "kit/KYUserInfo.h"
#include "tasks/KYAccompanyTaskController.h"
#include "tasks/KYAccompanyTaskListModel.h"

using platform::Json;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto parsed = Json::parse(fuzzing::bytes(data, size));
    if (!parsed.ok()) {
        return 0;
    }
    const Json& answer = parsed.value();
    KYUserInfo::sharedUserInfo().setUserID(answer["me"].uint64Value());
    for (auto& week : KYAccompanyTaskListModel::weeksWithArray(answer["tasks"])) {
        std::vector<std::shared_ptr<KYAccompanyTaskModel>> tasks;
        for (const auto& row : week->taskList) {
            if (const auto* task = std::get_if<std::shared_ptr<KYAccompanyTaskModel>>(&row)) {
                tasks.push_back(*task);
            }
        }
        for (const auto& task : tasks) {
            KYAccompanyTaskController::deleteTaskWithListModel(*week, task);
        }
        // Only day rows may be left.
        for (const auto& row : week->taskList) {
            if (std::holds_alternative<std::shared_ptr<KYAccompanyTaskModel>>(row)) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
