// Main-thread stalls on the real Qt event loop and the real clock, once the
// window has shown its first frame: a push of a list screen of the app's
// kit, a drag on its table with the deceleration after it, and a reload of
// the table from the embedded service over loopback HTTP. The app's pieces
// run in a real host window, so painting is included. Each step runs next
// to a bare Qt program doing the same step (a raster window painting a full
// frame of the same Chinese text at the phone's scale), measured by the
// same watch in the same iteration.
//
// The figures: the longest stretch the main thread spent away from the
// event loop (max_ms; split into first_ms, the longest up to and including
// the one that painted the step's first frame, and later_max_ms, the
// longest after it: a frame is 16 ms), p50/p99 of all stretches, frames
// painted per step, and the main thread's instructions per step (Minstr,
// where the kernel lets a process count them). The stretches' own CPU time
// (max_cpu_ms, p99_cpu_ms) tells a slow step from a crowded machine.
// The first step of each case warms up and is reported only as
// cold_max_ms. ref_ figures are the bare program's; *_x are ratios to it.
//
// The home cases put the real home screen of a signed-in mother in front
// of the app's own embedded service, running on its thread as the app runs
// it, over a store of its own: a refresh of the home answer, and a drag of
// the home table while its pictures arrive (the service draws them anew
// for every round). Their figure is the longest gap between the ticks of a
// 1 ms timer on the main thread over each round (gap_ms, p50 and p99 of the
// rounds), next to the same timer over the bare program's refresh and drag
// in the same round (ref_gap_ms). A lesson's video played from the same
// service through the platform player is measured the same way, next to
// the timer alone.
#include "support/FrameStats.h"
#include "support/MainThreadWatch.h"
#include "support/MachineStalls.h"

#include "accounts/KYAuthManager.h"
#include "kit/KYHttpClient.h"
#include "kit/KYTableViewCell.h"
#include "kit/KYUserInfo.h"
#include "home/KYHomeCache.h"
#include "home/KYHomeController.h"
#include "kit/KYTableViewController.h"
#include "kit/KYViewController.h"
#include "platform/diagnostics/TimerGapProbe.h"
#include "platform/foundation/DeviceClock.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Lifetime.h"
#include "platform/foundation/Settings.h"
#include "platform/media/Player.h"
#include "platform/net/HttpClient.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/core/ImageLoader.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/core/WindowHost.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/scroll/ScrollView.h"
#include "platform/toolkit/scroll/TableView.h"
#include "platform/toolkit/text/Label.h"
#include "service/accounts/AccountEndpoints.h"
#include "service/courses/CourseEndpoints.h"
#include "service/EmbeddedService.h"
#include "service/server/LocalService.h"
#include "service/store/ServiceStore.h"

#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFont>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QRasterWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <numeric>
#include <vector>

namespace {

using bench::FrameStats;
using bench::MainThreadWatch;
using platform::Json;

// The list: a few dozen diary entries of Chinese text.
constexpr int kRows = 40;
constexpr double kRowHeight = 60;
const QString kCellIdentifier = QStringLiteral("entry");
const QString kDiaryPath = QStringLiteral("bench/diary");

// The phone the app draws for, and the bare program too.
constexpr double kScreenWidth = 375;
constexpr double kScreenHeight = 667;
constexpr double kScale = 2;
constexpr double kBarHeight = 64; // the bare program's title bar

// A person's finger: lands low on the list, moves up a few points a frame
// for about a second, lifts while still moving, so the list decelerates.
constexpr int kFrameMs = 16;
constexpr int kDragFrames = 60;
constexpr double kDragPointsPerFrame = 6;
const QPointF kDragStart(kScreenWidth / 2, 560);

// After a step's own end: its last frame and whatever it left for the next
// turns of the loop, still counted.
constexpr int kSettleMs = 100;
// A step that takes longer has hung: the case fails.
constexpr int kStepTimeoutMs = 10'000;

// The bare program's push and deceleration: the same duration and the
// same decay as the app's, so both paint for as long.
constexpr double kPushDuration = platform::NavigationController::kTransitionDuration;
constexpr double kPushParallax = platform::NavigationController::kParallaxFraction;
constexpr double kDecelerationRate = platform::ScrollView::kDecelerationNormal; // kept per millisecond
constexpr double kRestDistance = 0.5;

struct Entry {
    QString title;
    QString note;
};

// Round `round` of the diary: every reload shows different text.
std::vector<Entry> diaryEntries(int round) {
    std::vector<Entry> entries;
    for (int i = 0; i < kRows; ++i) {
        const int day = round * kRows + i + 1;
        entries.push_back({QStringLiteral("第%1天：宝宝今天学会了自己用勺子吃饭").arg(day),
                           QStringLiteral("妈妈记录 · 我们一起去公园散步，看到了%1只小鸟").arg(i % 9 + 1)});
    }
    return entries;
}

// Runs the event loop until `done` holds when the loop is about to wait;
// false on a timeout.
bool runLoopUntil(const std::function<bool()>& done) {
    if (done()) {
        return true;
    }
    QEventLoop loop;
    bool timedOut = false;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    timeout.start(kStepTimeoutMs);
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    loop.exec();
    return !timedOut;
}

// For setting up only: runs the event loop until `done` holds, looking
// again every few milliseconds, for what another thread makes true.
bool runLoopPolling(const std::function<bool()>& done) {
    QTimer poll;
    poll.start(5);
    return runLoopUntil(done);
}

void runLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

void sendMouse(QWindow& window, QEvent::Type type, const QPointF& at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, window.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &event);
}

