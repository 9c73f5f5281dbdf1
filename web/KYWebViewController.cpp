/*
 * Hosts one web page inside the app and links it to app services. openURL loads an address, adding
 * device headers and, over https, the sign-in token, but only for addresses isKYDomainURL accepts.
 * viewDidLoad builds the web view, its delegate and the WebBridge, then registers every named
 * handler before the first load; each handler runs only while the page is first-party. The page
 * can set bar buttons, panel items and overlays; each new load clears them, and the injected
 * handler list is re-sent at the start and end of every load. Sharing merges page-set panel items
 * with models built from what KYWebPageShareInfo::kScript reads in the page.
 */
#include "web/KYWebViewController.h"

#include "web/KYWebPageShareInfo.h"

#include "kit/KYDevice.h"
#include "kit/KYSchemeUrl.h"
#include "kit/KYShare.h"
#include "kit/KYShareModel.h"
#include "kit/KYShareResultModel.h"
#include "kit/KYUserInfo.h"
#include "kit/NSDictionaryKYSafeObjectForKey.h"
#include "kit/NSStringKYAdditions.h"
#include "kit/NSURLKYAdditions.h"
#include "kit/UIColorKYAdditions.h"
#include "kit/KYOutcome.h"
#include "media/KYPhotoBrowser.h"
#include "media/KYPhotoBrowserModel.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/UrlOpener.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/layout/Constraints.h"
#include "platform/toolkit/navigation/NavigationBar.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/navigation/NavigationItem.h"
#include "platform/web/WebBridge.h"
#include "platform/web/WebProgressView.h"
#include "platform/web/WebView.h"
#include "controls/KYPanel.h"

#include <QUrl>

#include <algorithm>

namespace {

// The constructor that takes a URL sets isNeedLogin when this query parameter's value reads as the
// number 1.
const QString kAppLoginParameter = QStringLiteral("__appLogin");
const QString kUserAgentKey = QStringLiteral("UserAgent");
const QString kNotInitialised = QStringLiteral("尚未初始化");
const QString kWeiboUnsupported = QStringLiteral("当前版本不支持分享到微博");

// The characters a URL may hold as they are; everything else is escaped.
const QByteArray kUrlCharacters = QByteArrayLiteral("!#$%&'()*+,-./:;=?@[]_~");

// The text is turned into UTF-8 and percent-encoded. The listed characters, letters, digits and
// "-._~" stay as they are; everything else becomes %XX per byte, so a space becomes %20.
QString escapeForURL(const QString& text) {
    return QString::fromLatin1(text.toUtf8().toPercentEncoding(kUrlCharacters));
}

// A URL made of the text as it is, when the text is one.
bool isOpenableURL(const QString& text) {
    // Any character outside printable ASCII rules the text out. That covers space, control
    // characters, DEL and all non-ASCII letters.
    for (const QChar c : text) {
        if (c.unicode() > 0x7E || c.unicode() <= 0x20) {
            return false;
        }
    }
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && !url.scheme().isEmpty();
}

// What a page gave where a text is expected; anything else counts as absent.
QString textOf(const platform::Json& value) {
    return value.isString() ? value.stringValue() : QString();
}

// Whole seconds a page gave as a number or a numeric text; anything else
// counts as absent (zero).
int secondsOf(const platform::Json& value) {
    return value.isNumber() || value.isString() ? int(value.intValue()) : 0;
}

// Handlers that read named fields: anything but an object from the page is
// ignored.
KYWebViewController::BridgeHandler objectsOnly(KYWebViewController::BridgeHandler handler) {
    // For non-object data neither the handler nor the answer is called, so the page gets no reply
    // at all.
    return [handler = std::move(handler)](const platform::Json& data, KYWebViewController::BridgeAnswer answer) {
        if (data.isObject()) {
            handler(data, std::move(answer));
        }
    };
}

// A safe read: the empty text for a missing key or null.
platform::Json safeRead(const platform::Json& dictionary, const QString& key) {
    return NSDictionaryKYSafeObjectForKey::safeObjectForKey(dictionary, key);
}

} // namespace

