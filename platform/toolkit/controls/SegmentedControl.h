#pragma once

#include "platform/toolkit/controls/Control.h"
#include "platform/toolkit/core/Color.h"
#include "platform/toolkit/text/Font.h"

#include <QString>

#include <optional>
#include <vector>

namespace platform {

// A row of titled segments, one of them selected: an outlined strip in the
// tint colour whose selected segment is filled with it. Lifting a finger on
// an unselected segment selects it and sends ValueChanged; setting the
// selection from code sends nothing.
//
// A segment's width is its own when set (setWidth), else its title's width
// plus padding. The control's intrinsic size is the segments side by side,
// kHeight tall; sizeToFit takes it.
class SegmentedControl : public Control {
public:
    static constexpr int kNoSegment = -1;
    static constexpr double kHeight = 29;
    // Room either side of a title in a segment of automatic width.
    static constexpr double kTitlePadding = 12;
    static constexpr double kCornerRadius = 4;
    static constexpr double kBorderWidth = 1;
    static constexpr double kDefaultFontSize = 13;
    // A disabled control fades to this alpha.
    static constexpr double kDisabledAlpha = 0.4;

    SegmentedControl();
    ~SegmentedControl() override;

    size_t numberOfSegments() const { return segments_.size(); }
    // `segment` past the end appends. Animation is not offered: the segment
    // appears at once either way.
    void insertSegmentWithTitle(const QString& title, size_t segment, bool animated);
    QString titleForSegmentAtIndex(size_t segment) const;
    // 0 gives the segment back its automatic width.
    void setWidth(double width, size_t segment);
    // The width it was given, 0 when automatic.
    double widthForSegmentAtIndex(size_t segment) const;

    int selectedSegmentIndex() const { return selected_; }
    void setSelectedSegmentIndex(int segment);

    Color tintColor() const { return tintColor_; }
    void setTintColor(const Color& color);
    // The titles' font in a state (Normal or Selected); a state without its
    // own takes Normal's.
    void setTitleFont(const Font& font, ControlStates state = ControlState::Normal);
    Font titleFontForState(ControlStates state) const;

    // Where a segment lies, in the control's bounds, and which segment a
    // point falls in (kNoSegment outside them all).
    QRectF rectForSegment(size_t segment) const;
    int segmentAtPoint(const QPointF& point) const;

    // Control:
    void setEnabled(bool enabled) override;
    void endTracking(const Touch* touch, const TouchEvent* event) override;
    // View:
    QSizeF intrinsicContentSize() const override;
    QSizeF sizeThatFits(const QSizeF& size) const override;
    void draw(QPainter& painter, const QRectF& rect) override;

private:
    struct Segment {
        QString title;
        double width = 0; // 0: automatic
    };
    double displayedWidth(size_t segment) const;
    void segmentsChanged();

    std::vector<Segment> segments_;
    int selected_ = kNoSegment;
    Color tintColor_;
    Font normalFont_ = Font::system(kDefaultFontSize);
    std::optional<Font> selectedFont_;
};

} // namespace platform
