// The web engine module: pages of Qt's web engine drawn into the app's own
// view tree. Each page is a web engine item in a Qt Quick scene that is
// rendered off screen, never in a window of its own; the scene's pixels are
// read after it changes and shown by WebView, so whatever the app draws above
// the page (notices, alerts, sheets) is simply above it in the tree.
#include "platform/web/WebPageBackend.h"

#include <QFile>
#include <QGuiApplication>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlWebChannel>
#include <QQuickItem>
#include <QQuickRenderControl>
#include <QQuickRenderTarget>
#include <QQuickWebEngineProfile>
#include <QQuickWindow>
#include <QSslCertificate>
#include <QTimer>
#include <QWebEngineCertificateError>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNavigationRequest>
#include <QWebEngineScript>
#include <QWebEngineUrlRequestInterceptor>
#include <QWheelEvent>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
namespace {

// The page item (WebPage.qml, in the module's resources), compiled on Qt's
// loader thread: a file, since Qt compiles only what it loads from an
// address off the main thread.
constexpr char kPageComponent[] = "qrc:/kylum/web/WebPage.qml";

class QtWebPage;

// Adds a load's header fields to its main-frame request, and to its
// redirects while they stay where the fields may go. The engine has one
// interceptor per profile: each request goes to the page that claims it.
class HeaderInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
    std::vector<QtWebPage*> pages;
};

// The one profile every page shares, settings fixed by the first page, and
// the one QML engine that makes the pages' items.
struct SharedProfile {
    QQuickWebEngineProfile* profile = nullptr; // lives until the process ends
    QQmlEngine* engine = nullptr;              // likewise
    QQmlComponent* component = nullptr;
    bool storageMade = false;
    // The page whose item the component has begun and not completed: the
    // component makes one item at a time.
    QtWebPage* incomplete = nullptr;
    QList<QSslCertificate> trusted;
    HeaderInterceptor interceptor;
};

SharedProfile& sharedProfile() {
    static SharedProfile shared;
    return shared;
}

// Qt Quick's engine, made on the main thread (a few milliseconds), and the
// page component, which Qt compiles on its loader thread: the import of
// the engine's Qt Quick module loads and registers its plugins there while
// the main thread goes on. `resume` runs once that has ended.
void makeScene(SharedProfile& shared, const std::function<void()>& resume) {
    shared.engine = new QQmlEngine(qApp);
    shared.component = new QQmlComponent(shared.engine, QUrl(QString::fromLatin1(kPageComponent)),
                                         QQmlComponent::Asynchronous, shared.engine);
    if (shared.component->isLoading()) {
        QObject::connect(shared.component, &QQmlComponent::statusChanged, shared.component,
                         [resume](QQmlComponent::Status status) {
                             if (status != QQmlComponent::Loading) {
                                 resume();
                             }
                         });
    }
}

// The profile starts the engine's browser process: the one long stop of
// the main thread, most of it spent waiting for the engine's first helper
// processes to come up.
void makeProfile(SharedProfile& shared, const WebProfileSettings& settings) {
    if (shared.profile) {
        return;
    }
    shared.profile = new QQuickWebEngineProfile(qApp);
    shared.profile->setStorageName(QStringLiteral("kylum"));
    shared.profile->setOffTheRecord(false);
    shared.profile->setHttpUserAgent(settings.userAgent);
    shared.profile->setHttpCacheType(QQuickWebEngineProfile::MemoryHttpCache);
    shared.profile->setPersistentCookiesPolicy(QQuickWebEngineProfile::NoPersistentCookies);
    shared.profile->setUrlRequestInterceptor(&shared.interceptor);
    for (const QByteArray& pem : settings.trustedCertificates) {
        shared.trusted.append(QSslCertificate::fromData(pem, QSsl::Pem));
    }
    // The engine draws in software (it runs without the GPU), and the
    // pixels are read back for every frame: Qt Quick's software renderer
    // draws the scene straight into memory. The engine picks a graphics
    // API of its own when it starts; this choice comes after that, before
    // the first scene.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

// The profile's storage: the engine sets it up (its network context among
// it) when it is first used, which would otherwise be in the call that
// makes the first page's web contents, a long stop of the main thread.
// Clearing the HTTP cache uses it; the cache, kept in memory, is empty
// this early.
void makeStorage(SharedProfile& shared) {
    if (!shared.storageMade) {
        shared.storageMade = true;
        shared.profile->clearHttpCache();
    }
}

WebEngineStepResult startEngine(SharedProfile& shared, const WebProfileSettings& settings, WebEngineStartStep step,
                                const std::function<void()>& resume, QString* failure) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (failure) {
            *failure = QStringLiteral("the web engine needs a QGuiApplication");
        }
        return WebEngineStepResult::Failed;
    }
    makeProfile(shared, settings);
    if (step == WebEngineStartStep::Profile) {
        return WebEngineStepResult::Done;
    }
    if (step == WebEngineStartStep::Storage) {
        makeStorage(shared);
        return WebEngineStepResult::Done;
    }
    if (!shared.engine) {
        makeScene(shared, resume);
    }
    if (shared.component->isLoading()) {
        return WebEngineStepResult::Pending;
    }
    if (!shared.component->isReady()) {
        if (failure) {
            *failure = shared.component->errorString().trimmed();
        }
        return WebEngineStepResult::Failed;
    }
    return WebEngineStepResult::Done;
}