// Hands the web view's reports to the screen while it lives.
class KYWebViewController::PageEvents : public platform::WebViewDelegate {
public:
    // Holds the screen by reference. The destructor detaches this delegate from the web view, so
    // no report reaches a screen that is gone.
    explicit PageEvents(KYWebViewController& screen) : screen_(screen) {}
    void webViewDidStartLoad(platform::WebView&) override { screen_.webViewDidStartLoad(); }
    void webViewDidProgress(platform::WebView&, int percent) override { screen_.webViewDidProgress(percent); }
    void webViewDidFinishLoad(platform::WebView&) override { screen_.webViewDidFinishLoad(); }
    void webViewDidFailLoad(platform::WebView&) override { screen_.webViewDidFailLoad(); }
    void webViewDidChangeURL(platform::WebView&) override { screen_.webViewDidChangeURL(); }
    void webViewDidReceiveMessage(platform::WebView&, const QString& message) override {
        // Messages that arrive before viewDidLoad creates the bridge, or after the destructor
        // resets it, are dropped.
        if (screen_.bridge_) {
            screen_.bridge_->receive(message);
        }
    }

private:
    KYWebViewController& screen_;
};

KYWebViewController::KYWebViewController() {
    setIsNeedLogin(false);
}

KYWebViewController::KYWebViewController(const QString& url) : url_(url) {
    setIsNeedLogin(NSURLKYAdditions::paramsWithURL(url)[kAppLoginParameter].intValue() == 1);
}

KYWebViewController::~KYWebViewController() {
    // Teardown runs in order. Destroying the lifetime first stops the observers and guarded
    // callbacks. Then the bridge goes, then the delegate is cleared so PageEvents no longer calls
    // into this object, and only then does loading stop and the views come off.
    lifetime().destroy();
    bridge_.reset();
    if (webview_) {
        webview_->setDelegate({});
        webview_->stopLoading();
        webview_->removeFromSuperview();
    }
    if (progressView_) {
        progressView_->removeFromSuperview();
    }
}

std::shared_ptr<KYWebViewController> KYWebViewController::initWithURL(const QString& url) {
    return std::make_shared<KYWebViewController>(url);
}

std::shared_ptr<KYViewController> KYWebViewController::initWithParams(const platform::Json& params) {
    // Params without a "url" text give no screen at all (null).
    const QString url = NSDictionaryKYSafeObjectForKey::safeObjectForKey(params, QStringLiteral("url")).stringValue();
    if (url.isEmpty()) {
        return nullptr;
    }
    return initWithURL(url);
}

void KYWebViewController::setParams(const platform::Json& params) {
    params_ = params;
    // Params are appended only when the URL is already set, and only before viewDidLoad opens
    // url_; later calls change url_ without reloading.
    if (!params.isObject() || params.size() == 0 || url_.isEmpty()) {
        return;
    }
    QStringList pairs;
    for (const auto& [key, value] : params.members()) {
        pairs << QStringLiteral("%1=%2").arg(key,
                                             value.isString() ? value.stringValue() : QString::fromUtf8(value.dump()));
    }
    url_ += (url_.contains('?') ? QStringLiteral("&") : QStringLiteral("?")) + pairs.join('&');
}

void KYWebViewController::setBounces(bool bounces) {
    bounces_ = bounces;
    // The value is also kept, so a web view made later by webview() picks it up.
    if (webview_) {
        webview_->setBounces(bounces);
    }
}

namespace {

// The one profile every page shares sends the registered agent.
void useRegisteredUserAgent() {
    // The agent must be set before the engine or a web view exists to take effect on them; with no
    // stored agent the default is left in place.
    if (const QString agent = platform::UserDefaults::standard().stringForKey(kUserAgentKey); !agent.isEmpty()) {
        platform::WebView::setUserAgent(agent);
    }
}

} // namespace

void KYWebViewController::prepareEngine() {
    useRegisteredUserAgent();
    platform::WebView::prepareEngine();
}

const std::shared_ptr<platform::WebView>& KYWebViewController::webview() {
    // The web view is made on first use, with the registered agent, the app background colour and
    // the stored bounce setting.
    if (!webview_) {
        useRegisteredUserAgent();
        webview_ = platform::View::create<platform::WebView>();
        webview_->setBackgroundColor(UIColorKYAdditions::colorWithHex(kWebBackground));
        webview_->setBounces(bounces_);
    }
    return webview_;
}

const std::shared_ptr<platform::WebProgressView>& KYWebViewController::progressView() {
    if (!progressView_) {
        progressView_ = platform::View::create<platform::WebProgressView>();
        progressView_->setBarColor(UIColorKYAdditions::colorWithHex(KYPalette::kAccent));
        progressView_->setProgress(0, false);
    }
    return progressView_;
}

