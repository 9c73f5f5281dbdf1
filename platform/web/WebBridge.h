#pragma once

#include "platform/foundation/Json.h"
#include "platform/foundation/Lifetime.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>

namespace platform {

class WebView;

// Named messages between a web view's pages and the app. The page-side
// script (the resource "KYWebBridge.bundle/KYWebBridge.js", run in every
// main-frame document) gives pages window.KYLUMBridge.
//
// The channel under it is open to every script of every frame the view
// shows, so a message is acted on only when its sender is the main frame of
// a trusted https page: when it arrives, the main frame must show an https
// address that `trusted` accepts, and carry the document tag the message
// names (frames of other sites cannot read it; a later document has
// another). The same holds again when the message is answered. Anything
// else is dropped without an answer. Data goes to the page as JSON on the
// channel, never inside script text.
//
// Main thread only.
class WebBridge {
public:
    // Answers a message at most once: with a value, or with nothing
    // (Missing). Later calls, and calls after the bridge has gone, do
    // nothing.
    using Answer = std::function<void(const Json& value)>;
    // `data` is Missing when the page gave none.
    using Handler = std::function<void(const Json& data, Answer answer)>;

    // Runs the page-side script in every later main-frame document of
    // `webView`. `defaultHandler` gets trusted messages whose name has no
    // handler.
    WebBridge(std::shared_ptr<WebView> webView, std::function<bool(const QUrl&)> trusted, Handler defaultHandler);
    ~WebBridge();
    WebBridge(const WebBridge&) = delete;
    WebBridge& operator=(const WebBridge&) = delete;

    // The page-side script; empty when the resource cannot be read.
    static QString pageScript();

    // A later registration of the same name replaces the earlier one.
    void registerHandler(const QString& name, Handler handler);
    // A message the web view received on its channel (JSON, unchecked).
    void receive(const QString& message);
    // Calls the page's handler `name` with `data`, in the document the main
    // frame shows when the call goes out; with `trustedOnly`, only when that
    // document passes the gate.
    void callHandler(const QString& name, const Json& data, bool trustedOnly = false);
    // Messages received so far, whatever became of them.
    int receivedCount() const { return receivedCount_; }

private:
    struct Message;
    bool mainFrameTrusted() const;
    // Runs `then` when the main frame still shows the document `tag` and,
    // with `trustedOnly`, passes the gate.
    void whenDocumentIs(const QString& tag, bool trustedOnly, std::function<void()> then);
    void dispatch(const Message& message);

    std::weak_ptr<WebView> webView_;
    std::function<bool(const QUrl&)> trusted_;
    Handler defaultHandler_;
    std::map<QString, Handler> handlers_;
    int receivedCount_ = 0;
    Lifetime lifetime_;
};

} // namespace platform
