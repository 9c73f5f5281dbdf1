#pragma once

#include "platform/toolkit/core/Color.h"
#include "platform/toolkit/core/Geometry.h"
#include "platform/toolkit/core/View.h"

#include <QString>

#include <memory>

namespace platform {

class ImageView;
class Label;
class TableView;

enum class TableViewCellStyle {
    Default,  // textLabel, with the imageView on its left
    Value1,   // textLabel on the left, detailTextLabel right-aligned in grey
    Subtitle, // textLabel with a smaller detailTextLabel below it
};

enum class TableViewCellAccessoryType { None, DisclosureIndicator, Checkmark };

enum class TableViewCellSelectionStyle {
    None,    // never highlights (a tap still selects the row)
    Default, // grey background while highlighted or selected
};

// One row of a table. Content goes into contentView (never straight into
// the cell): the cell puts it beside the accessory and slides it aside for
// swipe actions. The standard labels and image view are made on first use
// and laid out the standard way: kMargin from the left, stacked or side by
// side by style.
//
// A table reuses cells by reuseIdentifier: a cell that scrolls away waits
// in the table's pool and comes back for another row after
// prepareForReuse().
class TableViewCell : public View {
public:
    // Left (and right, without an accessory) margin of the standard content.
    static constexpr double kMargin = 15;
    // Accessory: its right margin, and the gap between it and the content.
    static constexpr double kAccessoryMargin = 15;
    static constexpr double kAccessoryGap = 10;
    static constexpr QSizeF kDisclosureSize{8, 13};
    static constexpr QSizeF kCheckmarkSize{14, 11};
    // Value1: least gap between the text and the detail.
    static constexpr double kValueGap = 6;
    static constexpr double kTextFontSize = 17;
    static constexpr double kSubtitleFontSize = 12;
    static constexpr double kValueFontSize = 17;
    // A cell's size until its table places it.
    static constexpr double kDefaultWidth = 320;
    static constexpr double kDefaultHeight = 44;
    // A press that slides further than this is not a tap.
    static constexpr double kPressSlop = 10;
    // How long an animated deselection takes to fade the highlight.
    static constexpr double kSelectionFadeDuration = 0.3;
    static Color selectedBackgroundColor();
    static Color detailTextColor();
    static Color disclosureColor();
    static Color checkmarkColor();

    explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default, QString reuseIdentifier = {});
    ~TableViewCell() override;

    TableViewCellStyle style() const { return style_; }
    const QString& reuseIdentifier() const { return reuseIdentifier_; }

    // Where a cell's content goes; laid out to the cell's bounds less the
    // accessory (and the separator line, when the table draws one).
    const std::shared_ptr<View>& contentView() const { return contentView_; }
    // Made on first use, inside contentView.
    std::shared_ptr<Label> textLabel();
    // Null for the Default style, which has no detail.
    std::shared_ptr<Label> detailTextLabel();
    std::shared_ptr<ImageView> imageView();

    // Accessory: a custom view wins over the type.
    TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(TableViewCellAccessoryType type);
    const std::shared_ptr<View>& accessoryView() const { return accessoryView_; }
    // Keeps the view's size; places it at the right, centred vertically.
    void setAccessoryView(std::shared_ptr<View> view);

    // Behind everything; stretched to the cell.
    const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> view);
    // Shown above the background while highlighted or selected; a grey view
    // unless set.
    std::shared_ptr<View> selectedBackgroundView();
    void setSelectedBackgroundView(std::shared_ptr<View> view);

    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle style);

    // Selected stays until deselected; highlighted lasts while a finger is
    // on the row. Either shows the selection look (unless the style is
    // None). animateSelected fades the look out over kSelectionFadeDuration
    // (or in at once).
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    void animateSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);

    // The separator line under the cell is set by its table; a cell may
    // move it in from the sides.
    EdgeInsets separatorInset() const { return separatorInset_; }
    void setSeparatorInset(const EdgeInsets& inset);

    // Called before the table hands the cell out again for another row.
    // Overrides reset what a row set and call the base, which clears the
    // highlight and selection.
    virtual void prepareForReuse();

    // View:
    void layoutSubviews() override;
    void touchesBegan(const TouchSet& touches, const TouchEvent& event) override;
    void touchesMoved(const TouchSet& touches, const TouchEvent& event) override;
    void touchesEnded(const TouchSet& touches, const TouchEvent& event) override;
    void touchesCancelled(const TouchSet& touches, const TouchEvent& event) override;

protected:
    // After the selected or highlighted state changed, for subclasses that
    // restyle their own content.
    virtual void selectionStateDidChange(bool animated) {}

private:
    friend class TableView;
    friend class TableSwipeActions;
    class AccessoryIndicator;

    // How the table draws the lines around this cell.
    struct SeparatorLook {
        bool bottom = false;
        bool top = false;       // the first row of a grouped section
        bool fullWidth = false; // the last row of a grouped section
        Color color;
        EdgeInsets inset;

        bool operator==(const SeparatorLook&) const = default;
    };
    void setSeparatorLook(const SeparatorLook& look);
    bool showsSelectionLook() const;
    // Shows or hides the selection look for the current state.
    void applySelectionLook(bool animated);
    void layoutStandardContent(const QRectF& content);
    std::shared_ptr<TableView> table() const;
    // The table took the cell away mid-press.
    void forgetPress();
    // Swipe actions: the content slides left by `offset` (the bounds origin
    // moves right), uncovering what lies past the right edge.
    double swipeOffset() const { return bounds().x(); }
    void setSwipeOffset(double offset);

    TableViewCellStyle style_;
    QString reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<Label> textLabel_;
    std::shared_ptr<Label> detailTextLabel_;
    std::shared_ptr<ImageView> imageView_;
    TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::None;
    std::shared_ptr<View> accessoryView_;
    std::shared_ptr<View> accessoryIndicator_; // the painted chevron or check
    std::shared_ptr<View> backgroundView_;
    std::shared_ptr<View> selectedBackgroundView_;
    std::shared_ptr<View> bottomSeparator_;
    std::shared_ptr<View> topSeparator_;
    SeparatorLook separatorLook_;
    EdgeInsets separatorInset_{0, kMargin, 0, 0};
    bool separatorInsetSet_ = false;
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Default;
    bool selected_ = false;
    bool highlighted_ = false;
    // The touch pressing the cell, and where it landed (window
    // coordinates); a press that slid too far is no longer a tap.
    const Touch* pressingTouch_ = nullptr;
    QPointF pressLanding_;
    bool pressSlid_ = false;
};

} // namespace platform