const std::shared_ptr<platform::BarButtonItem>& KYWebViewController::closeButton() {
    if (!closeButton_) {
        closeButton_ = platform::BarButtonItem::withTitle(
            kCloseTitle, platform::guarded(owner(), [this](platform::BarButtonItem&) { close(); }));
    }
    return closeButton_;
}

const std::shared_ptr<platform::BarButtonItem>& KYWebViewController::shareButton() {
    if (!shareButton_) {
        shareButton_ = platform::BarButtonItem::withImage(
            platform::Image::named(kShareImageName),
            platform::guarded(owner(), [this](platform::BarButtonItem&) { showPanel(); }));
    }
    return shareButton_;
}

void KYWebViewController::viewDidLoad() {
    KYViewController::viewDidLoad();
    // The page fills the screen.
    webview()->setFrame(view()->bounds());
    view()->addSubview(webview());
    platform::Constraints::make(webview(), [](platform::ConstraintMaker& make) { make.edges().equalToSuperview(); });
    // The observer is held by lifetime(), which the destructor destroys first, so userDidChange
    // never runs on a destroyed screen.
    lifetime().add(KYUserInfo::sharedUserInfo().userIDProperty().observe(
        [this](const quint64&, const quint64& userID) { userDidChange(userID); }));
    isKVOInit_ = true;
    // Bar entries and handler names start empty for the new view; registerHandler below fills
    // handlerNameArray_ again.
    rightBarItems_ = platform::Json::array();
    handlerNameArray_.clear();
    pageEvents_ = std::make_shared<PageEvents>(*this);
    webview_->setDelegate(pageEvents_);
    // The bridge must exist before initJSBridgeApi. Otherwise registerHandler only records each
    // name and no handler is installed.
    bridge_ = std::make_unique<platform::WebBridge>(
        webview_, [](const QUrl& url) { return NSURLKYAdditions::isKYDomainURL(url); },
        platform::guarded(owner(), [this](const platform::Json& data, const BridgeAnswer& answer) {
            webBridgeHandler(data, answer);
        }));
    initJSBridgeApi();
    // The first load comes last, after every handler is registered, so the page finds them from
    // its first message on.
    if (!url_.isEmpty()) {
        openURL(url_);
    }
}

// The header value is the token type and the token joined by a space, for example "Bearer abc". If
// either part is empty the result is a null text.
QString KYWebViewController::authorization() {
    const KYUserInfo& user = KYUserInfo::sharedUserInfo();
    if (user.tokenType().isEmpty() || user.accessToken().isEmpty()) {
        return QString();
    }
    return QStringLiteral("%1 %2").arg(user.tokenType(), user.accessToken());
}

QString KYWebViewController::parseURL(const QString& address) {
    // Addresses that isKYDomainURL rejects pass through unchanged.
    if (!NSURLKYAdditions::isKYDomainURL(address)) {
        return address;
    }
    // The query runs from the first "?" to a second one, if any; what
    // follows a "#" stays after the markers.
    QString base = address;
    QString fragment;
    if (const int hash = base.indexOf('#'); hash >= 0) {
        fragment = base.mid(hash);
        base.truncate(hash);
    }
    const int question = base.indexOf('?');
    const QString path = question < 0 ? base : base.left(question);
    const QString query = question < 0 ? QString() : base.mid(question + 1);
    return QStringLiteral("%1?%2&_av=%3&_p=iOS%4").arg(path, query, KYDevice::currentDevice().appVersion(), fragment);
}

