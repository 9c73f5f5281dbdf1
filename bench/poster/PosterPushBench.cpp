// The finish poster pushed, as the mark-done form pushes it when its save is
// answered: the model made from the answer (its QR code with it), the
// poster's screen pushed with its transition, and its share picture taken.
// The figure is the main thread's longest stretch away from its event loop
// (bench/support/MainThreadWatch.h) from the answer until the transition is
// over, the share picture is there and the loop has been idle a moment:
// the longest a tap or a frame could have waited. A frame is 16 ms.
//
// Each run is a fresh process: every push is the first of its process, with
// nothing of the poster's (pictures, glyphs, code) made before, as a person
// meets it. The app's side runs in the host window the app uses, at the
// phone's 375x667 points and scale 2, prepared at its start as the app is
// (platform::prepareInterfaceThread), with the form under the poster that
// readies the poster's pictures as the app's form does. The reference, run
// alternately in the same way, is a bare Qt program doing the same job the
// plain way: it reads the poster's pictures, draws the poster with QPainter
// (bench/support/BarePoster.h), and slides it in over the same time with the
// same easing, all on its main thread.
//
//     kylum_poster_push_bench [--runs N]
//
// Reports p50, p99 and max over the runs of each side's longest stretch
// (wall time; the same with the machine's own stalls taken out, as
// sleepers pinned to each CPU of this program see them,
// support/MachineStalls.h; and the main thread's own CPU time in its
// longest stretch), the ratios to the reference, and the load average
// before and after.
#include "support/BarePoster.h"
#include "support/FrameStats.h"
#include "support/MachineStalls.h"
#include "support/MainThreadWatch.h"

#include "kit/KYViewController.h"
#include "kit/UIImageKYQRCode.h"
#include "platform/foundation/AppIdentity.h"
#include "platform/foundation/InterfaceThread.h"
#include "platform/foundation/Json.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/core/WindowHost.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "tasks/KYEditFinishedController.h"
#include "tasks/KYTargetFinishModel.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QTimer>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

constexpr int kDefaultRuns = 20;
constexpr double kScreenWidth = 375;
constexpr double kScreenHeight = 667;
constexpr double kScale = 2;
constexpr double kPosterInset = 15;
constexpr double kPosterTop = 150; // where the poster sits on its screen
// From the first frame until the push: the start's own work done.
constexpr int kStartSettleMs = 1000;
// After the push's own end: whatever it left for the next turns of the
// loop, still counted.
constexpr int kSettleMs = 300;
constexpr int kStepTimeoutMs = 20'000;
constexpr double kPushDuration = platform::NavigationController::kTransitionDuration;
constexpr int kFrameMs = 16;

const QString kCourseUrl = QStringLiteral("https://kylum.example/course/103?from=poster");

// The save's answer, as the service gives it.
platform::Json saveAnswer() {
    return platform::Json::object({{"course_name", "亲子阅读计划"},
                                   {"consumed_minutes", 45},
                                   {"finish_rate", 0.5},
                                   {"equivalence_consumed_minutes", 120},
                                   {"course_url", kCourseUrl}});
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
    // Work handed to other threads ends without the loop hearing of it
    // at once: look again every few milliseconds.
    QTimer poll;
    poll.start(5);
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    loop.exec();
    return !timedOut;
}

void runLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Longest {
    double ms = 0;
    double cpuMs = 0;
    // With the machine's stalls taken out; the driver works it out.
    double ownMs = 0;
};

[[noreturn]] void report(const bench::MainThreadWatch* watch) {
    if (watch) {
        Longest longest;
        std::string spans;
        for (const auto& stretch : watch->stretches()) {
            if (stretch.ms > longest.ms) {
                longest = {stretch.ms, stretch.cpuMs};
            }
            spans += " " + std::to_string(stretch.fromNs) + "-" + std::to_string(stretch.toNs) + "@"
                     + std::to_string(stretch.cpuBefore) + "," + std::to_string(stretch.cpuAfter);
        }
        std::printf("push: longest_ms=%.3f cpu_ms=%.3f\nspans:%s\n", longest.ms, longest.cpuMs, spans.c_str());
    }
    std::fflush(stdout);
    // Nothing to tidy: the process was made for this one push.
    std::_Exit(watch ? 0 : 1);
}

