#pragma once

#include "platform/ui/controls/ActivityIndicatorView.h"
#include "platform/ui/text/Label.h"

#include <QString>

#include <memory>

// The status line the app's refresh header and footer share: a centred
// grey text across the whole strip with a grey wheel left of it, which
// spins only while refreshing.
namespace KYRefreshStatus {

inline constexpr double kFontSize = 14;
inline constexpr QStringView kRefreshingText = u"正在载入...";

std::shared_ptr<platform::Label> makeLabel();
std::shared_ptr<platform::ActivityIndicatorView> makeIndicator();
// The label takes the whole bounds; the wheel is centred `indicatorShift`
// points left of the middle, at half height.
void place(platform::Label& label, platform::ActivityIndicatorView& indicator, const QRectF& bounds,
           double indicatorShift);
void show(platform::Label& label, platform::ActivityIndicatorView& indicator, const QString& text, bool spinning);

} // namespace KYRefreshStatus