void KYWebViewController::openURL(const QString& address) {
    // url_ takes the cleaned text even when it proves unloadable below.
    QString text = parseURL(NSStringKYAdditions::trim(address));
    if (!isOpenableURL(text)) {
        text = escapeForURL(text);
    }
    url_ = text;
    const QUrl url(text, QUrl::StrictMode);
    auto& page = webview();
    // Any load still running is stopped first, even when the new address turns out invalid and
    // nothing new is loaded.
    if (page->isLoading()) {
        page->stopLoading();
    }
    if (!url.isValid() || url.scheme().isEmpty()) {
        return;
    }
    platform::WebHeaderFields headers;
    const bool firstParty = NSURLKYAdditions::isKYDomainURL(url);
    const QString token = authorization();
    // Pages on other domains get no app headers at all.
    if (firstParty) {
        const KYDevice& device = KYDevice::currentDevice();
        headers = {{"App-Version", device.appVersion().toUtf8()},
                   {"Platform", device.platform().toUtf8()},
                   {"DeviceId", device.UUID().toUtf8()}};
        // The token travels only over https.
        if (!token.isEmpty() && url.scheme() == QLatin1String("https")) {
            headers.emplace_back("Authorization", token.toUtf8());
        }
    }
    // The three device headers plus Authorization make four, so more than three means the token
    // was sent.
    const bool carriesToken = headers.size() > 3;
    // The predicate accepts later addresses only when isKYDomainURL accepts them. Once a token was
    // sent, it also requires https.
    page->loadRequest(url, headers, [carriesToken](const QUrl& next) {
        return NSURLKYAdditions::isKYDomainURL(next) && (!carriesToken || next.scheme() == QLatin1String("https"));
    });
}

bool KYWebViewController::pageIsFirstParty() const {
    // False when no web view has been made yet.
    return webview_ && NSURLKYAdditions::isKYDomainURL(webview_->url());
}

void KYWebViewController::injectAPIToWebBridge() {
    // The page receives the registered names as a JSON array, for example
    // window.__KYLUMAPI=["setting","getAppInfo"];. The evaluation's result is ignored.
    platform::Json list = platform::Json::array();
    for (const QString& name : handlerNameArray_) {
        list.append(name);
    }
    webview_->evaluateJavaScript(QStringLiteral("window.__KYLUMAPI=%1;").arg(QString::fromUtf8(list.dump())), owner(),
                                 nullptr);
}

void KYWebViewController::webViewDidChangeURL() {
    // The close button is checked after a delay rather than at once when the address changes.
    platform::Scheduler::main().after(kCloseButtonUpdateDelay, owner(), [this] { updateCloseButton(); });
}

void KYWebViewController::webViewDidStartLoad() {
    injectAPIToWebBridge();
    hidePageLoading();
    // Each new load wipes whatever the previous page set. Its bar entries, panel items and their
    // answers go, the right bar empties and the menu shows again.
    rightBarItems_ = platform::Json::array();
    panelItems_ = platform::Json::object();
    panelItemKeys_.clear();
    panemItemCallbacks_.clear();
    navigationItem().setRightBarButtonItems({});
    hideMenuButton_ = false;
    platform::Scheduler::main().after(kCloseButtonUpdateDelay, owner(), [this] { updateCloseButton(); });
}

void KYWebViewController::webViewDidFinishLoad() {
    injectAPIToWebBridge();
    // A title that is not a text clears the screen's title.
    webview_->evaluateJavaScript(QStringLiteral("document.title"), owner(), [this](const platform::Json& title) {
        setTitle(title.isString() ? title.stringValue() : QString());
    });
    updateCloseButton();
    // A finished load shows at least half the bar, animated, and never moves it backwards.
    if (progressView()->progress() < 0.5) {
        progressView_->setProgress(0.5, true);
    }
    // The right bar is rebuilt after a delay, from whatever the page has set by then.
    platform::Scheduler::main().after(kRightBarDelay, owner(), [this] { initRightBarItems(); });
}

void KYWebViewController::webViewDidFailLoad() {
    // After a failure the bar is filled to the end once the delay passes.
    platform::Scheduler::main().after(kFailedBarDelay, owner(), [this] { progressView()->setProgress(1.0, true); });
}

void KYWebViewController::webViewDidProgress(int percent) {
    // Percent becomes a fraction, for example 42 gives 0.42.
    progressView()->setProgress(percent / 100.0, false);
}

void KYWebViewController::updateCloseButton() {
    // The close button is only ever added here; taking it away is left to the "setting" handler.
    if (showCloseButton_ && webview_ && webview_->canGoBack()) {
        navigationItem().setLeftBarButtonItems({closeButton()});
        navigationItem().setLeftItemsSupplementBackButton(true);
    }
}

bool KYWebViewController::clickBackBarButton() {
    // With the close button on and page history to go back through, a back tap steps back in the
    // page and answers false. Otherwise it answers true.
    if (showCloseButton_ && webview_ && webview_->canGoBack()) {
        webview_->goBack();
        return false;
    }
    return true;
}

void KYWebViewController::close() {
    if (auto navigation = navigationController()) {
        navigation->pop(true);
    }
}

