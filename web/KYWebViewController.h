#pragma once

#include "kit/KYBackBarButtonProtocol.h"
#include "kit/KYPalette.h"
#include "kit/KYScreenRequest.h"
#include "kit/KYViewController.h"
#include "platform/foundation/Lifetime.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class KYShareModel;

namespace platform {
class BarButtonItem;
class WebBridge;
class WebProgressView;
class WebView;
} // namespace platform

// The screen that shows one web address: the service's own pages and any
// other http(s) address alike. The address it loads itself gets the app's
// query markers and request header fields when it is first-party (on one
// of the service's own domains); what the page loads afterwards goes out
// with the user agent alone. Every page gets a thin progress bar at the
// bottom of the navigation bar, its title as the screen's title, a close
// button once it has history, and a share button on the right.
class KYWebViewController : public KYViewController, public KYBackBarButtonProtocol {
public:
    // The named image of the share button and the close button's title.
    static inline const QString kShareImageName = QStringLiteral("icon_share");
    static inline const QString kCloseTitle = QStringLiteral("关闭");
    static constexpr quint32 kWebBackground = KYPalette::kPageBackground;
    static constexpr double kProgressBarHeight = 1.0;
    static constexpr double kStatusBarHeight = 20;
    static constexpr double kNavigationBarHeight = 44;
    // Delays after page events, in seconds.
    static constexpr double kCloseButtonUpdateDelay = 0.1;
    static constexpr double kRightBarDelay = 0.5;
    static constexpr double kFailedBarDelay = 0.3;
    // The page callbacks.
    static inline const QString kLoginStatusCallback = QStringLiteral("__G_IOS_LOGIN_STATUS_CALLBACK");
    static inline const QString kVisibilityCallback = QStringLiteral("__G_VISIBILITY_CHANGE_CALLBACK");

    // A screen without an address; it needs no signed-in user.
    KYWebViewController();
    // The address as given. A page asks for a signed-in user with the query
    // parameter "__appLogin" = 1; such a screen opens only after sign-in.
    explicit KYWebViewController(const QString& url);
    ~KYWebViewController() override;

    static std::shared_ptr<KYWebViewController> initWithURL(const QString& url);
    // Starts the web engine ahead of the first page, with the registered
    // user agent: for a moment in which the main thread may stop for a few
    // hundred milliseconds unnoticed (see WebView::prepareEngine).
    static void prepareEngine();
    // Routing: the page address under "url"; no screen without one.
    static std::shared_ptr<KYViewController> initWithParams(const platform::Json& params);

    // The address to load; after loading, the one actually requested.
    const QString& url() const { return url_; }
    // Extra query pairs appended to the address as they are (not escaped).
    void setParams(const platform::Json& params);
    const platform::Json& params() const { return params_; }

    bool showCloseButton() const { return showCloseButton_; }
    void setShowCloseButton(bool show) { showCloseButton_ = show; }
    bool bounces() const { return bounces_; }
    void setBounces(bool bounces);
    bool hideMenuButton() const { return hideMenuButton_; }
    void setHideMenuButton(bool hide) { hideMenuButton_ = hide; }
    bool isPageInited() const { return isPageInited_; }

    // The page view, made on first use.
    const std::shared_ptr<platform::WebView>& webview();
    const std::shared_ptr<platform::WebProgressView>& progressView();
    const std::shared_ptr<platform::BarButtonItem>& closeButton();
    const std::shared_ptr<platform::BarButtonItem>& shareButton();
    // The page's own bar items, each {"title", "url"}.
    const platform::Json& rightBarItems() const { return rightBarItems_; }
    void setRightBarItems(const platform::Json& items) { rightBarItems_ = items; }

    // Loads an address (trimmed, marked when first-party, escaped when no
    // URL can be made of it as it is).
    void openURL(const QString& address);
    // "token type access token" of the signed-in user; empty without both.
    static QString authorization();
    // The address with the first-party markers "_av" and "_p".
    static QString parseURL(const QString& address);

    void close();
    // Shows the close button when the page can go back.
    void updateCloseButton();
    void initRightBarItems();
    void rightItemClick(int index);
    void viewVisibilityChange(bool visible);
    // Calls a page-side handler with data, through the page's channel.
    void callHandler(const QString& name, const platform::Json& data);

