#include "platform/web/WebView.h"

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/AppInfo.h"
#include "platform/toolkit/controls/ActivityIndicatorView.h"
#include "platform/toolkit/core/Window.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QPainter>
#include <QTimer>
#include <QtDebug>

#include <algorithm>
#include <thread>

#include <unistd.h>

namespace platform {

namespace {

// The engine's start runs in steps, each on a turn of the event loop of
// its own: the input that came meanwhile, the timers due and the frame
// that shows a new view go in between.
constexpr int kStepGapMs = 1;

// The profile's settings, fixed when the engine starts.
WebProfileSettings& profileSettings() {
    static WebProfileSettings settings;
    return settings;
}

// Why the engine cannot run in this process; empty when it may.
QString engineRefusal() {
    // A process without a GUI application never loads the engine (nothing
    // could be shown), nor one that did not share its graphics contexts
    // before the application was made (the engine would end it).
    if (!QCoreApplication::instance() || !QCoreApplication::instance()->inherits("QGuiApplication")) {
        return QStringLiteral("the application is not a GUI application");
    }
    if (!QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts)) {
        return QStringLiteral("the application does not share its graphics contexts");
    }
    return QString();
}

struct Mapped {
    QLibrary* library = nullptr;
    WebPageBackendFactory factory = nullptr;
    WebEngineStarter starter = nullptr;
    QString failure;
};

// On the mapping thread: maps the module and every library of the engine's
// under it (relocating them takes a fifth of a second and more).
Mapped mapModule(const QString& file) {
    Mapped mapped;
    mapped.library = new QLibrary(file);
    if (!mapped.library->load()) {
        mapped.failure = mapped.library->errorString();
        return mapped;
    }
    mapped.factory = reinterpret_cast<WebPageBackendFactory>(mapped.library->resolve(kWebPageBackendFactoryName));
    mapped.starter = reinterpret_cast<WebEngineStarter>(mapped.library->resolve(kWebEngineStarterName));
    if (!mapped.factory || !mapped.starter) {
        const char* missing = mapped.factory ? kWebEngineStarterName : kWebPageBackendFactoryName;
        mapped.failure = QStringLiteral("%1 has no %2").arg(mapped.library->fileName(), QString::fromLatin1(missing));
    }
    return mapped;
}

} // namespace

// The engine's start, once per process: the module mapped off the main
// thread, then on the main thread in steps, a turn each (the profile,
// which starts the engine's processes, its storage, the scene, then each
// page), for the views that wait or, asked ahead, for a page kept for the
// first view. Main thread only.
struct WebEngineStart {
    enum class State { NotStarted, Mapping, Starting, Started, Unavailable };

    State state = State::NotStarted;
    QLibrary* library = nullptr; // never unloaded: the engine cannot start twice
    WebPageBackendFactory factory = nullptr;
    WebEngineStarter starter = nullptr;
    // The next step while Starting.
    WebEngineStartStep nextStep = WebEngineStartStep::Profile;
    // A page is asked ahead of the next view.
    bool preparing = false;
    bool held = false;
    bool stepScheduled = false;
    // A step goes on off the main thread: resumeStep() comes once it has
    // ended there.
    bool stepPending = false;
    std::vector<WebView*> waiting;
    // The page made ahead, until a view takes it, and whether its web
    // contents are still to be made, on a step of their own.
    std::unique_ptr<WebPageBackend> sparePage;
    bool spareContentsDue = false;

    static WebEngineStart& shared() {
        static WebEngineStart* start = new WebEngineStart(); // lives as long as the process
        return *start;
    }