void KYWebViewController::initRightBarItems() {
    std::vector<std::shared_ptr<platform::BarButtonItem>> items;
    // The share button comes first unless the page hid the menu. Then comes one titled button per
    // page entry, each bound to its index.
    if (!hideMenuButton_) {
        items.push_back(shareButton());
    }
    const int count = rightBarItems_.isArray() ? int(rightBarItems_.size()) : 0;
    for (int i = 0; i < count; ++i) {
        const platform::Json entry = rightBarItems_.at(i);
        // An entry that is not an object gets a button with an empty title.
        const QString title = entry.isObject() ? entry[QStringLiteral("title")].stringValue() : QString();
        items.push_back(platform::BarButtonItem::withTitle(
            title, platform::guarded(owner(), [this, i](platform::BarButtonItem&) { rightItemClick(i); })));
    }
    navigationItem().setRightBarButtonItems(std::move(items));
}

void KYWebViewController::rightItemClick(int index) {
    // The index is checked again because rightBarItems_ can be replaced after the buttons were
    // built.
    if (!rightBarItems_.isArray() || index < 0 || index >= int(rightBarItems_.size())) {
        return;
    }
    const platform::Json entry = rightBarItems_.at(index);
    if (!entry.isObject()) {
        return;
    }
    KYSchemeUrl::sharedInstance().openSchemeUrl(KYSchemeUrl::Target(entry[QStringLiteral("url")]),
                                                std::static_pointer_cast<KYViewController>(shared_from_this()));
}

void KYWebViewController::callHandler(const QString& name, const platform::Json& data) {
    if (bridge_) {
        bridge_->callHandler(name, data);
    }
}

void KYWebViewController::userDidChange(quint64 userID) {
    // Only the service's own pages hear who is signed in.
    if (!pageIsFirstParty() || webview_->url().scheme() != QLatin1String("https")) {
        return;
    }
    const QString token = authorization();
    // The page is told it is signed in only with a non-zero user and a token. Flags are the texts
    // "1" and "0", not numbers.
    const platform::Json data = userID != 0 && !token.isEmpty()
                                    ? platform::Json::object({{"isLogin", "1"}, {"token", token}})
                                    : platform::Json::object({{"isLogin", "0"}});
    // Checked again when the call goes out: the page may have moved on.
    if (bridge_) {
        bridge_->callHandler(kLoginStatusCallback, data, true);
    }
}

void KYWebViewController::viewVisibilityChange(bool visible) {
    // "first" is true up to the first viewDidAppear, which sets isPageInited_ only after
    // reporting. So the first appearance says true and every later report says false.
    callHandler(kVisibilityCallback, platform::Json::object({{"first", !isPageInited_}, {"visible", visible}}));
}

void KYWebViewController::viewWillAppear(bool animated) {
    KYViewController::viewWillAppear(animated);
    if (auto navigation = navigationController()) {
        const auto& bar = navigation->navigationBar();
        const QRectF barBounds = bar->bounds();
        // The bar straddles the navigation bar's bottom edge. With a 44-high bar and a 2-high
        // progress line, it runs from y 43 to 45.
        progressView()->setFrame(
            QRectF(0, barBounds.height() - kProgressBarHeight / 2, barBounds.width(), kProgressBarHeight));
        bar->addSubview(progressView_);
        // Along the bar's bottom edge, however wide the bar.
        platform::Constraints::remake(progressView_, [](platform::ConstraintMaker& make) {
            make.left().right().equalToSuperview();
            make.bottom().equalToSuperview().offset(kProgressBarHeight / 2);
            make.height().equalTo(kProgressBarHeight);
        });
    }
}

void KYWebViewController::viewDidAppear(bool animated) {
    KYViewController::viewDidAppear(animated);
    viewVisibilityChange(true);
    isPageInited_ = true;
}

void KYWebViewController::viewWillDisappear(bool animated) {
    KYViewController::viewWillDisappear(animated);
    // The loading overlay and the progress line leave with the screen; viewWillAppear puts the
    // line back.
    hidePageLoading();
    if (progressView_) {
        progressView_->removeFromSuperview();
    }
}

void KYWebViewController::viewDidDisappear(bool animated) {
    KYViewController::viewDidDisappear(animated);
    viewVisibilityChange(false);
}

void KYWebViewController::hidePageLoading() {
    pageLoading_.cancel();
}

