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
// its own, each started for one open (--first-page-runs=N rounds, 8 by
// default; the rounds take the four sides in turn), from the process's
// start and from the tap to the page shown and to its load's end, and
// from the tap to the first change of the window. The app's side is this
// program again, in the app's own desktop window host, with a tap that
// pushes the web screen, animated, as in the app (which maps the engine's
// module from its first frame on): either at once after its first frame
// ("cold": the engine starts for the page) or once the
// engine has started where the app starts it (once the window is still
// after its first frame) and a second more has passed ("warm"). The
// reference is a plain QWebEngineView in a program of its own
// (kylum_bare_web_view, BareWebView.cpp), its "tap" the moment it makes
// its view and asks for the page: cold, the engine starts for it; warm, a
// blank page has started the engine a second before.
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
#include "PageProbe.h"

#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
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

using namespace web_bench;
using Clock = std::chrono::steady_clock;

constexpr int kOpens = 25;
constexpr int kStepTimeoutMs = 30000;
constexpr double kScale = 2;
constexpr QSizeF kScreenPoints{375, 667};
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
constexpr int kChildTimeoutMs = 120000;

// One side's moments, CLOCK_MONOTONIC nanoseconds (the steady clock's): the
// tap (the bare view's: its view made and the page asked), the first
// change of the window after it, the page shown and its load's end.
struct FirstPage {
    qint64 tapNs = 0;
    qint64 changeNs = 0;
    qint64 shownNs = 0;
    qint64 loadedNs = 0;
};

