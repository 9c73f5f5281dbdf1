/*
 * Sends the join items through the screen's KYScreenRequest, whose done and failedWith wrap the
 * success and failure handlers. The join item is disabled inside the send block and enabled again
 * only on failure. On success, a notice shows and the join stack is dismissed once it ends. On
 * failure, the too-many-tasks code is checked before the service's message.
 */
#include "tasks/KYJoinSend.h"

#include "kit/KYOutcome.h"
#include "kit/KYViewController.h"
#include "tasks/KYJoinLook.h"
#include "tasks/KYTaskFlow.h"
#include "tasks/KYTooManyTasksAlert.h"

#include "platform/toolkit/navigation/NavigationItem.h"

void sendJoin(KYViewController& screen, KYScreenRequest& join, const std::shared_ptr<platform::BarButtonItem>& joinItem,
              std::vector<std::shared_ptr<KYJoinTaskModel>> items) {
    KYViewController* const self = &screen;
    join.send([&] {
        joinItem->setEnabled(false);
        return KYJoinTaskModel::joinTaskWithCourses(
            items, join.done([self] {
                KYOutcome::success(KYJoinLook::kJoinedText)
                    .lasting(KYJoinLook::kJoinedNoticeDuration)
                    .show(*self, [self] { KYTaskFlow::dismiss(*self); });
            }),
            join.failedWith(KYOutcome::Kind::Nothing, [self, joinItem](const KYRequest::Failure& failure) {
                joinItem->setEnabled(true);
                if (failure.code == KYJoinTaskModel::kTooManyTasksCode) {
                    // shared_from_this requires that the screen is owned by a shared_ptr.
                    KYTooManyTasksAlert::present(std::static_pointer_cast<KYViewController>(self->shared_from_this()));
                } else if (failure.message) {
                    KYOutcome::error(*failure.message).show(*self);
                }
            }));
    });
}
