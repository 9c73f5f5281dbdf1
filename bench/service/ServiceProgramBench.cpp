// The family's home answer ("/api/course/home") and the week list of the
// task management ("/api/course/task_list"), each served by the kylum-service
// program, a process of its own over a fresh store, to the two parents at
// once: two keep-alive connections, the mother's and the father's, each
// asking again as soon as it has its answer. The reference, measured in the
// same run: a bare Qt HTTP server in this process sending each parent the
// same bytes from memory. Rounds of the two take turns.
//
// Reported: p50 and p99 latency of each and the ratio of their p99s, with
// the requests a second of each.
#include "LoopbackBench.h"
#include "ServiceProgramHarness.h"

#include "service/accounts/AccountEndpoints.h"
#include "service/store/ServiceStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QHttpServerRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>
#include <string>

namespace {

using namespace loopback_bench;
using namespace service_program_bench;

constexpr int kRounds = 3;
const QByteArray kHomePath = "/api/course/home";
const QByteArray kTaskListPath = "/api/course/task_list";

// The request the app sends: task management asks for one parent's weeks,
// its own first.
std::string targetOf(const QByteArray& path, int parent) {
    std::string target = path.toStdString();
    if (path == kTaskListPath) {
        target += "?user_id=" + std::to_string(kParentIds[parent]);
    }
    return target;
}

std::string requestOf(const QByteArray& path, quint16 port, int parent, bool withKey) {
    std::string request = "GET " + targetOf(path, parent) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port)
                          + "\r\nAuthorization: Bearer " + kTokens[parent] + "\r\nAccept: application/json\r\n";
    if (withKey) {
        request += "X-Service-Key: " + kAccessKey.toStdString() + "\r\n";
    }
    return request + "\r\n";
}

// The reference: each parent's bytes for the path, told apart by the grant.
class ParentsBareThread : public ServerThread {
public:
    ParentsBareThread(QByteArray path, QByteArray mother, QByteArray father)
        : path_(std::move(path)), mother_(std::move(mother)), father_(std::move(father)) {}
    ~ParentsBareThread() override {
        quit();
        wait();
    }

protected:
    void run() override {
        QHttpServer server;
        const QByteArray mother = mother_;
        const QByteArray father = father_;
        const QByteArray fatherGrant = QByteArray("Bearer ") + kTokens[1];
        server.route(QString::fromLatin1(path_), [=](const QHttpServerRequest& request) {
            const bool isFather = request.value("Authorization") == fatherGrant;
            return QHttpServerResponse(QByteArrayLiteral("application/json"), isFather ? father : mother);
        });
        listening_.set_value(server.listen(QHostAddress::LocalHost, 0));
        exec();
    }

private:
    QByteArray path_;
    QByteArray mother_;
    QByteArray father_;
};

struct Servers {
    Program program;
    std::unique_ptr<ParentsBareThread> bare;
    bool ok = false;

    explicit Servers(const QByteArray& path) {
        if (!program.start()) {
            return;
        }
        std::string bodies[kParents];
        for (int p = 0; p < kParents; ++p) {
            Connection probe(program.port, requestOf(path, program.port, p, true));
            if (!probe.roundTrip(&bodies[p]) || bodies[p].find("\"code\":0") == std::string::npos) {
                return;
            }
        }
        bare = std::make_unique<ParentsBareThread>(path, QByteArray::fromStdString(bodies[0]),
                                                   QByteArray::fromStdString(bodies[1]));
        bare->start();
        for (int p = 0; p < kParents; ++p) {
            std::string same;
            Connection check(bare->port(), requestOf(path, bare->port(), p, false));
            if (!check.roundTrip(&same) || same != bodies[p]) {
                return;
            }
        }
        ok = true;
    }
};

