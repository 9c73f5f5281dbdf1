// The reference of the start-up benchmark: a bare Qt program whose first
// frame is a phone-sized white window with one line of text (its first
// argument), drawn in Qt's default font. Like the app under the benchmark,
// it ends the moment that first frame is painted.
//
// With "--timer-gaps SECONDS" after the text, it runs a 1 ms timer from
// its first frame on instead, for that long, prints the longest gap
// between two ticks as the app does (KYLUM_BENCH_TIMER_GAPS) and ends: how
// regular an idle Qt event loop is on this machine.
//
// With "--quit" after the text, it says so on standard output and quits
// the ordinary way once that frame is painted: Qt's loop returns, and Qt
// takes down what it built (KYLUM_BENCH_EXIT_AFTER_FIRST_FRAME in the app).
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <utility>
#include <vector>

#include <sched.h>
#include <unistd.h>

namespace {

// The app's default screen (platform::ScreenMetrics), in points.
constexpr int kWidth = 375;
constexpr int kHeight = 667;
// Where the app lays the same line.
constexpr int kTextInset = 16;
constexpr int kTextTop = 100;
constexpr int kTextHeight = 40;

class FirstFrameWindow : public QRasterWindow {
public:
    FirstFrameWindow(QString text, std::function<void()> afterFirstFrame)
        : text_(std::move(text)), afterFirstFrame_(std::move(afterFirstFrame)) {
        resize(kWidth, kHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, width(), height()), Qt::white);
        painter.setPen(Qt::black);
        painter.drawText(QRect(kTextInset, kTextTop, width() - 2 * kTextInset, kTextHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, text_);
        // Qt puts the frame on screen when this returns.
        if (afterFirstFrame_) {
            QTimer::singleShot(0, std::exchange(afterFirstFrame_, nullptr));
        }
    }

private:
    QString text_;
    std::function<void()> afterFirstFrame_;
};

qint64 threadCpuNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

constexpr qint64 kListedGapNs = 4000000;

// The same probe as the app's.
void runTimerGaps(double seconds) {
    struct Probe {
        QTimer timer;
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 lastCpu = 0;
        qint64 longest = 0;
        qint64 longestEnd = 0;
        qint64 longestCpu = 0;
        long long ticks = 0;
        qint64 startNs = 0; // CLOCK_MONOTONIC when clock started
        struct Listed {
            qint64 from = 0;
            qint64 to = 0;
            int cpuBefore = -1;
            int cpuAfter = -1;
        };
        std::vector<Listed> listed;
        int lastCpuId = -1; // where the thread ran at the last tick
    };
    auto* probe = new Probe(); // lives until the process ends
    probe->timer.setTimerType(Qt::PreciseTimer);
    probe->timer.setInterval(1);
    QObject::connect(&probe->timer, &QTimer::timeout, [probe] {
        const qint64 now = probe->clock.nsecsElapsed();
        const qint64 cpu = threadCpuNanoseconds();
        const int cpuId = sched_getcpu();
        if (now - probe->last > kListedGapNs) {
            probe->listed.push_back({probe->last, now, probe->lastCpuId, cpuId});
        }
        probe->lastCpuId = cpuId;
        if (now - probe->last > probe->longest) {
            probe->longest = now - probe->last;
            probe->longestEnd = now;
        }
        probe->longestCpu = std::max(probe->longestCpu, cpu - probe->lastCpu);
        probe->last = now;
        probe->lastCpu = cpu;
        ++probe->ticks;
    });
    probe->clock.start();
    timespec monotonic{};
    clock_gettime(CLOCK_MONOTONIC, &monotonic);
    probe->startNs = qint64(monotonic.tv_sec) * 1000000000 + monotonic.tv_nsec;
    probe->lastCpu = threadCpuNanoseconds();
    probe->lastCpuId = sched_getcpu();
    probe->timer.start();
    QTimer::singleShot(int(seconds * 1000), [probe] {
        std::printf("timer-gap-spans:");
        for (const auto& gap : probe->listed) {
            std::printf(" %lld-%lld@%d,%d", static_cast<long long>(probe->startNs + gap.from),
                        static_cast<long long>(probe->startNs + gap.to), gap.cpuBefore, gap.cpuAfter);
        }
        std::printf("\n");
        std::printf("timer-gaps: max_ms=%.3f at_ms=%.1f max_cpu_ms=%.3f ticks=%lld\n", double(probe->longest) / 1e6,
                    double(probe->longestEnd) / 1e6, double(probe->longestCpu) / 1e6, probe->ticks);
        std::fflush(stdout);
        ::_exit(0);
    });
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    double gapSeconds = 0;
    if (arguments.size() > 3 && arguments[2] == QLatin1String("--timer-gaps")) {
        gapSeconds = arguments[3].toDouble();
    }
    const bool quit = arguments.size() > 2 && arguments[2] == QLatin1String("--quit");
    FirstFrameWindow window(arguments.size() > 1 ? arguments[1] : QString(), [gapSeconds, quit] {
        if (gapSeconds > 0) {
            runTimerGaps(gapSeconds);
            return;
        }
        if (quit) {
            std::printf("bare: quitting after the first frame\n");
            std::fflush(stdout);
            QGuiApplication::quit();
            return;
        }
        std::fflush(stdout);
        ::_exit(0);
    });
    window.show();
    return QGuiApplication::exec();
}
