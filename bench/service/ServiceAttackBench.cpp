// What one client of the kylum-service program can do to another: the
// mother's app asks for the service's clock ("/api/common/init_info",
// signed in, with the key) every 2 ms on a keep-alive connection, alone and
// then while an attack runs for 30 s (KYLUM_ATTACK_SECONDS changes it).
// Every attack is on loopback, from at most kAttackConnections connections
// at once, and stops by itself:
//  - partial_heads: connections that each send part of a request line
//    without the key and reopen 20 ms after being cut (`_at_once`: at once);
//  - partial_heads_keyed: the same after one whole request with the key;
//  - announced_bodies: with the key and the father's grant, POSTs announcing
//    16 MiB, 16 MiB and 8 MiB less 64 bytes that send nothing, reopened when
//    cut;
//  - slow_readers: with the key, connections reading a 95 MB upload 16 KB
//    every 2 s, reopened 20 ms after being cut.
// Reported: the clock's answered and asked requests, p50/p99/max (µs),
// idle and under attack in the same run, and the program's memory.
//
// Then the clock while uploads are checked: a 95 MB video and a 24 Mpx
// JPEG, each uploaded whole; the clock's p50/p99/max over the time from the
// upload's last byte to its answer (its check), beside the idle figure.
#include "LoopbackBench.h"
#include "ServiceProgramHarness.h"

#include "service/uploads/UploadEndpoints.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <poll.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

namespace {

using namespace loopback_bench;
using namespace service_program_bench;

constexpr int kAttackConnections = 128;
constexpr auto kAskEvery = std::chrono::milliseconds(2);
constexpr auto kIdleTime = std::chrono::seconds(3);
constexpr qint64 kVideoBytes = 95LL * 1024 * 1024;
constexpr size_t kSlowPiece = 16 * 1024;
constexpr auto kSlowEvery = std::chrono::seconds(2);

std::chrono::seconds attackTime() {
    const char* said = std::getenv("KYLUM_ATTACK_SECONDS");
    const int seconds = said ? std::atoi(said) : 30;
    return std::chrono::seconds(std::clamp(seconds, 1, 600));
}

std::string hostLine(quint16 port) {
    return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
}
std::string keyLine() {
    return "X-Service-Key: " + kAccessKey.toStdString() + "\r\n";
}

// The mother's app: the clock, signed in, every kAskEvery until `stop`.
struct Victim {
    std::vector<double> latencies; // microseconds, of those answered
    std::vector<std::pair<Clock::time_point, double>> timed;
    int asked = 0;
    int failed = 0;

    void run(quint16 port, const std::atomic<bool>& stop) {
        Connection connection(port, programGet(port, "/api/common/init_info", kTokens[0]));
        while (!stop.load()) {
            const auto before = Clock::now();
            ++asked;
            if (connection.roundTrip()) {
                const double micros = std::chrono::duration<double, std::micro>(Clock::now() - before).count();
                latencies.push_back(micros);
                timed.emplace_back(before, micros);
            } else {
                ++failed;
            }
            std::this_thread::sleep_until(before + kAskEvery);
        }
    }
    void runFor(quint16 port, std::chrono::milliseconds time) {
        std::atomic<bool> stop{false};
        std::thread asker([&] { run(port, stop); });
        std::this_thread::sleep_for(time);
        stop = true;
        asker.join();
    }
};

void report(benchmark::State& state, const std::string& name, const std::vector<double>& latencies) {
    state.counters[name + "_p50_us"] = percentile(latencies, 0.50);
    state.counters[name + "_p99_us"] = percentile(latencies, 0.99);
    state.counters[name + "_max_us"] = latencies.empty() ? 0 : *std::max_element(latencies.begin(), latencies.end());
}

// Many connections on one thread, each sending its opening bytes once
// connected, then reading nothing (or a slow piece now and then), each
// opened again `reopenAfter` once the program cut it.
struct Attack {
    int connections = kAttackConnections;
    // What connection `slot` sends once connected.
    std::function<std::string(size_t slot)> opening;
    std::chrono::milliseconds reopenAfter{20};
    bool slowReader = false;

    struct Slot {
        int fd = -1;
        bool connecting = false;
        Clock::time_point reopenAt;
        Clock::time_point readAt;
    };