// The bridge's object on the channel: the page calls post(), the app
// answers through deliver.
class ChannelEndpoint : public QObject {
    Q_OBJECT
public:
    std::function<void(const QString&)> received;
public Q_SLOTS:
    void post(const QString& message) {
        if (received) {
            received(message);
        }
    }
Q_SIGNALS:
    void deliver(const QString& message);
};

// The page item's signals, whose types only its meta-object knows.
class PageSignals : public QObject {
    Q_OBJECT
public:
    std::function<void(const QWebEngineLoadingInfo&)> loading;
    std::function<void()> progress;
    std::function<void()> urlChanged;
    std::function<void(QWebEngineCertificateError)> certificateError;
    std::function<void(QWebEngineNavigationRequest&)> navigation;
    std::function<void(int, const QVariant&)> scriptFinished;

    void connectTo(QObject* item) {
        connect(item, SIGNAL(loadingChanged(QWebEngineLoadingInfo)), this,
                SLOT(onLoadingChanged(QWebEngineLoadingInfo)));
        connect(item, SIGNAL(loadProgressChanged()), this, SLOT(onLoadProgressChanged()));
        connect(item, SIGNAL(urlChanged()), this, SLOT(onUrlChanged()));
        connect(item, SIGNAL(certificateError(QWebEngineCertificateError)), this,
                SLOT(onCertificateError(QWebEngineCertificateError)));
        connect(item, SIGNAL(navigationRequested(QWebEngineNavigationRequest*)), this,
                SLOT(onNavigationRequested(QWebEngineNavigationRequest*)));
        connect(item, SIGNAL(scriptFinished(int, QVariant)), this, SLOT(onScriptFinished(int, QVariant)));
    }

public Q_SLOTS:
    void onLoadingChanged(const QWebEngineLoadingInfo& info) { loading(info); }
    void onLoadProgressChanged() { progress(); }
    void onUrlChanged() { urlChanged(); }
    void onCertificateError(const QWebEngineCertificateError& error) { certificateError(error); }
    void onNavigationRequested(QWebEngineNavigationRequest* request) { navigation(*request); }
    void onScriptFinished(int ticket, const QVariant& result) { scriptFinished(ticket, result); }
};