// ---------------------------------------------------------------------------
// The app's side.

class CountingHost : public platform::WindowHost {
public:
    using WindowHost::WindowHost;
    int frames = 0;

protected:
    void framePresented() override { ++frames; }
};

// The form the poster is pushed from, which readies the poster's pictures
// and faces when it appears, as the app's form does.
class Form : public KYViewController {
public:
    Form() {
        setTitle(QStringLiteral("标记完成"));
        setIsNeedLogin(false);
    }
    void viewDidAppear(bool animated) override {
        KYViewController::viewDidAppear(animated);
        KYEditFinishedController::prepare();
    }
};

[[noreturn]] void appSide() {
    platform::prepareInterfaceThread();
    auto window = std::make_shared<platform::Window>(platform::ScreenMetrics{kScreenWidth, kScreenHeight, kScale});
    auto navigation = std::make_shared<platform::NavigationController>(std::make_shared<Form>());
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    CountingHost host(window);
    host.show();
    if (!runLoopUntil([&] { return host.frames > 0; })) {
        report(nullptr);
    }
    runLoopFor(kStartSettleMs);

    bench::MainThreadWatch watch;
    watch.start();
    auto model = KYBaseModel::withJSON<KYTargetFinishModel>(saveAnswer());
    model->setFinishDate(platform::Date::fromTimeIntervalSince1970(1'797'442'200));
    auto poster = KYEditFinishedController::initWithModel(model);
    navigation->push(poster, true);
    const bool settled = runLoopUntil([&] { return !navigation->isTransitioning() && !poster->shareImage().isNull(); });
    runLoopFor(kSettleMs);
    watch.stop();
    report(settled ? &watch : nullptr);
}

// ---------------------------------------------------------------------------
// The bare program's side: a raster window showing a plain screen, then the
// poster's screen sliding in over it, each frame drawn in full into an image
// that is then put on screen (as the host does).

class BareScreens : public QRasterWindow {
public:
    int frames = 0;

    BareScreens() {
        resize(int(kScreenWidth), int(kScreenHeight));
        backing_ = QImage(int(kScreenWidth * kScale), int(kScreenHeight * kScale), QImage::Format_ARGB32_Premultiplied);
        backing_.setDevicePixelRatio(kScale);
        redraw();
    }

    // The pictures read, the poster drawn, and its screen slid in.
    void push(const QString& resources, const QImage& code) {
        const auto read = [&](const char* name) { return QImage(resources + "/" + name + "@2x.png"); };
        const bench::BarePosterPictures pictures{read("image_finish_bg"), read("icon_finish_logo"),
                                                 read("image_user_avatar"), code};
        poster_ = bench::drawBarePoster(pictures, kScreenWidth - 2 * kPosterInset, kScale);
        clock_.start();
        pushing_ = true;
        slide_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&slide_, &QTimer::timeout, [this] {
            const double t = std::min(1.0, clock_.nsecsElapsed() / 1e9 / kPushDuration);
            offset_ = t * t * (3 - 2 * t);
            if (t >= 1) {
                slide_.stop();
                pushing_ = false;
            }
            redraw();
        });
        slide_.start(kFrameMs);
        redraw();
    }
    bool isPushing() const { return pushing_; }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setClipRegion(event->region());
        painter.drawImage(QRectF(0, 0, width(), height()), backing_);
        painter.end();
        ++frames;
    }

private:
    void redraw() {
        QPainter painter(&backing_);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.fillRect(QRectF(0, 0, kScreenWidth, kScreenHeight), QColor(0xf4, 0xf4, 0xf4));
        if (!poster_.isNull()) {
            const double x = kScreenWidth * (1 - offset_);
            painter.fillRect(QRectF(x, 0, kScreenWidth, kScreenHeight), Qt::white);
            painter.setPen(QColor(0x32, 0x33, 0x32));
            painter.drawText(QRectF(x, 64, kScreenWidth, 76), Qt::AlignCenter,
                             QStringLiteral("本周高效陪伴累计时长45分钟\n亲子任务完成率50%"));
            painter.drawImage(QPointF(x + kPosterInset, kPosterTop), poster_);
        }
        painter.fillRect(QRectF(0, 0, kScreenWidth, 64), Qt::white);
        painter.drawText(QRectF(0, 20, kScreenWidth, 44), Qt::AlignCenter, QStringLiteral("标记完成"));
        painter.end();
        update();
    }

    QImage backing_;
    QImage poster_;
    QTimer slide_;
    QElapsedTimer clock_;
    double offset_ = 0;
    bool pushing_ = false;
};