    // Asks for the engine: maps the module unless that is under way, and
    // goes on with the steps.
    void request() {
        if (state != State::NotStarted) {
            scheduleStep();
            return;
        }
        if (const QString refusal = engineRefusal(); !refusal.isEmpty()) {
            fail(refusal);
            return;
        }
        // The engine's sandbox refuses to run as root (containers, CI) and
        // ends the process instead: as root the engine runs without it. Set
        // here, on the main thread, before the mapping thread runs.
        if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
            qWarning("running as root: web pages are shown without the engine's sandbox");
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        }
        state = State::Mapping;
        // On a later turn: the mapping holds the dynamic loader's lock
        // throughout, which the frame that shows a new view may need (a
        // plugin loaded for its first use), so that frame goes out first.
        QTimer::singleShot(kStepGapMs, QCoreApplication::instance(), [this] { startMapping(); });
    }

    void startMapping() {
        // At the interface's priority: the engine's start waits for it, and
        // a lowered thread on a busy machine takes several times as long,
        // which would put that start later, where a person is more likely
        // to be touching the window (or waiting for a page).
        std::thread([file = WebView::defaultModuleFile()] {
            const Mapped mapped = mapModule(file);
            // Straight to Qt's event loop: this is the process's state, not a
            // piece of anyone's work a test might drop from the main queue.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [mapped] { shared().mapped(mapped); }, Qt::QueuedConnection);
        }).detach();
    }

    void mapped(const Mapped& result) {
        library = result.library;
        if (!result.factory || !result.starter) {
            fail(result.failure);
            return;
        }
        factory = result.factory;
        starter = result.starter;
        state = State::Starting;
        scheduleStep();
    }

    bool wanted() const { return !waiting.empty() || preparing || spareContentsDue; }

    // The next step on a later turn, never in the turn that asked: the
    // frame that shows a new view goes out first. A view that waits does
    // not wait for its screen to stop moving: the engine's start runs
    // beside the slide. A step that goes on off the main thread is asked
    // again once it has ended there.
    void scheduleStep() {
        if (stepScheduled || stepPending || held || (state != State::Starting && state != State::Started)) {
            return;
        }
        stepScheduled = true;
        QTimer::singleShot(kStepGapMs, QCoreApplication::instance(), [this] {
            stepScheduled = false;
            step();
        });
    }

    void resumeStep() {
        stepPending = false;
        scheduleStep();
    }

    // One step, then the next on a later turn while anyone wants the
    // engine: the profile, its storage, the scene, then the page asked
    // ahead and its web contents, then a page for each waiting view (the
    // first takes the one made ahead).
    void step() {
        if (held || !wanted()) {
            return;
        }
        if (state == State::Starting) {
            QString failure;
            switch (starter(
                profileSettings(), nextStep, [this] { resumeStep(); }, &failure)) {
            case WebEngineStepResult::Failed:
                fail(failure);
                return;
            case WebEngineStepResult::Pending:
                stepPending = true;
                return;
            case WebEngineStepResult::Done:
                break;
            }
            if (nextStep == WebEngineStartStep::Profile) {
                nextStep = WebEngineStartStep::Storage;
            } else if (nextStep == WebEngineStartStep::Storage) {
                nextStep = WebEngineStartStep::Scene;
            } else {
                state = State::Started;
            }
            scheduleStep();
            return;
        }
        if (state != State::Started) {
            return;
        }
        if (preparing) {
            preparing = false;
            if (!sparePage) {
                makeSparePage();
            }
        } else if (spareContentsDue) {
            spareContentsDue = false;
            if (sparePage) {
                sparePage->makeContents();
            }
        } else if (WebView* view = nextWaiting()) {
            view->engineStarted(factory);
        }
        scheduleStep();
    }

    // The next waiting view, out of the list (a view that goes meanwhile
    // takes itself out).
    WebView* nextWaiting() {
        if (waiting.empty()) {
            return nullptr;
        }
        WebView* view = waiting.front();
        waiting.erase(waiting.begin());
        return view;
    }

    // Asked ahead, a page is made with nothing to show (which starts its
    // page process) and kept for the first view: a page of its own, with
    // no history.
    void makeSparePage() {
        QString failure;
        sparePage.reset(factory(WebPageEvents(), WebPageContents::Later, &failure));
        if (!sparePage) {
            fail(failure);
            return;
        }
        spareContentsDue = true;
    }

    // Asked ahead of the next view: the engine started, and a page for it.
    void prepare() {
        preparing = true;
        request();
    }

    void fail(const QString& why) {
        state = State::Unavailable;
        qWarning("web pages cannot be shown: %s", qPrintable(why));
        while (WebView* view = nextWaiting()) {
            view->engineUnavailable();
        }
    }

    // A new view: its page on a later turn (making a page, or handing over
    // the one made ahead, keeps the main thread for tens of milliseconds:
    // the frame that shows the new view goes out first), once the engine
    // has started.
    void add(WebView* view) {
        if (state == State::Unavailable) {
            return;
        }
        view->waiting_ = true;
        waiting.push_back(view);
        request();
    }

    void remove(WebView* view) { waiting.erase(std::remove(waiting.begin(), waiting.end(), view), waiting.end()); }

    void setHeld(bool hold) {
        held = hold;
        if (!hold) {
            scheduleStep();
        }
    }
};

QString WebView::defaultModuleFile() {
    return AppDirs::moduleFile(QStringLiteral(KYLUM_WEB_ENGINE_MODULE_NAME),
                               QStringLiteral(KYLUM_WEB_ENGINE_MODULE_BUILT));
}

void WebView::setUserAgent(const QString& userAgent) {
    profileSettings().userAgent = userAgent;
}

void WebView::trustCertificate(const QByteArray& pem) {
    profileSettings().trustedCertificates.push_back(pem);
}

void WebView::mapEngine() {
    WebEngineStart::shared().request();
}

void WebView::prepareEngine() {
    WebEngineStart::shared().prepare();
}

bool WebView::engineLoaded() {
    return WebEngineStart::shared().state == WebEngineStart::State::Started;
}

