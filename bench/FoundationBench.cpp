// Benchmarks of the foundation pieces that list screens lean on: reading a
// service answer, formatting days and measuring cell texts.
#include "kit/NSStringKYAdditions.h"
#include "platform/foundation/AppIdentity.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/InterfaceThread.h"
#include "platform/foundation/Json.h"
#include "platform/net/HttpClient.h"
#include "platform/testing/StreamingHttpServer.h"
#include "platform/toolkit/text/Font.h"

#include "support/FrameStats.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <chrono>
#include <cstring>
#include <functional>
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

// A list answer of about 100 KB, the size of a long home or course list.
constexpr int kCoursesIn100KB = 480;

// What a list screen's model does with an answer: parse it, then read each
// item's fields.
void BM_JsonParseAndReadAnswer100KB(benchmark::State& state) {
    const QByteArray text = homeLikeAnswer(kCoursesIn100KB);
    bench::FrameStats stats;
    for (auto _ : state) {
        auto sample = stats.sample();
        const platform::Json answer = platform::Json::parse(text).value();
        qint64 sum = answer["code"].intValue();
        answer["list"].forEach([&](const platform::Json& item) {
            sum += item["id"].intValue() + item["minutes"].intValue() + item["task"]["id"].intValue();
            benchmark::DoNotOptimize(item["title"].stringValue());
            benchmark::DoNotOptimize(item["picture"].stringValue());
            benchmark::DoNotOptimize(item["task"]["task_status"].stringValue());
        });
        benchmark::DoNotOptimize(sum);
    }
    stats.report(state);
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_JsonParseAndReadAnswer100KB);

// The yardstick: Qt's own parser on the same text, parsing only.
void BM_QJsonDocumentFromJson100KB(benchmark::State& state) {
    const QByteArray text = homeLikeAnswer(kCoursesIn100KB);
    bench::FrameStats stats;
    for (auto _ : state) {
        auto sample = stats.sample();
        benchmark::DoNotOptimize(QJsonDocument::fromJson(text));
    }
    stats.report(state);
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_QJsonDocumentFromJson100KB);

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

// A hostile 200 MB answer arriving: how long the main thread goes without
// running a 1 ms timer while it comes in (p50/p99/max of the gaps between
// ticks), and how far the process's resident memory rises above where it
// started (peak_extra_MB). One iteration is one whole answer.
constexpr qint64 kHugeAnswerBytes = 200LL * 1024 * 1024;

qint64 residentKB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return 0;
}

void measureHugeAnswer(benchmark::State& state, const std::function<void(const QUrl&, std::function<void()>)>& fetch) {
    platform::net::StreamingHttpServer server({"", -1, QByteArray(64 * 1024, 'a'), kHugeAnswerBytes / (64 * 1024)});
    std::vector<double> gaps;
    double peakExtraMB = 0;
    for (auto _ : state) {
        QFile reset(QStringLiteral("/proc/self/clear_refs"));
        if (reset.open(QIODevice::WriteOnly)) {
            reset.write("5"); // starts the peak over from now
        }
        const qint64 before = residentKB("VmRSS:");
        QEventLoop loop;
        QTimer ticker;
        ticker.setInterval(1);
        auto last = std::chrono::steady_clock::now();
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const auto now = std::chrono::steady_clock::now();
            gaps.push_back(std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
        });
        ticker.start();
        fetch(QUrl(QString::fromLatin1(server.baseUrl() + "/huge")), [&loop] { loop.quit(); });
        loop.exec();
        peakExtraMB = std::max(peakExtraMB, double(residentKB("VmHWM:") - before) / 1024);
    }
    state.counters["tick_gap_p50_ms"] = bench::FrameStats::percentile(gaps, 0.50);
    state.counters["tick_gap_p99_ms"] = bench::FrameStats::percentile(gaps, 0.99);
    state.counters["tick_gap_max_ms"] = bench::FrameStats::percentile(gaps, 1.0);
    state.counters["peak_extra_MB"] = peakExtraMB;
}

void BM_HugeAnswerThroughHttpClient(benchmark::State& state) {
    platform::net::HttpClient client;
    measureHugeAnswer(state, [&client](const QUrl& url, std::function<void()> done) {
        platform::net::HttpRequest request = platform::net::HttpRequest::get(url);
        request.parsesJson = true;
        request.timeoutSeconds = 0;
        client.send(request, platform::noOwner, [done](const platform::net::HttpResponse&) { done(); });
    });
}
BENCHMARK(BM_HugeAnswerThroughHttpClient)->Unit(benchmark::kMillisecond)->Iterations(3);

// The yardstick: Qt's network stack taking the whole answer as it comes,
// then parsing it on the main thread.
void BM_HugeAnswerThroughBareQt(benchmark::State& state) {
    QNetworkAccessManager manager;
    measureHugeAnswer(state, [&manager](const QUrl& url, std::function<void()> done) {
        QNetworkReply* reply = manager.get(QNetworkRequest(url));
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done] {
            benchmark::DoNotOptimize(QJsonDocument::fromJson(reply->readAll()));
            reply->deleteLater();
            done();
        });
    });
}
BENCHMARK(BM_HugeAnswerThroughBareQt)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // What the benchmarks write (a signed-in record, caches, a service's
    // store) goes to folders of this run, never the person's own; nor is
    // the person's keyring asked.
    QTemporaryDir home;
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
        qputenv(name, (home.path() + '/' + QString::fromLatin1(name)).toUtf8());
    }
    qputenv("KYLUM_BENCH_KEYRING", "off");
    QGuiApplication app(argc, argv);
    platform::AppIdentity::set({QStringLiteral("kylum-bench"), QStringLiteral("KYLUM_BENCH_")});
    // The frames are measured on an interface thread made ready as the
    // app's is.
    platform::prepareInterfaceThread();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