// The finger, as the window system would deliver it: one event a frame on
// a timer of its own.
class Drag {
public:
    explicit Drag(QWindow& window) : window_(window) {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(kFrameMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] { step(); });
    }
    void start() {
        frame_ = 0;
        finished_ = false;
        sendMouse(window_, QEvent::MouseButtonPress, kDragStart, Qt::LeftButton);
        timer_.start();
    }
    bool finished() const { return finished_; }

private:
    void step() {
        ++frame_;
        const QPointF at = kDragStart - QPointF(0, kDragPointsPerFrame * frame_);
        if (frame_ < kDragFrames) {
            sendMouse(window_, QEvent::MouseMove, at, Qt::LeftButton);
            return;
        }
        timer_.stop();
        sendMouse(window_, QEvent::MouseButtonRelease, at, Qt::NoButton);
        finished_ = true;
    }

    QWindow& window_;
    QTimer timer_;
    int frame_ = 0;
    bool finished_ = false;
};

// Frames a window put on screen, and who wants to hear of each.
struct FrameCount {
    int frames = 0;
    std::function<void()> onFrame;
    void painted() {
        ++frames;
        if (onFrame) {
            onFrame();
        }
    }
};

// What one side (the app or the bare program) did over the measured steps.
class Summary {
public:
    // `firstFrameStretch`: the index of the stretch that painted the
    // step's first frame.
    void add(const MainThreadWatch& watch, int frames, size_t firstFrameStretch) {
        const auto& stretches = watch.stretches();
        if (stretches.empty()) {
            return;
        }
        double first = 0;
        for (size_t i = 0; i < stretches.size(); ++i) {
            all_.push_back(stretches[i].ms);
            cpu_.push_back(stretches[i].cpuMs);
            if (i <= firstFrameStretch) {
                first = std::max(first, stretches[i].ms);
            } else {
                later_.push_back(stretches[i].ms);
            }
        }
        firsts_.push_back(first);
        instructions_.push_back(watch.totalInstructions());
        frames_.push_back(frames);
        counted_ = watch.countsInstructions();
    }
    void addCold(const MainThreadWatch& watch) { cold_ = std::max(cold_, watch.longestMs()); }

    double max() const { return FrameStats::percentile(all_, 1.0); }
    double p50() const { return FrameStats::percentile(all_, 0.50); }
    double p99() const { return FrameStats::percentile(all_, 0.99); }
    double maxCpu() const { return FrameStats::percentile(cpu_, 1.0); }
    double instructions() const { return FrameStats::percentile(instructions_, 0.50); }

    void report(benchmark::State& state, const std::string& prefix) const {
        state.counters[prefix + "max_ms"] = max();
        state.counters[prefix + "first_ms"] = FrameStats::percentile(firsts_, 1.0);
        state.counters[prefix + "later_max_ms"] = FrameStats::percentile(later_, 1.0);
        state.counters[prefix + "p50_ms"] = p50();
        state.counters[prefix + "p99_ms"] = p99();
        state.counters[prefix + "max_cpu_ms"] = maxCpu();
        state.counters[prefix + "p99_cpu_ms"] = FrameStats::percentile(cpu_, 0.99);
        state.counters[prefix + "cold_max_ms"] = cold_;
        state.counters[prefix + "frames"] = FrameStats::percentile(frames_, 0.50);
        if (counted_) {
            state.counters[prefix + "Minstr"] = instructions() / 1e6;
        }
    }

private:
    std::vector<double> all_;
    std::vector<double> cpu_;
    std::vector<double> later_;
    std::vector<double> firsts_;
    std::vector<double> instructions_;
    std::vector<double> frames_;
    double cold_ = 0;
    bool counted_ = false;
};

void reportBoth(benchmark::State& state, const Summary& app, const Summary& bare) {
    app.report(state, "");
    bare.report(state, "ref_");
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    state.counters["max_x"] = ratio(app.max(), bare.max());
    state.counters["p99_x"] = ratio(app.p99(), bare.p99());
    state.counters["max_cpu_x"] = ratio(app.maxCpu(), bare.maxCpu());
    if (app.instructions() > 0 && bare.instructions() > 0) {
        state.counters["Minstr_x"] = ratio(app.instructions(), bare.instructions());
    }
}

// ---------------------------------------------------------------------------
// The app's side.

// A list screen of the kit: diary entries in the app's cells, reloaded
// from the service on request.
class DiaryScreen : public KYTableViewController {
public:
    explicit DiaryScreen(std::vector<Entry> entries) : entries_(std::move(entries)) {
        setTitle(QStringLiteral("成长日记"));
        setIsNeedLogin(false);
    }

    // Asks the service for the diary and reloads the table with it; `done`
    // runs after the reload (or the failure).
    void refresh(const QString& url, std::function<void(bool ok)> done) {
        request_ = KYHttpClient::sharedClient().get(
            url, Json::object(),
            [this, done](int code, const QString&, const Json& data) {
                std::vector<Entry> entries;
                data.value(QStringLiteral("entries")).forEach([&](const Json& item) {
                    entries.push_back({item.value(QStringLiteral("title")).stringValue(),
                                       item.value(QStringLiteral("note")).stringValue()});
                });
                entries_ = std::move(entries);
                tableView()->reloadData();
                done(code == LocalService::kSuccessCode && int(entries_.size()) == kRows);
            },
            [done](const platform::Error&) { done(false); });
    }

    // TableViewDataSource:
    int numberOfRowsInSection(platform::TableView&, int) override { return int(entries_.size()); }
    std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& table,
                                                                   const platform::IndexPath& indexPath) override {
        auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier);
        if (!cell) {
            cell = std::make_shared<KYTableViewCell>(platform::TableViewCellStyle::Subtitle, kCellIdentifier);
            cell->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
        }
        const Entry& entry = entries_[size_t(indexPath.row)];
        cell->textLabel()->setText(entry.title);
        cell->detailTextLabel()->setText(entry.note);
        return cell;
    }
    // TableViewDelegate:
    double heightForRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override { return kRowHeight; }

