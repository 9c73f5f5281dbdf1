// The home screen's table dragged by a finger, frame by frame, the whole way
// to the window's pixels at scale 2 (750x1334): the real screen in its
// navigation stack, showing a family's week (three tasks today, six expert
// picks, twenty collected plans, pictures still placeholders). Compare with
// BM_QtDragScrollReference (TableBench.cpp) in the same run: bare Qt doing
// a drag's step by hand.
#include "home/KYHomeController.h"
#include "kit/KYLoading.h"
#include "platform/foundation/AppInfo.h"
#include "platform/foundation/Scheduler.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "support/FingerDrag.h"

#include <benchmark/benchmark.h>

#include <QImage>

namespace {

using namespace platform;

constexpr double kDragStep = 10;
constexpr double kDragStart = 600;
constexpr double kDragEnd = 150;
// Strokes up the list, then as many back down.
constexpr int kStrokesEachWay = 4;
constexpr int kFrames = 600;

Json course(int id, bool series, const QString& title) {
    return Json::object({{"id", id},
                         {"suite_id", series ? 0 : id % 5 + 1},
                         {"course_type", series ? "suite" : "course"},
                         {"course_name", title},
                         {"suite_name", QStringLiteral("宝宝大运动游戏")},
                         {"duration", 15 + id % 3 * 5}});
}

// A home answer as the service gives it, dated today.
Json homeAnswer() {
    Json tasks = Json::array();
    for (int i = 0; i < 3; ++i) {
        Json task = course(100 + i, false, QStringLiteral("追泡泡：陪宝宝一起玩"));
        task.set("task", Json::object({{"id", 500 + i},
                                       {"assigned_by", 7},
                                       {"assigned_to", i % 2 ? 8 : 7},
                                       {"task_status", i == 0 ? "finished" : "pending"}}));
        tasks.append(task);
    }
    const auto today = QString::number(qint64(Scheduler::main().now()));
    Json picks = Json::array();
    for (int i = 0; i < 6; ++i) {
        picks.append(course(200 + i, i % 2 == 0, QStringLiteral("专家推荐的亲子游戏")));
    }
    Json collected = Json::array();
    for (int i = 0; i < 20; ++i) {
        collected.append(course(300 + i, i % 3 == 0, QStringLiteral("认识颜色和形状")));
    }
    const Json figures = Json::object({{"consumed_minutes", 50}, {"accompany_times", 2}, {"pending_tasks_count", 3}});
    return Json::object(
        {{"code", 0},
         {"msg", ""},
         {"task_statistic", Json::object({{"mine", figures}, {"mate", figures}})},
         {"task_courses", Json::object({{today, Json::object({{"has_completed", false}, {"courses", tasks}})}})},
         {"recommend_courses", picks},
         {"collection_courses", collected},
         {"has_more", true}});
}

void BM_HomeTableDragScroll(benchmark::State& state) {
    Scheduler::main().useManualClock();
    auto window = std::make_shared<Window>(ScreenMetrics{375, 667, 2});
    auto home = std::make_shared<KYHomeController>();
    window->setRootViewController(std::make_shared<NavigationController>(home));
    window->layoutIfNeededNow();
    auto model = std::make_shared<KYHomeModel>();
    model->initWithJSON(homeAnswer());
    home->loadDataSuccess(model);
    // No service answers here: the start's covered load stays pending.
    KYLoading::hideLoading();

    QImage backing(QSize(750, 1334), QImage::Format_ARGB32_Premultiplied);
    backing.setDevicePixelRatio(2);
    backing.fill(Qt::transparent);
    bench::FrameStats stats;
    {
        bench::FingerDrag drag(*window, backing, {.x = 180, .low = kDragStart, .high = kDragEnd, .step = kDragStep});
        for (auto _ : state) {
            const bool up = drag.strokes() % (2 * kStrokesEachWay) < kStrokesEachWay;
            drag.frame(up ? bench::FingerDrag::Direction::Up : bench::FingerDrag::Direction::Down, stats);
        }
    }
    stats.report(state);
    state.counters["content_height"] = home->tableView()->contentSize().height();
    state.counters["max_offset_reached"] = home->tableView()->contentOffset().y();
    window->setRootViewController(nullptr);
    Scheduler::main().runUntilIdle();
}
BENCHMARK(BM_HomeTableDragScroll)->Iterations(kFrames)->Unit(benchmark::kMillisecond);

} // namespace