void BM_TwoParentsOnTheServiceProgram(benchmark::State& state, const QByteArray& path) {
    Servers both(path);
    if (!both.ok) {
        state.SkipWithError("the program or the reference could not be started, or they answered differently");
        return;
    }
    Round program;
    Round bare;
    for (auto _ : state) {
        for (int r = 0; r < kRounds; ++r) {
            const quint16 programPort = both.program.port;
            const quint16 barePort = both.bare->port();
            Round s = runRound(programPort, kParents, [&](int c) { return requestOf(path, programPort, c, true); });
            Round b = runRound(barePort, kParents, [&](int c) { return requestOf(path, barePort, c, false); });
            program.requestsPerSecond += s.requestsPerSecond / kRounds;
            bare.requestsPerSecond += b.requestsPerSecond / kRounds;
            program.latencies.insert(program.latencies.end(), s.latencies.begin(), s.latencies.end());
            bare.latencies.insert(bare.latencies.end(), b.latencies.begin(), b.latencies.end());
            program.failures += s.failures;
            bare.failures += b.failures;
        }
    }
    if (program.failures != 0 || bare.failures != 0) {
        state.SkipWithError("requests failed");
        return;
    }
    const double programP99 = percentile(program.latencies, 0.99);
    const double bareP99 = percentile(bare.latencies, 0.99);
    state.counters["svc_rps"] = program.requestsPerSecond;
    state.counters["bare_rps"] = bare.requestsPerSecond;
    state.counters["svc_p50_us"] = percentile(program.latencies, 0.50);
    state.counters["svc_p99_us"] = programP99;
    state.counters["bare_p50_us"] = percentile(bare.latencies, 0.50);
    state.counters["bare_p99_us"] = bareP99;
    state.counters["p99_ratio"] = programP99 / bareP99;
}
BENCHMARK_CAPTURE(BM_TwoParentsOnTheServiceProgram, home, kHomePath)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_TwoParentsOnTheServiceProgram, task_list, kTaskListPath)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// --- Files served beside the API -------------------------------------------
//
// How long the service's clock ("/api/common/init_info") takes to answer,
// one request after another on one connection, while other clients ask for
// its files: idle; while 12 connections each ask for a 95 MB uploaded video
// and read nothing of it; while 16 connections at once ask for a 24
// megapixel photo at 16 widths. Reported with the program's resident memory
// over its idle figure, and beside the same request answered by a bare Qt
// HTTP server in this process with the same bytes, in the same run.

const QString kVideoKey = QStringLiteral("5ca1ab1e-0000-4000-8000-00000000b095");
const QString kPhotoKey = QStringLiteral("5ca1ab1e-0000-4000-8000-00000000b024");
constexpr qint64 kVideoBytes = 95LL * 1024 * 1024;
constexpr int kStalledReaders = 12;
constexpr int kResizes = 16;

bool seedFiles(ServiceStore& store) {
    const double now = double(QDateTime::currentSecsSinceEpoch());
    const QString token = QStringLiteral("bench-files-token");
    UploadStore& uploads = store.uploads();
    if (!uploads.issue(token, {kParentIds[0], QStringLiteral("task_record"), now + 3600}, {kVideoKey, kPhotoKey},
                       now)) {
        return false;
    }
    for (const auto& [key, type] : {std::pair{kVideoKey, "video/mp4"}, std::pair{kPhotoKey, "image/jpeg"}}) {
        if (uploads.takeKey(token, key) != UploadStore::Take::Taken
            || !uploads.markStored(key, QString::fromLatin1(type))) {
            return false;
        }
    }
    QFile video(store.uploadsFolder() + QLatin1Char('/') + kVideoKey);
    if (!video.open(QIODevice::WriteOnly) || video.write(QByteArray(kVideoBytes, '\x5a')) != kVideoBytes) {
        return false;
    }
    // A camera's photo: 6000x4000 with detail in it, so that it decodes as
    // slowly as one.
    QImage photo(6000, 4000, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x) {
            line[x] = qRgb((x * 7 + y) & 255, (y * 3 + x / 5) & 255, (x ^ y) & 255);
        }
    }
    return photo.save(store.uploadsFolder() + QLatin1Char('/') + kPhotoKey, "JPEG", 90);
}