[[noreturn]] void bareSide() {
    // Made before the run, as it is no part of what a bare program would do.
    const QImage code = UIImageKYQRCode::QRCodeWithContent(kCourseUrl, KYTargetFinishModel::kQRCodeDimension).bitmap();
    BareScreens window;
    window.show();
    if (!runLoopUntil([&] { return window.frames > 0; })) {
        report(nullptr);
    }
    runLoopFor(kStartSettleMs);

    bench::MainThreadWatch watch;
    watch.start();
    // The same answer, read as a bare program reads it.
    (void)platform::Json::parse(saveAnswer().dump());
    window.push(platform::Image::resourceRoot(), code);
    const bool settled = runLoopUntil([&] { return !window.isPushing(); });
    runLoopFor(kSettleMs);
    watch.stop();
    report(settled ? &watch : nullptr);
}

// ---------------------------------------------------------------------------
// The driver: each side as a child process of this program, alternately.

struct Side {
    const char* name;
    const char* flag;
    std::vector<double> ms, ownMs, cpuMs;
};

// The longest of the stretches with the machine's stalls in each taken
// out: those seen by the sleeper of a CPU the thread was on at either end,
// or by half of the sleepers at once.
double longestOwnMs(const std::string& output, double longestMs, const bench::MachineStalls& machine) {
    const auto spans = bench::listedSpans(output, "spans");
    if (!spans) {
        return longestMs;
    }
    double own = 0;
    for (const bench::ListedSpan& span : *spans) {
        own = std::max(own, span.ownMs(machine));
    }
    return own;
}

std::optional<Longest> runChild(const char* flag, const bench::MachineStalls& machine) {
    char pattern[] = "/tmp/kylum-poster-XXXXXX";
    const char* home = mkdtemp(pattern);
    if (!home) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    int out[2];
    if (pipe(out) != 0) {
        std::perror("pipe");
        std::exit(2);
    }
    // Folders of this run alone, and no keyring asked. Made before the
    // fork: the sleepers' threads may hold the allocator's lock meanwhile.
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable) {
        const std::string entry = *variable;
        const std::string name = entry.substr(0, entry.find('='));
        if (name != "HOME" && name != "XDG_DATA_HOME" && name != "XDG_CACHE_HOME" && name != "XDG_CONFIG_HOME"
            && name != "KYLUM_BENCH_KEYRING") {
            environment.push_back(entry);
        }
    }
    const std::string base = home;
    environment.push_back("HOME=" + base);
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
        environment.push_back(std::string(name) + "=" + base + "/" + name);
    }
    environment.push_back("KYLUM_BENCH_KEYRING=off");
    if (!getenv("QT_QPA_PLATFORM")) {
        environment.push_back("QT_QPA_PLATFORM=offscreen");
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    char name[] = "kylum_poster_push_bench";
    char side[] = "--side";
    std::string sideFlag = flag;
    char* const argv[] = {name, side, sideFlag.data(), nullptr};
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        dup2(out[1], STDOUT_FILENO);
        close(out[1]);
        execve("/proc/self/exe", argv, envp.data());
        std::perror("exec");
        _exit(127);
    }
    close(out[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
        output.append(buffer, size_t(n));
    }
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    Longest longest;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0
        || std::sscanf(output.c_str(), "push: longest_ms=%lf cpu_ms=%lf", &longest.ms, &longest.cpuMs) != 2) {
        return std::nullopt;
    }
    longest.ownMs = longestOwnMs(output, longest.ms, machine);
    return longest;
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

