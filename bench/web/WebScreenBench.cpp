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
//
// The first page of a run (BM_FirstPageOfARun) is measured in processes of
// its own, this program started again for each (--first-page-runs=N
// rounds, 8 by default): from the tap (an animated push, as in the app) to
// the first change of the window, to the page shown and to its load's end.
// The app's side runs in the app's own desktop window host and opens the
// page either at once after its first frame ("cold": the engine starts
// for the page) or once the engine has started in the first pause after
// the first frame, as the app does, and a second more has passed
// ("warm"). The bare side makes its first item at the tap (cold: the
// engine starts for it), or makes it ahead, empty, and loads the page in
// it a second later (warm, as the app's pause does); its first change is
// its scene's first frame. The rounds take the four sides in turn.
#include "kit/KYViewController.h"
#include "platform/foundation/AppIdentity.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/core/WindowHost.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/web/WebView.h"
#include "shell/FirstFrame.h"
#include "support/FrameStats.h"
#include "web/KYWebViewController.h"

#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickRenderControl>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <string>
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
        return std::abs(qRed(seen) - wanted.red()) <= slack && std::abs(qGreen(seen) - wanted.green()) <= slack
               && std::abs(qBlue(seen) - wanted.blue()) <= slack;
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
    double changeMs = 0; // the reference's: its scene's first frame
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

    std::shared_ptr<platform::Window> window_ = std::make_shared<platform::Window>(
        platform::ScreenMetrics{kScreenPoints.width(), kScreenPoints.height(), kScale});
    std::shared_ptr<platform::NavigationController> nav_ =
        std::make_shared<platform::NavigationController>(std::make_shared<KYViewController>());
    platform::WindowHost host_{window_};
};

// Hears the end of the reference's load, which its item reports (see
// bareComponent()).
class BareSignals : public QObject {
    Q_OBJECT
public:
    bool loaded = false;
    void listenTo(QObject* item) { connect(item, SIGNAL(loadEnded()), this, SLOT(loadEnded())); }
public Q_SLOTS:
    void loadEnded() { loaded = true; }
};

// The one component that makes the reference's items, in a scene drawn
// in software as the page's module draws it.
QQmlComponent& bareComponent() {
    static QQmlEngine* engine = new QQmlEngine(qApp);
    static QQmlComponent* component = [] {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        auto* made = new QQmlComponent(engine, engine);
        // The load's end in a signal of no type of the engine's: this
        // program links none of its libraries, so that the app's side maps
        // them as the app does, through the page's module.
        made->setData("import QtWebEngine\n"
                      "WebEngineView {\n"
                      "    signal loadEnded()\n"
                      "    onLoadingChanged: (info) => {\n"
                      "        if (info.status !== WebEngineView.LoadStartedStatus) loadEnded()\n"
                      "    }\n"
                      "}\n",
                      QUrl());
        return made;
    }();
    return *component;
}

// The reference: a bare item of the engine's, the size of the web screen's
// page in pixels, at the same zoom, in a scene of its own.
struct BarePage {
    QQuickRenderControl control;
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>(&control);
    std::unique_ptr<QQuickItem> view;

    ~BarePage() {
        view.reset();
        window.reset();
    }
};

std::unique_ptr<BarePage> makeBarePage() {
    QQmlComponent& component = bareComponent();
    // The page area of the web screen: below the status and navigation bars.
    const QSizeF points(kScreenPoints.width(), kScreenPoints.height() - KYWebViewController::kStatusBarHeight
                                                   - KYWebViewController::kNavigationBarHeight);
    auto page = std::make_unique<BarePage>();
    page->view.reset(qobject_cast<QQuickItem*>(component.create()));
    if (!page->view) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return nullptr;
    }
    page->view->setParentItem(page->window->contentItem());
    page->window->resize((points * kScale).toSize());
    page->view->setSize((points * kScale).toSize());
    page->view->setProperty("zoomFactor", kScale);
    return page;
}

// Loads the page in `page`, timed from `start`.
std::optional<OpenTimes> openBareIn(BarePage& page, Clock::time_point start) {
    bool changed = false;
    const QMetaObject::Connection requested =
        QObject::connect(&page.control, &QQuickRenderControl::renderRequested, [&] { changed = true; });
    const QMetaObject::Connection sceneChanged =
        QObject::connect(&page.control, &QQuickRenderControl::sceneChanged, [&] { changed = true; });
    BareSignals signals;
    signals.listenTo(page.view.get());

    std::optional<Clock::time_point> loaded;
    std::optional<Clock::time_point> firstChange;
    std::optional<Clock::time_point> shown;
    page.view->setProperty("url", pageUrl());
    const bool reached = runUntil([&] {
        if (!loaded && signals.loaded) {
            loaded = Clock::now();
        }
        if (!shown && changed) {
            changed = false;
            const QImage frame = page.window->grabWindow();
            changed = false;
            if (!firstChange && !frame.isNull()) {
                firstChange = Clock::now();
            }
            if (showsPage(frame, QRectF(frame.rect()), kScale)) {
                shown = Clock::now();
            }
        }
        return loaded && shown;
    });
    QObject::disconnect(requested);
    QObject::disconnect(sceneChanged);
    if (!reached) {
        return std::nullopt;
    }
    return OpenTimes{msSince(start, *loaded), msSince(start, *shown), msSince(start, *firstChange)};
}

