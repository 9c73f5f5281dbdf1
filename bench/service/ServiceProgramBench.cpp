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

#include "service/AccountEndpoints.h"
#include "service/ServiceStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QHttpServerRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>
#include <string>

namespace {

using namespace loopback_bench;

constexpr int kRounds = 3;
constexpr int kParents = 2;
constexpr int kStartMilliseconds = 60000;
const QByteArray kAccessKey = QByteArrayLiteral("bench-key-of-the-service-program-0123456789");
const QString kClientSecret = QStringLiteral("bench-secret-of-the-service-program-0123456789");
const QByteArray kHomePath = "/api/course/home";
const QByteArray kTaskListPath = "/api/course/task_list";
// Grants the bench writes into the store for the sample parents.
const char* const kTokens[kParents] = {"benchmother000000000000000000000000000a", "benchfather000000000000000000000000000a"};
const quint64 kParentIds[kParents] = {AccountEndpoints::kMotherId, AccountEndpoints::kFatherId};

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
    std::string request = "GET " + targetOf(path, parent) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nAuthorization: Bearer " + kTokens[parent] + "\r\nAccept: application/json\r\n";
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

// The program over a fresh store holding the bench's grants.
struct Program {
    QTemporaryDir folder;
    QProcess process;
    quint16 port = 0;

    bool start() {
        const QString store = folder.path() + QStringLiteral("/service.sqlite");
        {
            auto opened = ServiceStore::open(store, double(QDateTime::currentSecsSinceEpoch()));
            if (!opened.ok()) {
                return false;
            }
            for (int p = 0; p < kParents; ++p) {
                opened.value()->accounts().addGrant(kParentIds[p], QString::fromLatin1(kTokens[p]),
                                                    QString::fromLatin1(kTokens[p]) + QStringLiteral("r"),
                                                    double(QDateTime::currentSecsSinceEpoch()) + 24 * 3600.0);
            }
        }
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QStringLiteral(KYLUM_SERVICE_PROGRAM),
                      {"--store", store, "--port", "0", "--address", "127.0.0.1", "--access-key",
                       QString::fromLatin1(kAccessKey), "--client-secret", kClientSecret});
        static const QRegularExpression listening(QStringLiteral("listening on http://[^:]+:(\\d+)\\n"));
        QByteArray said;
        while (process.waitForReadyRead(kStartMilliseconds)) {
            said += process.readAllStandardOutput();
            const auto match = listening.match(QString::fromUtf8(said));
            if (match.hasMatch()) {
                port = quint16(match.captured(1).toUInt());
                return true;
            }
        }
        return false;
    }
    ~Program() {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            process.waitForFinished(kStartMilliseconds);
        }
    }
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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
