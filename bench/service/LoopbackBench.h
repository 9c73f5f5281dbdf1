#pragma once

// What the loopback benchmarks of the service share: servers on threads of
// their own, a bare Qt HTTP server that answers one path with fixed bytes
// (the reference), and clients on plain blocking sockets, each on a
// keep-alive HTTP/1.1 connection of its own, timed request by request.

#include <QByteArray>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace loopback_bench {

using Clock = std::chrono::steady_clock;

constexpr auto kRoundTime = std::chrono::milliseconds(700);
constexpr int kMaxRequestsPerClient = 100'000;
constexpr int kWarmUpRequests = 50;

// A server on a thread of its own; port() waits until it listens.
class ServerThread : public QThread {
public:
    quint16 port() const { return port_.get(); }

protected:
    std::promise<quint16> listening_;

private:
    std::shared_future<quint16> port_ = listening_.get_future().share();
};

// A bare Qt HTTP server answering one path with fixed bytes.
class BareThread : public ServerThread {
public:
    BareThread(QByteArray path, QByteArray body) : path_(std::move(path)), body_(std::move(body)) {}
    ~BareThread() override {
        quit();
        wait();
    }

protected:
    void run() override {
        QHttpServer server;
        const QByteArray body = body_;
        server.route(QString::fromLatin1(path_),
                     [body] { return QHttpServerResponse(QByteArrayLiteral("application/json"), body); });
        listening_.set_value(server.listen(QHostAddress::LocalHost, 0));
        exec();
    }

private:
    QByteArray path_;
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

struct Round {
    double requestsPerSecond = 0;
    std::vector<double> latencies; // microseconds
    int failures = 0;
};

// `clients` connections at once, each asking again (its own request) as
// soon as it has its answer, until the round's time is up.
inline Round runRound(quint16 port, int clients, const std::function<std::string(int client)>& requestOf) {
    std::vector<std::vector<double>> latencies{size_t(clients)};
    std::vector<int> failures(size_t(clients), 0);
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    Clock::time_point start;
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            Connection connection(port, requestOf(c));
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

inline double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

} // namespace loopback_bench
