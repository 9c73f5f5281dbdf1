// Benchmarks of the foundation pieces that list screens lean on: reading a
// service answer, formatting days and measuring cell texts.
#include "frame/NSStringKYAdditions.h"
#include "platform/foundation/AppIdentity.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Json.h"
#include "platform/ui/text/Font.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTextLayout>

namespace {

QByteArray homeLikeAnswer(int courses) {
    platform::Json list = platform::Json::array();
    for (int i = 0; i < courses; ++i) {
        list.append(platform::Json::object({
            {"id", 100000 + i},
            {"title", QStringLiteral("亲子共读：第%1课 和宝宝一起认识颜色").arg(i)},
            {"picture", "https://img.example.test/course/cover.jpg"},
            {"minutes", 15},
            {"task", platform::Json::object({{"id", 9000000000000000000ULL + i}, {"task_status", "finished"}})},
        }));
    }
    return platform::Json::object({{"code", 0}, {"msg", "ok"}, {"list", list}}).dump();
}

void BM_JsonParseAnswer(benchmark::State& state) {
    const QByteArray text = homeLikeAnswer(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto parsed = platform::Json::parse(text);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_JsonParseAnswer)->Arg(10)->Arg(200);

void BM_JsonReadModels(benchmark::State& state) {
    const platform::Json answer = platform::Json::parse(homeLikeAnswer(200)).value();
    for (auto _ : state) {
        qint64 sum = 0;
        answer["list"].forEach([&](const platform::Json& item) {
            sum += item["id"].intValue() + item["task"]["id"].intValue();
            benchmark::DoNotOptimize(item["title"].stringValue());
        });
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_JsonReadModels);

void BM_DateFormatDay(benchmark::State& state) {
    const platform::DateFormatter formatter(QStringLiteral("yyyy-MM-dd"), platform::TimeZone::fixed(8 * 3600));
    double t = 1700000000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(formatter.string(platform::Date::fromTimeIntervalSince1970(t)));
        t += 86400;
    }
}
BENCHMARK(BM_DateFormatDay);

void BM_MeasureCellText(benchmark::State& state) {
    const platform::Font font = platform::Font::system(14);
    const QString text = QStringLiteral("宝宝今天学会了自己用勺子吃饭，我们一起去公园散步，看到了很多小鸟。");
    for (auto _ : state) {
        benchmark::DoNotOptimize(NSStringKYAdditions::heightWithFont(text, font, 300));
    }
}
BENCHMARK(BM_MeasureCellText);

// Qt's own layout at scale 1, the yardstick for the engine above.
void BM_QtLayoutAtScaleOne(benchmark::State& state) {
    const QFont font = platform::Font::system(14).qfont();
    const QString text = QStringLiteral("宝宝今天学会了自己用勺子吃饭，我们一起去公园散步，看到了很多小鸟。");
    for (auto _ : state) {
        QTextLayout layout(text, font);
        layout.beginLayout();
        double h = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(300);
            h += line.height();
        }
        layout.endLayout();
        benchmark::DoNotOptimize(h);
    }
}
BENCHMARK(BM_QtLayoutAtScaleOne);


} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    platform::AppIdentity::set({QStringLiteral("kylum-bench"), QStringLiteral("KYLUM_BENCH_")});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
