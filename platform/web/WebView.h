#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/core/View.h"
#include "platform/web/WebPageBackend.h"

#include <QImage>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

namespace platform {

class ActivityIndicatorView;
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
// in a module of its own, mapped when the engine is first asked for: a
// process that never shows a page never maps it. The page is drawn inside
// this view like any other content, so the app's views above it (notices,
// the loading overlay, alerts, sheets) cover it as they cover anything else.
//
// Starting the engine takes far longer than a frame. The module is mapped
// on a thread of its own; the rest runs on the main thread in steps, each
// on a turn of its own so that frames and input go in between: the
// profile, its storage, Qt Quick's engine (the page component is compiled
// meanwhile on Qt's loader thread), then each page. One step cannot be cut: the
// profile starts the engine's browser process, which keeps the main thread for a
// few hundred milliseconds, most of them waiting for its helper processes
// to come up. A view made before the engine runs is on screen at once, with
// a spinning indicator, and takes what it is asked (loads, scripts) in
// order; the engine starts for it at once, beside its screen's slide, and
// its page takes those requests. The app starts the engine ahead of its
// first page, right after its first frame (prepareEngine), so that pages
// open at once.
//
// Every page shares one profile whose user agent is set once, before the
// engine starts (setUserAgent). Without the module, or in a process the
// engine cannot run in, the view shows its background and loads nothing.
//
// Main thread only.
class WebView : public View {
public:
    WebView();
    ~WebView() override;

    // Settings of the shared profile, read when the engine starts.
    static void setUserAgent(const QString& userAgent);
    // A certificate (PEM) the profile accepts although no authority vouches
    // for it: a test server's. Before the engine starts.
    static void trustCertificate(const QByteArray& pem);
    // Maps the engine's module off the main thread, and starts nothing:
    // the main thread's steps wait for prepareEngine() or a view.
    static void mapEngine();
    // Makes the next view's page ahead of it, empty (which starts its page
    // process), the engine started first where it has not, in its steps.
    // Call it where the profile's stop of the main thread is least in
    // anyone's way, with the profile's settings made.
    static void prepareEngine();
    // Whether the engine runs in this process: a view made now has its page
    // at once.
    static bool engineLoaded();
    // Whether the engine's browser process has started: its one long stop
    // of the main thread is behind.
    static bool engineProcessStarted();
    // The module next to the executable, else the one in the build tree.
    static QString defaultModuleFile();
    // Tests: while held, views wait for the engine as though it were still
    // starting (and none starts it); letting go gives them their pages.
    static void holdEngineForTesting(bool held);

    // Whether the view has its page: false while the engine starts, and
    // for good where the engine cannot run.
    bool isAvailable() const { return page_ != nullptr; }
    // Whether the view waits for the engine to start.
    bool isWaitingForEngine() const { return waiting_; }
    // The spinning indicator over the view from a first load until its
    // page's first frame (or the load's end).
    const std::shared_ptr<ActivityIndicatorView>& activityIndicator() const { return indicator_; }
    void setDelegate(std::weak_ptr<WebViewDelegate> delegate) { delegate_ = std::move(delegate); }

    // Loads `url`. The header fields go with this load's main-frame request
    // only (never with what the page loads itself), and with its redirects
    // while `headersAllowed` accepts where they lead; a redirect it refuses
    // is loaded again without them. Until the page is there, the view
    // counts as loading.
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
    // value as JSON on a later turn, unless `owner` or this view died first
    // (or the engine cannot run).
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
    friend struct WebEngineStart;

    std::shared_ptr<WebViewDelegate> delegate() const { return delegate_.lock(); }
    void sendTouch(WebPageBackend::Press press, const TouchSet& touches);
    void updatePageSize();
    // Sends a request to the page, or keeps it for the page to come.
    enum class RequestKind { Load, Other };
    void withPage(RequestKind kind, std::function<void(WebPageBackend&)> send);
    // The engine runs: makes the page and hands it what was asked; or it
    // cannot run: leaves the view empty.
    void engineStarted(WebPageBackendFactory factory);
    void engineUnavailable();
    void setAwaitingFirstFrame(bool awaiting);

    std::unique_ptr<WebPageBackend> page_;
    bool waiting_ = false;
    // Asked of the page before it was there, in order.
    struct Request {
        RequestKind kind;
        std::function<void(WebPageBackend&)> send;
    };
    std::vector<Request> requests_;
    // A load was asked before the page had its first frame: the view shows
    // its loading state until the first frame of that page.
    bool awaitingFirstFrame_ = false;
    std::shared_ptr<ActivityIndicatorView> indicator_;
    std::weak_ptr<WebViewDelegate> delegate_;
    int progress_ = 0;
    bool bounces_ = true;
    Lifetime lifetime_;
};

} // namespace platform
