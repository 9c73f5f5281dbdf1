// The web engine module: pages of Qt's web engine drawn into the app's own
// view tree. Each page lives in a web widget that is never put on screen;
// the widget's pixels are read after it repaints and shown by WebView, so
// whatever the app draws above the page (notices, alerts, sheets) is simply
// above it in the tree.
#include "platform/web/WebPageBackend.h"

#include <QApplication>
#include <QChildEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QMouseEvent>
#include <QPointer>
#include <QSslCertificate>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineCertificateError>
#include <QWebEngineHistory>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <QWheelEvent>

#include <memory>
#include <optional>

namespace platform {
namespace {

// The one profile every page shares: settings fixed by the first page.
struct SharedProfile {
    QWebEngineProfile* profile = nullptr; // lives until the process ends
    QList<QSslCertificate> trusted;
};

SharedProfile& sharedProfile(const WebProfileSettings& settings) {
    static SharedProfile shared;
    if (!shared.profile) {
        shared.profile = new QWebEngineProfile(QStringLiteral("kylum"), qApp);
        shared.profile->setHttpUserAgent(settings.userAgent);
        shared.profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        shared.profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        for (const QByteArray& pem : settings.trustedCertificates) {
            shared.trusted.append(QSslCertificate::fromData(pem, QSsl::Pem));
        }
    }
    return shared;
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

class QtWebPage;

// A page that asks its owner before the main frame follows a redirect.
class RedirectCheckingPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;
    std::function<bool(const QUrl&)> acceptRedirect;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (isMainFrame && type == NavigationTypeRedirect && acceptRedirect) {
            return acceptRedirect(url);
        }
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }
};

// Adds the load's header fields to its main-frame request, and to its
// redirects while they stay where the fields may go.
class HeaderInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    explicit HeaderInterceptor(QtWebPage& page) : page_(page) {}
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

private:
    QtWebPage& page_;
};

class QtWebPage : public WebPageBackend {
public:
    QtWebPage(SharedProfile& profile, WebPageEvents events)
        : profile_(profile), events_(std::move(events)), interceptor_(*this) {
        view_ = std::make_unique<QWebEngineView>();
        view_->setAttribute(Qt::WA_DontShowOnScreen);
        auto* page = new RedirectCheckingPage(profile.profile, view_.get());
        // A redirect that leaves where the fields may go is stopped before
        // the engine sends it (with the fields it keeps from the first
        // request), and its address loaded again without them.
        page->acceptRedirect = [this](const QUrl& url) {
            if (!pending_ || pending_->first || (pending_->headersAllowed && pending_->headersAllowed(url))) {
                return true;
            }
            reloadPlain_ = url;
            pending_.reset();
            return false;
        };
        page_ = page;
        page_->setUrlRequestInterceptor(&interceptor_);
        view_->setPage(page_);
        page_->settings()->setAttribute(QWebEngineSettings::ScrollAnimatorEnabled, false);
        page_->setWebChannel(&channel_);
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

        QObject::connect(page_, &QWebEnginePage::loadStarted, page_, [this] {
            loading_ = true;
            if (events_.loadStarted) {
                events_.loadStarted();
            }
        });
        QObject::connect(page_, &QWebEnginePage::loadProgress, page_, [this](int percent) {
            if (events_.loadProgress) {
                events_.loadProgress(percent);
            }
        });
        QObject::connect(page_, &QWebEnginePage::loadFinished, page_, [this](bool ok) { finished(ok); });
        QObject::connect(page_, &QWebEnginePage::urlChanged, page_, [this](const QUrl& url) {
            if (events_.urlChanged) {
                events_.urlChanged(url);
            }
        });
        QObject::connect(page_, &QWebEnginePage::certificateError, page_, [this](QWebEngineCertificateError error) {
            const auto chain = error.certificateChain();
            if (!chain.isEmpty() && profile_.trusted.contains(chain.first())) {
                error.acceptCertificate();
            } else {
                error.rejectCertificate();
            }
        });
        // A page that opens a window keeps it in this page.
        QObject::connect(page_, &QWebEnginePage::newWindowRequested, page_,
                         [this](QWebEngineNewWindowRequest& request) { page_->load(request.requestedUrl()); });
        // Every repaint of the page's widget gives a new frame, read once per
        // turn however often it repaints.
        grabTimer_.setSingleShot(true);
        grabTimer_.setInterval(0);
        QObject::connect(&grabTimer_, &QTimer::timeout, page_, [this] { grab(); });
        view_->installEventFilter(&repaintWatcher_);
        repaintWatcher_.page = this;
        view_->show();
        watchRenderWidget();
    }

    ~QtWebPage() override {
        page_->setUrlRequestInterceptor(nullptr);
        view_.reset();
    }

    void load(const QUrl& url, const WebHeaderFields& headers, std::function<bool(const QUrl&)> headersAllowed) override {
        pending_ = Pending{url, headers, std::move(headersAllowed), true};
        page_->load(url);
    }

    void setHtml(const QString& html, const QUrl& baseUrl) override {
        pending_.reset();
        page_->setHtml(html, baseUrl);
    }
    void stop() override { page_->triggerAction(QWebEnginePage::Stop); }
    void goBack() override { page_->triggerAction(QWebEnginePage::Back); }
    void goForward() override { page_->triggerAction(QWebEnginePage::Forward); }
    bool canGoBack() const override { return page_->history()->canGoBack(); }
    bool canGoForward() const override { return page_->history()->canGoForward(); }
    bool isLoading() const override { return loading_; }
    QUrl url() const override { return page_->url(); }

