#include "platform/web/WebView.h"

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/AppInfo.h"
#include "platform/ui/core/Window.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QPainter>
#include <QtDebug>

#include <unistd.h>

namespace platform {

namespace {

// The profile's settings, fixed when the first view loads the engine.
WebProfileSettings& profileSettings() {
    static WebProfileSettings settings;
    return settings;
}

// The module is loaded once per process and stays: the engine cannot be
// started twice.
struct LoadedModule {
    std::unique_ptr<QLibrary> library;
    bool tried = false;
    WebPageBackendFactory factory = nullptr;
};

LoadedModule& loadedModule() {
    static LoadedModule module;
    return module;
}

WebPageBackendFactory loadModule() {
    LoadedModule& module = loadedModule();
    if (module.tried) {
        return module.factory;
    }
    module.tried = true;
    // A process without a GUI application never loads the engine (nothing
    // could be shown), nor one that did not share its graphics contexts
    // before the application was made (the engine would end it).
    if (!QCoreApplication::instance() || !QCoreApplication::instance()->inherits("QGuiApplication")) {
        qWarning("web pages cannot be shown: the application is not a GUI application");
        return nullptr;
    }
    if (!QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts)) {
        qWarning("web pages cannot be shown: the application does not share its graphics contexts");
        return nullptr;
    }
    // The engine's sandbox refuses to run as root (containers, CI) and ends
    // the process instead: as root the engine runs without it.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        qWarning("running as root: web pages are shown without the engine's sandbox");
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    module.library = std::make_unique<QLibrary>(WebView::defaultModuleFile()); // never unloaded
    QLibrary* library = module.library.get();
    if (!library->load()) {
        qWarning("web pages cannot be shown: %s", qPrintable(library->errorString()));
        return nullptr;
    }
    module.factory = reinterpret_cast<WebPageBackendFactory>(library->resolve(kWebPageBackendFactoryName));
    if (!module.factory) {
        qWarning("web pages cannot be shown: %s has no %s", qPrintable(library->fileName()),
                 kWebPageBackendFactoryName);
    }
    return module.factory;
}

} // namespace

QString WebView::defaultModuleFile() {
    return AppDirs::moduleFile(QStringLiteral(KYLUM_WEB_ENGINE_MODULE_NAME), QStringLiteral(KYLUM_WEB_ENGINE_MODULE_BUILT));
}

void WebView::setUserAgent(const QString& userAgent) {
    profileSettings().userAgent = userAgent;
}

void WebView::trustCertificate(const QByteArray& pem) {
    profileSettings().trustedCertificates.push_back(pem);
}

bool WebView::engineLoaded() {
    return loadedModule().factory != nullptr;
}

WebView::WebView() {
    setBackgroundColor(Color::white());
    WebPageBackendFactory factory = loadModule();
    if (!factory) {
        return;
    }
    // The page reports on the main thread; a report for a view that is gone
    // finds its lifetime ended.
    const Owner owner = lifetime_.owner();
    auto alive = [owner] { return !owner.expired(); };
    WebPageEvents events;
    events.loadStarted = [this, alive] {
        if (!alive()) {
            return;
        }
        progress_ = 0;
        if (auto d = delegate()) {
            d->webViewDidStartLoad(*this);
        }
    };
    events.loadProgress = [this, alive](int percent) {
        if (!alive()) {
            return;
        }
        progress_ = percent;
        if (auto d = delegate()) {
            d->webViewDidProgress(*this, percent);
        }
    };
    events.loadFinished = [this, alive](bool ok) {
        if (!alive()) {
            return;
        }
        if (auto d = delegate()) {
            ok ? d->webViewDidFinishLoad(*this) : d->webViewDidFailLoad(*this);
        }
    };
    events.urlChanged = [this, alive](const QUrl&) {
        if (!alive()) {
            return;
        }
        if (auto d = delegate()) {
            d->webViewDidChangeURL(*this);
        }
    };
    events.frameChanged = [this, alive] {
        if (alive()) {
            setNeedsDisplay();
        }
    };
    events.channelMessage = [this, alive](const QString& message) {
        if (!alive()) {
            return;
        }
        if (auto d = delegate()) {
            d->webViewDidReceiveMessage(*this, message);
        }
    };
    QString failure;
    page_.reset(factory(profileSettings(), std::move(events), &failure));
    if (!page_) {
        qWarning("web pages cannot be shown: %s", qPrintable(failure));
    }
}