// A page whose item the component has begun: the item gets what the page
// sets up before it completes, as it would from the component's own
// bindings. It makes its web contents as it completes.
class QtWebPage : public WebPageBackend {
public:
    QtWebPage(SharedProfile& profile, std::unique_ptr<QQuickItem> item, WebPageEvents events)
        : profile_(profile), events_(std::move(events)), window_(&renderControl_), item_(std::move(item)) {
        profile_.incomplete = this;
        profile_.interceptor.pages.push_back(this);
        item_->setParentItem(window_.contentItem());
        item_->setProperty("webChannel", QVariant::fromValue(&channel_));
        channel_.registerObject(QStringLiteral("kylumBridge"), &endpoint_);
        // The channel's page-side library, in every main-frame document
        // before the page's own scripts (a page of the web may not load it
        // from the app's resources itself).
        QFile library(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        if (library.open(QIODevice::ReadOnly)) {
            addDocumentScript(QStringLiteral("qwebchannel"), QString::fromUtf8(library.readAll()));
        }
        endpoint_.received = [this](const QString& message) {
            if (events_.channelMessage) {
                events_.channelMessage(message);
            }
        };

        signals_.loading = [this](const QWebEngineLoadingInfo& info) {
            if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
                loading_ = true;
                if (events_.loadStarted) {
                    events_.loadStarted();
                }
            } else {
                finished(info.status() == QWebEngineLoadingInfo::LoadSucceededStatus);
            }
        };
        signals_.progress = [this] {
            if (events_.loadProgress) {
                events_.loadProgress(item_->property("loadProgress").toInt());
            }
        };
        signals_.urlChanged = [this] {
            if (events_.urlChanged) {
                events_.urlChanged(url());
            }
        };
        signals_.certificateError = [this](QWebEngineCertificateError error) {
            const auto chain = error.certificateChain();
            if (!chain.isEmpty() && profile_.trusted.contains(chain.first())) {
                error.acceptCertificate();
            } else {
                error.rejectCertificate();
            }
        };
        // A redirect that leaves where the fields may go is stopped before
        // the engine sends it (with the fields it keeps from the first
        // request), and its address loaded again without them.
        signals_.navigation = [this](QWebEngineNavigationRequest& request) {
            if (!request.isMainFrame()) {
                return;
            }
            navigating_ = request.url();
            if (request.navigationType() == QWebEngineNavigationRequest::RedirectNavigation && pending_
                && !pending_->first && !(pending_->headersAllowed && pending_->headersAllowed(request.url()))) {
                reloadPlain_ = request.url();
                pending_.reset();
                request.reject();
            }
        };
        signals_.scriptFinished = [this](int ticket, const QVariant& result) { scriptFinished(ticket, result); };
        signals_.connectTo(item_.get());

        // Every change of the scene gives a new frame, read once per turn
        // however often it changes.
        grabTimer_.setSingleShot(true);
        grabTimer_.setInterval(0);
        QObject::connect(&grabTimer_, &QTimer::timeout, &signals_, [this] { grab(); });
        const auto changed = [this] {
            // Reading the pixels renders too: that is no new frame.
            if (!grabbing_) {
                grabTimer_.start();
            }
        };
        QObject::connect(&renderControl_, &QQuickRenderControl::renderRequested, &signals_, changed);
        QObject::connect(&renderControl_, &QQuickRenderControl::sceneChanged, &signals_, changed);
    }

    ~QtWebPage() override {
        // The component makes its next item once this one is complete; its
        // web contents, queued as it completes, go with it unmade.
        if (profile_.incomplete == this) {
            profile_.incomplete = nullptr;
            profile_.component->completeCreate();
        }
        auto& pages = profile_.interceptor.pages;
        pages.erase(std::remove(pages.begin(), pages.end(), this), pages.end());
        item_.reset();
    }

    void load(const QUrl& url, const WebHeaderFields& headers,
              std::function<bool(const QUrl&)> headersAllowed) override {
        pending_ = Pending{url, headers, std::move(headersAllowed), true};
        item_->setProperty("url", url);
    }

    void setHtml(const QString& html, const QUrl& baseUrl) override {
        pending_.reset();
        QMetaObject::invokeMethod(item_.get(), "loadHtml", Q_ARG(QString, html), Q_ARG(QUrl, baseUrl));
    }
    void stop() override { QMetaObject::invokeMethod(item_.get(), "stop"); }
    void goBack() override { QMetaObject::invokeMethod(item_.get(), "goBack"); }
    void goForward() override { QMetaObject::invokeMethod(item_.get(), "goForward"); }
    bool canGoBack() const override { return item_->property("canGoBack").toBool(); }
    bool canGoForward() const override { return item_->property("canGoForward").toBool(); }
    bool isLoading() const override { return loading_; }
    QUrl url() const override { return item_->property("url").toUrl(); }

    void runJavaScript(const QString& script, std::function<void(const QByteArray&)> done) override {
        const int ticket = nextTicket_++;
        if (done) {
            scripts_.emplace(ticket, std::move(done));
        }
        QMetaObject::invokeMethod(item_.get(), "runScript", Q_ARG(QVariant, script), Q_ARG(QVariant, ticket));
    }