void KYWebViewController::registerHandler(const QString& name, BridgeHandler handler) {
    // The name is recorded even without a bridge, so it still appears in the injected list. A name
    // registered twice appears twice.
    handlerNameArray_.push_back(name);
    if (!bridge_) {
        return;
    }
    bridge_->registerHandler(
        name, platform::guarded(owner(), [this, handler = std::move(handler)](const platform::Json& data,
                                                                              const BridgeAnswer& answer) {
            // The bridge has seen an https main frame; the page must also be
            // on one of the service's own domains.
            if (!pageIsFirstParty() || !handler) {
                return;
            }
            handler(data, answer);
        }));
}

void KYWebViewController::webBridgeHandler(const platform::Json&, const BridgeAnswer&) {}

void KYWebViewController::login(BridgeAnswer answer) {
    // The answer waits until the sign-in flow calls back, and then reports whatever token exists
    // at that moment.
    loginWithCallback([answer = std::move(answer)] {
        const QString token = authorization();
        answer(token.isEmpty() ? platform::Json::object({{"isLogin", "0"}})
                               : platform::Json::object({{"isLogin", "1"}, {"token", token}}));
    });
}

void KYWebViewController::initJSBridgeApi() {
    using platform::Json;
    registerHandler("setting", objectsOnly([this](const Json& data, const BridgeAnswer&) {
                        setShowCloseButton(safeRead(data, "showCloseButton").boolValue());
                        setBounces(safeRead(data, "bounces").boolValue());
                        // Turning the close button off clears the left items at once; turning it
                        // on shows it only if there is page history.
                        if (showCloseButton_) {
                            updateCloseButton();
                        } else {
                            navigationItem().setLeftBarButtonItems({});
                        }
                        const Json items = data["items"];
                        // New entries are taken only from an array of objects; an empty array
                        // clears them. Anything else leaves the previous entries in place.
                        bool itemsAreEntries = items.isArray();
                        items.forEach([&](const Json& item) { itemsAreEntries = itemsAreEntries && item.isObject(); });
                        if (itemsAreEntries) {
                            rightBarItems_ = items;
                            initRightBarItems();
                        }
                    }));
    registerHandler("getAppInfo", [](const Json&, const BridgeAnswer& answer) {
        const KYDevice& device = KYDevice::currentDevice();
        // The platform is always reported as "iOS"; the other fields come from the current device.
        answer(Json::object({{"version", device.appVersion()},
                             {"platform", "iOS"},
                             {"uuid", device.UUID()},
                             {"model", device.model()},
                             {"systemVersion", device.systemVersion()}}));
    });
    registerHandler("login", [this](const Json&, const BridgeAnswer& answer) { login(answer); });
    registerHandler("openView", objectsOnly([this](const Json& data, const BridgeAnswer&) {
                        // Both fields are read as texts; a missing or non-text field gives a null
                        // text.
                        KYSchemeUrl::sharedInstance().openSchemeUrl(
                            KYSchemeUrl::Target(textOf(safeRead(data, "schemeUrl"))), textOf(safeRead(data, "url")),
                            std::static_pointer_cast<KYViewController>(shared_from_this()));
                    }));
    registerHandler("openInBrowser", [this](const Json& data, const BridgeAnswer&) {
        // Only web addresses leave the app.
        const QUrl url(textOf(data), QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
            return;
        }
        KYSchemeUrl::sharedInstance().openOutsideApp(url, *this);
    });
    registerHandler("closeView", [this](const Json&, const BridgeAnswer&) { close(); });
    registerHandler("previewImage", objectsOnly([this](const Json& data, const BridgeAnswer&) { previewImage(data); }));
    // The overlay shows no text: the page's hint is not read.
    registerHandler("showLoading", objectsOnly([this](const Json& data, const BridgeAnswer&) {
                        const Json fullScreen = data["fullScreen"];
                        // Only the number 1 covers the whole window; any other value, or none,
                        // covers this screen.
                        pageLoading_.hold(fullScreen.isNumber() && fullScreen.intValue() == 1
                                              ? KYScreenRequest::Overlay::Window
                                              : KYScreenRequest::Overlay::Screen);
                    }));
    registerHandler("hideLoading", [this](const Json&, const BridgeAnswer&) { hidePageLoading(); });
    registerHandler("toast", objectsOnly([this](const Json& data, const BridgeAnswer& answer) {
                        // The page is answered with an empty value once the message has been
                        // shown. A missing or non-numeric duration passes zero.
                        KYOutcome::toast(textOf(safeRead(data, "hint")))
                            .lasting(secondsOf(safeRead(data, "duration")))
                            .show(*this, [answer] { answer(Json()); });
                    }));
    registerHandler(
        "showSuccess", objectsOnly([this](const Json& data, const BridgeAnswer& answer) {
            KYOutcome::success(textOf(data["hint"])).lasting(secondsOf(data["duration"])).show(*this, [answer] {
                answer(Json());
            });
        }));
    registerHandler(
        "showError", objectsOnly([this](const Json& data, const BridgeAnswer& answer) {
            KYOutcome::error(textOf(data["hint"])).lasting(secondsOf(data["duration"])).show(*this, [answer] {
                answer(Json());
            });
        }));
    registerHandler("isAppInstalled", [](const Json& data, const BridgeAnswer& answer) {
        std::vector<Json> addresses;
        // A single address or an array is accepted; for anything else the page gets no answer.
        if (data.isString()) {
            addresses.push_back(data);
        } else if (data.isArray()) {
            addresses = data.toArray();
        } else {
            return;
        }
        bool installed = false;
        for (const Json& address : addresses) {
            // Items that are not texts can be opened by nothing.
            if (address.isString() && platform::UrlOpener::shared().canOpenURL(QUrl(address.stringValue()))) {
                installed = true;
                break;
            }
        }
        // True as soon as one address can be opened; an empty array answers false.
        answer(Json(installed));
    });
    registerHandler("setPanelItem",
                    objectsOnly([this](const Json& data, const BridgeAnswer& answer) { setPanelItem(data, answer); }));
    registerHandler("showPanel", [this](const Json&, const BridgeAnswer&) { showPanel(); });
    registerHandler("shareToWechatSession", objectsOnly([this](const Json& data, const BridgeAnswer& answer) {
                        shareToPlatform(KYSharePlatforms::WechatSession, data, answer);
                    }));
    registerHandler("shareToWechatTimeline", objectsOnly([this](const Json& data, const BridgeAnswer& answer) {
                        shareToPlatform(KYSharePlatforms::WechatTimeline, data, answer);
                    }));
    // Weibo only shows a notice, and the page never gets an answer.
    registerHandler("shareToWeibo",
                    [this](const Json&, const BridgeAnswer&) { KYOutcome::toast(kWeiboUnsupported).show(*this); });
    registerHandler("shareToQQ", objectsOnly([this](const Json& data, const BridgeAnswer& answer) {
                        shareToPlatform(KYSharePlatforms::QQ, data, answer);
                    }));
    registerHandler("shareToQZone", objectsOnly([this](const Json& data, const BridgeAnswer& answer) {
                        shareToPlatform(KYSharePlatforms::QZone, data, answer);
                    }));
    registerHandler("showMenu", [this](const Json&, const BridgeAnswer&) {
        hideMenuButton_ = false;
        initRightBarItems();
    });
    registerHandler("hideMenu", [this](const Json&, const BridgeAnswer&) {
        hideMenuButton_ = true;
        initRightBarItems();
    });
}