    // Until `stop`; how many connections it opened.
    long run(quint16 port, const std::atomic<bool>& stop) const {
        std::vector<Slot> slots(static_cast<size_t>(connections));
        std::vector<std::string> bytes;
        for (size_t i = 0; i < slots.size(); ++i) {
            bytes.push_back(opening(i));
        }
        long opened = 0;
        std::vector<pollfd> polled;
        std::vector<size_t> which;
        std::vector<char> sink(64 * 1024);
        const auto close = [&](Slot& slot) {
            ::close(slot.fd);
            slot.fd = -1;
            slot.reopenAt = Clock::now() + reopenAfter;
        };
        while (!stop.load()) {
            const auto now = Clock::now();
            polled.clear();
            which.clear();
            for (size_t i = 0; i < slots.size(); ++i) {
                Slot& slot = slots[i];
                if (slot.fd < 0 && now >= slot.reopenAt) {
                    slot.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
                    if (slowReader) {
                        const int small = int(kSlowPiece);
                        ::setsockopt(slot.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
                    }
                    sockaddr_in address{};
                    address.sin_family = AF_INET;
                    address.sin_port = htons(port);
                    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                    if (::connect(slot.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
                        && errno != EINPROGRESS) {
                        close(slot);
                        continue;
                    }
                    slot.connecting = true;
                    ++opened;
                }
                if (slot.fd < 0 || (slowReader && !slot.connecting && now < slot.readAt)) {
                    continue;
                }
                polled.push_back({slot.fd, short(slot.connecting ? POLLOUT : POLLIN), 0});
                which.push_back(i);
            }
            ::poll(polled.data(), polled.size(), 5);
            for (size_t p = 0; p < polled.size(); ++p) {
                Slot& slot = slots[which[p]];
                const short events = polled[p].revents;
                if (events == 0) {
                    continue;
                }
                if (slot.connecting) {
                    slot.connecting = false;
                    const std::string& mine = bytes[which[p]];
                    if ((events & (POLLERR | POLLHUP))
                        || ::send(slot.fd, mine.data(), mine.size(), MSG_NOSIGNAL) != ssize_t(mine.size())) {
                        close(slot);
                    }
                    slot.readAt = Clock::now() + kSlowEvery;
                    continue;
                }
                const ssize_t got = ::recv(slot.fd, sink.data(), slowReader ? kSlowPiece : sink.size(), MSG_DONTWAIT);
                if (got == 0 || (got < 0 && errno != EAGAIN)) {
                    close(slot);
                } else if (slowReader) {
                    slot.readAt = Clock::now() + kSlowEvery;
                }
            }
        }
        for (Slot& slot : slots) {
            if (slot.fd >= 0) {
                ::close(slot.fd);
            }
        }
        return opened;
    }
};

const QString kVideoKey = QStringLiteral("5ca1ab1e-0000-4000-8000-00000000a095");

// A stored upload of 95 MB for the slow readers.
bool seedVideo(ServiceStore& store) {
    const double now = double(QDateTime::currentSecsSinceEpoch());
    UploadStore& uploads = store.uploads();
    const QString token = QStringLiteral("bench-attack-token");
    if (!uploads.issue(token, {kParentIds[1], QStringLiteral("task_record"), now + 3600}, {kVideoKey}, now)
        || uploads.takeKey(token, kVideoKey) != UploadStore::Take::Taken
        || !uploads.markStored(kVideoKey, QStringLiteral("video/mp4"))) {
        return false;
    }
    QFile video(store.uploadsFolder() + QLatin1Char('/') + kVideoKey);
    return video.open(QIODevice::WriteOnly) && video.write(QByteArray(kVideoBytes, '\x5a')) == kVideoBytes;
}

// Lets the program know a parent's grant, as the app's first signed-in
// request does.
bool signedInOnce(quint16 port, int parent) {
    std::string body;
    return Connection(port, programGet(port, "/api/account/user_info", kTokens[parent])).roundTrip(&body)
           && body.find("\"code\":0") != std::string::npos;
}

Attack partialHeads(quint16 port, std::chrono::milliseconds reopenAfter, bool keyed) {
    Attack attack;
    attack.reopenAfter = reopenAfter;
    attack.opening = [port, keyed](size_t) {
        const std::string partial = "GET /api/common/init_info HTTP/1.1\r\nHo";
        return keyed ? programGet(port, "/api/common/init_info") + partial : partial;
    };
    return attack;
}

Attack announcedBodies(quint16 port) {
    Attack attack;
    attack.connections = 3;
    attack.reopenAfter = std::chrono::milliseconds(0);
    attack.opening = [port](size_t slot) {
        const qint64 lengths[] = {16LL << 20, 16LL << 20, (8LL << 20) - 64};
        return "POST /api/account/update_profile HTTP/1.1\r\n" + hostLine(port) + keyLine() + "Authorization: Bearer "
               + kTokens[1] + "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: "
               + std::to_string(lengths[slot]) + "\r\n\r\n";
    };
    return attack;
}

Attack slowReaders(quint16 port) {
    Attack attack;
    attack.slowReader = true;
    attack.opening = [port](size_t) { return programGet(port, "/pictures/" + kVideoKey.toStdString()); };
    return attack;
}

void BM_ClockUnderAttack(benchmark::State& state, const std::function<Attack(quint16 port)>& make) {
    Program program;
    if (!program.start(seedVideo)) {
        state.SkipWithError("the program could not be started");
        return;
    }
    const quint16 port = program.port;
    if (!signedInOnce(port, 0) || !signedInOnce(port, 1)) {
        state.SkipWithError("the parents could not be signed in");
        return;
    }
    const Attack attack = make(port);
    for (auto _ : state) {
        Victim idle;
        idle.runFor(port, kIdleTime);
        const qint64 idleResident = residentBytes(program.process.processId());

        std::atomic<bool> stop{false};
        long opened = 0;
        std::thread attacker([&] { opened = attack.run(port, stop); });
        // The attack takes hold first.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        Victim attacked;
        std::atomic<bool> stopAsking{false};
        qint64 mostResident = idleResident;
        std::thread asker([&] { attacked.run(port, stopAsking); });
        const auto end = Clock::now() + attackTime();
        while (Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            mostResident = std::max(mostResident, residentBytes(program.process.processId()));
        }
        stopAsking = true;
        asker.join();
        stop = true;
        attacker.join();

        state.counters["idle_asked"] = idle.asked;
        state.counters["idle_answered"] = double(idle.latencies.size());
        report(state, "idle", idle.latencies);
        state.counters["attacked_asked"] = attacked.asked;
        state.counters["attacked_answered"] = double(attacked.latencies.size());
        report(state, "attacked", attacked.latencies);
        state.counters["attack_connections"] = double(opened);
        state.counters["extra_MB"] = double(mostResident - idleResident) / (1024.0 * 1024.0);
    }
}

using std::chrono::milliseconds;
BENCHMARK_CAPTURE(BM_ClockUnderAttack, partial_heads,
                  [](quint16 port) { return partialHeads(port, milliseconds(20), false); })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ClockUnderAttack, partial_heads_at_once,
                  [](quint16 port) { return partialHeads(port, milliseconds(0), false); })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ClockUnderAttack, partial_heads_keyed,
                  [](quint16 port) { return partialHeads(port, milliseconds(20), true); })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ClockUnderAttack, announced_bodies, announcedBodies)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ClockUnderAttack, slow_readers, slowReaders)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// --- Uploads being checked ---------------------------------------------------