private:
    std::vector<Entry> entries_;
    // The request ends with the screen.
    platform::Subscription request_;
};

// The host window the app uses, counting the frames it puts on screen.
class CountingHost : public platform::WindowHost {
public:
    using WindowHost::WindowHost;
    FrameCount count;

protected:
    void framePresented() override { count.painted(); }
};

// A navigation stack on a home screen, in a shown window that has painted
// its first frame.
struct AppStage {
    std::shared_ptr<platform::Window> window =
        std::make_shared<platform::Window>(platform::ScreenMetrics{kScreenWidth, kScreenHeight, kScale});
    std::shared_ptr<KYViewController> home = std::make_shared<KYViewController>();
    std::shared_ptr<platform::NavigationController> navigation;
    std::unique_ptr<CountingHost> host;
    bool ready = false;

    AppStage() {
        home->setTitle(QStringLiteral("首页"));
        home->setIsNeedLogin(false);
        navigation = std::make_shared<platform::NavigationController>(home);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        host = std::make_unique<CountingHost>(window);
        host->show();
        ready = runLoopUntil([this] { return host->count.frames > 0; });
        runLoopFor(kSettleMs);
    }
    ~AppStage() {
        host.reset();
        runLoopFor(kSettleMs); // the old tree is released on the next turn
    }

    std::shared_ptr<DiaryScreen> showDiary(int round) {
        auto diary = std::make_shared<DiaryScreen>(diaryEntries(round));
        navigation->push(diary, false);
        runLoopFor(kSettleMs);
        return diary;
    }
};

// ---------------------------------------------------------------------------
// The bare program's side: a raster window that paints a full frame of the
// list, at the phone's scale, into an image it then puts on screen (the
// way the host does), with a title bar over it.

class BareList : public QRasterWindow {
public:
    FrameCount count;

    BareList() : entries_(diaryEntries(0)) {
        resize(int(kScreenWidth), int(kScreenHeight));
        backing_ = QImage(int(kScreenWidth * kScale), int(kScreenHeight * kScale), QImage::Format_ARGB32_Premultiplied);
        backing_.setDevicePixelRatio(kScale);
        titleFont_.setPixelSize(KYTableViewCell::kTextFontSize);
        detailFont_.setPixelSize(KYTableViewCell::kDetailFontSize);
        barFont_.setPixelSize(int(KYViewController::kNavigationTitleFontSize));
        deceleration_.setTimerType(Qt::PreciseTimer);
        deceleration_.setInterval(kFrameMs);
        QObject::connect(&deceleration_, &QTimer::timeout, [this] { stepDeceleration(); });
        redraw();
    }

    void setEntries(std::vector<Entry> entries) {
        entries_ = std::move(entries);
        redraw();
    }
    // Slides a new list in from the right over the push's duration, the
    // old one moving left by a third of the width beneath it.
    void push(std::vector<Entry> entries) {
        incoming_ = std::move(entries);
        slide_ = 0;
        pushing_ = true;
        clock_.start();
        auto* timer = new QTimer(this);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, [this, timer] {
            const double t = std::min(1.0, clock_.nsecsElapsed() / 1e9 / kPushDuration);
            slide_ = t * t * (3 - 2 * t);
            if (t >= 1) {
                timer->deleteLater();
                entries_ = std::move(incoming_);
                incoming_.clear();
                pushing_ = false;
            }
            redraw();
        });
        timer->start(kFrameMs);
        redraw();
    }
    bool isPushing() const { return pushing_; }
    bool isMoving() const { return fingerDown_ || deceleration_.isActive(); }
    void scrollToTop() {
        offset_ = 0;
        redraw();
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setClipRegion(event->region());
        painter.drawImage(QRectF(0, 0, width(), height()), backing_);
        painter.end();
        count.painted();
    }
    void mousePressEvent(QMouseEvent* event) override {
        deceleration_.stop();
        fingerDown_ = true;
        lastY_ = event->position().y();
        velocity_ = 0;
        moveClock_.start();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!fingerDown_) {
            return;
        }
        const double dy = lastY_ - event->position().y();
        const double seconds = std::max(1e-3, moveClock_.nsecsElapsed() / 1e9);
        velocity_ = dy / seconds;
        moveClock_.restart();
        lastY_ = event->position().y();
        offset_ = std::clamp(offset_ + dy, 0.0, maxOffset());
        redraw();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        mouseMoveEvent(event);
        fingerDown_ = false;
        // offset(t) = from + v tau (1 - e^(-t / tau)), rate per millisecond.
        const double tau = -0.001 / std::log(kDecelerationRate);
        coastFrom_ = offset_;
        coastDistance_ = velocity_ * tau;
        coastTau_ = tau;
        clock_.start();
        deceleration_.start();
    }

