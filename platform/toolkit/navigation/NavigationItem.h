#pragma once

#include "platform/toolkit/core/Color.h"
#include "platform/toolkit/core/Image.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

class View;

// A button in a navigation bar: text, an image, or a custom view, with an
// action. Held by shared_ptr; the bar that shows it keeps it only while it
// is shown, so an action should capture its screen weakly.
class BarButtonItem {
public:
    using Action = std::function<void(BarButtonItem&)>;
    // Done items show their title in bold.
    enum class Style { Plain, Done };

    static std::shared_ptr<BarButtonItem> withTitle(const QString& title, Action action = {});
    static std::shared_ptr<BarButtonItem> withImage(const Image& image, Action action = {});
    static std::shared_ptr<BarButtonItem> withCustomView(std::shared_ptr<View> view);

    QString title() const { return title_; }
    void setTitle(const QString& title);
    const Image& image() const { return image_; }
    void setImage(const Image& image);
    // A custom view is shown as it is, at its own size; the item's title,
    // image and action are not used then.
    std::shared_ptr<View> customView() const { return customView_; }
    void setCustomView(std::shared_ptr<View> view);
    Style style() const { return style_; }
    void setStyle(Style style);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // The colour of the title; unset: the bar's tint colour.
    const std::optional<Color>& tintColor() const { return tintColor_; }
    void setTintColor(std::optional<Color> color);

    void setAction(Action action) { action_ = std::move(action); }
    // Runs the action as a tap would (not when disabled).
    void trigger();

    // The bar showing the item hears of every change through this (one bar
    // at a time shows an item).
    void setChangeHandler(std::function<void()> handler) { onChange_ = std::move(handler); }

private:
    void changed();

    QString title_;
    Image image_;
    std::shared_ptr<View> customView_;
    Style style_ = Style::Plain;
    bool enabled_ = true;
    std::optional<Color> tintColor_;
    Action action_;
    std::function<void()> onChange_;
};

// What a screen shows in the navigation bar while it is on top, and what
// the screen above it shows as its back button. Every setter tells the
// navigation controller, which rebuilds the bar.
class NavigationItem {
public:
    QString title() const { return title_; }
    void setTitle(const QString& title);
    // Shown in place of the title, at its own size, centred.
    std::shared_ptr<View> titleView() const { return titleView_; }
    void setTitleView(std::shared_ptr<View> view);

    // Left items read from the left edge inwards, right items from the
    // right edge inwards (the first right item is the rightmost).
    const std::vector<std::shared_ptr<BarButtonItem>>& leftBarButtonItems() const { return left_; }
    void setLeftBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items);
    std::shared_ptr<BarButtonItem> leftBarButtonItem() const { return left_.empty() ? nullptr : left_.front(); }
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item);
    const std::vector<std::shared_ptr<BarButtonItem>>& rightBarButtonItems() const { return right_; }
    void setRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items);
    std::shared_ptr<BarButtonItem> rightBarButtonItem() const { return right_.empty() ? nullptr : right_.front(); }
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item);

    // The item shown as the back button of the screen pushed above this
    // one: only its title is used (an empty title leaves the bare back
    // indicator); tapping it always goes back.
    std::shared_ptr<BarButtonItem> backBarButtonItem() const { return back_; }
    void setBackBarButtonItem(std::shared_ptr<BarButtonItem> item);
    bool hidesBackButton() const { return hidesBackButton_; }
    void setHidesBackButton(bool hides);
    // Left items show beside the back button instead of replacing it.
    bool leftItemsSupplementBackButton() const { return supplementBack_; }
    void setLeftItemsSupplementBackButton(bool supplement);

    // The navigation controller listens here while the item's screen is in
    // its stack.
    void setChangeHandler(std::function<void()> handler) { onChange_ = std::move(handler); }
    // Tells the listener; the setters call it.
    void changed();

private:
    QString title_;
    std::shared_ptr<View> titleView_;
    std::vector<std::shared_ptr<BarButtonItem>> left_;
    std::vector<std::shared_ptr<BarButtonItem>> right_;
    std::shared_ptr<BarButtonItem> back_;
    bool hidesBackButton_ = false;
    bool supplementBack_ = false;
    std::function<void()> onChange_;
};

} // namespace platform