std::string clockRequest(quint16 port, bool withKey) {
    std::string request = "GET /api/common/init_info HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    if (withKey) {
        request += "X-Service-Key: " + kAccessKey.toStdString() + "\r\n";
    }
    return request + "\r\n";
}

std::string pictureRequest(quint16 port, const QString& key, int width) {
    std::string target = "/pictures/" + key.toStdString();
    if (width > 0) {
        target += "?imageView2/2/w/" + std::to_string(width);
    }
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port)
           + "\r\nX-Service-Key: " + kAccessKey.toStdString() + "\r\n\r\n";
}

// Asks and never reads.
int stalledReader(quint16 port, const std::string& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    return fd;
}

void report(benchmark::State& state, const std::string& name, const Round& round) {
    state.counters[name + "_p50_us"] = percentile(round.latencies, 0.50);
    state.counters[name + "_p99_us"] = percentile(round.latencies, 0.99);
}

void BM_ClockWhileFilesAreServed(benchmark::State& state) {
    Program program;
    if (!program.start(seedFiles)) {
        state.SkipWithError("the program could not be started over the seeded store");
        return;
    }
    const quint16 port = program.port;
    std::string clockBody;
    if (!Connection(port, clockRequest(port, true)).roundTrip(&clockBody)) {
        state.SkipWithError("the program did not answer");
        return;
    }
    BareThread bare("/api/common/init_info", QByteArray::fromStdString(clockBody));
    bare.start();
    const auto clock = [&] { return runRound(port, 1, [&](int) { return clockRequest(port, true); }); };
    const auto reference = [&] {
        return runRound(bare.port(), 1, [&](int) { return clockRequest(bare.port(), false); });
    };
    for (auto _ : state) {
        const Round bareRound = reference();
        const Round idle = clock();
        const qint64 idleResident = residentBytes(program.process.processId());

        std::vector<int> readers;
        for (int i = 0; i < kStalledReaders; ++i) {
            readers.push_back(stalledReader(port, pictureRequest(port, kVideoKey, 0)));
        }
        const Round stalled = clock();
        const qint64 stalledResident = residentBytes(program.process.processId());
        for (const int fd : readers) {
            if (fd >= 0) {
                ::close(fd);
            }
        }

        std::atomic<int> resized{0};
        std::vector<std::thread> resizers;
        const auto resizeStart = Clock::now();
        std::atomic<double> lastResizeMs{0};
        for (int i = 0; i < kResizes; ++i) {
            resizers.emplace_back([&, i] {
                std::string body;
                if (Connection(port, pictureRequest(port, kPhotoKey, 200 + 40 * i)).roundTrip(&body)
                    && body.size() > 100) {
                    ++resized;
                }
                lastResizeMs = std::max(lastResizeMs.load(),
                                        std::chrono::duration<double, std::milli>(Clock::now() - resizeStart).count());
            });
        }
        const Round resizing = clock();
        for (auto& thread : resizers) {
            thread.join();
        }
        const auto cachedStart = Clock::now();
        std::string again;
        const bool cached = Connection(port, pictureRequest(port, kPhotoKey, 200)).roundTrip(&again);
        const double cachedMs = std::chrono::duration<double, std::milli>(Clock::now() - cachedStart).count();

        if (idle.failures + stalled.failures + resizing.failures + bareRound.failures != 0 || resized != kResizes
            || !cached) {
            state.SkipWithError("requests failed");
            return;
        }
        report(state, "bare", bareRound);
        report(state, "idle", idle);
        report(state, "stalled_readers", stalled);
        report(state, "resizing", resizing);
        state.counters["stalled_extra_MB"] = double(stalledResident - idleResident) / (1024.0 * 1024.0);
        state.counters["resizes_done_ms"] = lastResizeMs.load();
        state.counters["cached_resize_ms"] = cachedMs;
    }
}
BENCHMARK(BM_ClockWhileFilesAreServed)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