private:
    double maxOffset() const { return std::max(0.0, kRows * kRowHeight - (kScreenHeight - kBarHeight)); }

    void stepDeceleration() {
        const double t = clock_.nsecsElapsed() / 1e9;
        const double left = coastDistance_ * std::exp(-t / coastTau_);
        offset_ = std::clamp(coastFrom_ + coastDistance_ - left, 0.0, maxOffset());
        if (std::abs(left) < kRestDistance || offset_ <= 0 || offset_ >= maxOffset()) {
            deceleration_.stop();
        }
        redraw();
    }

    void drawList(QPainter& painter, const std::vector<Entry>& entries, double x, double offset) {
        painter.fillRect(QRectF(x, kBarHeight, kScreenWidth, kScreenHeight - kBarHeight), QColor(0xf4, 0xf4, 0xf4));
        const int first = std::max(0, int(offset / kRowHeight));
        for (int row = first; row < int(entries.size()); ++row) {
            const double y = kBarHeight + row * kRowHeight - offset;
            if (y > kScreenHeight) {
                break;
            }
            const QRectF cell(x, y, kScreenWidth, kRowHeight);
            painter.fillRect(cell, Qt::white);
            painter.setPen(QColor(0x33, 0x33, 0x33));
            painter.setFont(titleFont_);
            painter.drawText(QRectF(x + 15, y + 10, kScreenWidth - 45, 20), Qt::AlignLeft | Qt::AlignVCenter,
                             entries[size_t(row)].title);
            painter.setPen(QColor(0x99, 0x99, 0x99));
            painter.setFont(detailFont_);
            painter.drawText(QRectF(x + 15, y + 32, kScreenWidth - 45, 18), Qt::AlignLeft | Qt::AlignVCenter,
                             entries[size_t(row)].note);
            painter.drawLine(QPointF(x + kScreenWidth - 20, y + 25), QPointF(x + kScreenWidth - 14, y + 30));
            painter.drawLine(QPointF(x + kScreenWidth - 14, y + 30), QPointF(x + kScreenWidth - 20, y + 35));
            painter.fillRect(QRectF(x + 15, y + kRowHeight - 0.5, kScreenWidth - 15, 0.5), QColor(0xe5, 0xe5, 0xe5));
        }
    }

    // A full frame into the image, then on screen at the next update.
    void redraw() {
        QPainter painter(&backing_);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        if (pushing_) {
            drawList(painter, entries_, -kScreenWidth * kPushParallax * slide_, offset_);
            drawList(painter, incoming_, kScreenWidth * (1 - slide_), 0);
        } else {
            drawList(painter, entries_, 0, offset_);
        }
        painter.fillRect(QRectF(0, 0, kScreenWidth, kBarHeight), Qt::white);
        painter.setPen(QColor(0x33, 0x33, 0x33));
        painter.setFont(barFont_);
        painter.drawText(QRectF(0, 20, kScreenWidth, 44), Qt::AlignCenter, QStringLiteral("成长日记"));
        painter.end();
        update();
    }

    std::vector<Entry> entries_;
    std::vector<Entry> incoming_;
    QImage backing_;
    QFont titleFont_;
    QFont detailFont_;
    QFont barFont_;
    bool pushing_ = false;
    double slide_ = 0;
    QElapsedTimer clock_;
    double offset_ = 0;
    bool fingerDown_ = false;
    double lastY_ = 0;
    double velocity_ = 0;
    QElapsedTimer moveClock_;
    QTimer deceleration_;
    double coastFrom_ = 0;
    double coastDistance_ = 0;
    double coastTau_ = 1;
};

struct BareStage {
    BareList window;
    bool ready = false;
    BareStage() {
        window.show();
        ready = runLoopUntil([this] { return window.count.frames > 0; });
        runLoopFor(kSettleMs);
    }
};

// The diary as the service sends it, for either side.
Json diaryJson(int round) {
    Json entries = Json::array();
    for (const Entry& entry : diaryEntries(round)) {
        entries.append(Json::object({{QStringLiteral("title"), entry.title}, {QStringLiteral("note"), entry.note}}));
    }
    return Json::object({{QStringLiteral("entries"), entries}});
}

// ---------------------------------------------------------------------------
// The cases. Each iteration runs the app's step, then the bare one.

// The watch itself, first: a timer that keeps the thread busy for a known
// time lands in one stretch at least that long, and the idle loop around
// it is left out.
void BM_StallWatchSelfCheck(benchmark::State& state) {
    constexpr int kBusyMs = 25;
    constexpr int kIdleMs = 30; // before the timer and after it
    MainThreadWatch watch;
    for (auto _ : state) {
        size_t busyStretch = SIZE_MAX;
        double busyMs = 0;
        watch.start();
        QTimer::singleShot(kIdleMs, Qt::PreciseTimer, [&] {
            busyStretch = watch.stretches().size();
            QElapsedTimer busy;
            busy.start();
            while (busy.elapsed() < kBusyMs) {
            }
            busyMs = busy.nsecsElapsed() / 1e6;
        });
        runLoopFor(2 * kIdleMs + kBusyMs);
        watch.stop();
        const auto stretches = watch.stretchesMs();
        const double total = std::accumulate(stretches.begin(), stretches.end(), 0.0);
        if (busyStretch >= stretches.size() || stretches[busyStretch] < busyMs || total > busyMs + kIdleMs) {
            state.SkipWithError("the watch does not see the busy stretch alone");
            return;
        }
    }
    state.counters["longest_ms"] = watch.longestMs();
    state.counters["stretches"] = double(watch.stretches().size());
}
BENCHMARK(BM_StallWatchSelfCheck)->Unit(benchmark::kMillisecond)->Iterations(3);

template <class Step>
bool measure(MainThreadWatch& watch, Summary& summary, bool cold, FrameCount& count, Step&& step) {
    const int before = count.frames;
    size_t firstFrameStretch = SIZE_MAX;
    count.onFrame = [&] {
        // The stretch under way is the next one the watch will keep.
        firstFrameStretch = std::min(firstFrameStretch, watch.stretches().size());
    };
    watch.start();
    const bool ok = step();
    runLoopFor(kSettleMs);
    watch.stop();
    count.onFrame = nullptr;
    if (cold) {
        summary.addCold(watch);
    } else {
        summary.add(watch, count.frames - before, firstFrameStretch);
    }
    return ok;
}

