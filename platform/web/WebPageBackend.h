#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>
#include <utility>
#include <vector>

namespace platform {

// What the web engine module offers WebView. The module is the one part of
// the app that links Qt's web engine, a very large library: it is a shared
// module of its own, loaded when the first web view is made, so that no
// start pays for mapping it. Both sides are built together, by the same
// compiler, from this header. Main thread only.

using WebHeaderFields = std::vector<std::pair<QByteArray, QByteArray>>;

// The engine's reports to the view that owns a page. Each is set by the
// view before the page is used.
struct WebPageEvents {
    std::function<void()> loadStarted;
    std::function<void(int percent)> loadProgress;
    std::function<void(bool ok)> loadFinished;
    std::function<void(const QUrl& url)> urlChanged;
    // New pixels are ready (frame() has them).
    std::function<void()> frameChanged;
    // A message a page posted on the bridge channel, as it came (JSON text).
    std::function<void(const QString& message)> channelMessage;
};

// Settings of the one profile every page shares, fixed by the first page.
struct WebProfileSettings {
    QString userAgent;
    // Certificates (PEM) accepted although no authority vouches for them:
    // test servers on loopback. Empty in the app.
    std::vector<QByteArray> trustedCertificates;
};

class WebPageBackend {
public:
    virtual ~WebPageBackend() = default;

    // Loads `url`. `headers` go with the main-frame request of this load
    // only, and with its redirects while `headersAllowed` accepts the
    // address; a redirect it refuses is cancelled and the address it led to
    // is loaded again without them.
    virtual void load(const QUrl& url, const WebHeaderFields& headers,
                      std::function<bool(const QUrl&)> headersAllowed) = 0;
    virtual void setHtml(const QString& html, const QUrl& baseUrl) = 0;
    virtual void stop() = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    virtual bool isLoading() const = 0;
    // The main frame's address: the last committed navigation.
    virtual QUrl url() const = 0;

    // Runs `script` in the page's main frame; `done` gets the completion
    // value as JSON text ("null" for none) on a later turn, unless the page
    // is gone first.
    virtual void runJavaScript(const QString& script, std::function<void(const QByteArray& json)> done) = 0;
    // A script run at the creation of every main-frame document, before the
    // page's own scripts, in the page's world.
    virtual void addDocumentScript(const QString& name, const QString& source) = 0;
    // Hands a JSON text to the page's side of the bridge channel.
    virtual void postToChannel(const QString& message) = 0;

    // The page's size in points, drawn at `scale` pixels a point.
    virtual void setSize(const QSizeF& points, double scale) = 0;
    // The last frame, `scale` pixels a point at a device pixel ratio of 1
    // (may be null before the first). The next frame is drawn over the same
    // pixels: copy them to keep them.
    virtual QImage frame() const = 0;
    // A finger (the left button) at `point` (in points) going down, moving
    // or lifting; wheel scrolling by `delta` points.
    enum class Press { Down, Move, Up };
    virtual void touch(Press press, const QPointF& point) = 0;
    virtual void wheel(const QPointF& point, const QPointF& delta) = 0;

    virtual QString profileUserAgent() const = 0;

    // The reports go to `events` from now on: a page made ahead of its view
    // is handed to it.
    virtual void setEvents(WebPageEvents events) = 0;
    // Makes the page's web contents where its factory left them for later;
    // nothing otherwise.
    virtual void makeContents() = 0;
};

// The engine's start, in steps each of which the caller runs on a turn of
// its own, in this order, so that input is handled between them: the
// profile, which starts the engine's browser process (the one long stop, so
// it comes as early as it may), then the profile's storage (set up on its
// first use, which would otherwise be the first page's), then the scene
// that makes the pages' items: Qt Quick's engine made on the main thread,
// and the page component compiled on Qt's loader thread. That step
// answers Pending while the compilation is under way: `resume` runs on the
// main thread once it has ended, and the caller then asks for the step
// again. Failed (with the reason in `failure`) when the engine cannot run.
enum class WebEngineStartStep { Profile, Storage, Scene };
enum class WebEngineStepResult { Done, Pending, Failed };
using WebEngineStarter = WebEngineStepResult (*)(const WebProfileSettings& profile, WebEngineStartStep step,
                                                 const std::function<void()>& resume, QString* failure);
inline constexpr const char* kWebEngineStarterName = "kylum_start_web_engine";

// Makes a page once the engine's start has ended. Its web contents, most
// of the work (over ten milliseconds of the main thread), are made now, or
// with WebPageContents::Later by the page's makeContents() on a turn of
// their own: a page made ahead is made in two turns. Answers null (with the
// reason in `failure`) when the engine cannot run in this process.
enum class WebPageContents { Now, Later };
using WebPageBackendFactory = WebPageBackend* (*)(WebPageEvents events, WebPageContents contents, QString* failure);
inline constexpr const char* kWebPageBackendFactoryName = "kylum_make_web_page";

} // namespace platform
