// The home screen's one answer, about 100 KB (three weeks of a busy
// family's day tasks, the expert picks and the collected plans): parsed and
// mapped into the home model, as the screen does with every answer and
// with its cache file. The reference parses the same text alone with Qt's
// own JSON parser, in the same run.
#include "home/KYHomeModel.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/TimeZone.h"

#include "support/FrameStats.h"

#include <benchmark/benchmark.h>

#include <QJsonDocument>

#include <vector>

namespace {

using platform::Json;

constexpr qint64 kFirstMonday = 1772380800; // 2026-03-02 00:00 +08:00
constexpr int kDays = 21;
constexpr int kTasksPerDay = 9;
constexpr int kPicks = 10;
constexpr int kCollected = 10;

Json course(int i, bool series) {
    return Json::object({
        {"id", 10000 + i},
        {"suite_id", series ? 0 : 300 + i % 10},
        {"course_type", series ? "suite" : "course"},
        {"player_role", i % 3 == 0   ? "male"
                        : i % 3 == 1 ? "female"
                                     : "any"},
        {"course_name", QStringLiteral("亲子共读：第%1课 和宝宝一起认识颜色和形状").arg(i)},
        {"suite_name", QStringLiteral("0-3岁语言启蒙：每天十五分钟")},
        {"share_picture_uuid", QStringLiteral("FqL6c0m3AbCdEfGh%1").arg(i)},
        {"list_picture_uuid", QStringLiteral("Fv9ZpQr7XyZaBcDe%1").arg(i)},
        {"picture_uuid", QStringLiteral("https://img.kylum.example/cover/%1.jpg").arg(i)},
        {"duration", "15"},
        {"video_id", i % 2},
        {"resource_url", QStringLiteral("https://video.kylum.example/class/%1.mp4").arg(i)},
        {"guide_course_id", 900 + i % 10},
    });
}

// Shaped like the local service's answer for its sample family, scaled up to a
// busy three weeks.
QByteArray homeAnswer100KB() {
    Json days = Json::object();
    int n = 0;
    for (int d = 0; d < kDays; ++d) {
        Json tasks = Json::array();
        for (int t = 0; t < kTasksPerDay; ++t, ++n) {
            Json item = course(n, false);
            item.set("task", Json::object({{"id", 500000 + n},
                                           {"assigned_by", 7},
                                           {"assigned_to", n % 2 ? 7 : 8},
                                           {"task_status", t % 3 ? "pending" : "finished"}}));
            tasks.append(item);
        }
        days.set(QString::number(kFirstMonday + d * 86400),
                 Json::object({{"has_completed", d % 4 == 0}, {"courses", tasks}}));
    }
    Json picks = Json::array();
    Json collected = Json::array();
    for (int i = 0; i < kPicks; ++i) {
        picks.append(course(1000 + i, i % 2 == 0));
    }
    for (int i = 0; i < kCollected; ++i) {
        collected.append(course(2000 + i, i % 3 == 0));
    }
    const Json statistics =
        Json::object({{"consumed_minutes", 135}, {"accompany_times", 9}, {"pending_tasks_count", 4}});
    return Json::object(
               {
                   {"code", 0},
                   {"msg", "ok"},
                   {"user_info", Json::object({{"id", 7},
                                               {"name", "林晓"},
                                               {"gender", "female"},
                                               {"avatar", "FmAvatar7"},
                                               {"couple_info", Json::object({{"id", 8}, {"avatar", "FmAvatar8"}})}})},
                   {"system_message_count", 2},
                   {"task_statistic", Json::object({{"mine", statistics}, {"mate", statistics}})},
                   {"task_courses", days},
                   {"recommend_courses", picks},
                   {"collection_courses", collected},
                   {"has_more", true},
               })
        .dump();
}

const QByteArray& answerText() {
    static const QByteArray text = homeAnswer100KB();
    return text;
}

void BM_HomeModelParseAndMap100KB(benchmark::State& state) {
    platform::TimeZone::setDefaultZone(platform::TimeZone::fixed(8 * 3600));
    const QByteArray& text = answerText();
    bench::FrameStats stats;
    for (auto _ : state) {
        auto sample = stats.sample();
        KYHomeModel model;
        model.initWithJSON(Json::parse(text).value());
        benchmark::DoNotOptimize(model.taskCourse());
    }
    stats.report(state);
    state.counters["KB"] = double(text.size()) / 1024;
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_HomeModelParseAndMap100KB);

// The yardstick: Qt's parser on the same text, parsing only.
void BM_HomeAnswerQJsonDocumentOnly100KB(benchmark::State& state) {
    const QByteArray& text = answerText();
    bench::FrameStats stats;
    for (auto _ : state) {
        auto sample = stats.sample();
        benchmark::DoNotOptimize(QJsonDocument::fromJson(text));
    }
    stats.report(state);
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_HomeAnswerQJsonDocumentOnly100KB);

// Both in turn in each iteration, so that a shared machine's changing load
// weighs on both alike: the ratios of their percentiles, ours over Qt's
// (1.0 or less: parsing and mapping cost no more than Qt's parse alone).
void BM_HomeModelOverQJsonDocument100KB(benchmark::State& state) {
    platform::TimeZone::setDefaultZone(platform::TimeZone::fixed(8 * 3600));
    const QByteArray& text = answerText();
    bench::FrameStats ours;
    bench::FrameStats qt;
    bench::InstructionCounter counter;
    std::vector<double> ourInstructions;
    std::vector<double> qtInstructions;
    for (auto _ : state) {
        {
            const uint64_t before = counter.read();
            auto sample = ours.sample();
            KYHomeModel model;
            model.initWithJSON(Json::parse(text).value());
            benchmark::DoNotOptimize(model.taskCourse());
            ourInstructions.push_back(double(counter.read() - before));
        }
        {
            const uint64_t before = counter.read();
            auto sample = qt.sample();
            benchmark::DoNotOptimize(QJsonDocument::fromJson(text));
            qtInstructions.push_back(double(counter.read() - before));
        }
    }
    using bench::FrameStats;
    state.counters["p50_ms"] = FrameStats::percentile(ours.times(), 0.50);
    state.counters["p99_ms"] = FrameStats::percentile(ours.times(), 0.99);
    state.counters["qt_p50_ms"] = FrameStats::percentile(qt.times(), 0.50);
    state.counters["qt_p99_ms"] = FrameStats::percentile(qt.times(), 0.99);
    state.counters["p50_ratio"] = state.counters["p50_ms"] / state.counters["qt_p50_ms"];
    state.counters["p99_ratio"] = state.counters["p99_ms"] / state.counters["qt_p99_ms"];
    if (counter.available()) {
        state.counters["instr_ratio"] =
            FrameStats::percentile(ourInstructions, 0.50) / FrameStats::percentile(qtInstructions, 0.50);
    }
}
BENCHMARK(BM_HomeModelOverQJsonDocument100KB);

} // namespace