// One unmeasured warm-up round, then the measured ones; any round that
// fails ends the benchmark with `failure`.
void runRounds(benchmark::State& state, const std::function<bool(bool cold)>& once, const char* failure,
               const Summary& app, const Summary& bare) {
    if (!once(true)) {
        state.SkipWithError(failure);
        return;
    }
    for (auto _ : state) {
        if (!once(false)) {
            state.SkipWithError(failure);
            return;
        }
    }
    reportBoth(state, app, bare);
}

void BM_StallPush(benchmark::State& state) {
    MainThreadWatch watch;
    AppStage app;
    BareStage bare;
    if (!app.ready || !bare.ready) {
        state.SkipWithError("no first frame");
        return;
    }
    Summary appSummary;
    Summary bareSummary;
    int round = 0;
    const auto once = [&](bool cold) {
        ++round;
        const bool appOk = measure(watch, appSummary, cold, app.host->count, [&] {
            app.navigation->push(std::make_shared<DiaryScreen>(diaryEntries(round)), true);
            return runLoopUntil([&] { return !app.navigation->isTransitioning(); });
        });
        app.navigation->pop(false);
        runLoopFor(kSettleMs);
        const bool bareOk = measure(watch, bareSummary, cold, bare.window.count, [&] {
            bare.window.push(diaryEntries(round));
            return runLoopUntil([&] { return !bare.window.isPushing(); });
        });
        bare.window.setEntries(diaryEntries(0));
        runLoopFor(kSettleMs);
        return appOk && bareOk;
    };
    runRounds(state, once, "a push did not end", appSummary, bareSummary);
}
BENCHMARK(BM_StallPush)->Unit(benchmark::kMillisecond)->Iterations(6);

void BM_StallScroll(benchmark::State& state) {
    MainThreadWatch watch;
    AppStage app;
    BareStage bare;
    if (!app.ready || !bare.ready) {
        state.SkipWithError("no first frame");
        return;
    }
    const auto diary = app.showDiary(0);
    const auto& table = diary->tableView();
    Drag appDrag(*app.host);
    Drag bareDrag(bare.window);
    Summary appSummary;
    Summary bareSummary;
    const auto once = [&](bool cold) {
        table->setContentOffset(QPointF(0, 0));
        runLoopFor(kSettleMs);
        const bool appOk = measure(watch, appSummary, cold, app.host->count, [&] {
            appDrag.start();
            return runLoopUntil([&] { return appDrag.finished() && !table->isDragging() && !table->isDecelerating(); });
        });
        bare.window.scrollToTop();
        runLoopFor(kSettleMs);
        const bool bareOk = measure(watch, bareSummary, cold, bare.window.count, [&] {
            bareDrag.start();
            return runLoopUntil([&] { return bareDrag.finished() && !bare.window.isMoving(); });
        });
        return appOk && bareOk && table->contentOffset().y() > kDragFrames * kDragPointsPerFrame / 2;
    };
    runRounds(state, once, "a scroll did not end where it should", appSummary, bareSummary);
}
BENCHMARK(BM_StallScroll)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_StallRefresh(benchmark::State& state) {
    MainThreadWatch watch;
    AppStage app;
    BareStage bare;
    if (!app.ready || !bare.ready) {
        state.SkipWithError("no first frame");
        return;
    }
    int round = 0;

    // The app's embedded service, as the app starts it: for key holders
    // only, the shared client let in.
    LocalService service(LocalService::Callers::KeyHolders);
    service.admit(platform::net::HttpClient::shared());
    service.route(kDiaryPath, [&](const LocalService::Request&) {
        return LocalService::envelope(LocalService::kSuccessCode, QStringLiteral("ok"), diaryJson(round));
    });
    const QString url = service.baseUrl() + '/' + kDiaryPath;

    // Qt's own sockets and client for the bare program, the same answer: a
    // server that answers every request with it and closes.
    QTcpServer bareServer;
    QObject::connect(&bareServer, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = bareServer.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            auto request = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket, request] {
                *request += socket->readAll();
                if (!request->contains("\r\n\r\n")) {
                    return;
                }
                const QByteArray body =
                    LocalService::envelope(LocalService::kSuccessCode, QStringLiteral("ok"), diaryJson(round)).body;
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                              "Content-Length: "
                              + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                socket->disconnectFromHost();
            });
        }
    });
    const quint16 barePort = bareServer.listen(QHostAddress::LocalHost) ? bareServer.serverPort() : 0;
    QNetworkAccessManager bareClient;
    const QUrl bareUrl(QStringLiteral("http://127.0.0.1:%1/").arg(barePort) + kDiaryPath);

    if (!service.isListening() || barePort == 0) {
        state.SkipWithError("no loopback server");
        return;
    }
    const auto diary = app.showDiary(0);
    Summary appSummary;
    Summary bareSummary;
    const auto once = [&](bool cold) {
        ++round;
        bool appOk = false;
        const bool appDone = measure(watch, appSummary, cold, app.host->count, [&] {
            bool done = false;
            int framesAtReload = 0;
            diary->refresh(url, [&](bool ok) {
                appOk = ok;
                done = true;
                framesAtReload = app.host->count.frames;
            });
            return runLoopUntil([&] { return done && app.host->count.frames > framesAtReload; });
        });
        bool bareOk = false;
        const bool bareDone = measure(watch, bareSummary, cold, bare.window.count, [&] {
            bool done = false;
            int framesAtReload = 0;
            QNetworkReply* reply = bareClient.get(QNetworkRequest(bareUrl));
            QObject::connect(reply, &QNetworkReply::finished, [&, reply] {
                reply->deleteLater();
                const QJsonArray rows = QJsonDocument::fromJson(reply->readAll()).object().value("entries").toArray();
                std::vector<Entry> entries;
                for (const auto& row : rows) {
                    const QJsonObject item = row.toObject();
                    entries.push_back({item.value("title").toString(), item.value("note").toString()});
                }
                bareOk = int(entries.size()) == kRows;
                bare.window.setEntries(std::move(entries));
                done = true;
                framesAtReload = bare.window.count.frames;
            });
            return runLoopUntil([&] { return done && bare.window.count.frames > framesAtReload; });
        });
        return appDone && bareDone && appOk && bareOk;
    };
    runRounds(state, once, "a refresh failed", appSummary, bareSummary);
}
BENCHMARK(BM_StallRefresh)->Unit(benchmark::kMillisecond)->Iterations(20);

