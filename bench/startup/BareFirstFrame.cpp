// The reference of the start-up benchmark: a bare Qt program whose first
// frame is a phone-sized white window with one line of text (its first
// argument), drawn in Qt's default font. Like the app under the benchmark,
// it ends the moment that first frame is painted.
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QTimer>

#include <cstdio>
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

class FirstFrameWindow : public QRasterWindow {
public:
    explicit FirstFrameWindow(QString text) : text_(std::move(text)) { resize(kWidth, kHeight); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, width(), height()), Qt::white);
        painter.setPen(Qt::black);
        painter.drawText(QRect(kTextInset, kTextTop, width() - 2 * kTextInset, kTextHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, text_);
        // Qt puts the frame on screen when this returns.
        QTimer::singleShot(0, [] {
            std::fflush(stdout);
            ::_exit(0);
        });
    }

private:
    QString text_;
};

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    FirstFrameWindow window(arguments.size() > 1 ? arguments[1] : QString());
    window.show();
    return QGuiApplication::exec();
}