    void runJavaScript(const QString& script, std::function<void(const QByteArray&)> done) override {
        page_->runJavaScript(script, [done = std::move(done)](const QVariant& value) {
            if (!done) {
                return;
            }
            const QJsonValue json = QJsonValue::fromVariant(value);
            if (json.isUndefined() || json.isNull()) {
                done(QByteArrayLiteral("null"));
                return;
            }
            // Wrapped in an array: QJsonDocument writes only arrays and objects.
            QByteArray text = QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Compact);
            done(text.mid(1, text.size() - 2));
        });
    }

    void addDocumentScript(const QString& name, const QString& source) override {
        QWebEngineScript script;
        script.setName(name);
        script.setSourceCode(source);
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setRunsOnSubFrames(false);
        page_->scripts().insert(script);
    }

    void postToChannel(const QString& message) override { Q_EMIT endpoint_.deliver(message); }

    void setSize(const QSizeF& points, double scale) override {
        scale_ = scale;
        view_->resize((points * scale).toSize());
        page_->setZoomFactor(scale);
    }

    QImage frame() const override { return frame_; }

    void touch(Press press, const QPointF& point) override {
        QWidget* target = inputTarget();
        const QPointF at = point * scale_;
        const QEvent::Type type = press == Press::Down ? QEvent::MouseButtonPress
                                  : press == Press::Up ? QEvent::MouseButtonRelease
                                                       : QEvent::MouseMove;
        const Qt::MouseButtons buttons = press == Press::Up ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, target->mapToGlobal(at), press == Press::Move ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

    void wheel(const QPointF& point, const QPointF& delta) override {
        QWidget* target = inputTarget();
        const QPointF at = point * scale_;
        const QPoint pixels = (delta * scale_).toPoint();
        QWheelEvent event(at, target->mapToGlobal(at), pixels, pixels / 10 * 8, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    }

    QString profileUserAgent() const override { return profile_.profile->httpUserAgent(); }

    // The header fields for a main-frame request, or an instruction to stop it.
    struct Decision {
        WebHeaderFields headers;
        bool block = false;
    };
    Decision decide(const QWebEngineUrlRequestInfo& info) {
        if (!pending_ || info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame) {
            return {};
        }
        if (pending_->first) {
            if (info.requestUrl() != pending_->url) {
                return {};
            }
            pending_->first = false;
            return {pending_->headers, false};
        }
        // A later main-frame request of the same load: a redirect (which the
        // engine reports with the type of the navigation it redirects), or
        // the page moving on before it finished. Either may carry the
        // fields the engine keeps from the first request.
        if (pending_->headersAllowed && pending_->headersAllowed(info.requestUrl())) {
            return {pending_->headers, false};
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

private:
    struct Pending {
        QUrl url;
        WebHeaderFields headers;
        std::function<bool(const QUrl&)> headersAllowed;
        bool first = true;
    };

    struct RepaintWatcher : public QObject {
        QtWebPage* page = nullptr;
        bool eventFilter(QObject* watched, QEvent* event) override {
            switch (event->type()) {
            case QEvent::Paint:
            case QEvent::UpdateRequest:
                // Reading the pixels paints too: that is no new frame.
                if (!page->grabbing_) {
                    page->grabTimer_.start();
                }
                break;
            case QEvent::ChildAdded:
                QTimer::singleShot(0, page->page_, [p = page] { p->watchRenderWidget(); });
                break;
            default:
                break;
            }
            return false;
        }
    };

    // The engine draws into a child widget that it makes (and may remake).
    void watchRenderWidget() {
        for (QWidget* child : view_->findChildren<QWidget*>()) {
            child->removeEventFilter(&repaintWatcher_);
            child->installEventFilter(&repaintWatcher_);
        }
    }

    QWidget* inputTarget() const {
        QWidget* proxy = view_->focusProxy();
        return proxy ? proxy : view_.get();
    }

    void grab() {
        if (view_->size().isEmpty()) {
            return;
        }
        grabbing_ = true;
        frame_ = view_->grab().toImage();
        grabbing_ = false;
        frame_.setDevicePixelRatio(scale_);
        if (events_.frameChanged) {
            events_.frameChanged();
        }
    }

    void finished(bool ok) {
        loading_ = false;
        if (reloadPlain_.isValid()) {
            // The refused redirect: not a failure of the page, which loads on.
            const QUrl url = std::exchange(reloadPlain_, QUrl());
            page_->load(url);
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
    HeaderInterceptor interceptor_;
    std::unique_ptr<QWebEngineView> view_;
    QWebEnginePage* page_ = nullptr; // owned by the view
    QWebChannel channel_;
    ChannelEndpoint endpoint_;
    RepaintWatcher repaintWatcher_;
    QTimer grabTimer_;
    QImage frame_;
    double scale_ = 1;
    std::optional<Pending> pending_;
    QUrl reloadPlain_;
    bool loading_ = false;
    bool grabbing_ = false;

    friend class HeaderInterceptor;
    friend struct RepaintWatcher;
};

void HeaderInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info) {
    const QtWebPage::Decision decision = page_.decide(info);
    // The engine may still send a redirect it was told to stop: the fields
    // it would carry there are emptied first.
    for (const auto& [name, value] : decision.headers) {
        info.setHttpHeader(name, value);
    }
    if (decision.block) {
        info.block(true);
    }
}

} // namespace
} // namespace platform

extern "C" Q_DECL_EXPORT platform::WebPageBackend* kylum_make_web_page(const platform::WebProfileSettings& settings,
                                                                       platform::WebPageEvents events,
                                                                       QString* failure) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        if (failure) {
            *failure = QStringLiteral("the web engine needs a QApplication");
        }
        return nullptr;
    }
    return new platform::QtWebPage(platform::sharedProfile(settings), std::move(events));
}

#include "QtWebPageBackend.moc"