// ---------------------------------------------------------------------------
// The home screen against the embedded service on its own thread.

// The sleepers that tell the machine's own stalls, from the first gap
// benchmark on.
const bench::MachineStalls& machineStalls() {
    static const bench::MachineStalls machine;
    return machine;
}

// A 1 ms timer on the main thread (the app's own stall probe): the longest
// gap between two of its ticks while it runs, the same with the machine's
// own stalls taken out, and the most of the main thread's own CPU time that
// went into one gap (on a busy machine a gap also holds the time others had
// the core).
class TimerGaps {
public:
    struct Longest {
        double ms = 0;
        double ownMs = 0;
        double cpuMs = 0;
    };

    void start() {
        machineStalls();
        probe_.start();
    }
    Longest stop() {
        probe_.stop();
        // Only the listed gaps are looked into: an own figure under the
        // probe's listed length reads as no long gap of the app's own.
        const auto& listed = probe_.listedGaps();
        qint64 own = listed.empty() ? probe_.longestNs() : 0;
        for (const auto& gap : listed) {
            own = std::max(own, gap.toNs - gap.fromNs
                                    - machineStalls().stalledNs(gap.fromNs, gap.toNs, {gap.cpuBefore, gap.cpuAfter}));
        }
        return {double(probe_.longestNs()) / 1e6, double(own) / 1e6, double(probe_.longestCpuNs()) / 1e6};
    }

private:
    platform::TimerGapProbe probe_;
};

// The longest gaps of the rounds, for one side.
struct Gaps {
    std::vector<double> rounds;
    std::vector<double> ownRounds;
    std::vector<double> cpuRounds;
    void add(const TimerGaps::Longest& longest) {
        rounds.push_back(longest.ms);
        ownRounds.push_back(longest.ownMs);
        cpuRounds.push_back(longest.cpuMs);
    }
    void report(benchmark::State& state, const std::string& prefix) const {
        state.counters[prefix + "gap_ms"] = FrameStats::percentile(rounds, 0.50);
        state.counters[prefix + "gap_p99_ms"] = FrameStats::percentile(rounds, 0.99);
        state.counters[prefix + "own_gap_p99_ms"] = FrameStats::percentile(ownRounds, 0.99);
        state.counters[prefix + "gap_cpu_ms"] = FrameStats::percentile(cpuRounds, 0.50);
        state.counters[prefix + "gap_cpu_p99_ms"] = FrameStats::percentile(cpuRounds, 0.99);
    }
};

void reportGaps(benchmark::State& state, const Gaps& app, const Gaps& bare) {
    app.report(state, "");
    bare.report(state, "ref_");
    const double ref = FrameStats::percentile(bare.rounds, 0.99);
    state.counters["gap_p99_x"] = ref > 0 ? FrameStats::percentile(app.rounds, 0.99) / ref : 0.0;
}

const QString kClientSecret = QStringLiteral("0123456789abcdefghijABCDEFGHIJ0123456789");
const QString kAccessToken = QStringLiteral("bench-access");
constexpr double kGrantSeconds = 30 * 86400.0;

// A signed-in mother's home screen in a shown window, its answers and
// pictures from the embedded service on its own thread, over a store made
// for this stage with her grant in it.
struct HomeStage {
    QTemporaryDir folder;
    std::unique_ptr<EmbeddedService> service;
    std::shared_ptr<platform::Window> window =
        std::make_shared<platform::Window>(platform::ScreenMetrics{kScreenWidth, kScreenHeight, kScale});
    std::shared_ptr<KYHomeController> home;
    std::unique_ptr<CountingHost> host;
    bool ready = false;

    QString storePath() const { return folder.path() + QStringLiteral("/service.sqlite"); }
    QString picturesFolder() const { return folder.path() + QStringLiteral("/service-pictures"); }

