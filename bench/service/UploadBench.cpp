// A 10 MB photo uploaded to the local service's object storage through the
// platform's upload client, next to a bare QNetworkAccessManager multipart
// POST of the same bytes to the same address, taking turns in the same run.
// The service runs on a thread of its own, as the app's embedded one does,
// with its store, accounts and upload endpoints; each upload takes a key of
// its own. Reported: p50 and p99 of each over the runs, as seconds and as
// MB/s, the client's share of the reference's throughput, and the longest
// the main thread stayed away from its loop during the client's uploads.
#include "platform/foundation/Scheduler.h"
#include "platform/net/HttpClient.h"
#include "platform/net/ObjectStorageClient.h"
#include "service/accounts/AccountEndpoints.h"
#include "service/server/LocalService.h"
#include "service/store/ServiceStore.h"
#include "service/uploads/UploadEndpoints.h"
#include "support/MainThreadWatch.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHttpMultiPart>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <future>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The benchmark starts ServiceThread and blocks in port() until the service listens. It then
// builds the photo once and asks the service, through credentials(), for one key per upload. Each
// run calls clientUpload and then bareUpload, each on a fresh key, and each waits in a local
// QEventLoop on the main thread until its callback ends it. Timings from the warm-up run are
// dropped, and percentile() reduces the rest to the reported counters.
const QString kAccessToken = QStringLiteral("bench0000000000000000000000000000000000a");
const QString kRefreshToken = QStringLiteral("bench0000000000000000000000000000000000r");
// Each run spends two keys, one per uploader, so 11 runs use 22 keys; the first kWarmUps runs are
// timed but not kept.
constexpr int kRuns = 10;
constexpr int kWarmUps = 1;

// Random pixels barely compress: a PNG just under the task photo limit.
QByteArray tenMegabytePhoto() {
    const int side = 1820;
    QImage image(side, side, QImage::Format_RGB888);
    auto* random = QRandomGenerator::global();
    for (int y = 0; y < side; ++y) {
        // fillRange counts in quint32 words: 1820 × 3 / 4 = 1365 words = 5460 bytes, exactly one
        // row of RGB888, so every pixel byte is random.
        random->fillRange(reinterpret_cast<quint32*>(image.scanLine(y)), side * 3 / 4);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 0);
    return bytes;
}

// The service on a thread of its own; port() waits until it listens.
class ServiceThread : public QThread {
public:
    explicit ServiceThread(QString folder) : folder_(std::move(folder)) {}
    ~ServiceThread() override {
        quit();
        wait();
    }
    // Blocks on the shared future until run() sets it, so it must only be called after start();
    // any thread may call it and get the same port.
    quint16 port() const { return port_.get(); }

protected:
    void run() override {
        LocalService service;
        // Request recording is off, so nothing accumulates in the service across the 22 uploads.
        service.setRecordsRequests(false);
        auto accounts = AccountEndpoints::install(service);
        auto opened = ServiceStore::open(folder_ + QStringLiteral("/service.sqlite"), service.now());
        if (!opened.ok()) {
            qFatal("bench: the store could not be opened: %s", qPrintable(opened.error().message));
        }
        std::shared_ptr<ServiceStore> store(std::move(opened).value());
        // The accounts get the store before the grant is written and before the upload endpoints
        // are installed on top of them.
        accounts->setStore(std::make_shared<ServiceStoreHandle>(store));
        store->accounts().addGrant(AccountEndpoints::kMotherId, kAccessToken, kRefreshToken,
                                   service.now() + 365 * 24 * 3600.0);
        UploadEndpoints::install(service, accounts);
        // All setup comes before this line, so the main thread cannot learn the port and send a
        // request before the endpoints exist.
        listening_.set_value(service.port());
        exec();
    }

private:
    QString folder_;
    std::promise<quint16> listening_;
    std::shared_future<quint16> port_ = listening_.get_future().share();
};

// Takes the values by copy so the caller's order is kept, then picks a nearest rank with rounding.
// With 10 values, p = 0.5 gives index 5 (4.5 + 0.5), and p = 0.99 gives index 9 (9.41 → 9), the
// maximum. An empty list yields 0.
double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

struct Credentials {
    QString token;
    QStringList keys;
};

// Blocks in a local event loop until the config reply arrives. A reply that is not JSON leaves
// token and keys empty, which the caller detects by counting keys.
Credentials credentials(platform::net::HttpClient& client, const QString& base, int count) {
    platform::net::HttpRequest request =
        platform::net::HttpRequest::get(QUrl(base + UploadEndpoints::kConfigPath),
                                        {{"count", QString::number(count)}, {"resource_type", "task_record"}});
    request.headers.emplace_back("Authorization", ("Bearer " + kAccessToken).toUtf8());
    QEventLoop loop;
    Credentials got;
    auto sent = client.send(request, [&](const platform::net::HttpResponse& response) {
        const auto json = response.json();
        if (json) {
            got.token = (*json)["token"].stringValue();
            (*json)["uuids"].forEach([&](const platform::Json& key) { got.keys.push_back(key.stringValue()); });
        }
        loop.quit();
    });
    loop.exec();
    return got;
}

