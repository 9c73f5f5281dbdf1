#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Lifetime.h"
#include "platform/ui/core/View.h"
#include "platform/web/WebPageBackend.h"

#include <QImage>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace platform {

class WebView;

// What a web view reports. Every method is optional.
class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    virtual void webViewDidStartLoad(WebView& webView) {}
    // `percent` from 0 to 100, as the engine estimates it.
    virtual void webViewDidProgress(WebView& webView, int percent) {}
    virtual void webViewDidFinishLoad(WebView& webView) {}
    virtual void webViewDidFailLoad(WebView& webView) {}
    // The main frame moved to another address (a link, a redirect, history).
    virtual void webViewDidChangeURL(WebView& webView) {}
    // A page posted `message` (a JSON text, unchecked) on the bridge channel.
    virtual void webViewDidReceiveMessage(WebView& webView, const QString& message) {}
};

// A web page in the view tree, shown by Qt's web engine. The engine lives
// in a module of its own, loaded when the first web view is made: a process
// that never shows a page never maps it. The page is drawn inside this
// view like any other content, so the app's views above it (notices, the
// loading overlay, alerts, sheets) cover it as they cover anything else.
//
// Every page shares one profile whose user agent is set once, before the
// first view (setUserAgent). Without the module, or in a process the engine
// cannot run in, the view shows its background and loads nothing
// (isAvailable() false).
//
// Main thread only.
class WebView : public View {
public:
    WebView();
    ~WebView() override;

    // Settings of the shared profile, read when the first view is made.
    static void setUserAgent(const QString& userAgent);
    // A certificate (PEM) the profile accepts although no authority vouches
    // for it: a test server's. Before the first view.
    static void trustCertificate(const QByteArray& pem);
    // Whether a web view has loaded the engine in this process.
    static bool engineLoaded();
    // The module next to the executable, else the one in the build tree.
    static QString defaultModuleFile();

    bool isAvailable() const { return page_ != nullptr; }
    void setDelegate(std::weak_ptr<WebViewDelegate> delegate) { delegate_ = std::move(delegate); }

    // Loads `url`. The header fields go with this load's main-frame request
    // only (never with what the page loads itself), and with its redirects
    // while `headersAllowed` accepts where they lead; a redirect it refuses
    // is loaded again without them.
    void loadRequest(const QUrl& url, const WebHeaderFields& headers = {},
                     std::function<bool(const QUrl&)> headersAllowed = {});
    void loadHTMLString(const QString& html, const QUrl& baseUrl = QUrl());
    void stopLoading();
    void goBack();
    void goForward();
    bool canGoBack() const;
    bool canGoForward() const;
    bool isLoading() const;
    // The main frame's current address: the document the page shows now.
    QUrl url() const;
    // The latest progress report, 0 to 100.
    int progress() const { return progress_; }

    // Runs `script` in the page's main frame; `done` gets its completion
    // value as JSON on a later turn, unless `owner` or this view died first.
    void evaluateJavaScript(const QString& script, Owner owner, std::function<void(const Json& value)> done);
    // A script run when every main-frame document is created, before the
    // page's own scripts.
    void addDocumentScript(const QString& name, const QString& source);
    // Hands `message` (JSON) to the page's side of the bridge channel.
    void postMessage(const Json& message);

    // Scroll-view bouncing (the desktop engine does not bounce: kept for the
    // page's settings).
    bool bounces() const { return bounces_; }
    void setBounces(bool bounces) { bounces_ = bounces; }

    // The page as last drawn (null before its first frame).
    QImage pageImage() const;

    // View:
    void draw(QPainter& painter, const QRectF& rect) override;
    void sizeDidChange(const QSizeF& oldSize) override;
    void didMoveToWindow() override;
    void touchesBegan(const TouchSet& touches, const TouchEvent& event) override;
    void touchesMoved(const TouchSet& touches, const TouchEvent& event) override;
    void touchesEnded(const TouchSet& touches, const TouchEvent& event) override;
    void touchesCancelled(const TouchSet& touches, const TouchEvent& event) override;

private:
    std::shared_ptr<WebViewDelegate> delegate() const { return delegate_.lock(); }
    void sendTouch(WebPageBackend::Press press, const TouchSet& touches);
    void updatePageSize();

    std::unique_ptr<WebPageBackend> page_;
    std::weak_ptr<WebViewDelegate> delegate_;
    int progress_ = 0;
    bool bounces_ = true;
    Lifetime lifetime_;
};

} // namespace platform
