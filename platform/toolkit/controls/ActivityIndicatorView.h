#pragma once

#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/core/View.h"

#include <memory>

namespace platform {

class Timer;

// The spinning "busy" wheel: twelve spokes, the brightest one stepping a
// spoke at a time, one turn a second. It turns on the scheduler in Common
// mode (so it keeps turning while a list scrolls), only while animating and
// in a window. Stopped, it hides itself unless told not to; a new indicator
// is stopped (and so hidden).
class ActivityIndicatorView : public View {
public:
    enum class Style { Gray, White, WhiteLarge };

    static constexpr int kSpokeCount = 12;
    static constexpr double kSecondsPerTurn = 1.0;
    static constexpr double kSmallSize = 20;
    static constexpr double kLargeSize = 37;

    explicit ActivityIndicatorView(Style style = Style::White);
    ~ActivityIndicatorView() override;

    Style style() const { return style_; }
    void setStyle(Style style);
    // Overrides the style's colour; a clear colour goes back to it.
    Color color() const;
    void setColor(const Color& color);
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    // The spoke drawn brightest now, 0..kSpokeCount-1 (0 points straight up).
    int leadingSpoke() const { return step_; }

    // View:
    QSizeF intrinsicContentSize() const override;
    QSizeF sizeThatFits(const QSizeF& size) const override;
    void draw(QPainter& painter, const QRectF& rect) override;
    void didMoveToWindow() override;

private:
    void updateTimer();
    void step();

    Style style_;
    Color color_; // clear: the style's colour
    bool hidesWhenStopped_ = true;
    bool animating_ = false;
    int step_ = 0;
    std::shared_ptr<Timer> timer_;
};

} // namespace platform
