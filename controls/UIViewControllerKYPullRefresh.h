#pragma once

#include "platform/foundation/Json.h"
#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/navigation/ViewController.h"
#include "platform/toolkit/scroll/ScrollView.h"

#include <functional>

// Puts the app's pull-down header (KYRefreshHeader) and load-more footer
// (KYRefreshFooter) on a list's scroll view in one call. The target's
// actions run while the target lives: the refreshing action each time the
// header starts refreshing (pulled and let go, or begun from code), the
// page action each time the footer starts loading. A new footer is hidden:
// the list screen shows it once it knows more pages exist, and starts,
// ends, hides and shows both through the scroll view's refreshHeader() and
// refreshFooter(). The controller the call is made on plays no part.
namespace UIViewControllerKYPullRefresh {

// Which action is which, at the call site.
struct RefreshingAction {
    std::function<void()> action;
};
struct PageAction {
    std::function<void()> action;
};

// Option keys: the texts of the header's and the footer's states. A key
// that is missing (or not a text), or options that are not an object,
// leave the default text.
inline constexpr QStringView kHeaderIdle = u"headerIdle";
inline constexpr QStringView kHeaderPulling = u"headerPulling";
inline constexpr QStringView kHeaderRefreshing = u"headerRefreshing";
inline constexpr QStringView kFooterIdle = u"footerIdle";
inline constexpr QStringView kFooterRefreshing = u"footerRefreshing";
inline constexpr QStringView kFooterNoMoreData = u"footerNoMoreData";

// A new header when there is a refreshing action, else the scroll view's
// current header (if any) is hidden; the same for the footer and the page
// action. A new header or footer replaces the one before.
void initPullRefreshWithScrollView(platform::ViewController& controller, platform::ScrollView& scrollView,
                                   platform::Owner target, const platform::Json& options,
                                   RefreshingAction refreshingAction, PageAction pageAction);
// The same with no options.
void initPullRefreshWithScrollView(platform::ViewController& controller, platform::ScrollView& scrollView,
                                   platform::Owner target, RefreshingAction refreshingAction, PageAction pageAction);
// The header only: any footer is hidden.
void initPullRefreshWithScrollView(platform::ViewController& controller, platform::ScrollView& scrollView,
                                   platform::Owner target, RefreshingAction refreshingAction);
// The footer only: any header is hidden.
void initPullRefreshWithScrollView(platform::ViewController& controller, platform::ScrollView& scrollView,
                                   platform::Owner target, PageAction pageAction);

} // namespace UIViewControllerKYPullRefresh