    HomeStage() {
        const double now = platform::DeviceClock::now();
        // Her last run made the store and signed her in.
        {
            auto store = ServiceStore::open(storePath(), now);
            if (!store
                || !(*store)->accounts().addGrant(AccountEndpoints::kMotherId, kAccessToken, "bench-refresh",
                                                  now + kGrantSeconds)) {
                return;
            }
        }
        auto& settings = platform::Settings::shared();
        settings.set(KYAuthManager::kClientSecretSetting, kClientSecret);
        service = std::make_unique<EmbeddedService>(EmbeddedService::Options{
            storePath(), kClientSecret, platform::Image::resourceRoot() + CourseEndpoints::kMediaFolder});
        service->admit(platform::net::HttpClient::shared());
        settings.set(QStringLiteral("service_base_url"), service->baseUrl());
        settings.set(QStringLiteral("image_base_url"), service->baseUrl() + CourseEndpoints::kPicturesFolder);
        service->start();
        KYAuthManager::install();
        const Json record = Json::object({{"id", qint64(AccountEndpoints::kMotherId)},
                                          {"nickname", QStringLiteral("林晓雯")},
                                          {"gender", "female"},
                                          {"filled_up_profile", true},
                                          {"token_type", "Bearer"},
                                          {"access_token", kAccessToken},
                                          {"refresh_token", "bench-refresh"},
                                          {"expires_in", qint64(now + kGrantSeconds)}});
        KYHomeCache::remove();
        if (!KYUserInfo::sharedUserInfo().saveUserInfo(record)) {
            return;
        }
        emptyPictureCaches();
        home = std::make_shared<KYHomeController>();
        window->setRootViewController(std::make_shared<platform::NavigationController>(home));
        window->makeKeyAndVisible();
        host = std::make_unique<CountingHost>(window);
        host->show();
        // Its first load (under the overlay: there is no cache), and its
        // pictures, before any round.
        ready = runLoopUntil([this] { return host->count.frames > 0 && home->model() && !home->loading(); })
                && runLoopUntil([] { return platform::ImageLoader::shared().requestsInFlight() == 0; });
        runLoopFor(kSettleMs);
    }
    ~HomeStage() {
        host.reset();
        window->setRootViewController(nullptr);
        runLoopFor(kSettleMs);
        service.reset();
        KYUserInfo::sharedUserInfo().reset();
    }

    // Pictures come from the network and the service draws them anew.
    void emptyPictureCaches() {
        platform::ImageLoader::shared().purgeMemory();
        platform::ImageLoader::shared().clearDisk();
        QDir pictures(picturesFolder());
        for (const QString& name : pictures.entryList(QDir::Files)) {
            pictures.remove(name);
        }
    }
};

// The bare program's pictures: PNGs served by a loopback server on a
// thread of its own, fetched with Qt's client and decoded on Qt's thread
// pool.
class BarePictureServer : public QThread {
public:
    explicit BarePictureServer(int count) {
        for (int i = 0; i < count; ++i) {
            QImage image(640, 360, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i * 37 % 360, 120, 220));
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            pictures_.push_back(png);
        }
        start();
        while (port_.load() == 0) {
            QThread::yieldCurrentThread();
        }
    }
    ~BarePictureServer() override {
        quit();
        wait();
    }
    QUrl url(int i) const { return QUrl(QStringLiteral("http://127.0.0.1:%1/%2.png").arg(port_.load()).arg(i)); }
    int count() const { return int(pictures_.size()); }

protected:
    void run() override {
        QTcpServer server;
        QObject::connect(&server, &QTcpServer::newConnection, [&] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                auto request = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
                    *request += socket->readAll();
                    const qsizetype end = request->indexOf("\r\n\r\n");
                    if (end < 0) {
                        return;
                    }
                    const QByteArray path = request->split(' ').value(1);
                    request->remove(0, end + 4);
                    const int index = path.mid(1, path.indexOf('.') - 1).toInt();
                    const QByteArray& body = pictures_[size_t(std::clamp(index, 0, count() - 1))];
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: "
                                  + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                });
            }
        });
        server.listen(QHostAddress::LocalHost);
        port_ = server.serverPort();
        exec();
    }

private:
    std::vector<QByteArray> pictures_;
    std::atomic<quint16> port_{0};
};

