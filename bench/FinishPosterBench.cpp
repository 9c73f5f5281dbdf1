// The finish poster built and snapshotted as a share picture at 750 pixels
// wide (375 points at scale 2): a new screen, its views made, and the
// poster's view rendered to an image. Compare with the reference of the
// same run: BM_QtFinishPosterReference draws the same picture, texts, QR
// code and boxes with a bare QPainter into an image of the same size.
#include "tasks/KYEditFinishedController.h"
#include "tasks/KYTargetFinishModel.h"

#include "kit/UIImageKYQRCode.h"
#include "platform/foundation/AppInfo.h"
#include "platform/toolkit/core/Image.h"
#include "support/BarePoster.h"
#include "support/FrameStats.h"

#include <benchmark/benchmark.h>

namespace {

using namespace platform;

const QString kCourseUrl = QStringLiteral("https://kylum.example/course/103?from=poster");

KYTargetFinishModel::Pointer sampleModel() {
    auto model = KYBaseModel::withJSON<KYTargetFinishModel>(Json::object({{"course_name", "亲子阅读计划"},
                                                                          {"consumed_minutes", 45},
                                                                          {"finish_rate", 0.5},
                                                                          {"equivalence_consumed_minutes", 120},
                                                                          {"course_url", kCourseUrl}}));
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
    const bench::BarePosterPictures pictures{Image::named(QStringLiteral("image_finish_bg")).bitmap(),
                                             Image::named(QStringLiteral("icon_finish_logo")).bitmap(),
                                             Image::named(QStringLiteral("image_user_avatar")).bitmap(),
                                             UIImageKYQRCode::QRCodeWithContent(kCourseUrl, 100).bitmap()};
    bench::FrameStats stats;
    for (auto _ : state) {
        auto sample = stats.sample();
        benchmark::DoNotOptimize(bench::drawBarePoster(pictures, screen.width - 30, screen.scale));
    }
    stats.report(state);
}
BENCHMARK(BM_QtFinishPosterReference)->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace
