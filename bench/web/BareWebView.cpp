// The reference of the first page of a run (WebScreenBench.cpp): a plain
// QWebEngineView, the whole of a program, loading the page whose address
// it is given, the size of the web screen's page in pixels at the same
// zoom. It prints, in CLOCK_MONOTONIC nanoseconds, its tap (cold: before
// it makes its view; warm: when it asks for the page), its first paint after
// that, when its picture first showed the page
// (read back with grab() after each paint) and when the load ended; then
// ends without tidying up. With --warm, the view shows a blank page first
// and asks for the page a second after that page has loaded.
//
//     kylum_bare_web_view <page address> [--warm]
#include "PageProbe.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>

#include <chrono>
#include <cstdio>
#include <functional>

#include <unistd.h>

namespace {

// The web screen's page: the app's screen in points but its bars, at the
// app's scale.
constexpr double kScale = 2;
constexpr QSizeF kPagePoints{375, 667 - 20 - 44};
constexpr int kWarmDelayMs = 1000;
constexpr int kTimeoutMs = 30000;

long long nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Notes every paint of a widget of the program.
class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint || event->type() == QEvent::UpdateRequest) {
            painted = true;
        }
        return false;
    }
};

// Runs the loop until `done` holds, checking it each time the loop is
// about to wait; false after the timeout.
bool runUntil(const std::function<bool()>& done) {
    if (done()) {
        return true;
    }
    QEventLoop loop;
    const auto check =
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop, [&] {
            if (done()) {
                loop.quit();
            }
        });
    bool timedOut = false;
    QTimer::singleShot(kTimeoutMs, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    loop.exec();
    QObject::disconnect(check);
    return !timedOut && done();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The engine's sandbox refuses to run as root (containers, CI).
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    // As Qt asks of a program with web views.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: kylum_bare_web_view <page address> [--warm]\n");
        return 2;
    }
    const QUrl page(arguments[1]);
    const bool warm = arguments.contains(QStringLiteral("--warm"));

    PaintWatch paints;
    app.installEventFilter(&paints);
    long long loadedNs = 0;
    bool blankLoaded = !warm;
    long long askedNs = 0;
    // Cold, the tap comes before the view is made: its page, and with it
    // the engine's start, is made for the tap (the zoom asks for it).
    if (!warm) {
        askedNs = nowNs();
    }
    QWebEngineView view;
    view.resize((kPagePoints * kScale).toSize());
    view.setZoomFactor(kScale);
    QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool) {
        if (!blankLoaded) {
            blankLoaded = true;
        } else if (!loadedNs) {
            loadedNs = nowNs();
        }
    });
    if (warm) {
        view.setHtml(QString());
        view.show();
        if (!runUntil([&] { return blankLoaded; })) {
            return 1;
        }
        // A timer ends the wait: an idle loop wakes for nothing else.
        QEventLoop wait;
        QTimer::singleShot(kWarmDelayMs, &wait, &QEventLoop::quit);
        wait.exec();
        askedNs = nowNs();
    }
    paints.painted = false;
    view.load(page);
    view.show();
    long long changeNs = 0;
    long long shownNs = 0;
    const bool reached = runUntil([&] {
        if (paints.painted) {
            paints.painted = false;
            if (!changeNs) {
                changeNs = nowNs();
            }
            if (!shownNs) {
                const QImage picture = view.grab().toImage();
                if (web_bench::showsPage(picture, QRectF(picture.rect()), kScale)) {
                    shownNs = nowNs();
                }
            }
        }
        return shownNs && loadedNs;
    });
    if (!reached) {
        std::fprintf(stderr, "the page did not load or show in the bare view\n");
        return 1;
    }
    std::printf("first-page tap_ns=%lld change_ns=%lld shown_ns=%lld loaded_ns=%lld\n", askedNs, changeNs, shownNs,
                loadedNs);
    std::fflush(stdout);
    ::_exit(0);
}
