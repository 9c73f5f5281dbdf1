#include "service/EmbeddedService.h"

#include "platform/foundation/ThreadPriority.h"
#include "platform/net/HttpClient.h"
#include "service/accounts/AccountEndpoints.h"
#include "service/courses/CourseEndpoints.h"
#include "service/server/LocalService.h"
#include "service/store/ServiceStore.h"
#include "service/store/ServiceStoreHandle.h"
#include "service/uploads/UploadEndpoints.h"

#include <QSemaphore>
#include <QThread>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A socket listening on 127.0.0.1, on a port the system picks; -1 when
// there is none. Only system calls: nothing of Qt's network module is set
// up for it on the main thread.
int listenOnLoopback(quint16* port) {
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::listen(descriptor, SOMAXCONN) != 0
        || ::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(descriptor);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return descriptor;
}

} // namespace

// Everything of the service is made, used and destroyed here, on the
// thread's own event loop: the listener, the endpoints and the store's
// database connection.
class EmbeddedService::Thread : public QThread {
public:
    Thread(Options options, QByteArray accessKey, int descriptor, std::shared_ptr<std::atomic<bool>> serving)
        : options_(std::move(options)), accessKey_(std::move(accessKey)), descriptor_(descriptor),
          serving_(std::move(serving)) {
        setObjectName(QStringLiteral("service"));
    }

    ~Thread() override {
        quit();
        wait();
    }

    // Whether the loop has ended by the deadline: no request is answered,
    // and so nothing committed, after that.
    bool waitForLoopEnd(int milliseconds) { return loopEnded_.tryAcquire(1, milliseconds); }

protected:
    void run() override {
        platform::giveWayToInterface();
        LocalService service(accessKey_, descriptor_);
        auto store = std::make_shared<ServiceStoreHandle>(
            [path = options_.storePath, &service] { return ServiceStore::open(path, service.now()); });
        auto accounts = AccountEndpoints::install(service, store);
        accounts->setClientSecret(options_.clientSecret);
        auto courses = CourseEndpoints::install(service, accounts, store, options_.mediaFolder);
        const auto uploads = UploadEndpoints::install(service, accounts);
        // The first start's work (making, migrating and seeding the store)
        // is done before the first request is read; a store that cannot be
        // opened is tried again by the next request.
        (void)courses->store();
        // What a run killed midway left goes before any upload begins or any
        // picture is asked for.
        uploads->startSweeping();
        courses->sweepPictures();
        serving_->store(true);
        exec();
        loopEnded_.release();
    }

private:
    const Options options_;
    const QByteArray accessKey_;
    const int descriptor_;
    const std::shared_ptr<std::atomic<bool>> serving_;
    QSemaphore loopEnded_;
};

EmbeddedService::EmbeddedService(Options options)
    : options_(std::move(options)), accessKey_(LocalService::newAccessKey()) {
    descriptor_ = listenOnLoopback(&port_);
}

EmbeddedService::~EmbeddedService() {
    thread_.reset();
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

QString EmbeddedService::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

QString EmbeddedService::mediaAddress(const QString& path) const {
    return LocalService::capabilityAddress(baseUrl(), accessKey_, path);
}

void EmbeddedService::admit(platform::net::HttpClient& client) const {
    client.setOriginHeaders(QUrl(baseUrl()), {{LocalService::kAccessKeyHeader, accessKey_}});
}

bool EmbeddedService::stop(double seconds) {
    if (!thread_) {
        return true;
    }
    thread_->quit();
    if (thread_->waitForLoopEnd(int(seconds * 1000))) {
        stopped_ = true;
    }
    return stopped_;
}

void EmbeddedService::start() {
    if (thread_ || descriptor_ < 0) {
        return;
    }
    thread_ = std::make_unique<Thread>(options_, accessKey_, std::exchange(descriptor_, -1), serving_);
    thread_->start();
}
