#pragma once
// A finger dragging a screen's list, frame by frame at 60 Hz under the
// manual clock, the whole way to the window's pixels: each frame moves the
// finger a step and lets the window lay out and paint (the timed part).
// A stroke runs between two heights of the window; at its end the finger
// rests and lifts, so no fling follows and the next stroke starts still.
//
//     bench::FingerDrag drag(*window, backing, {});
//     for (auto _ : state) {
//         drag.frame(bench::FingerDrag::Direction::Up, stats);
//     }

#include "platform/foundation/Scheduler.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/scroll/ScrollView.h"
#include "support/FrameStats.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace bench {

class FingerDrag {
public:
    enum class Direction { Up, Down }; // the way the finger moves
    struct Stroke {
        double x = 180;
        double low = 600;  // where an upward stroke starts
        double high = 150; // and ends
        double step = 10;  // points per frame

        // The frames of one stroke.
        int frames() const { return int(std::lround((low - high) / step)); }
    };

    static constexpr double kFrameInterval = 1.0 / 60;
    static constexpr double kRest = 0.5; // before a stroke and before lifting

    // Paints into `backing` (the window's kept pixels at its scale) at every
    // frame the window asks for, starting with a first, full picture.
    FingerDrag(platform::Window& window, QImage& backing, Stroke stroke) : window_(window), stroke_(stroke) {
        window_.setDisplayCallback([this, &backing] {
            if (counting_) {
                for (const QRect& r : window_.dirtyRegion()) {
                    repainted_ += double(r.width()) * r.height() / (double(backing.width()) * backing.height());
                }
            }
            window_.paintUpdate(backing);
        });
        platform::Scheduler::main().advance(kFrameInterval);
    }
    ~FingerDrag() {
        lift();
        window_.setDisplayCallback(nullptr);
    }
    FingerDrag(const FingerDrag&) = delete;
    FingerDrag& operator=(const FingerDrag&) = delete;

    // One frame of dragging the way asked, timed into `stats`; a stroke
    // that reaches its end lifts the finger.
    void frame(Direction direction, FrameStats& stats) {
        if (down_ && direction != direction_) {
            lift();
        }
        if (!down_) {
            direction_ = direction;
            platform::Scheduler::main().advance(kRest);
            y_ = direction == Direction::Up ? stroke_.low : stroke_.high;
            send(platform::Touch::Phase::Began);
            down_ = true;
        }
        {
            auto sample = stats.sample();
            counting_ = true;
            y_ += direction == Direction::Up ? -stroke_.step : stroke_.step;
            send(platform::Touch::Phase::Moved);
            platform::Scheduler::main().advance(kFrameInterval); // layout and paint
            counting_ = false;
        }
        ++frames_;
        if (direction == Direction::Up ? y_ <= stroke_.high : y_ >= stroke_.low) {
            lift();
        }
    }

    // Ends the stroke under way, if any.
    void lift() {
        if (!down_) {
            return;
        }
        platform::Scheduler::main().advance(kRest);
        send(platform::Touch::Phase::Ended);
        down_ = false;
        ++strokes_;
    }

    int strokes() const { return strokes_; }
    // The share of the window's pixels a drag frame repaints (not those it
    // moves), on average.
    double repaintedShare() const { return frames_ > 0 ? repainted_ / frames_ : 0; }

private:
    void send(platform::Touch::Phase phase) {
        window_.sendTouch(1, phase, QPointF(stroke_.x, y_), platform::Scheduler::main().now());
    }

    platform::Window& window_;
    Stroke stroke_;
    Direction direction_ = Direction::Up;
    double y_ = 0;
    bool down_ = false;
    int strokes_ = 0;
    bool counting_ = false;
    double repainted_ = 0;
    int frames_ = 0;
};

// A finger dragging a list of a window up to its end, then down to its
// top, and so on, into the window's kept pixels (750x1334 at scale 2).
class ListDrag {
public:
    ListDrag(platform::Window& window, std::shared_ptr<platform::ScrollView> list, FingerDrag::Stroke stroke)
        : list_(std::move(list)), backing_(QSize(750, 1334), QImage::Format_ARGB32_Premultiplied),
          bottom_(list_->contentSize().height() - list_->bounds().height()) {
        backing_.setDevicePixelRatio(2);
        backing_.fill(Qt::transparent);
        drag_.emplace(window, backing_, stroke);
    }

    // One frame of the finger's drag, timed into `stats`.
    void frame(FrameStats& stats) {
        const double offset = list_->contentOffset().y();
        deepest_ = std::max(deepest_, offset);
        if (up_ && offset >= bottom_ - 1) {
            up_ = false;
        } else if (!up_ && offset <= 0) {
            up_ = true;
        }
        drag_->frame(up_ ? FingerDrag::Direction::Up : FingerDrag::Direction::Down, stats);
    }

    // repainted_share, content_height and max_offset_reached.
    void report(benchmark::State& state) const {
        state.counters["repainted_share"] = drag_->repaintedShare();
        state.counters["content_height"] = list_->contentSize().height();
        state.counters["max_offset_reached"] = deepest_;
    }

private:
    std::shared_ptr<platform::ScrollView> list_;
    QImage backing_;
    std::optional<FingerDrag> drag_;
    double bottom_;
    double deepest_ = 0;
    bool up_ = true;
};

} // namespace bench
