// The finish poster built and snapshotted as a share picture at 750 pixels
// wide (375 points at scale 2): a new screen, its views made, and the
// poster's view rendered to an image. Compare with the reference of the
// same run: BM_QtFinishPosterReference draws the same picture, texts, QR
// code and boxes with a bare QPainter into an image of the same size.
#include "tasks/KYEditFinishedController.h"
#include "tasks/KYTargetFinishModel.h"

#include "frame/UIImageKYQRCode.h"
#include "platform/foundation/AppInfo.h"
#include "platform/ui/core/Image.h"
#include "support/FrameStats.h"

#include <benchmark/benchmark.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

using namespace platform;

const QString kCourseUrl = QStringLiteral("https://kylum.example/course/103?from=poster");

KYTargetFinishModel::Pointer sampleModel() {
    auto model = KYBaseModel::withJSON<KYTargetFinishModel>(
        Json::object({{"course_name", "亲子阅读计划"}, {"consumed_minutes", 45}, {"finish_rate", 0.5},
                      {"equivalence_consumed_minutes", 120}, {"course_url", kCourseUrl}}));
    model->setFinishDate(Date::fromTimeIntervalSince1970(1'797'442'200));
    return model;
}

void BM_FinishPosterSnapshot(benchmark::State& state) {
    const auto model = sampleModel();
    bench::FrameStats stats;
    for (auto _ : state) {
        auto sample = stats.sample();
        auto poster = KYEditFinishedController::initWithModel(model);
        poster->view(); // builds the poster and takes its snapshot
        benchmark::DoNotOptimize(poster->shareImage());
    }
    stats.report(state);
}
BENCHMARK(BM_FinishPosterSnapshot)->Iterations(200)->Unit(benchmark::kMillisecond);

// The same poster as one hand-written QPainter drawing.
void BM_QtFinishPosterReference(benchmark::State& state) {
    const ScreenMetrics screen = AppInfo::shared().screen();
    const double side = screen.width - 30;
    const QImage picture = Image::named(QStringLiteral("image_finish_bg")).bitmap();
    const QImage logo = Image::named(QStringLiteral("icon_finish_logo")).bitmap();
    const QImage avatar = Image::named(QStringLiteral("image_user_avatar")).bitmap();
    const QImage code = UIImageKYQRCode::QRCodeWithContent(kCourseUrl, 100).bitmap();
    const QColor accent(0x6A, 0xDD, 0xC0);
    bench::FrameStats stats;
    for (auto _ : state) {
        auto sample = stats.sample();
        QImage out(QSize(int(side * screen.scale), int((side + 85) * screen.scale)), QImage::Format_ARGB32_Premultiplied);
        out.setDevicePixelRatio(screen.scale);
        out.fill(Qt::transparent);
        QPainter painter(&out);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
        painter.drawImage(QRectF(0, 0, side, side), picture);
        painter.drawImage(QRectF(side - 44 - 28, 0, 44, 52), logo);
        painter.fillRect(QRectF(0, side - 100, 160, 100), QColor(0, 0, 0, 128));
        QFont font;
        font.setPixelSize(13);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(15 + 0, side - 100 + 15, 130, 30), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("已完成亲子陪伴任务\n相当于平时陪娃"));
        font.setPixelSize(46);
        painter.setFont(font);
        painter.setPen(accent);
        painter.drawText(QRectF(15, side - 100 + 53, 130, 36), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("120"));
        font.setPixelSize(12);
        painter.setFont(font);
        QPainterPath outline;
        outline.addText(QPointF(side - 75, side - 15), font, QStringLiteral("2026.12.17"));
        painter.strokePath(outline, QPen(Qt::black, 1));
        painter.fillPath(outline, Qt::white);
        painter.fillRect(QRectF(0, side, side, 85), accent);
        QPainterPath round;
        round.addEllipse(QRectF(10, side + 20, 45, 45));
        painter.save();
        painter.setClipPath(round);
        painter.drawImage(QRectF(10, side + 20, 45, 45), avatar);
        painter.restore();
        painter.setPen(QPen(Qt::white, 0.5));
        painter.drawEllipse(QRectF(10, side + 20, 45, 45));
        painter.drawImage(QRectF(side - 60, side + 17.5, 50, 50), code);
        font.setPixelSize(14);
        painter.setFont(font);
        painter.drawText(QRectF(65, side + 25, side - 138, 15), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("本次计划：亲子阅读计划"));
        font.setPixelSize(10);
        painter.setFont(font);
        painter.drawText(QRectF(65, side + 46, side - 138, 12), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("扫描二维码，和我一起做亲子任务"));
        painter.end();
        benchmark::DoNotOptimize(out);
    }
    stats.report(state);
}
BENCHMARK(BM_QtFinishPosterReference)->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace
