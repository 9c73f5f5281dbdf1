// A page bundled with the benchmark, opened in the web screen again and
// again: from the push to the end of the page's load, and to the first
// frame of our window that shows the page (its background and its
// heading's text). The reference, in the same run,
// is a bare web engine item of the same pixel size and zoom, in an
// off-screen Qt Quick scene, loading the same page: to the end of its load,
// and to the first change of its scene that shows the page (read back with
// grabWindow(), as the page's module reads its frames).
//
// Both sides are timed on the real event loop and the real clock; a step
// counts as reached when the loop next goes idle after it, or, for the
// reference's load, at its signal. The push is not animated, so the
// figures hold the engine's and our path's work and not the slide. The
// first open of each side, which starts the engine's processes, is
// reported apart (first_*_ms).
#include "frame/KYViewController.h"
#include "platform/foundation/AppIdentity.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/core/Window.h"
#include "platform/ui/core/WindowHost.h"
#include "platform/ui/navigation/NavigationController.h"
#include "platform/web/WebView.h"
#include "support/FrameStats.h"
#include "web/KYWebViewController.h"

#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickRenderControl>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWebEngineLoadingInfo>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kOpens = 25;
constexpr int kStepTimeoutMs = 30000;
constexpr double kScale = 2;
constexpr QSizeF kScreenPoints{375, 667};
// Where the page's own background shows: near the bottom right corner of
// the page, away from its text.
constexpr QPointF kProbeFromBottomRight{6, 6};
// Where the page's heading is, in points from the page's top left corner.
constexpr QRectF kHeadingBand{16, 16, 280, 44};
const QColor kPageColour(0x2E, 0x8B, 0x57);

const char kPageHtml[] = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><meta name="viewport" content="width=device-width">
<title>亲子共读</title>
<style>
html, body { margin: 0; height: 100%; background: #2e8b57; color: #fff; font: 16px sans-serif; }
section { padding: 12px 16px; }
h1 { font-size: 20px; }
li { margin: 6px 0; }
</style></head>
<body><section>
<h1>和宝宝一起认识颜色和形状</h1>
<p>每天十五分钟，和孩子一起读一本书、玩一个游戏。</p>
<ul>
<li>红色的苹果，圆圆的。</li><li>黄色的香蕉，弯弯的。</li><li>绿色的树叶，尖尖的。</li>
<li>蓝色的天空，大大的。</li><li>白色的云朵，软软的。</li><li>黑色的小猫，喵喵叫。</li>
</ul>
<p id="done">读完了，给宝宝一个拥抱。</p>
</section></body></html>
)";

// The page, written once into a folder of its own.
const QUrl& pageUrl() {
    static QTemporaryDir folder;
    static const QUrl url = [] {
        const QString path = folder.path() + QStringLiteral("/page.html");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(kPageHtml) < 0) {
            std::fprintf(stderr, "cannot write the page\n");
            std::exit(1);
        }
        return QUrl::fromLocalFile(path);
    }();
    return url;
}

// Whether `image` shows the page in `page` (device pixels): its background
// near the bottom right corner and, in the band of its heading, the white
// of the heading's text. A frame of the background alone is not yet the
// page a person came for.
bool showsPage(const QImage& image, const QRectF& page, double scale) {
    const auto near = [](QRgb seen, QColor wanted, int slack) {
        return std::abs(qRed(seen) - wanted.red()) <= slack && std::abs(qGreen(seen) - wanted.green()) <= slack &&
               std::abs(qBlue(seen) - wanted.blue()) <= slack;
    };
    const QPoint probe = (page.bottomRight() - kProbeFromBottomRight * scale).toPoint();
    if (image.isNull() || !image.rect().contains(probe) || !near(image.pixel(probe), kPageColour, 3)) {
        return false;
    }
    const QRect band = QRectF(page.topLeft() + kHeadingBand.topLeft() * scale, kHeadingBand.size() * scale)
                           .toAlignedRect()
                           .intersected(image.rect());
    const QImage pixels = image.copy(band).convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            if (near(line[x], Qt::white, 16)) {
                return true;
            }
        }
    }
    return false;
}

// Runs the loop until `done` holds, checking it each time the loop is
// about to wait; false after the timeout.
bool runUntil(const std::function<bool()>& done) {
    if (done()) {
        return true;
    }
    QEventLoop loop;
    auto* dispatcher = QAbstractEventDispatcher::instance();
    const auto check = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    bool timedOut = false;
    QTimer::singleShot(kStepTimeoutMs, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    loop.exec();
    QObject::disconnect(check);
    return !timedOut && done();
}

double msSince(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double, std::milli>(end - start).count();
}

struct OpenTimes {
    double loadMs = 0;
    double frameMs = 0;
};

void report(benchmark::State& state, const std::vector<OpenTimes>& opens, const OpenTimes& first) {
    std::vector<double> load;
    std::vector<double> frame;
    for (const OpenTimes& o : opens) {
        load.push_back(o.loadMs);
        frame.push_back(o.frameMs);
    }
    state.counters["load_p50_ms"] = bench::FrameStats::percentile(load, 0.5);
    state.counters["load_p99_ms"] = bench::FrameStats::percentile(load, 0.99);
    state.counters["frame_p50_ms"] = bench::FrameStats::percentile(frame, 0.5);
    state.counters["frame_p99_ms"] = bench::FrameStats::percentile(frame, 0.99);
    state.counters["first_load_ms"] = first.loadMs;
    state.counters["first_frame_ms"] = first.frameMs;
}

// The app's side: a window in its desktop host with a navigation stack,
// as the app shows it.
class Screens {
public:
    Screens() {
        window_->setRootViewController(nav_);
        host_.show();
        window_->makeKeyAndVisible();
    }

    std::optional<OpenTimes> open() {
        auto screen = KYWebViewController::initWithURL(pageUrl().toString());
        const Clock::time_point start = Clock::now();
        nav_->push(screen, false);
        std::optional<Clock::time_point> loaded;
        std::optional<Clock::time_point> shown;
        bool seenLoading = false;
        const bool reached = runUntil([&] {
            if (!screen->isViewLoaded()) {
                return false;
            }
            const auto& page = screen->webview();
            if (page->isLoading()) {
                seenLoading = true;
            } else if (seenLoading && !loaded) {
                loaded = Clock::now();
            }
            if (!shown && showsPage(host_.backingImage(), pageRect(*page), kScale)) {
                shown = Clock::now();
            }
            return loaded && shown;
        });
        std::optional<OpenTimes> times;
        if (reached) {
            times = OpenTimes{msSince(start, *loaded), msSince(start, *shown)};
        }
        // Back to the root, and its pixels in the window again, before the
        // next open.
        nav_->pop(false);
        screen.reset();
        runUntil([&] { return !showsPage(host_.backingImage(), pageRect(), kScale); });
        return times;
    }

private:
    // The page's area of the window, in device pixels.
    static QRectF pageRect(const platform::View& page) {
        return QRectF(page.convertPointTo(QPointF(0, 0), nullptr) * kScale, page.bounds().size() * kScale);
    }
    // Where the page was: the whole window but the bars.
    static QRectF pageRect() {
        const double top = KYWebViewController::kStatusBarHeight + KYWebViewController::kNavigationBarHeight;
        return QRectF(0, top * kScale, kScreenPoints.width() * kScale, (kScreenPoints.height() - top) * kScale);
    }

    std::shared_ptr<platform::Window> window_ =
        std::make_shared<platform::Window>(platform::ScreenMetrics{kScreenPoints.width(), kScreenPoints.height(), kScale});
    std::shared_ptr<platform::NavigationController> nav_ =
        std::make_shared<platform::NavigationController>(std::make_shared<KYViewController>());
    platform::WindowHost host_{window_};
};

// Signals of the reference's item, whose types only its meta-object knows.
class BareSignals : public QObject {
    Q_OBJECT
public:
    bool loaded = false;
public Q_SLOTS:
    void loadingChanged(const QWebEngineLoadingInfo& info) {
        if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus) {
            loaded = true;
        }
    }
};

