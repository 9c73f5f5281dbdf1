/*
 * Builds bar button items and navigation items and keeps their settings. Each setter stores the
 * new value and then calls changed(), which runs the one change handler a listener has set. Items
 * with no handler set keep their values without telling anyone. BarButtonItem::trigger runs its
 * action only when the item has one and is enabled.
 */
#include "platform/toolkit/navigation/NavigationItem.h"

#include "platform/toolkit/core/View.h"

namespace platform {

// BarButtonItem

std::shared_ptr<BarButtonItem> BarButtonItem::withTitle(const QString& title, Action action) {
    auto item = std::make_shared<BarButtonItem>();
    item->title_ = title;
    item->action_ = std::move(action);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withImage(const Image& image, Action action) {
    auto item = std::make_shared<BarButtonItem>();
    item->image_ = image;
    item->action_ = std::move(action);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withCustomView(std::shared_ptr<View> view) {
    auto item = std::make_shared<BarButtonItem>();
    item->customView_ = std::move(view);
    return item;
}

void BarButtonItem::setTitle(const QString& title) {
    // No setter compares the old and new values, so setting a title to the value it already has
    // still calls the handler.
    title_ = title;
    changed();
}

void BarButtonItem::setImage(const Image& image) {
    image_ = image;
    changed();
}

void BarButtonItem::setCustomView(std::shared_ptr<View> view) {
    customView_ = std::move(view);
    changed();
}

void BarButtonItem::setStyle(Style style) {
    style_ = style;
    changed();
}

void BarButtonItem::setEnabled(bool enabled) {
    enabled_ = enabled;
    changed();
}

void BarButtonItem::setTintColor(std::optional<Color> color) {
    tintColor_ = std::move(color);
    changed();
}

void BarButtonItem::trigger() {
    // Without an action, or while disabled, the tap does nothing.
    if (action_ && enabled_) {
        // The action may drop the last reference to the item (its screen
        // pops and dies): keep both alive until it returns.
        auto action = action_;
        action(*this);
    }
}

void BarButtonItem::changed() {
    if (onChange_) {
        // The handler runs from a copy. If it clears or replaces onChange_ while it runs, through
        // setChangeHandler, the copy it is running from stays alive until it returns.
        auto handler = onChange_;
        handler();
    }
}

// NavigationItem

void NavigationItem::setTitle(const QString& title) {
    title_ = title;
    changed();
}

void NavigationItem::setTitleView(std::shared_ptr<View> view) {
    titleView_ = std::move(view);
    changed();
}

void NavigationItem::setLeftBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items) {
    left_ = std::move(items);
    changed();
}

void NavigationItem::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item) {
    // A null item clears the left items instead of storing a one-element vector holding null. Then
    // leftBarButtonItem() returns null and leftBarButtonItems() is empty.
    setLeftBarButtonItems(item ? std::vector{std::move(item)} : std::vector<std::shared_ptr<BarButtonItem>>{});
}

void NavigationItem::setRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items) {
    right_ = std::move(items);
    changed();
}

void NavigationItem::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item) {
    // As on the left, a null item leaves the right items empty.
    setRightBarButtonItems(item ? std::vector{std::move(item)} : std::vector<std::shared_ptr<BarButtonItem>>{});
}

void NavigationItem::setBackBarButtonItem(std::shared_ptr<BarButtonItem> item) {
    back_ = std::move(item);
    changed();
}

void NavigationItem::setHidesBackButton(bool hides) {
    hidesBackButton_ = hides;
    changed();
}

void NavigationItem::setLeftItemsSupplementBackButton(bool supplement) {
    supplementBack_ = supplement;
    changed();
}

void NavigationItem::changed() {
    if (onChange_) {
        // Copied for the same reason as in BarButtonItem::changed.
        auto handler = onChange_;
        handler();
    }
}

} // namespace platform