    void addDocumentScript(const QString& name, const QString& source) override {
        QWebEngineScript script;
        script.setName(name);
        script.setSourceCode(source);
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setRunsOnSubFrames(false);
        QObject* scripts = item_->property("userScripts").value<QObject*>();
        QMetaObject::invokeMethod(scripts, "insert", Q_ARG(QWebEngineScript, script));
    }

    void postToChannel(const QString& message) override { Q_EMIT endpoint_.deliver(message); }

    void setSize(const QSizeF& points, double scale) override {
        scale_ = scale;
        const QSize pixels = (points * scale).toSize();
        window_.resize(pixels);
        item_->setSize(pixels);
        item_->setProperty("zoomFactor", scale);
    }

    QImage frame() const override { return frame_; }

    void touch(Press press, const QPointF& point) override {
        const QPointF at = point * scale_;
        const QEvent::Type type = press == Press::Down ? QEvent::MouseButtonPress
                                  : press == Press::Up ? QEvent::MouseButtonRelease
                                                       : QEvent::MouseMove;
        const Qt::MouseButtons buttons = press == Press::Up ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, window_.mapToGlobal(at), press == Press::Move ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&window_, &event);
    }

    void wheel(const QPointF& point, const QPointF& delta) override {
        const QPointF at = point * scale_;
        const QPoint pixels = (delta * scale_).toPoint();
        QWheelEvent event(at, window_.mapToGlobal(at), pixels, pixels / 10 * 8, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&window_, &event);
    }

    QString profileUserAgent() const override { return profile_.profile->httpUserAgent(); }

    void setEvents(WebPageEvents events) override { events_ = std::move(events); }

    void makeContents() override {
        if (profile_.incomplete != this) {
            return;
        }
        profile_.incomplete = nullptr;
        profile_.component->completeCreate();
        // As it completes, the item queues the call that makes its web
        // contents, which Qt runs before any timer is due: made here, they
        // are part of this call, which the caller placed (and without the
        // slot, the item still makes them itself).
        QMetaObject::invokeMethod(item_.get(), "lazyInitialize", Qt::DirectConnection);
    }

    // The header fields for a main-frame request of this page, or an
    // instruction to stop it; nothing when the request is not this page's.
    struct Decision {
        WebHeaderFields headers;
        bool block = false;
    };
    std::optional<Decision> decide(const QWebEngineUrlRequestInfo& info, bool onlyLoad) {
        if (!pending_ || info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame) {
            return std::nullopt;
        }
        if (pending_->first) {
            if (info.requestUrl() != pending_->url) {
                return std::nullopt;
            }
            pending_->first = false;
            return Decision{pending_->headers, false};
        }
        // A later main-frame request of the same load: a redirect (which the
        // engine may report with the type of the navigation it redirects),
        // or the page moving on before it finished. Either may carry the
        // fields the engine keeps from the first request. The page claims
        // it by the navigation it announced, or as the one load under way.
        if (info.requestUrl() != navigating_ && !onlyLoad) {
            return std::nullopt;
        }
        if (pending_->headersAllowed && pending_->headersAllowed(info.requestUrl())) {
            return Decision{pending_->headers, false};
        }
        // Qt would carry the fields to the new place: stop, then go there
        // again without them.
        reloadPlain_ = info.requestUrl();
        Decision refused{pending_->headers, true};
        for (auto& [name, value] : refused.headers) {
            value.clear();
        }
        pending_.reset();
        return refused;
    }
    // Whether a load with header fields is past its first request.
    bool followingLoad() const { return pending_ && !pending_->first; }

