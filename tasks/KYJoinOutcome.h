#pragma once

#include "frame/KYHttpClient.h"
#include "tasks/KYJoinTaskModel.h"

#include <QString>

#include <memory>
#include <vector>

class KYViewController;

namespace platform {
class BarButtonItem;
}

// How both join screens send their items and answer the outcome: the
// loading overlay and a disabled "加入" while the request runs; on success
// a notice, then the screen's modal stack closes ("加入" stays disabled);
// on a refusal "加入" comes back, and either the ten-task alert (which
// leads to task management inside the join stack) or the message shows;
// after a transport failure, which the client broadcasts, nothing more.
// The blocks hold the screen weakly.
namespace KYJoinOutcome {

inline const QString kSuccessText = QStringLiteral("加入亲子计划成功，记得提前安排好时间哦~");
inline constexpr double kNoticeDuration = 2.0;
inline const QString kTooManyTasksText = QStringLiteral("当天任务超过10个，请前往任务管理优化");
inline const QString kCancelTitle = QStringLiteral("取消");
inline const QString kOptimiseTitle = QStringLiteral("前往优化");

KYHttpClient::DataTask join(const std::shared_ptr<KYViewController>& screen,
                            const std::shared_ptr<platform::BarButtonItem>& joinItem,
                            const std::vector<std::shared_ptr<KYJoinTaskModel>>& items);

// The ten-task alert, presented from `screen`.
void presentTooManyTasksAlert(const std::shared_ptr<KYViewController>& screen);

} // namespace KYJoinOutcome
