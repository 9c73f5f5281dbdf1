/*
 * Receives messages from pages, checks them and hands them to handlers, then sends answers and
 * calls back to the page. receive() parses a message, and after a round trip that reads the main
 * frame's document tag, dispatch() picks the named or default handler and gives it an Answer. The
 * Answer and callHandler() post JSON on the view's channel. Each deferred step holds lifetime_'s
 * owner, so it does nothing once the bridge is destroyed. The gate is checked both before and
 * after each tag read.
 */
#include "platform/web/WebBridge.h"

#include "platform/toolkit/core/Image.h"
#include "platform/web/WebView.h"

#include <QFile>

namespace platform {

namespace {

const QString kScriptName = QStringLiteral("KYWebBridge");
const QString kScriptPath = QStringLiteral("/KYWebBridge.bundle/KYWebBridge.js");
// The page-side script's tag of the main frame's document.
const QString kReadDocumentTag = QStringLiteral("window.__KYLUMBridgeDocument");

} // namespace

// One parsed page message, copied into the dispatch closure so that it outlives the tag round
// trip.
struct WebBridge::Message {
    QString document;
    QString name;
    Json data;
    QString callbackId; // empty: the page wants no answer
};

WebBridge::WebBridge(std::shared_ptr<WebView> webView, std::function<bool(const QUrl&)> trusted, Handler defaultHandler)
    : webView_(webView), trusted_(std::move(trusted)), defaultHandler_(std::move(defaultHandler)) {
    // Without a view nothing is installed; an unreadable resource installs nothing too, so pages
    // then get no page-side script.
    if (webView) {
        const QString script = pageScript();
        if (!script.isEmpty()) {
            webView->addDocumentScript(kScriptName, script);
        }
    }
}

WebBridge::~WebBridge() {
    // Ending the lifetime first makes pending script answers and Answer callbacks, which hold its
    // owner, return without touching this bridge.
    lifetime_.destroy();
}

QString WebBridge::pageScript() {
    QFile file(Image::resourceRoot() + kScriptPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

void WebBridge::registerHandler(const QString& name, Handler handler) {
    handlers_[name] = std::move(handler);
}

bool WebBridge::mainFrameTrusted() const {
    const auto webView = webView_.lock();
    if (!webView) {
        return false;
    }
    const QUrl url = webView->url();
    // A non-https address, or an empty `trusted`, fails before `trusted` is ever called.
    return url.scheme() == QLatin1String("https") && trusted_ && trusted_(url);
}

void WebBridge::whenDocumentIs(const QString& tag, bool trustedOnly, std::function<void()> then) {
    const auto webView = webView_.lock();
    // The gate is checked here and again in the script's answer, since the main frame may navigate
    // in between.
    if (!webView || tag.isEmpty() || (trustedOnly && !mainFrameTrusted())) {
        return;
    }
    // Scripts run in the main frame only: its answer is the main frame's tag.
    webView->evaluateJavaScript(kReadDocumentTag, lifetime_.owner(),
                                [this, tag, trustedOnly, then = std::move(then)](const Json& current) {
                                    // A non-string answer (null when the script failed) or another
                                    // tag means another document, so `then` is dropped.
                                    if (!current.isString() || current.stringValue() != tag) {
                                        return;
                                    }
                                    if (trustedOnly && !mainFrameTrusted()) {
                                        return;
                                    }
                                    then();
                                });
}

void WebBridge::receive(const QString& text) {
    ++receivedCount_;
    // Untrusted pages cost no more than this check, however many they send.
    if (!mainFrameTrusted()) {
        return;
    }
    const auto parsed = Json::parse(text.toUtf8());
    if (!parsed.ok() || !parsed.value().isObject()) {
        return;
    }
    const Json& json = parsed.value();
    const Json document = json["document"];
    const Json name = json["handlerName"];
    const Json callbackId = json["callbackId"];
    // document and handlerName must be strings; callbackId may be absent but otherwise must be a
    // string; any other shape is dropped.
    if (!document.isString() || !name.isString() || (!callbackId.isMissing() && !callbackId.isString())) {
        return;
    }
    Message message{document.stringValue(), name.stringValue(), json["data"], callbackId.stringValue()};
    whenDocumentIs(message.document, true, [this, message] { dispatch(message); });
}

void WebBridge::dispatch(const Message& message) {
    const auto found = handlers_.find(message.name);
    // A name with no registered handler falls to defaultHandler_; an empty handler leaves the
    // message unanswered.
    const Handler& handler = found != handlers_.end() ? found->second : defaultHandler_;
    if (!handler) {
        return;
    }
    // Shared by every copy of the Answer, so copies the handler keeps or passes on still answer
    // only once.
    auto answered = std::make_shared<bool>(false);
    Answer answer = [this, owner = lifetime_.owner(), answered, document = message.document,
                     callbackId = message.callbackId](const Json& value) {
        if (owner.expired() || *answered) {
            return;
        }
        *answered = true;
        // The answer is marked used before this check, so without a callbackId a call just uses it
        // up.
        if (callbackId.isEmpty()) {
            return;
        }
        // The reply goes only to the same document, rechecked against the gate, so a navigation in
        // between drops it.
        whenDocumentIs(document, true, [this, document, callbackId, value] {
            if (const auto webView = webView_.lock()) {
                Json reply = Json::object({{"document", document}, {"responseId", callbackId}});
                reply.set(QStringLiteral("responseData"), value);
                webView->postMessage(reply);
            }
        });
    };
    handler(message.data, std::move(answer));
}

void WebBridge::callHandler(const QString& name, const Json& data, bool trustedOnly) {
    const auto webView = webView_.lock();
    if (!webView) {
        return;
    }
    webView->evaluateJavaScript(kReadDocumentTag, lifetime_.owner(), [this, name, data, trustedOnly](const Json& tag) {
        const auto webView = webView_.lock();
        // A missing, non-string or empty tag leaves no document to address, so nothing is posted.
        if (!webView || !tag.isString() || tag.stringValue().isEmpty() || (trustedOnly && !mainFrameTrusted())) {
            return;
        }
        Json call = Json::object({{"document", tag.stringValue()}, {"handlerName", name}});
        call.set(QStringLiteral("data"), data);
        webView->postMessage(call);
    });
}

} // namespace platform