// A new bare item loading the page, timed from the load, or, with
// `fromTheItem`, from before the item is made (the first item of a process
// starts the engine).
std::optional<OpenTimes> openBare(bool fromTheItem = false) {
    const Clock::time_point itemStart = Clock::now();
    const auto page = makeBarePage();
    if (!page) {
        return std::nullopt;
    }
    return openBareIn(*page, fromTheItem ? itemStart : Clock::now());
}

// The first page of a run, in a process of its own.

constexpr const char* kFirstPageChildArgument = "--first-page-child=";
constexpr const char* kFirstPageRunsArgument = "--first-page-runs=";
constexpr int kDefaultFirstPageRuns = 8;
// After the engine has started (and its blank page loaded), the tap waits
// this long: a person reading the screen before tapping.
constexpr int kWarmTapDelayMs = 1000;
const char* const kFirstPageSides[] = {"app-cold", "bare-cold", "app-warm", "bare-warm"};

struct FirstPage {
    double changeMs = 0;
    double shownMs = 0;
    double loadedMs = 0;
};

void printFirstPage(const char* side, const FirstPage& times) {
    std::printf("first-page side=%s change_ms=%.2f shown_ms=%.2f loaded_ms=%.2f\n", side, times.changeMs, times.shownMs,
                times.loadedMs);
    std::fflush(stdout);
}

// Runs the loop for `ms` of real time.
void runFor(int ms) {
    QElapsedTimer waited;
    waited.start();
    runUntil([&] { return waited.elapsed() >= ms; });
}

// The app's side: its window host, a navigation stack, and a tap that
// pushes the web screen, animated.
int appFirstPage(bool warm) {
    const platform::ScreenMetrics metrics{kScreenPoints.width(), kScreenPoints.height(), kScale};
    auto window = std::make_shared<platform::Window>(metrics);
    auto nav = std::make_shared<platform::NavigationController>(std::make_shared<KYViewController>());
    window->setRootViewController(nav);
    FirstFrameHost host(window);
    bool paused = false;
    if (warm) {
        host.inFirstPause([&paused] {
            paused = true;
            KYWebViewController::prepareEngine();
        });
    }
    host.show();
    window->makeKeyAndVisible();
    if (!runUntil([&] { return host.hasPaintedFirstFrame(); })) {
        return 1;
    }
    if (warm) {
        if (!runUntil([&] { return paused && platform::WebView::engineLoaded(); })) {
            return 1;
        }
        runFor(kWarmTapDelayMs);
    }
    if (platform::WebView::engineLoaded() != warm) {
        std::fprintf(stderr, "the engine %s\n", warm ? "did not start in the pause" : "started before the tap");
        return 1;
    }
    auto screen = KYWebViewController::initWithURL(pageUrl().toString());
    const QImage before = host.backingImage().copy();
    const Clock::time_point start = Clock::now();
    nav->push(screen, true);
    std::optional<Clock::time_point> changed;
    std::optional<Clock::time_point> shown;
    std::optional<Clock::time_point> loaded;
    bool seenLoading = false;
    const bool reached = runUntil([&] {
        if (!changed && host.backingImage() != before) {
            changed = Clock::now();
        }
        const auto& page = screen->webview();
        if (page->isLoading()) {
            seenLoading = true;
        } else if (seenLoading && !loaded) {
            loaded = Clock::now();
        }
        const QRectF pageRect(page->convertPointTo(QPointF(0, 0), nullptr) * kScale, page->bounds().size() * kScale);
        if (!shown && showsPage(host.backingImage(), pageRect, kScale)) {
            shown = Clock::now();
        }
        return changed && shown && loaded;
    });
    if (!reached) {
        std::fprintf(stderr, "the page did not load or show in the web screen\n");
        return 1;
    }
    printFirstPage(warm ? "app-warm" : "app-cold",
                   FirstPage{msSince(start, *changed), msSince(start, *shown), msSince(start, *loaded)});
    // Straight out, as a person closing the app would not wait for a tidy end.
    ::_exit(0);
}