bool WebView::engineProcessStarted() {
    const WebEngineStart& start = WebEngineStart::shared();
    return start.state == WebEngineStart::State::Started
           || (start.state == WebEngineStart::State::Starting && start.nextStep != WebEngineStartStep::Profile);
}

void WebView::holdEngineForTesting(bool held) {
    WebEngineStart::shared().setHeld(held);
}

WebView::WebView() {
    setBackgroundColor(Color::white());
    indicator_ = View::create<ActivityIndicatorView>(ActivityIndicatorView::Style::Gray);
    addSubview(indicator_);
    WebEngineStart::shared().add(this);
}

WebView::~WebView() {
    WebEngineStart::shared().remove(this);
    lifetime_.destroy();
    page_.reset();
}

void WebView::engineStarted(WebPageBackendFactory factory) {
    waiting_ = false;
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
        setAwaitingFirstFrame(false);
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
        if (!alive()) {
            return;
        }
        // Until the first page's answer comes in (its load has moved on),
        // the engine draws an empty document: blank frames, which would
        // hide the loading state.
        if (progress_ > 0) {
            setAwaitingFirstFrame(false);
        }
        setNeedsDisplay();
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
    if (auto& spare = WebEngineStart::shared().sparePage) {
        page_ = std::move(spare);
        page_->setEvents(std::move(events));
        page_->makeContents();
    } else {
        page_.reset(factory(std::move(events), WebPageContents::Now, &failure));
    }
    if (!page_) {
        WebEngineStart::shared().fail(failure);
        engineUnavailable();
        return;
    }
    updatePageSize();
    for (auto& request : std::exchange(requests_, {})) {
        request.send(*page_);
    }
}

void WebView::engineUnavailable() {
    waiting_ = false;
    requests_.clear();
    setAwaitingFirstFrame(false);
}

void WebView::withPage(RequestKind kind, std::function<void(WebPageBackend&)> send) {
    if (page_) {
        send(*page_);
    } else if (waiting_) {
        requests_.push_back(Request{kind, std::move(send)});
    }
}

void WebView::setAwaitingFirstFrame(bool awaiting) {
    awaitingFirstFrame_ = awaiting;
    if (awaiting) {
        indicator_->startAnimating();
    } else {
        indicator_->stopAnimating();
    }
}

void WebView::loadRequest(const QUrl& url, const WebHeaderFields& headers,
                          std::function<bool(const QUrl&)> headersAllowed) {
    if (!page_ && !waiting_) {
        return;
    }
    if (pageImage().isNull()) {
        setAwaitingFirstFrame(true);
    }
    withPage(RequestKind::Load, [url, headers, headersAllowed = std::move(headersAllowed)](WebPageBackend& page) {
        page.load(url, headers, headersAllowed);
    });
}

void WebView::loadHTMLString(const QString& html, const QUrl& baseUrl) {
    if (!page_ && !waiting_) {
        return;
    }
    if (pageImage().isNull()) {
        setAwaitingFirstFrame(true);
    }
    withPage(RequestKind::Load, [html, baseUrl](WebPageBackend& page) { page.setHtml(html, baseUrl); });
}

void WebView::stopLoading() {
    if (!page_) {
        // Nothing was sent yet: the loads asked are simply not sent.
        std::erase_if(requests_, [](const Request& request) { return request.kind == RequestKind::Load; });
        setAwaitingFirstFrame(false);
        return;
    }
    page_->stop();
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
    // A load asked before the page had a frame is under way until that
    // page shows, whatever the page says in between (a page handed over
    // is not loading for a moment before the asked load starts).
    return awaitingFirstFrame_ || (page_ && page_->isLoading());
}

QUrl WebView::url() const {
    return page_ ? page_->url() : QUrl();
}

void WebView::evaluateJavaScript(const QString& script, Owner owner, std::function<void(const Json&)> done) {
    expectOwner(owner);
    auto answer = [owner, mine = lifetime_.owner(), done = std::move(done)](const QByteArray& json) {
        if (owner.expired() || mine.expired() || !done) {
            return;
        }
        auto value = Json::parse(json);
        done(value.ok() ? value.value() : Json::null());
    };
    withPage(RequestKind::Other,
             [script, answer = std::move(answer)](WebPageBackend& page) { page.runJavaScript(script, answer); });
}

void WebView::addDocumentScript(const QString& name, const QString& source) {
    withPage(RequestKind::Other, [name, source](WebPageBackend& page) { page.addDocumentScript(name, source); });
}

void WebView::postMessage(const Json& message) {
    withPage(RequestKind::Other,
             [text = QString::fromUtf8(message.dump())](WebPageBackend& page) { page.postToChannel(text); });
}

QImage WebView::pageImage() const {
    return page_ ? page_->frame() : QImage();
}

void WebView::draw(QPainter& painter, const QRectF&) {
    const QImage image = pageImage();
    if (!image.isNull() && !awaitingFirstFrame_) {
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
    indicator_->setCenter(bounds().center());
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
