// The message centre's list of 200 messages of mixed lengths dragged by a
// finger, frame by frame, the whole way to the window's pixels at scale 2
// (750x1334): the real screen in its navigation stack. Compare with
// BM_QtDragScrollReference (TableBench.cpp) in the same run: bare Qt doing
// a drag's step by hand.
#include "accounts/KYMessageCenterController.h"
#include "frame/KYLoading.h"
#include "platform/foundation/Scheduler.h"
#include "platform/ui/core/Window.h"
#include "platform/ui/navigation/NavigationController.h"
#include "support/FrameStats.h"

#include <benchmark/benchmark.h>

#include <QImage>

namespace {

using namespace platform;

constexpr double kFrameInterval = 1.0 / 60;
constexpr double kDragStep = 12;
constexpr double kDragStart = 600;
constexpr double kDragEnd = 150;
constexpr int kStrokesEachWay = 6;
constexpr int kFrames = 600;
constexpr int kMessages = 200;
constexpr int kPageSize = 10;

// The page of ten that ends with message `first + 9`, newest first; the
// texts run from one line to several.
KYMessageCenterModel::Page page(int first) {
    KYMessageCenterModel::Page messages;
    for (int i = first; i < first + kPageSize; ++i) {
        auto message = std::make_shared<KYMessageCenterModel>();
        message->initWithJSON(Json::object(
            {{"id", kMessages - i},
             {"title", QStringLiteral("账号关联申请 %1").arg(i)},
             {"content", QString(QStringLiteral("爸爸完成了今天的陪伴任务，快去看看宝宝的照片吧。")).repeated(1 + i % 6)},
             {"link", "kylum://account_invited?id=1"},
             {"created_at", 1797442200 - i * 3600}}));
        messages.push_back(message);
    }
    return messages;
}

void BM_MessageCenterDragScroll(benchmark::State& state) {
    Scheduler::main().useManualClock();
    auto window = std::make_shared<Window>(ScreenMetrics{375, 667, 2});
    auto centre = std::make_shared<KYMessageCenterController>();
    window->setRootViewController(std::make_shared<NavigationController>(centre));
    window->layoutIfNeededNow();
    // No service answers here: the screen's own first request stays
    // pending; the pages come as the service would send them.
    centre->pageArrived(true, page(0), true);
    for (int first = kPageSize; first < kMessages; first += kPageSize) {
        centre->pageArrived(false, page(first), first + kPageSize < kMessages);
    }
    KYLoading::hideLoading();

    QImage backing(QSize(750, 1334), QImage::Format_ARGB32_Premultiplied);
    backing.setDevicePixelRatio(2);
    backing.fill(Qt::transparent);
    window->setDisplayCallback([&] { window->paintUpdate(backing); });
    Scheduler::main().advance(kFrameInterval); // the first, full picture

    bench::FrameStats stats;
    double y = kDragStart;
    bool down = false;
    int stroke = 0;
    for (auto _ : state) {
        const bool up = stroke % (2 * kStrokesEachWay) < kStrokesEachWay;
        if (!down) {
            Scheduler::main().advance(0.5);
            y = up ? kDragStart : kDragEnd;
            window->sendTouch(1, Touch::Phase::Began, QPointF(180, y), Scheduler::main().now());
            down = true;
        }
        {
            auto sample = stats.sample();
            y += up ? -kDragStep : kDragStep;
            window->sendTouch(1, Touch::Phase::Moved, QPointF(180, y), Scheduler::main().now());
            Scheduler::main().advance(kFrameInterval); // layout and paint
        }
        if ((up && y <= kDragEnd) || (!up && y >= kDragStart)) {
            Scheduler::main().advance(0.5);
            window->sendTouch(1, Touch::Phase::Ended, QPointF(180, y), Scheduler::main().now());
            down = false;
            ++stroke;
        }
    }
    stats.report(state);
    state.counters["messages"] = double(centre->messages().size());
    state.counters["content_height"] = centre->tableView()->contentSize().height();
    state.counters["max_offset_reached"] = centre->tableView()->contentOffset().y();
    window->setRootViewController(nullptr);
    Scheduler::main().runUntilIdle();
}
BENCHMARK(BM_MessageCenterDragScroll)->Iterations(kFrames)->Unit(benchmark::kMillisecond);

} // namespace