WebView::~WebView() {
    lifetime_.destroy();
    page_.reset();
}

void WebView::loadRequest(const QUrl& url, const WebHeaderFields& headers,
                          std::function<bool(const QUrl&)> headersAllowed) {
    if (page_) {
        page_->load(url, headers, std::move(headersAllowed));
    }
}

void WebView::loadHTMLString(const QString& html, const QUrl& baseUrl) {
    if (page_) {
        page_->setHtml(html, baseUrl);
    }
}

void WebView::stopLoading() {
    if (page_) {
        page_->stop();
    }
}

void WebView::goBack() {
    if (page_) {
        page_->goBack();
    }
}

void WebView::goForward() {
    if (page_) {
        page_->goForward();
    }
}

bool WebView::canGoBack() const {
    return page_ && page_->canGoBack();
}

bool WebView::canGoForward() const {
    return page_ && page_->canGoForward();
}

bool WebView::isLoading() const {
    return page_ && page_->isLoading();
}

QUrl WebView::url() const {
    return page_ ? page_->url() : QUrl();
}

void WebView::evaluateJavaScript(const QString& script, Owner owner, std::function<void(const Json&)> done) {
    expectOwner(owner);
    if (!page_) {
        return;
    }
    page_->runJavaScript(script, [owner, mine = lifetime_.owner(), done = std::move(done)](const QByteArray& json) {
        if (owner.expired() || mine.expired() || !done) {
            return;
        }
        auto value = Json::parse(json);
        done(value.ok() ? value.value() : Json::null());
    });
}

void WebView::addDocumentScript(const QString& name, const QString& source) {
    if (page_) {
        page_->addDocumentScript(name, source);
    }
}

void WebView::postMessage(const Json& message) {
    if (page_) {
        page_->postToChannel(QString::fromUtf8(message.dump()));
    }
}

QImage WebView::pageImage() const {
    return page_ ? page_->frame() : QImage();
}

void WebView::draw(QPainter& painter, const QRectF&) {
    const QImage image = pageImage();
    if (!image.isNull()) {
        painter.drawImage(QRectF(QPointF(0, 0), bounds().size()), image);
    }
}

void WebView::updatePageSize() {
    if (page_ && !bounds().size().isEmpty()) {
        page_->setSize(bounds().size(), window() ? window()->scale() : AppInfo::shared().screen().scale);
    }
}

void WebView::sizeDidChange(const QSizeF&) {
    updatePageSize();
}

void WebView::didMoveToWindow() {
    updatePageSize();
}

void WebView::sendTouch(WebPageBackend::Press press, const TouchSet& touches) {
    if (!page_ || touches.empty()) {
        return;
    }
    page_->touch(press, touches.front()->locationIn(this));
}

void WebView::touchesBegan(const TouchSet& touches, const TouchEvent&) {
    sendTouch(WebPageBackend::Press::Down, touches);
}

void WebView::touchesMoved(const TouchSet& touches, const TouchEvent&) {
    sendTouch(WebPageBackend::Press::Move, touches);
}

void WebView::touchesEnded(const TouchSet& touches, const TouchEvent&) {
    sendTouch(WebPageBackend::Press::Up, touches);
}

void WebView::touchesCancelled(const TouchSet& touches, const TouchEvent&) {
    sendTouch(WebPageBackend::Press::Up, touches);
}

} // namespace platform