private:
    struct Pending {
        QUrl url;
        WebHeaderFields headers;
        std::function<bool(const QUrl&)> headersAllowed;
        bool first = true;
    };

    void scriptFinished(int ticket, QVariant value) {
        const auto found = scripts_.find(ticket);
        if (found == scripts_.end()) {
            return;
        }
        const std::function<void(const QByteArray&)> done = std::move(found->second);
        scripts_.erase(found);
        if (value.metaType() == QMetaType::fromType<QJSValue>()) {
            value = value.value<QJSValue>().toVariant();
        }
        const QJsonValue json = QJsonValue::fromVariant(value);
        if (json.isUndefined() || json.isNull()) {
            done(QByteArrayLiteral("null"));
            return;
        }
        // Wrapped in an array: QJsonDocument writes only arrays and objects.
        QByteArray text = QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Compact);
        done(text.mid(1, text.size() - 2));
    }

    // The scene is drawn into frame_ itself, kept from one frame to the
    // next: Qt Quick's software renderer repaints only what changed, and no
    // picture is made anew (a page's is megabytes, each new one a page
    // fault every 4 KB).
    void grab() {
        const QSize pixels = window_.size();
        if (pixels.isEmpty()) {
            return;
        }
        if (frame_.size() != pixels) {
            frame_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            frame_.fill(Qt::white);
            window_.setRenderTarget(QQuickRenderTarget::fromPaintDevice(&frame_));
        }
        grabbing_ = true;
        renderControl_.polishItems();
        renderControl_.beginFrame();
        renderControl_.sync();
        renderControl_.render();
        renderControl_.endFrame();
        grabbing_ = false;
        if (events_.frameChanged) {
            events_.frameChanged();
        }
    }

    void finished(bool ok) {
        loading_ = false;
        if (reloadPlain_.isValid()) {
            // The refused redirect: not a failure of the page, which loads on.
            item_->setProperty("url", std::exchange(reloadPlain_, QUrl()));
            return;
        }
        pending_.reset();
        grabTimer_.start();
        if (events_.loadFinished) {
            events_.loadFinished(ok);
        }
    }

    SharedProfile& profile_;
    WebPageEvents events_;
    QQuickRenderControl renderControl_;
    QQuickWindow window_;
    std::unique_ptr<QQuickItem> item_;
    QQmlWebChannel channel_;
    ChannelEndpoint endpoint_;
    PageSignals signals_;
    QTimer grabTimer_;
    QImage frame_;
    double scale_ = 1;
    std::optional<Pending> pending_;
    QUrl navigating_;
    QUrl reloadPlain_;
    std::map<int, std::function<void(const QByteArray&)>> scripts_;
    int nextTicket_ = 0;
    bool loading_ = false;
    bool grabbing_ = false;
};

void HeaderInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info) {
    const bool onlyLoad =
        std::count_if(pages.begin(), pages.end(), [](QtWebPage* page) { return page->followingLoad(); }) == 1;
    for (QtWebPage* page : pages) {
        const std::optional<QtWebPage::Decision> decision = page->decide(info, onlyLoad);
        if (!decision) {
            continue;
        }
        // The engine may still send a redirect it was told to stop: the
        // fields it would carry there are emptied first.
        for (const auto& [name, value] : decision->headers) {
            info.setHttpHeader(name, value);
        }
        if (decision->block) {
            info.block(true);
        }
        return;
    }
}

} // namespace
} // namespace platform

extern "C" Q_DECL_EXPORT platform::WebEngineStepResult
kylum_start_web_engine(const platform::WebProfileSettings& settings, platform::WebEngineStartStep step,
                       const std::function<void()>& resume, QString* failure) {
    return platform::startEngine(platform::sharedProfile(), settings, step, resume, failure);
}

extern "C" Q_DECL_EXPORT platform::WebPageBackend*
kylum_make_web_page(platform::WebPageEvents events, platform::WebPageContents contents, QString* failure) {
    platform::SharedProfile& shared = platform::sharedProfile();
    if (!shared.component || !shared.component->isReady()) {
        if (failure) {
            *failure = QStringLiteral("the web engine's start has not ended");
        }
        return nullptr;
    }
    if (shared.incomplete) {
        shared.incomplete->makeContents();
    }
    std::unique_ptr<QObject> made(shared.component->beginCreate(shared.engine->rootContext()));
    auto* item = qobject_cast<QQuickItem*>(made.get());
    if (!item) {
        if (made) {
            shared.component->completeCreate();
        }
        if (failure) {
            *failure = shared.component->errorString().trimmed();
        }
        return nullptr;
    }
    made.release();
    shared.component->setInitialProperties(item, {{QStringLiteral("profile"), QVariant::fromValue(shared.profile)}});
    auto* page = new platform::QtWebPage(shared, std::unique_ptr<QQuickItem>(item), std::move(events));
    if (contents == platform::WebPageContents::Now) {
        page->makeContents();
    }
    return page;
}

#include "QtWebPageBackend.moc"