// Seconds for one upload through the platform's client; negative on failure.
double clientUpload(platform::net::HttpClient& http, const QString& address, const QByteArray& photo,
                    const QString& key, const QString& token) {
    // The clock below starts after the storage client is built but includes everything putData
    // does until its callback reports the outcome.
    platform::net::ObjectStorageClient storage(QUrl(address), &http);
    QEventLoop loop;
    bool ok = false;
    const auto start = Clock::now();
    auto upload = storage.putData(
        photo, key, token, {}, [&](const platform::net::ObjectUploadInfo& info, const QString&, const platform::Json&) {
            ok = info.isOK();
            loop.quit();
        });
    loop.exec();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return ok ? seconds : -1;
}

// The same with nothing but Qt's own multipart POST.
double bareUpload(QNetworkAccessManager& manager, const QString& address, const QByteArray& photo, const QString& key,
                  const QString& token) {
    const auto start = Clock::now();
    // Timing starts before the form is built, so assembling the multipart body counts, as it does
    // inside the client's putData.
    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    const auto field = [form](const QByteArray& name, const QByteArray& value) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"" + name + "\"");
        part.setBody(value);
        form->append(part);
    };
    field("token", token.toUtf8());
    field("key", key.toUtf8());
    QHttpPart file;
    file.setHeader(QNetworkRequest::ContentDispositionHeader,
                   "form-data; name=\"file\"; filename=\"" + key.toUtf8() + "\"");
    file.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
    file.setBody(photo);
    form->append(file);
    QNetworkReply* reply = manager.post(QNetworkRequest(QUrl(address)), form);
    // Parenting the form to the reply frees it together with the reply when deleteLater runs.
    form->setParent(reply);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // A transport success alone is not enough; the service must also answer 200.
    const bool ok = reply->error() == QNetworkReply::NoError
                    && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    reply->deleteLater();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return ok ? seconds : -1;
}

void BM_TenMegabyteUpload(benchmark::State& state) {
    QTemporaryDir folder;
    ServiceThread service(folder.path());
    service.start();
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(service.port());
    const QString address = base + UploadEndpoints::kUploadPath;
    const QByteArray photo = tenMegabytePhoto();
    if (photo.size() > UploadEndpoints::kMaxTaskPhotoBytes || photo.size() < 9 * 1024 * 1024) {
        state.SkipWithError("the photo is not about 10 MB");
        return;
    }
    platform::net::HttpClient http;
    QNetworkAccessManager manager;
    // 2 × (10 + 1) = 22 keys are asked for at once; fewer than that means a run would index past
    // the list, so the benchmark stops early.
    const Credentials granted = credentials(http, base, 2 * (kRuns + kWarmUps));
    if (granted.keys.size() < 2 * (kRuns + kWarmUps)) {
        state.SkipWithError("no credentials");
        return;
    }
    std::vector<double> ours;
    std::vector<double> bare;
    double longestStallMs = 0;
    int key = 0;
    for (auto _ : state) {
        for (int run = 0; run < kRuns + kWarmUps; ++run) {
            // The watch spans only the client's upload, so the stall figure describes the platform
            // client's effect on the main thread, not Qt's own POST.
            bench::MainThreadWatch watch;
            watch.start();
            const double client = clientUpload(http, address, photo, granted.keys[key++], granted.token);
            watch.stop();
            const double reference = bareUpload(manager, address, photo, granted.keys[key++], granted.token);
            if (client < 0 || reference < 0) {
                state.SkipWithError("an upload failed");
                return;
            }
            // The warm-up run is excluded from both timing lists and from the stall maximum.
            if (run >= kWarmUps) {
                ours.push_back(client);
                bare.push_back(reference);
                longestStallMs = std::max(longestStallMs, watch.longestMs());
            }
        }
    }
    const double megabytes = double(photo.size()) / (1024.0 * 1024.0);
    state.counters["client_p50_s"] = percentile(ours, 0.5);
    state.counters["client_p99_s"] = percentile(ours, 0.99);
    state.counters["bare_p50_s"] = percentile(bare, 0.5);
    state.counters["bare_p99_s"] = percentile(bare, 0.99);
    state.counters["client_p50_MBps"] = megabytes / percentile(ours, 0.5);
    state.counters["bare_p50_MBps"] = megabytes / percentile(bare, 0.5);
    // A ratio of times inverted into one of throughputs: bare 0.5 s against client 0.625 s gives
    // 0.8, meaning the client moves 80% of the reference's MB/s.
    state.counters["throughput_ratio_p50"] = percentile(bare, 0.5) / percentile(ours, 0.5);
    state.counters["throughput_ratio_p99"] = percentile(bare, 0.99) / percentile(ours, 0.99);
    state.counters["main_stall_max_ms"] = longestStallMs;
}
BENCHMARK(BM_TenMegabyteUpload)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // The offscreen platform lets QGuiApplication start without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    platform::Scheduler::main();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
