#pragma once

#include "platform/toolkit/core/Color.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/core/View.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

class BarButtonItem;
class Button;
class Label;
class NavigationItem;

// How the title of a navigation bar looks; unset parts keep the default.
struct TitleTextAttributes {
    std::optional<Font> font;
    std::optional<Color> color;
};

// The bar at the top of a navigation controller: the top screen's title
// (or title view) centred, its left items or a back button on the left,
// its right items on the right. The bar is kHeight tall: its background
// runs under the status bar and the items sit in the kContentHeight points
// at its bottom.
//
// The bar builds its buttons and labels from the items it is given and
// keeps no link to the navigation items themselves, only to the bar button
// items it shows, whose changes it follows.
class NavigationBar : public View {
public:
    static constexpr double kStatusBarHeight = 20;
    static constexpr double kContentHeight = 44;
    static constexpr double kHeight = kStatusBarHeight + kContentHeight;
    static constexpr double kTitleFontSize = 17;
    static constexpr double kItemFontSize = 17;
    // Between the screen edge and the first button's content (the buttons'
    // own padding doubles it for text).
    static constexpr double kEdgeMargin = 8;
    // Each side of a text or image button's content, inside its tap area.
    static constexpr double kButtonPadding = 8;
    // Between custom views, and between the title and the items.
    static constexpr double kItemSpacing = 8;
    // The back indicator drawn when no image is set, and its gap to the
    // back title.
    static constexpr QSizeF kBackIndicatorSize{13, 21};
    static constexpr double kBackIndicatorLineWidth = 3;
    static constexpr double kBackTitleGap = 6;
    // A long back title is cut off at this fraction of the bar's width.
    static constexpr double kMaxBackButtonFraction = 1.0 / 3;
    static constexpr double kVetoRestoreDuration = 0.25;

    // The look every bar made from now on starts with: an app sets it once,
    // before its first navigation controller, so that all its bars agree.
    // Unset parts keep the built-in defaults; bars that exist keep theirs.
    struct AppearanceDefaults {
        std::optional<Color> barTintColor;
        std::optional<Color> tintColor;
        TitleTextAttributes titleTextAttributes;
    };
    static AppearanceDefaults& appearanceDefaults();

    static Color defaultBarTintColor();
    static Color defaultShadowColor();
    static Color defaultTitleColor();
    static Font defaultTitleFont();
    // Shown as the back title when the screen below has no title.
    static QString defaultBackTitle();

    NavigationBar();
    ~NavigationBar() override;

    // Look.
    // The background colour.
    Color barTintColor() const { return backgroundColor(); }
    void setBarTintColor(const Color& color) { setBackgroundColor(color); }
    // Drawn over the whole bar, stretched, above the bar tint colour.
    const std::optional<Image>& backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(std::optional<Image> image);
    // The line along the bottom of the bar. Unset: a hairline in
    // defaultShadowColor(); set: the image stretched across the bottom at
    // its own height (a null image: no line at all).
    const std::optional<Image>& shadowImage() const { return shadowImage_; }
    void setShadowImage(std::optional<Image> image);
    // The colour of the items' titles and of the drawn back indicator.
    Color tintColor() const { return tintColor_; }
    void setTintColor(const Color& color);
    const TitleTextAttributes& titleTextAttributes() const { return titleAttributes_; }
    void setTitleTextAttributes(const TitleTextAttributes& attributes);
    // Shown left of the back title as it is; null: a chevron drawn in the
    // tint colour.
    const Image& backIndicatorImage() const;
    void setBackIndicatorImage(const Image& image);
    // The same, as a packaged picture (Image::named) opened only when first
    // shown or asked for: a bar whose screen has nothing below it shows no
    // back button, and the root screen is the one that gives the bar its look.
    void setBackIndicatorImageNamed(const QString& name);

    // Content. `back` is the item of the screen below the top one (null at
    // the root): it names the back button.
    void setItems(const NavigationItem* top, const NavigationItem* back);
    // Builds the content for `top` beside what is shown; the progress
    // cross-fades from one to the other (set it inside an animation block to
    // animate), and the end keeps the new content (completed) or the old.
    void beginTransition(const NavigationItem* top, const NavigationItem* back);
    void setTransitionProgress(double progress);
    void endTransition(bool completed);
    bool isInTransition() const { return incoming_ != nullptr; }

    // Runs when the back button is tapped; answers false when the tap was
    // vetoed and the stack stays as it is. The bar then brings what it
    // shows back to rest: its own views fade back to full opacity over
    // kVetoRestoreDuration, unless a transition the veto started places
    // them itself.
    void setBackAction(std::function<bool()> action) { backAction_ = std::move(action); }

    // What the current content shows (the incoming content during a
    // transition): null where there is nothing.
    std::shared_ptr<Button> backButton() const;
    std::shared_ptr<View> titleView() const;
    // The views of the left (back button excluded) and right items, in the
    // items' order.
    std::vector<std::shared_ptr<View>> leftItemViews() const;
    std::vector<std::shared_ptr<View>> rightItemViews() const;

    // Where the title goes on a bar `width` wide whose left items end at
    // `leftEnd` and right items start at `rightStart`: centred on the bar,
    // moved just enough to clear the items, cut to the space between them.
    // A pure calculation: the x and the width.
    static std::pair<double, double> placeTitle(double width, double leftEnd, double rightStart, double titleWidth);

    // View:
    void layoutSubviews() override;
    void draw(QPainter& painter, const QRectF& rect) override;
    QSizeF sizeThatFits(const QSizeF& size) const override;

private:
    struct Entry;
    struct Content;

    std::shared_ptr<Content> build(const NavigationItem* top, const NavigationItem* back);
    void update(Content& content, Entry& entry);
    void restyle(Content& content);
    void layoutContent(Content& content);
    void barButtonItemChanged();
    void restoreAfterVeto();
    Image backIndicator() const;

    std::optional<Image> backgroundImage_;
    std::optional<Image> shadowImage_;
    Color tintColor_;
    TitleTextAttributes titleAttributes_;
    mutable Image backIndicator_;
    mutable QString backIndicatorName_; // until opened into backIndicator_
    mutable Image drawnIndicator_;      // the chevron for tintColor_, made once
    std::function<bool()> backAction_;
    std::shared_ptr<Content> current_;
    std::shared_ptr<Content> incoming_;
};

} // namespace platform