qint64 nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Runs the loop for `ms` of real time (a timer ends it: an idle loop
// wakes for nothing else).
void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The app's window host, telling each frame it puts on screen as it does.
class PresentingHost : public FirstFrameHost {
public:
    using FirstFrameHost::FirstFrameHost;
    std::function<void()> presented;

protected:
    // FirstFrameHost:
    void framePresented() override {
        FirstFrameHost::framePresented();
        if (presented) {
            presented();
        }
    }
};

// The app's side: its window host, a navigation stack, and a tap that
// pushes the web screen, animated. Warm, the engine has started as the
// app starts it (mapped from the first frame, started once the window is
// still after it). The
// window's first change after the tap counts when that frame is put on
// screen (as the bare view's first paint counts when it paints).
int appFirstPage(bool warm) {
    const platform::ScreenMetrics metrics{kScreenPoints.width(), kScreenPoints.height(), kScale};
    auto window = std::make_shared<platform::Window>(metrics);
    auto nav = std::make_shared<platform::NavigationController>(std::make_shared<KYViewController>());
    window->setRootViewController(nav);
    PresentingHost host(window);
    bool prepared = false;
    // As the app: the engine's module is mapped from the first frame on.
    host.afterFirstFrame([] { platform::WebView::mapEngine(); });
    if (warm) {
        host.whenFirstStill([&prepared] {
            prepared = true;
            KYWebViewController::prepareEngine();
        });
    }
    host.show();
    window->makeKeyAndVisible();
    if (!runUntil([&] { return host.hasPaintedFirstFrame(); })) {
        return 1;
    }
    if (warm) {
        if (!runUntil([&] { return prepared && platform::WebView::engineLoaded(); })) {
            return 1;
        }
        runFor(kWarmTapDelayMs);
    }
    if (platform::WebView::engineLoaded() != warm) {
        std::fprintf(stderr, "the engine %s\n", warm ? "did not start ahead" : "started before the tap");
        return 1;
    }
    auto screen = KYWebViewController::initWithURL(pageUrl().toString());
    const QImage before = host.backingImage().copy();
    FirstPage times;
    host.presented = [&] {
        if (!times.changeNs && host.backingImage() != before) {
            times.changeNs = nowNs();
        }
    };
    times.tapNs = nowNs();
    nav->push(screen, true);
    bool seenLoading = false;
    const bool reached = runUntil([&] {
        const auto& page = screen->webview();
        if (page->isLoading()) {
            seenLoading = true;
        } else if (seenLoading && !times.loadedNs) {
            times.loadedNs = nowNs();
        }
        const QRectF pageRect(page->convertPointTo(QPointF(0, 0), nullptr) * kScale, page->bounds().size() * kScale);
        if (!times.shownNs && showsPage(host.backingImage(), pageRect, kScale)) {
            times.shownNs = nowNs();
        }
        return times.changeNs && times.shownNs && times.loadedNs;
    });
    if (!reached) {
        std::fprintf(stderr, "the page did not load or show in the web screen\n");
        return 1;
    }
    std::printf("first-page tap_ns=%lld change_ns=%lld shown_ns=%lld loaded_ns=%lld\n",
                static_cast<long long>(times.tapNs), static_cast<long long>(times.changeNs),
                static_cast<long long>(times.shownNs), static_cast<long long>(times.loadedNs));
    std::fflush(stdout);
    // Straight out, as a person closing the app would not wait for a tidy end.
    ::_exit(0);
}

// Runs one side in a process of its own: the app's through this program
// again, the bare view's through its own program. Its moments and when the
// process was started, if it ran.
struct FirstPageRun {
    qint64 startNs = 0;
    FirstPage times;
};

std::optional<FirstPageRun> runFirstPageChild(const std::string& side) {
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    QString program = QCoreApplication::applicationFilePath();
    QStringList arguments{QString::fromLatin1(kFirstPageChildArgument) + QString::fromStdString(side)};
    if (side.rfind("bare-", 0) == 0) {
        program = QStringLiteral(KYLUM_BARE_WEB_VIEW_BINARY);
        arguments = QStringList{pageUrl().toString()};
        if (side == "bare-warm") {
            arguments << QStringLiteral("--warm");
        }
    }
    FirstPageRun run;
    run.startNs = nowNs();
    child.start(program, arguments);
    if (!child.waitForFinished(kChildTimeoutMs) || child.exitStatus() != QProcess::NormalExit
        || child.exitCode() != 0) {
        std::fprintf(stderr, "%s: %s\n", side.c_str(), child.readAllStandardError().right(2000).constData());
        return std::nullopt;
    }
    static const QRegularExpression line(
        QStringLiteral("first-page tap_ns=([0-9]+) change_ns=([0-9]+) shown_ns=([0-9]+) loaded_ns=([0-9]+)"));
    const auto match = line.match(QString::fromUtf8(child.readAllStandardOutput()));
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    run.times = FirstPage{match.captured(1).toLongLong(), match.captured(2).toLongLong(),
                          match.captured(3).toLongLong(), match.captured(4).toLongLong()};
    return run;
}

int& firstPageRuns() {
    static int runs = kDefaultFirstPageRuns;
    return runs;
}

// From the process's start, or from the tap, to one of its moments.
struct FirstPageSpan {
    const char* name;
    bool fromStart;
    qint64 FirstPage::*to;
};
constexpr FirstPageSpan kFirstPageSpans[] = {
    {"change_from_tap", false, &FirstPage::changeNs},  {"shown_from_tap", false, &FirstPage::shownNs},
    {"loaded_from_tap", false, &FirstPage::loadedNs},  {"shown_from_start", true, &FirstPage::shownNs},
    {"loaded_from_start", true, &FirstPage::loadedNs},
};

void BM_FirstPageOfARun(benchmark::State& state) {
    std::map<std::string, std::vector<FirstPageRun>> seen;
    for (auto _ : state) {
        for (int round = 0; round < firstPageRuns(); ++round) {
            for (const char* side : kFirstPageSides) {
                const auto run = runFirstPageChild(side);
                if (!run) {
                    state.SkipWithError((std::string("the first page did not open: ") + side).c_str());
                    return;
                }
                seen[side].push_back(*run);
            }
        }
    }
    const auto percentile = [&](const std::string& side, const FirstPageSpan& span, double p) {
        std::vector<double> values;
        for (const FirstPageRun& run : seen[side]) {
            const qint64 from = span.fromStart ? run.startNs : run.times.tapNs;
            values.push_back(double(run.times.*span.to - from) / 1e6);
        }
        return bench::FrameStats::percentile(values, p);
    };
    for (const char* side : kFirstPageSides) {
        for (const FirstPageSpan& span : kFirstPageSpans) {
            state.counters[std::string(side) + "_" + span.name + "_p50_ms"] = percentile(side, span, 0.5);
            state.counters[std::string(side) + "_" + span.name + "_p99_ms"] = percentile(side, span, 0.99);
        }
    }
    // The app against the bare view, page shown and loaded, from the start
    // and from the tap, at p50 and p99: the goal is at most 1.5.
    for (const char* temperature : {"cold", "warm"}) {
        const std::string app = std::string("app-") + temperature;
        const std::string bare = std::string("bare-") + temperature;
        for (const FirstPageSpan& span : kFirstPageSpans) {
            if (span.to == &FirstPage::changeNs) {
                continue;
            }
            for (const auto& [label, p] : {std::pair{"p50", 0.5}, std::pair{"p99", 0.99}}) {
                state.counters[std::string(temperature) + "_" + span.name + "_" + label + "_ratio"] =
                    percentile(app, span, p) / percentile(bare, span, p);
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
        return appFirstPage(child == "app-warm");
    }
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#include "WebScreenBench.moc"