// A playable clip made 95 MB long by a box of nothing after it, which a
// probe skips.
QByteArray paddedVideo() {
    QFile clip(QStringLiteral(KYLUM_BENCH_VIDEO));
    if (!clip.open(QIODevice::ReadOnly)) {
        return {};
    }
    QByteArray bytes = clip.readAll();
    const qint64 padding = kVideoBytes - bytes.size();
    QByteArray box(8, '\0');
    for (int i = 0; i < 4; ++i) {
        box[i] = char((padding >> (24 - 8 * i)) & 0xFF);
    }
    box.replace(4, 4, "free");
    bytes += box;
    bytes += QByteArray(padding - 8, '\0');
    return bytes;
}

// A camera's photo: 6000x4000 with detail in it, within the task photo's
// bound.
QByteArray cameraPhoto() {
    QImage photo(6000, 4000, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x) {
            line[x] = qRgb((x * 7 + y) & 255, (y * 3 + x / 5) & 255, (x ^ y) & 255);
        }
    }
    for (int quality = 90; quality > 10; quality -= 10) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        photo.save(&buffer, "JPEG", quality);
        if (bytes.size() < UploadEndpoints::kMaxTaskPhotoBytes) {
            return bytes;
        }
    }
    return {};
}

// One upload sent whole on a blocking connection: when its last byte went
// and when its answer came, and its status.
struct Sent {
    Clock::time_point lastByte;
    Clock::time_point answered;
    int status = 0;
};

