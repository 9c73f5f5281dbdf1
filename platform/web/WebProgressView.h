#pragma once

#include "platform/toolkit/core/View.h"

#include <memory>

namespace platform {

// A thin load-progress bar: a coloured bar over the view's left part, as
// wide as the progress. Once full it fades out; a later progress below one
// shows it again.
class WebProgressView : public View {
public:
    static constexpr double kBarAnimationDuration = 0.27;
    static constexpr double kFadeOutDuration = 0.27;
    static constexpr double kFadeOutDelay = 0.1;

    explicit WebProgressView(const QRectF& frame = QRectF());

    // 0 to 1; outside values are clamped.
    double progress() const { return progress_; }
    void setProgress(double progress, bool animated = false);
    void setBarColor(const Color& color);
    const std::shared_ptr<View>& barView() const { return bar_; }

    // View:
    void layoutSubviews() override;

private:
    QRectF barFrame() const;

    std::shared_ptr<View> bar_;
    double progress_ = 0;
};

} // namespace platform