// Sharing

void KYWebViewController::setPanelItem(const platform::Json& data, const BridgeAnswer& answer) {
    const platform::Json keyValue = safeRead(data, "key");
    // A key that is not a text is keyed by its JSON dump, so the number 3 becomes "3".
    const QString key = keyValue.isString() ? keyValue.stringValue() : QString::fromUtf8(keyValue.dump());
    const platform::Json value = data["value"];
    // A non-empty object stores the item and the answer to send when it is shared. Anything else
    // removes an earlier item under that key.
    if (value.isObject() && value.size() > 0) {
        panelItems_.set(key, value);
        panemItemCallbacks_[key] = std::make_shared<PanelCallback>(PanelCallback{answer});
    } else if (panelItems_.contains(key)) {
        panelItems_.remove(key);
        panemItemCallbacks_.erase(key);
    }
    // The key is remembered even when its item was removed. showPanel then leaves that platform
    // out instead of filling it from page info.
    if (std::find(panelItemKeys_.begin(), panelItemKeys_.end(), key) == panelItemKeys_.end()) {
        panelItemKeys_.push_back(key);
    }
    // Setting any panel item brings the share button back.
    hideMenuButton_ = false;
    initRightBarItems();
}

void KYWebViewController::shareToPlatform(qint64 platform, const platform::Json& data, const BridgeAnswer& answer) {
    // The page's data becomes the model and the platform is forced. The page is answered with the
    // share result's dictionary.
    auto model = KYBaseModel::withJSON<KYShareModel>(data);
    model->setPlatform(platform);
    model->setCompletion([answer](const std::shared_ptr<KYShareResultModel>& result) { answer(result->dictionary()); });
    KYShare::shareWithData(model, std::static_pointer_cast<KYViewController>(shared_from_this()));
}

