#pragma once

#include <QString>

#include <memory>

class KYViewController;

// What both join screens show when the service refuses a join because a
// day would hold more than ten tasks: an alert whose second action leads to
// task management inside the join stack.
namespace KYTooManyTasksAlert {

inline const QString kText = QStringLiteral("当天任务超过10个，请前往任务管理优化");
inline const QString kCancelTitle = QStringLiteral("取消");
inline const QString kOptimiseTitle = QStringLiteral("前往优化");

// Presented from `screen`.
void present(const std::shared_ptr<KYViewController>& screen);

} // namespace KYTooManyTasksAlert
