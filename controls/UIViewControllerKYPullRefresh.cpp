/*
 * Builds the pull-down header and load-more footer for a scroll view. The full overload makes a
 * new component for each action that is set, copies any option texts onto it and installs it on
 * the scroll view. A side with no action only hides whatever component the scroll view already
 * has. The three shorter overloads each forward to the full one with empty options and an empty
 * action for the side they leave out.
 */
#include "controls/UIViewControllerKYPullRefresh.h"

#include "controls/KYRefreshFooter.h"
#include "controls/KYRefreshHeader.h"

using platform::Json;
using platform::RefreshComponent;

namespace UIViewControllerKYPullRefresh {

namespace {

// Calls `set` with the text under `key`, when there is one.
template <class Set>
void applyText(const Json& options, QStringView key, Set set) {
    // Only a string value reaches `set`; a number or object under the key is skipped, not
    // converted.
    const Json value = options.value(key);
    if (value.isString()) {
        set(value.stringValue());
    }
}

} // namespace

void initPullRefreshWithScrollView(platform::ViewController&, platform::ScrollView& scrollView, platform::Owner target,
                                   const Json& options, RefreshingAction refreshingAction, PageAction pageAction) {
    // The components copy the texts: the options may go once this returns.
    const bool hasOptions = options.isObject();
    // An empty std::function means this side was not asked for; otherwise the action is moved into
    // the new header along with `target`.
    if (refreshingAction.action) {
        auto header = RefreshComponent::make<KYRefreshHeader>(target, std::move(refreshingAction.action));
        // The lookups are skipped for the Json() that the shorter overloads pass.
        if (hasOptions) {
            applyText(options, kHeaderIdle, [&](const QString& t) { header->setIdleString(t); });
            applyText(options, kHeaderPulling, [&](const QString& t) { header->setPullingString(t); });
            applyText(options, kHeaderRefreshing, [&](const QString& t) { header->setRefreshingString(t); });
        }
        scrollView.setRefreshHeader(header);
    } else if (const auto& header = scrollView.refreshHeader()) {
        header->setHidden(true);
    }
    if (pageAction.action) {
        auto footer = RefreshComponent::make<KYRefreshFooter>(target, std::move(pageAction.action));
        if (hasOptions) {
            applyText(options, kFooterIdle, [&](const QString& t) { footer->setIdleString(t); });
            applyText(options, kFooterRefreshing, [&](const QString& t) { footer->setRefreshingString(t); });
            applyText(options, kFooterNoMoreData, [&](const QString& t) { footer->setNoMoreDataString(t); });
        }
        // Unlike the header, the footer starts hidden even when it has an action; the caller
        // reveals it later through refreshFooter().
        footer->setHidden(true);
        scrollView.setRefreshFooter(footer);
    } else if (const auto& footer = scrollView.refreshFooter()) {
        footer->setHidden(true);
    }
}

void initPullRefreshWithScrollView(platform::ViewController& controller, platform::ScrollView& scrollView,
                                   platform::Owner target, RefreshingAction refreshingAction, PageAction pageAction) {
    // Json() is not an object, so no texts are applied.
    initPullRefreshWithScrollView(controller, scrollView, std::move(target), Json(), std::move(refreshingAction),
                                  std::move(pageAction));
}

void initPullRefreshWithScrollView(platform::ViewController& controller, platform::ScrollView& scrollView,
                                   platform::Owner target, RefreshingAction refreshingAction) {
    // Forwarding an empty PageAction is what hides the footer, because its action tests false in
    // the full overload.
    initPullRefreshWithScrollView(controller, scrollView, std::move(target), Json(), std::move(refreshingAction),
                                  PageAction{});
}

void initPullRefreshWithScrollView(platform::ViewController& controller, platform::ScrollView& scrollView,
                                   platform::Owner target, PageAction pageAction) {
    initPullRefreshWithScrollView(controller, scrollView, std::move(target), Json(), RefreshingAction{},
                                  std::move(pageAction));
}

} // namespace UIViewControllerKYPullRefresh