    // The bridge that first-party pages (https, on the service's own
    // domains, seen from the main frame) call the app through; made with
    // the screen's view.
    using BridgeAnswer = std::function<void(const platform::Json& value)>;
    using BridgeHandler = std::function<void(const platform::Json& data, BridgeAnswer answer)>;
    platform::WebBridge* bridge() const { return bridge_.get(); }
    // The names pages may call, in the order they were registered.
    const std::vector<QString>& handlerNameArray() const { return handlerNameArray_; }
    void initJSBridgeApi();
    // Registers `handler` under `name`: it runs for first-party pages only,
    // and never after the screen is gone.
    void registerHandler(const QString& name, BridgeHandler handler);
    // Messages with an unknown name: nothing happens and nothing answers.
    void webBridgeHandler(const platform::Json& data, const BridgeAnswer& answer);
    // The sign-in the page asked for; `answer` gets whether it happened.
    void login(BridgeAnswer answer);
    // Opens the page's pictures ("urls", texts) in the photo browser at
    // "currentUrl" (the last one when it is not among them). Nothing opens
    // without a usable list.
    void previewImage(const platform::Json& data);
    // Shares the page: the share sheet with the page's own share data per
    // platform ("setPanelItem"), and the page's metadata for the platforms
    // the page has not named. A sheet with nothing to offer shows
    // "尚未初始化".
    void showPanel();
    // One share model per platform code, from the page's title,
    // description, first picture and address (without the app's markers);
    // they arrive in `done` once the page has answered, unless the screen
    // has gone by then.
    void pageShareInfoWithType(const std::vector<qint64>& platforms,
                               std::function<void(std::vector<std::shared_ptr<KYShareModel>>)> done);
    // The share data the page gave per platform alias, the aliases in the
    // order first named, and the aliases whose answer callback waits.
    const platform::Json& panelItems() const { return panelItems_; }
    const std::vector<QString>& panelItemKeys() const { return panelItemKeys_; }
    bool hasPanelItemCallback(const QString& alias) const { return panemItemCallbacks_.count(alias) > 0; }

    // KYBackBarButtonProtocol:
    bool clickBackBarButton() override;

    // ViewController:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    class PageEvents;
    void webViewDidStartLoad();
    void webViewDidFinishLoad();
    void webViewDidFailLoad();
    void webViewDidProgress(int percent);
    void webViewDidChangeURL();
    void userDidChange(quint64 userID);
    void injectAPIToWebBridge();
    bool pageIsFirstParty() const;
    // Hides the loading overlay the page asked for, if it is up.
    void hidePageLoading();
    void setPanelItem(const platform::Json& data, const BridgeAnswer& answer);
    // Shares the page's data to one platform at once; `answer` hears the
    // outcome.
    void shareToPlatform(qint64 platform, const platform::Json& data, const BridgeAnswer& answer);
    void presentPanel(std::vector<std::shared_ptr<KYShareModel>> models);
    // A page's answer callback, called at most once.
    struct PanelCallback {
        BridgeAnswer answer;
    };

    bool showCloseButton_ = true;
    bool bounces_ = true;
    bool hideMenuButton_ = false;
    bool isPageInited_ = false;
    bool isKVOInit_ = false;
    platform::Json params_;
    QString url_;
    std::shared_ptr<platform::WebView> webview_;
    std::shared_ptr<PageEvents> pageEvents_;
    std::shared_ptr<platform::BarButtonItem> closeButton_;
    std::shared_ptr<platform::BarButtonItem> shareButton_;
    std::shared_ptr<platform::WebProgressView> progressView_;
    std::vector<QString> handlerNameArray_;
    std::unique_ptr<platform::WebBridge> bridge_;
    // The overlay the page asks for, over the screen or the window.
    KYScreenRequest pageLoading_{*this, KYScreenRequest::Overlay::Screen};
    platform::Json rightBarItems_ = platform::Json::array();
    platform::Json panelItems_ = platform::Json::object();
    std::vector<QString> panelItemKeys_;
    std::map<QString, std::shared_ptr<PanelCallback>> panemItemCallbacks_;
};
