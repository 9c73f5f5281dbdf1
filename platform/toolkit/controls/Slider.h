#pragma once

#include "platform/toolkit/controls/Control.h"
#include "platform/toolkit/core/Color.h"
#include "platform/toolkit/core/Image.h"

namespace platform {

// A horizontal track with a thumb that the finger drags between a minimum
// and a maximum value. A touch that lands on the thumb (or near it) takes
// it; the value follows the finger and, while it moves, ValueChanged is
// sent at each step. The track left of the thumb has the minimum track
// colour, the rest the maximum track colour.
class Slider : public Control {
public:
    // The track's thickness, and how far around the thumb a touch still
    // takes it.
    static constexpr double kTrackHeight = 2;
    static constexpr double kThumbTouchSlop = 10;
    // The thumb drawn without an image of its own.
    static constexpr double kDefaultThumbDiameter = 28;

    explicit Slider(const QRectF& frame = QRectF());

    double value() const { return value_; }
    // Clamped to the range.
    void setValue(double value);
    double minimumValue() const { return minimum_; }
    void setMinimumValue(double minimum);
    double maximumValue() const { return maximum_; }
    void setMaximumValue(double maximum);

    Color minimumTrackTintColor() const { return minimumTrack_; }
    void setMinimumTrackTintColor(const Color& color);
    Color maximumTrackTintColor() const { return maximumTrack_; }
    void setMaximumTrackTintColor(const Color& color);
    const Image& thumbImage() const { return thumb_; }
    void setThumbImage(Image image);

    // Where the thumb is drawn, in bounds coordinates.
    QRectF thumbRect() const;

    // Control:
    bool beginTracking(const Touch& touch, const TouchEvent& event) override;
    bool continueTracking(const Touch& touch, const TouchEvent& event) override;
    // View:
    void draw(QPainter& painter, const QRectF& rect) override;

private:
    QSizeF thumbSize() const;
    // The value at a horizontal position of the thumb's centre.
    double valueAt(double x) const;
    void clamp();

    double value_ = 0;
    double minimum_ = 0;
    double maximum_ = 1;
    Color minimumTrack_ = Color::rgb(0, 122 / 255.0, 1);
    Color maximumTrack_ = Color::grey(0.72);
    Image thumb_;
    // The distance from the touch to the thumb's centre when it was taken,
    // so the thumb does not jump under the finger.
    double grabOffset_ = 0;
};

} // namespace platform