Sent uploadWhole(quint16 port, const QString& token, const QString& key, const QByteArray& file) {
    const std::string boundary = "bench-upload-boundary-5b1e";
    const auto field = [&](const char* name, const QString& value) {
        return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n"
               + value.toStdString() + "\r\n";
    };
    const std::string formHead = field("token", token) + field("key", key) + "--" + boundary
                                 + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + key.toStdString()
                                 + "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
    const std::string formEnd = "\r\n--" + boundary + "--\r\n";
    const size_t length = formHead.size() + size_t(file.size()) + formEnd.size();
    const std::string head = "POST /upload HTTP/1.1\r\n" + hostLine(port) + keyLine()
                             + "Connection: close\r\nContent-Type: multipart/form-data; boundary=" + boundary
                             + "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
    Sent sent;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return sent;
    }
    const auto sendAll = [fd](const char* data, size_t size) {
        while (size > 0) {
            const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            data += n;
            size -= size_t(n);
        }
        return true;
    };
    const bool whole = sendAll(head.data(), head.size()) && sendAll(formHead.data(), formHead.size())
                       && sendAll(file.constData(), size_t(file.size())) && sendAll(formEnd.data(), formEnd.size());
    sent.lastByte = Clock::now();
    std::string answer;
    char piece[4096];
    ssize_t got = 0;
    while (whole && (got = ::recv(fd, piece, sizeof piece, 0)) > 0) {
        answer.append(piece, size_t(got));
    }
    sent.answered = Clock::now();
    ::close(fd);
    if (answer.rfind("HTTP/1.1 ", 0) == 0) {
        sent.status = std::atoi(answer.c_str() + 9);
    }
    return sent;
}

// Two keys of the mother's for task records.
bool uploadGrant(quint16 port, QString* token, QStringList* keys) {
    std::string body;
    if (!Connection(port, programGet(port, "/api/common/upload_config?count=2&resource_type=task_record", kTokens[0]))
             .roundTrip(&body)) {
        return false;
    }
    const QJsonObject answer = QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
    *token = answer.value(QStringLiteral("token")).toString();
    for (const QJsonValue& key : answer.value(QStringLiteral("uuids")).toArray()) {
        keys->push_back(key.toString());
    }
    return !token->isEmpty() && keys->size() == 2;
}

std::vector<double> within(const Victim& victim, Clock::time_point from, Clock::time_point to) {
    std::vector<double> found;
    for (const auto& [at, micros] : victim.timed) {
        if (at + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::micro>(micros)) >= from
            && at <= to) {
            found.push_back(micros);
        }
    }
    return found;
}

void BM_ClockWhileUploadsAreChecked(benchmark::State& state) {
    static const QByteArray video = paddedVideo();
    static const QByteArray photo = cameraPhoto();
    if (video.size() != kVideoBytes || photo.isEmpty()) {
        state.SkipWithError("the files to upload could not be made");
        return;
    }
    Program program;
    if (!program.start()) {
        state.SkipWithError("the program could not be started");
        return;
    }
    const quint16 port = program.port;
    QString token;
    QStringList keys;
    if (!signedInOnce(port, 0) || !uploadGrant(port, &token, &keys)) {
        state.SkipWithError("no upload grant");
        return;
    }
    for (auto _ : state) {
        Victim idle;
        idle.runFor(port, kIdleTime);
        report(state, "idle", idle.latencies);

        const std::pair<const char*, const QByteArray*> uploads[] = {{"video", &video}, {"photo", &photo}};
        for (size_t u = 0; u < std::size(uploads); ++u) {
            Victim asking;
            std::atomic<bool> stop{false};
            std::thread asker([&] { asking.run(port, stop); });
            const Sent sent = uploadWhole(port, token, keys[int(u)], *uploads[u].second);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            stop = true;
            asker.join();
            const std::string name = uploads[u].first;
            if (sent.status != 200 || asking.failed != 0) {
                state.SkipWithError(("the " + name + " upload or the clock failed").c_str());
                return;
            }
            report(state, name + "_check", within(asking, sent.lastByte, sent.answered));
            state.counters[name + "_check_ms"] =
                std::chrono::duration<double, std::milli>(sent.answered - sent.lastByte).count();
        }
    }
}
BENCHMARK(BM_ClockWhileUploadsAreChecked)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