double p(const std::vector<double>& values, double fraction) {
    return bench::FrameStats::percentile(values, fraction);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--side") {
        const std::string side = argv[2];
        QGuiApplication app(argc, argv);
        platform::AppIdentity::set({QStringLiteral("kylum-bench"), QStringLiteral("KYLUM_BENCH_")});
        if (side == "app") {
            appSide();
        }
        bareSide();
    }
    int runs = kDefaultRuns;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--runs") {
            runs = std::max(1, std::atoi(argv[i + 1]));
        } else {
            std::fprintf(stderr, "usage: %s [--runs N]\n", argv[0]);
            return 2;
        }
    }
    const std::string loadBefore = loadAverage();
    const bench::MachineStalls machine;
    Side app{"kylum, the finish poster pushed", "app", {}, {}, {}};
    Side bare{"bare Qt, the same poster slid in (reference)", "bare", {}, {}, {}};
    for (int i = 0; i < runs; ++i) {
        for (Side* side : {&app, &bare}) {
            const auto longest = runChild(side->flag, machine);
            if (!longest) {
                std::fprintf(stderr, "%s: a run did not end cleanly\n", side->name);
                return 1;
            }
            side->ms.push_back(longest->ms);
            side->ownMs.push_back(longest->ownMs);
            side->cpuMs.push_back(longest->cpuMs);
        }
    }
    std::printf("Longest main-thread stretch of a first push, each run a fresh process, %d runs each\n"
                "(load average before %s, after %s; own: the machine's stalls taken out, %zu of %.0f ms or more\n"
                "seen by half of the CPUs meanwhile)\n",
                runs, loadBefore.c_str(), loadAverage().c_str(), machine.stalls(kFrameMs * 1'000'000).size(),
                double(kFrameMs));
    std::printf("  %-46s %9s %9s %9s %9s %9s %9s %9s %9s\n", "", "p50", "p99", "max", "own p50", "own p99", "own max",
                "cpu p50", "cpu p99");
    for (const Side* side : {&app, &bare}) {
        std::printf("  %-46s %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f   ms\n", side->name, p(side->ms, 0.5),
                    p(side->ms, 0.99), p(side->ms, 1.0), p(side->ownMs, 0.5), p(side->ownMs, 0.99), p(side->ownMs, 1.0),
                    p(side->cpuMs, 0.5), p(side->cpuMs, 0.99));
    }
    const auto ratio = [](const std::vector<double>& a, const std::vector<double>& b, double fraction) {
        return p(b, fraction) > 0 ? p(a, fraction) / p(b, fraction) : 0.0;
    };
    std::printf("  %-46s %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f   x\n", "app / reference",
                ratio(app.ms, bare.ms, 0.5), ratio(app.ms, bare.ms, 0.99), ratio(app.ms, bare.ms, 1.0),
                ratio(app.ownMs, bare.ownMs, 0.5), ratio(app.ownMs, bare.ownMs, 0.99),
                ratio(app.ownMs, bare.ownMs, 1.0), ratio(app.cpuMs, bare.cpuMs, 0.5),
                ratio(app.cpuMs, bare.cpuMs, 0.99));
    return 0;
}