// The reference's side: the bare item of openBare(), first of the process;
// warm, after a hidden blank page has started the engine as the app's does.
int bareFirstPage(bool warm) {
    std::optional<OpenTimes> times;
    if (warm) {
        // The engine started for an item made ahead, with nothing to show
        // (which starts its page process), as the app's pause does; the
        // page opens in that item.
        const auto page = makeBarePage();
        if (!page) {
            return 1;
        }
        runFor(kWarmTapDelayMs);
        // Its blank page drawn, as the app's window has drawn its screen:
        // the scene asks for a frame once until one is drawn, so one asked
        // for while nobody drew would hide every later change.
        (void)page->window->grabWindow();
        times = openBareIn(*page, Clock::now());
    } else {
        times = openBare(true);
    }
    if (!times) {
        return 1;
    }
    printFirstPage(warm ? "bare-warm" : "bare-cold", FirstPage{times->changeMs, times->frameMs, times->loadMs});
    ::_exit(0);
}

// Runs this program again as `side`; the times it printed, if it did.
std::optional<FirstPage> runFirstPageChild(const QString& side) {
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kFirstPageChildArgument) + side});
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(side), child.readAllStandardError().right(2000).constData());
        return std::nullopt;
    }
    static const QRegularExpression line(
        QStringLiteral("first-page side=(\\S+) change_ms=([0-9.]+) shown_ms=([0-9.]+) loaded_ms=([0-9.]+)"));
    const auto match = line.match(QString::fromUtf8(child.readAllStandardOutput()));
    if (!match.hasMatch() || match.captured(1) != side) {
        return std::nullopt;
    }
    return FirstPage{match.captured(2).toDouble(), match.captured(3).toDouble(), match.captured(4).toDouble()};
}

int& firstPageRuns() {
    static int runs = kDefaultFirstPageRuns;
    return runs;
}

void BM_FirstPageOfARun(benchmark::State& state) {
    std::map<std::string, std::vector<FirstPage>> seen;
    for (auto _ : state) {
        for (int round = 0; round < firstPageRuns(); ++round) {
            for (const char* side : kFirstPageSides) {
                const auto times = runFirstPageChild(QString::fromLatin1(side));
                if (!times) {
                    state.SkipWithError((std::string("the first page did not open: ") + side).c_str());
                    return;
                }
                seen[side].push_back(*times);
            }
        }
    }
    const auto percentile = [&](const char* side, double FirstPage::*field, double p) {
        std::vector<double> values;
        for (const FirstPage& times : seen[side]) {
            values.push_back(times.*field);
        }
        return bench::FrameStats::percentile(values, p);
    };
    const std::pair<const char*, double FirstPage::*> fields[] = {
        {"change", &FirstPage::changeMs}, {"shown", &FirstPage::shownMs}, {"loaded", &FirstPage::loadedMs}};
    for (const char* side : kFirstPageSides) {
        for (const auto& [name, field] : fields) {
            state.counters[std::string(side) + "_" + name + "_p50_ms"] = percentile(side, field, 0.5);
            state.counters[std::string(side) + "_" + name + "_p99_ms"] = percentile(side, field, 0.99);
        }
    }
    // The app against the bare engine, page shown and loaded, at p50 and
    // p99: the goal is at most 1.5.
    for (const char* temperature : {"cold", "warm"}) {
        const std::string app = std::string("app-") + temperature;
        const std::string bare = std::string("bare-") + temperature;
        for (const auto& [name, field] : fields) {
            if (field == &FirstPage::changeMs) {
                continue;
            }
            for (const auto& [label, p] : {std::pair{"p50", 0.5}, std::pair{"p99", 0.99}}) {
                state.counters[std::string(temperature) + "_" + name + "_" + label + "_ratio"] =
                    percentile(app.c_str(), field, p) / percentile(bare.c_str(), field, p);
            }
        }
    }
}
BENCHMARK(BM_FirstPageOfARun)->Unit(benchmark::kMillisecond)->Iterations(1);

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
    // This program's own arguments, out of the benchmark library's way.
    std::string child;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind(kFirstPageChildArgument, 0) == 0) {
            child = argument.substr(std::strlen(kFirstPageChildArgument));
        } else if (argument.rfind(kFirstPageRunsArgument, 0) == 0) {
            firstPageRuns() = std::max(1, std::atoi(argument.c_str() + std::strlen(kFirstPageRunsArgument)));
        } else {
            rest.push_back(argv[i]);
        }
    }
    int count = int(rest.size());
    rest.push_back(nullptr);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QGuiApplication app(count, rest.data());
    platform::AppIdentity::set({QStringLiteral("kylum-bench"), QStringLiteral("KYLUM_BENCH_")});
    if (!child.empty()) {
        const bool warm = child.find("warm") != std::string::npos;
        if (child.rfind("app-", 0) == 0) {
            return appFirstPage(warm);
        }
        // The reference's program maps the engine's libraries when it
        // starts, as a program linked with them does.
        return bareFirstPage(warm);
    }
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#include "WebScreenBench.moc"
