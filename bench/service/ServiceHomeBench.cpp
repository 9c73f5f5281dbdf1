// The home answer ("/api/course/home") of the local service over loopback,
// to 1, 4 and 16 clients at once, each on a keep-alive HTTP/1.1
// connection of its own (plain blocking sockets, so that the clients cost
// little beside the servers). The reference, measured in the same run: a
// bare Qt HTTP server sending the same bytes from memory. Each server runs
// on a thread of its own in this process, as the app's service would: the
// service with its own store, accounts and course endpoints, made, run and
// ended on that thread.
//
// Rounds of the two take turns; each round is bounded in time and in
// requests. Reported: requests a second, p50 and p99 latency of each, and
// the service's share of the reference's throughput and the ratio of their
// p99s.
#include "LoopbackBench.h"

#include "service/accounts/AccountEndpoints.h"
#include "service/courses/CourseEndpoints.h"
#include "service/server/LocalService.h"
#include "service/store/ServiceStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace loopback_bench;

const QByteArray kHomePath = "/api/course/home";
// A grant the bench writes into the service's store for the sample mother.
const QString kAccessToken = QStringLiteral("bench0000000000000000000000000000000000a");
const QString kRefreshToken = QStringLiteral("bench0000000000000000000000000000000000r");

constexpr int kRounds = 3;

// The service with its store, accounts and course endpoints.
class ServiceThread : public ServerThread {
public:
    explicit ServiceThread(QString folder) : folder_(std::move(folder)) {}
    ~ServiceThread() override {
        quit();
        wait();
    }

    // The log of requests each service keeps grows with every request:
    // emptied between rounds, on the service's thread.
    void clearRequests() {
        if (service_) {
            QMetaObject::invokeMethod(
                context_, [this] { service_->clearRequests(); }, Qt::BlockingQueuedConnection);
        }
    }

protected:
    void run() override {
        QObject context;
        LocalService service;
        auto accounts = AccountEndpoints::install(service);
        auto opened = ServiceStore::open(folder_ + QStringLiteral("/service.sqlite"), service.now());
        if (!opened.ok()) {
            qFatal("bench: the store could not be opened: %s", qPrintable(opened.error().message));
        }
        std::shared_ptr<ServiceStore> store(std::move(opened).value());
        store->accounts().addGrant(AccountEndpoints::kMotherId, kAccessToken, kRefreshToken,
                                   service.now() + 365 * 24 * 3600.0);
        auto courses = CourseEndpoints::install(service, accounts, store);
        context_ = &context;
        service_ = &service;
        listening_.set_value(service.port());
        exec();
        service_ = nullptr;
    }

private:
    QString folder_;
    QObject* context_ = nullptr;
    LocalService* service_ = nullptr;
};

std::string homeRequest(quint16 port) {
    return "GET " + kHomePath.toStdString() + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port)
           + "\r\nAuthorization: Bearer " + kAccessToken.toStdString() + "\r\nAccept: application/json\r\n\r\n";
}

// Both servers, started once for the whole run.
struct Servers {
    QTemporaryDir folder;
    std::unique_ptr<ServiceThread> service;
    std::unique_ptr<BareThread> bare;
    bool ok = false;

    Servers() {
        service = std::make_unique<ServiceThread>(folder.path());
        service->start();
        std::string body;
        Connection probe(service->port(), homeRequest(service->port()));
        if (!probe.roundTrip(&body) || body.find("\"code\":0") == std::string::npos) {
            return;
        }
        bare = std::make_unique<BareThread>(kHomePath, QByteArray::fromStdString(body));
        bare->start();
        Connection check(bare->port(), homeRequest(bare->port()));
        std::string same;
        ok = check.roundTrip(&same) && same == body;
    }
};

// Made and ended by main, inside the application's life.
Servers* servers = nullptr;

void BM_HomeOverLoopback(benchmark::State& state) {
    const int clients = int(state.range(0));
    Servers& both = *servers;
    if (!both.ok) {
        state.SkipWithError("the servers could not be started, or answered differently");
        return;
    }
    Round service;
    Round bare;
    for (auto _ : state) {
        for (int r = 0; r < kRounds; ++r) {
            both.service->clearRequests();
            Round s = runRound(both.service->port(), clients, [&](int) { return homeRequest(both.service->port()); });
            Round b = runRound(both.bare->port(), clients, [&](int) { return homeRequest(both.bare->port()); });
            service.requestsPerSecond += s.requestsPerSecond / kRounds;
            bare.requestsPerSecond += b.requestsPerSecond / kRounds;
            service.latencies.insert(service.latencies.end(), s.latencies.begin(), s.latencies.end());
            bare.latencies.insert(bare.latencies.end(), b.latencies.begin(), b.latencies.end());
            service.failures += s.failures;
            bare.failures += b.failures;
        }
    }
    both.service->clearRequests();
    if (service.failures != 0 || bare.failures != 0) {
        state.SkipWithError("requests failed");
        return;
    }
    const double serviceP99 = percentile(service.latencies, 0.99);
    const double bareP99 = percentile(bare.latencies, 0.99);
    state.counters["svc_rps"] = service.requestsPerSecond;
    state.counters["bare_rps"] = bare.requestsPerSecond;
    state.counters["rps_ratio"] = service.requestsPerSecond / bare.requestsPerSecond;
    state.counters["svc_p50_us"] = percentile(service.latencies, 0.50);
    state.counters["svc_p99_us"] = serviceP99;
    state.counters["bare_p50_us"] = percentile(bare.latencies, 0.50);
    state.counters["bare_p99_us"] = bareP99;
    state.counters["p99_ratio"] = serviceP99 / bareP99;
}
BENCHMARK(BM_HomeOverLoopback)->Arg(1)->Arg(4)->Arg(16)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Servers both;
    servers = &both;
    benchmark::RunSpecifiedBenchmarks();
    servers = nullptr;
    benchmark::Shutdown();
    return 0;
}