void BM_GapHomeRefresh(benchmark::State& state) {
    HomeStage app;
    BareStage bare;
    if (!app.ready || !bare.ready) {
        state.SkipWithError("no home screen");
        return;
    }
    // The bare program's answer: the same size as the home answer.
    QTcpServer bareServer;
    QByteArray bareBody;
    {
        Json rows = Json::array();
        for (const Entry& entry : diaryEntries(0)) {
            rows.append(Json::object({{QStringLiteral("title"), entry.title}, {QStringLiteral("note"), entry.note}}));
        }
        bareBody = Json::object({{QStringLiteral("entries"), rows}}).dump();
    }
    QObject::connect(&bareServer, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = bareServer.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
                if (!socket->readAll().contains("\r\n\r\n")) {
                    return;
                }
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                              "Content-Length: "
                              + QByteArray::number(bareBody.size()) + "\r\n\r\n" + bareBody);
                socket->disconnectFromHost();
            });
        }
    });
    bareServer.listen(QHostAddress::LocalHost);
    const QUrl bareUrl(QStringLiteral("http://127.0.0.1:%1/diary").arg(bareServer.serverPort()));
    QNetworkAccessManager bareClient;

    Gaps appGaps;
    Gaps bareGaps;
    TimerGaps gaps;
    const auto once = [&](bool cold) {
        gaps.start();
        const int framesBefore = app.host->count.frames;
        app.home->refreshData();
        const bool appOk = runLoopUntil([&] { return !app.home->loading(); })
                           && runLoopUntil([&] { return app.host->count.frames > framesBefore; });
        runLoopFor(kSettleMs);
        const TimerGaps::Longest appGap = gaps.stop();

        gaps.start();
        bool done = false;
        const int bareFramesBefore = bare.window.count.frames;
        QNetworkReply* reply = bareClient.get(QNetworkRequest(bareUrl));
        QObject::connect(reply, &QNetworkReply::finished, [&, reply] {
            reply->deleteLater();
            const QJsonArray rows = QJsonDocument::fromJson(reply->readAll()).object().value("entries").toArray();
            std::vector<Entry> entries;
            for (const auto& row : rows) {
                entries.push_back({row.toObject().value("title").toString(), row.toObject().value("note").toString()});
            }
            bare.window.setEntries(std::move(entries));
            done = true;
        });
        const bool bareOk = runLoopUntil([&] { return done && bare.window.count.frames > bareFramesBefore; });
        runLoopFor(kSettleMs);
        const TimerGaps::Longest bareGap = gaps.stop();
        if (!cold) {
            appGaps.add(appGap);
            bareGaps.add(bareGap);
        }
        return appOk && bareOk && app.home->model() != nullptr;
    };
    if (!once(true)) {
        state.SkipWithError("a refresh failed");
        return;
    }
    for (auto _ : state) {
        if (!once(false)) {
            state.SkipWithError("a refresh failed");
            return;
        }
    }
    reportGaps(state, appGaps, bareGaps);
}
BENCHMARK(BM_GapHomeRefresh)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_GapHomePicturesDuringDrag(benchmark::State& state) {
    HomeStage app;
    BareStage bare;
    if (!app.ready || !bare.ready) {
        state.SkipWithError("no home screen");
        return;
    }
    const auto& table = app.home->tableView();
    Drag appDrag(*app.host);
    Drag bareDrag(bare.window);
    BarePictureServer pictures(16);
    QNetworkAccessManager bareClient;

    Gaps appGaps;
    Gaps bareGaps;
    TimerGaps gaps;
    const auto once = [&](bool cold) {
        table->setContentOffset(QPointF(0, 0));
        app.emptyPictureCaches();
        runLoopFor(kSettleMs);
        gaps.start();
        // Every row's pictures are asked for again, from the network.
        table->reloadData();
        appDrag.start();
        const bool appOk =
            runLoopUntil([&] { return appDrag.finished() && !table->isDragging() && !table->isDecelerating(); })
            && runLoopUntil([] { return platform::ImageLoader::shared().requestsInFlight() == 0; });
        runLoopFor(kSettleMs);
        const TimerGaps::Longest appGap = gaps.stop();

        bare.window.scrollToTop();
        runLoopFor(kSettleMs);
        gaps.start();
        int arrived = 0;
        for (int i = 0; i < pictures.count(); ++i) {
            QNetworkReply* reply = bareClient.get(QNetworkRequest(pictures.url(i)));
            QObject::connect(reply, &QNetworkReply::finished, [&arrived, reply] {
                reply->deleteLater();
                QThreadPool::globalInstance()->start([bytes = reply->readAll(), &arrived] {
                    const QImage image = QImage::fromData(bytes, "PNG");
                    QMetaObject::invokeMethod(
                        QCoreApplication::instance(), [&arrived, ok = !image.isNull()] { arrived += ok ? 1 : 0; },
                        Qt::QueuedConnection);
                });
            });
        }
        bareDrag.start();
        const bool bareOk =
            runLoopUntil([&] { return bareDrag.finished() && !bare.window.isMoving() && arrived == pictures.count(); });
        runLoopFor(kSettleMs);
        const TimerGaps::Longest bareGap = gaps.stop();
        if (!cold) {
            appGaps.add(appGap);
            bareGaps.add(bareGap);
        }
        return appOk && bareOk;
    };
    if (!once(true)) {
        state.SkipWithError("a drag or its pictures did not end");
        return;
    }
    for (auto _ : state) {
        if (!once(false)) {
            state.SkipWithError("a drag or its pictures did not end");
            return;
        }
    }
    reportGaps(state, appGaps, bareGaps);
}
BENCHMARK(BM_GapHomePicturesDuringDrag)->Unit(benchmark::kMillisecond)->Iterations(20);

// A lesson's video played through the platform player from the embedded
// service on its thread: from the player's making until its first picture
// is shown, and a second of playing after it. The reference is the same
// timer over as long, with nothing else to do. The first round, which loads
// the media module, is reported as cold_gap_ms.
void BM_GapLessonVideoFromTheEmbeddedService(benchmark::State& state) {
    constexpr int kPlayingMs = 1000;
    QTemporaryDir folder;
    EmbeddedService service(EmbeddedService::Options{folder.path() + QStringLiteral("/service.sqlite"), kClientSecret,
                                                     platform::Image::resourceRoot() + CourseEndpoints::kMediaFolder});
    service.start();
    if (!runLoopPolling([&] { return service.isServing(); })) {
        state.SkipWithError("the service did not start");
        return;
    }
    const QUrl clip(service.mediaAddress(CourseEndpoints::kMediaFolder + QStringLiteral("/clip-play.mp4")));
    Gaps appGaps;
    Gaps bareGaps;
    TimerGaps::Longest cold;
    TimerGaps gaps;
    const auto once = [&](bool isCold) {
        gaps.start();
        auto item = platform::PlayerItem::create(clip);
        auto player = platform::Player::create(item);
        player->play();
        const bool shown = runLoopUntil(
            [&] { return !player->currentFrame().isNull() || item->status() == platform::PlayerItem::Status::Failed; });
        runLoopFor(kPlayingMs);
        player.reset();
        runLoopFor(kSettleMs);
        const TimerGaps::Longest appGap = gaps.stop();

        gaps.start();
        runLoopFor(kPlayingMs + kSettleMs);
        const TimerGaps::Longest bareGap = gaps.stop();
        if (isCold) {
            cold = appGap;
        } else {
            appGaps.add(appGap);
            bareGaps.add(bareGap);
        }
        return shown && item->status() == platform::PlayerItem::Status::ReadyToPlay;
    };
    if (!once(true)) {
        state.SkipWithError("the lesson's video did not play");
        return;
    }
    for (auto _ : state) {
        if (!once(false)) {
            state.SkipWithError("the lesson's video did not play");
            return;
        }
    }
    reportGaps(state, appGaps, bareGaps);
    state.counters["cold_gap_ms"] = cold.ms;
    state.counters["cold_gap_cpu_ms"] = cold.cpuMs;
}
BENCHMARK(BM_GapLessonVideoFromTheEmbeddedService)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