// The reference: a bare item of the engine's, the size of the web screen's
// page in pixels, at the same zoom, in a scene drawn in software as the
// page's module draws it.
std::optional<OpenTimes> openBare() {
    static QQmlEngine* engine = new QQmlEngine(qApp);
    static QQmlComponent* component = [] {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        auto* made = new QQmlComponent(engine, engine);
        made->setData("import QtWebEngine\nWebEngineView {}", QUrl());
        return made;
    }();
    // The page area of the web screen: below the status and navigation bars.
    const QSizeF points(kScreenPoints.width(),
                        kScreenPoints.height() - KYWebViewController::kStatusBarHeight -
                            KYWebViewController::kNavigationBarHeight);
    std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem*>(component->create()));
    if (!view) {
        std::fprintf(stderr, "%s\n", qPrintable(component->errorString()));
        return std::nullopt;
    }
    QQuickRenderControl control;
    auto window = std::make_unique<QQuickWindow>(&control);
    view->setParentItem(window->contentItem());
    window->resize((points * kScale).toSize());
    view->setSize((points * kScale).toSize());
    view->setProperty("zoomFactor", kScale);

    bool changed = false;
    QObject::connect(&control, &QQuickRenderControl::renderRequested, [&] { changed = true; });
    QObject::connect(&control, &QQuickRenderControl::sceneChanged, [&] { changed = true; });
    BareSignals signals;
    QObject::connect(view.get(), SIGNAL(loadingChanged(QWebEngineLoadingInfo)), &signals,
                     SLOT(loadingChanged(QWebEngineLoadingInfo)));

    std::optional<Clock::time_point> loaded;
    std::optional<Clock::time_point> shown;
    const Clock::time_point start = Clock::now();
    view->setProperty("url", pageUrl());
    const bool reached = runUntil([&] {
        if (!loaded && signals.loaded) {
            loaded = Clock::now();
        }
        if (!shown && changed) {
            changed = false;
            const QImage frame = window->grabWindow();
            changed = false;
            if (showsPage(frame, QRectF(frame.rect()), kScale)) {
                shown = Clock::now();
            }
        }
        return loaded && shown;
    });
    view.reset();
    window.reset();
    if (!reached) {
        return std::nullopt;
    }
    return OpenTimes{msSince(start, *loaded), msSince(start, *shown)};
}

void BM_WebScreenOpensABundledPage(benchmark::State& state) {
    Screens screens;
    std::vector<OpenTimes> opens;
    OpenTimes first;
    for (auto _ : state) {
        const auto cold = screens.open();
        if (!cold) {
            state.SkipWithError("the page did not load or show in the web screen");
            return;
        }
        first = *cold;
        for (int i = 0; i < kOpens; ++i) {
            const auto times = screens.open();
            if (!times) {
                state.SkipWithError("the page did not load or show in the web screen");
                return;
            }
            opens.push_back(*times);
        }
    }
    report(state, opens, first);
}
BENCHMARK(BM_WebScreenOpensABundledPage)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_BareWebEngineItemLoadsTheSamePage(benchmark::State& state) {
    std::vector<OpenTimes> opens;
    OpenTimes first;
    for (auto _ : state) {
        const auto cold = openBare();
        if (!cold) {
            state.SkipWithError("the page did not load or show in the bare view");
            return;
        }
        first = *cold;
        for (int i = 0; i < kOpens; ++i) {
            const auto times = openBare();
            if (!times) {
                state.SkipWithError("the page did not load or show in the bare view");
                return;
            }
            opens.push_back(*times);
        }
    }
    report(state, opens, first);
}
BENCHMARK(BM_BareWebEngineItemLoadsTheSamePage)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The engine's sandbox refuses to run as root (containers, CI).
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QGuiApplication app(argc, argv);
    platform::AppIdentity::set({QStringLiteral("kylum-bench"), QStringLiteral("KYLUM_BENCH_")});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#include "WebScreenBench.moc"
