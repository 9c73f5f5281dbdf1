#pragma once

#include "platform/toolkit/core/Color.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/core/View.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace platform {

class Label;

// A heads-up display: a rounded dark box centred in the view that shows a
// text, or a custom view (an icon, say) above a text. The view itself is
// transparent and fills its host; it takes the touches that land on it, so
// nothing it covers is tapped by mistake while it shows. Showing fades the
// box in from slightly smaller, hiding fades it out shrinking a little.
//
// The text wraps at the view's width less four margins and is centred under
// the custom view; the box hugs its content with `margin` on every side.
class HeadsUpView : public View {
public:
    enum class Mode {
        Text,       // the details text alone
        CustomView, // the custom view, with the details text below it when there is one
    };

    static constexpr double kAnimationDuration = 0.3;
    // The box's scale while it is hidden; it grows to 1 as it shows.
    static constexpr double kHiddenScale = 0.85;
    static constexpr double kDefaultMargin = 20;
    static constexpr double kDefaultCornerRadius = 10;
    static constexpr double kDefaultDetailsFontSize = 12;
    // Between the custom view and the text below it.
    static constexpr double kContentSpacing = 4;

    static Color defaultBoxColor();
    static Color defaultTextColor();

    // A heads-up view over the whole of `host`, added on top of it, not
    // shown yet.
    static std::shared_ptr<HeadsUpView> addedTo(View& host);

    explicit HeadsUpView(const QRectF& frame = QRectF());
    ~HeadsUpView() override;

    Mode mode() const { return mode_; }
    void setMode(Mode mode);
    const QString& detailsText() const;
    void setDetailsText(const QString& text);
    const Font& detailsFont() const;
    void setDetailsFont(const Font& font);
    // Shown above the text in CustomView mode, at its own frame's size.
    const std::shared_ptr<View>& customView() const { return customView_; }
    void setCustomView(std::shared_ptr<View> view);

    // The box.
    double boxCornerRadius() const;
    void setBoxCornerRadius(double radius);
    Color boxColor() const;
    void setBoxColor(const Color& color);
    // Between the box's edges and its content.
    double margin() const { return margin_; }
    void setMargin(double margin);

    // Leave the host once hidden (the host usually holds the only reference).
    bool removesFromSuperviewOnHide() const { return removeOnHide_; }
    void setRemovesFromSuperviewOnHide(bool removes) { removeOnHide_ = removes; }
    // Runs each time a hide has finished (after the view left its host,
    // when it does).
    void setHiddenCallback(std::function<void()> callback) { hiddenCallback_ = std::move(callback); }

    // A show during a hide turns it back; a hide during a show fades out
    // from wherever the show has got to.
    void show(bool animated);
    void hide(bool animated);
    // Shown or showing (not hidden or hiding).
    bool isShowing() const { return showing_; }

    // Parts, for layout checks and snapshots.
    const std::shared_ptr<View>& boxView() const { return box_; }
    const std::shared_ptr<Label>& detailsLabel() const { return label_; }

    // The heads-up views that are direct subviews of `view`, bottom first.
    static std::vector<std::shared_ptr<HeadsUpView>> allIn(const View& view);
    // Hides each of them, and has it leave `view` once hidden. Answers how
    // many there were.
    static size_t hideAllIn(const View& view, bool animated);

    // View:
    void layoutSubviews() override;

private:
    void finishHiding();

    Mode mode_ = Mode::Text;
    std::shared_ptr<View> box_;
    std::shared_ptr<Label> label_;
    std::shared_ptr<View> customView_;
    double margin_ = kDefaultMargin;
    bool removeOnHide_ = false;
    bool showing_ = false;
    // Counts shows and hides, so that the end of a superseded hide
    // animation does nothing.
    unsigned generation_ = 0;
    std::function<void()> hiddenCallback_;
};

} // namespace platform
