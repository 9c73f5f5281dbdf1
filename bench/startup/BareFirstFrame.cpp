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
//
// With "--stay" after the text, it stays until its window is closed, and
// then ends as Qt ends a program whose last window closed
// (bench/startup/close-window.sh).
#include "platform/diagnostics/TimerGapProbe.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <utility>

#include <unistd.h>

namespace {

// The app's default screen (platform::ScreenMetrics), in points.
constexpr int kWidth = 375;
constexpr int kHeight = 667;
// Where the app lays the same line.
constexpr int kTextInset = 16;
constexpr int kTextTop = 100;
constexpr int kTextHeight = 40;
// The app's tap (app/main.cpp): this long after the first frame, here.
constexpr double kTapSeconds = 2.1;
constexpr QPointF kTapPoint{4, 4};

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

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    double gapSeconds = 0;
    if (arguments.size() > 3 && arguments[2] == QLatin1String("--timer-gaps")) {
        gapSeconds = arguments[3].toDouble();
    }
    const bool quit = arguments.size() > 2 && arguments[2] == QLatin1String("--quit");
    const bool stay = arguments.size() > 2 && arguments[2] == QLatin1String("--stay");
    FirstFrameWindow* window = nullptr;
    FirstFrameWindow shown(arguments.size() > 1 ? arguments[1] : QString(), [&window, gapSeconds, quit, stay] {
        if (stay) {
            return;
        }
        if (gapSeconds > 0) {
            // The same probe as the app's, with the same tap.
            auto* probe = new platform::TimerGapProbe();
            const auto mouse = [](QEvent::Type type) {
                const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
                return std::make_unique<QMouseEvent>(type, kTapPoint, kTapPoint, Qt::LeftButton, buttons,
                                                     Qt::NoModifier);
            };
            probe->setTap(window, kTapSeconds, mouse(QEvent::MouseButtonPress), mouse(QEvent::MouseButtonRelease));
            platform::TimerGapProbe::runThenReportAndExit(probe, gapSeconds);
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
    window = &shown;
    shown.show();
    return QGuiApplication::exec();
}