void KYWebViewController::previewImage(const platform::Json& data) {
    const platform::Json urls = data["urls"];
    if (!urls.isArray()) {
        return;
    }
    std::vector<QString> addresses;
    bool allTexts = true;
    // A single non-text entry rejects the whole list.
    urls.forEach([&](const platform::Json& url) {
        allTexts = allTexts && url.isString();
        if (url.isString()) {
            addresses.push_back(url.stringValue());
        }
    });
    if (!allTexts || addresses.empty()) {
        return;
    }
    const platform::Json current = data["currentUrl"];
    const QString currentUrl = current.isString() ? current.stringValue() : QString();
    // Not found: past the end, which the browser takes as the last one.
    const auto found = std::find(addresses.begin(), addresses.end(), currentUrl);
    // For example, with addresses a, b and c, current b gives index 1, and an unknown current
    // gives 3.
    const auto index = quint64(found - addresses.begin());
    std::vector<std::shared_ptr<KYPhotoBrowserModel>> models;
    for (const QString& address : addresses) {
        models.push_back(KYPhotoBrowserModel::photoWithImage({}, address, nullptr));
    }
    presentViewController(KYPhotoBrowser::initWithModelArray(std::move(models), index), true);
}

void KYWebViewController::showPanel() {
    // Page-set items come first. Every supported platform whose alias the page never used as a key
    // is then filled from the page's own content.
    auto models = KYShare::parseShareData(panelItems_);
    std::vector<qint64> missing;
    for (qint64 platform : KYShareModel::supportedPlatforms()) {
        const QString alias = KYShareModel::platformAlias(platform);
        if (std::find(panelItemKeys_.begin(), panelItemKeys_.end(), alias) == panelItemKeys_.end()) {
            missing.push_back(platform);
        }
    }
    // When the page covered every platform the panel shows at once, without running the script.
    if (missing.empty()) {
        presentPanel(std::move(models));
        return;
    }
    // The script answers later; the models built so far are copied into the callback and the page
    // models are appended to them.
    pageShareInfoWithType(missing, [this, models](std::vector<std::shared_ptr<KYShareModel>> pageModels) mutable {
        models.insert(models.end(), pageModels.begin(), pageModels.end());
        presentPanel(std::move(models));
    });
}

void KYWebViewController::presentPanel(std::vector<std::shared_ptr<KYShareModel>> models) {
    // With nothing to share, a notice shows instead of an empty panel.
    if (models.empty()) {
        KYOutcome::toast(kNotInitialised).show(*this);
        return;
    }
    const auto panel = KYPanel::sharedInstance();
    for (const auto& model : models) {
        // Only page-set items have callbacks. Models from page info are for platforms with no key,
        // so they never get one.
        const auto found = panemItemCallbacks_.find(KYShareModel::platformAlias(model->platform()));
        if (found != panemItemCallbacks_.end()) {
            // The page hears of its item once; a later share of the same
            // item answers nobody.
            model->setCompletion([callback = found->second](const std::shared_ptr<KYShareResultModel>& result) {
                // The answer is taken out on first use, so later shares of the item find it empty.
                if (auto answer = std::exchange(callback->answer, nullptr)) {
                    answer(result->dictionary());
                }
            });
        }
        panel->shareWithModel(model);
    }
    panel->presentController(std::static_pointer_cast<KYViewController>(shared_from_this()));
}

void KYWebViewController::pageShareInfoWithType(const std::vector<qint64>& platforms,
                                                std::function<void(std::vector<std::shared_ptr<KYShareModel>>)> done) {
    // Without a web view the callback never runs and no panel shows.
    if (!webview_) {
        return;
    }
    webview_->evaluateJavaScript(KYWebPageShareInfo::kScript, owner(),
                                 [platforms, done = std::move(done)](const platform::Json& info) {
                                     done(KYWebPageShareInfo::shareModels(info, platforms));
                                 });
}
