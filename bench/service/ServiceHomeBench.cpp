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
#include "service/AccountEndpoints.h"
#include "service/CourseEndpoints.h"
#include "service/LocalService.h"
#include "service/ServiceStore.h"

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

using Clock = std::chrono::steady_clock;

const QByteArray kHomePath = "/api/course/home";
// A grant the bench writes into the service's store for the sample mother.
const QString kAccessToken = QStringLiteral("bench0000000000000000000000000000000000a");
const QString kRefreshToken = QStringLiteral("bench0000000000000000000000000000000000r");

constexpr auto kRoundTime = std::chrono::milliseconds(700);
constexpr int kMaxRequestsPerClient = 100'000;
constexpr int kWarmUpRequests = 50;
constexpr int kRounds = 3;

// A server on a thread of its own; port() waits until it listens.
class ServerThread : public QThread {
public:
    quint16 port() const { return port_.get(); }

protected:
    std::promise<quint16> listening_;

private:
    std::shared_future<quint16> port_ = listening_.get_future().share();
};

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

// A bare Qt HTTP server answering the home path with fixed bytes.
class BareThread : public ServerThread {
public:
    explicit BareThread(QByteArray body) : body_(std::move(body)) {}
    ~BareThread() override {
        quit();
        wait();
    }

protected:
    void run() override {
        QHttpServer server;
        const QByteArray body = body_;
        server.route(QString::fromLatin1(kHomePath),
                     [body] { return QHttpServerResponse(QByteArrayLiteral("application/json"), body); });
        listening_.set_value(server.listen(QHostAddress::LocalHost, 0));
        exec();
    }

private:
    QByteArray body_;
};

// One keep-alive HTTP/1.1 connection that sends a request and reads its
// whole answer (Content-Length bodies only), connecting again when the
// server closed it.
class Connection {
public:
    Connection(quint16 port, std::string request) : port_(port), request_(std::move(request)) {}
    ~Connection() { close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The body of a 200 answer; false on any failure.
    bool roundTrip(std::string* body = nullptr) {
        if (fd_ < 0 && !open()) {
            return false;
        }
        if (!sendAll()) {
            close();
            if (!open() || !sendAll()) {
                return false;
            }
        }
        return readAnswer(body);
    }

private:
    bool open() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd_ < 0) {
            return false;
        }
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port_);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close();
            return false;
        }
        buffer_.clear();
        return true;
    }
    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    bool sendAll() {
        size_t sent = 0;
        while (sent < request_.size()) {
            const ssize_t n = ::send(fd_, request_.data() + sent, request_.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            sent += size_t(n);
        }
        return true;
    }
    bool fill() {
        char chunk[64 * 1024];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) {
            return false;
        }
        buffer_.append(chunk, size_t(n));
        return true;
    }
    bool readAnswer(std::string* body) {
        size_t headEnd;
        while ((headEnd = buffer_.find("\r\n\r\n")) == std::string::npos) {
            if (!fill()) {
                close();
                return false;
            }
        }
        std::string head = buffer_.substr(0, headEnd);
        std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        const bool ok = head.rfind("http/1.1 200", 0) == 0;
        const size_t lengthAt = head.find("content-length:");
        if (lengthAt == std::string::npos) {
            close();
            return false;
        }
        const size_t length = std::stoul(head.substr(lengthAt + 15));
        const bool closing = head.find("connection: close") != std::string::npos;
        while (buffer_.size() < headEnd + 4 + length) {
            if (!fill()) {
                close();
                return false;
            }
        }
        if (body) {
            *body = buffer_.substr(headEnd + 4, length);
        }
        buffer_.erase(0, headEnd + 4 + length);
        if (closing) {
            close();
        }
        return ok;
    }

    quint16 port_;
    std::string request_;
    int fd_ = -1;
    std::string buffer_;
};

std::string homeRequest(quint16 port) {
    return "GET " + kHomePath.toStdString() + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nAuthorization: Bearer " + kAccessToken.toStdString() + "\r\nAccept: application/json\r\n\r\n";
}

struct Round {
    double requestsPerSecond = 0;
    std::vector<double> latencies; // microseconds
    int failures = 0;
};

// `clients` connections at once, each asking again as soon as it has its
// answer, until the round's time is up.
Round runRound(quint16 port, int clients) {
    const std::string request = homeRequest(port);
    std::vector<std::vector<double>> latencies{size_t(clients)};
    std::vector<int> failures(size_t(clients), 0);
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    Clock::time_point start;
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            Connection connection(port, request);
            for (int i = 0; i < kWarmUpRequests; ++i) {
                failures[size_t(c)] += connection.roundTrip() ? 0 : 1;
            }
            ++ready;
            while (!go.load()) {
                std::this_thread::yield();
            }
            auto& mine = latencies[size_t(c)];
            mine.reserve(1 << 16);
            const auto deadline = start + kRoundTime;
            for (int i = 0; i < kMaxRequestsPerClient; ++i) {
                const auto before = Clock::now();
                if (before >= deadline) {
                    break;
                }
                if (!connection.roundTrip()) {
                    ++failures[size_t(c)];
                    continue;
                }
                mine.push_back(std::chrono::duration<double, std::micro>(Clock::now() - before).count());
            }
        });
    }
    while (ready.load() < clients) {
        std::this_thread::yield();
    }
    start = Clock::now();
    go = true;
    for (auto& thread : threads) {
        thread.join();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    Round round;
    for (int c = 0; c < clients; ++c) {
        round.latencies.insert(round.latencies.end(), latencies[size_t(c)].begin(), latencies[size_t(c)].end());
        round.failures += failures[size_t(c)];
    }
    round.requestsPerSecond = double(round.latencies.size()) / seconds;
    return round;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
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
        bare = std::make_unique<BareThread>(QByteArray::fromStdString(body));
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
            Round s = runRound(both.service->port(), clients);
            Round b = runRound(both.bare->port(), clients);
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
