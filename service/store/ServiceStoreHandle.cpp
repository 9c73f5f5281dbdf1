/*
 * Holds either an opened store or a function that opens one, and runs that function on the first
 * get(). A failed open logs its error and leaves store_ null, so the next get() tries again.
 */
#include "service/store/ServiceStoreHandle.h"

#include <QTemporaryDir>

ServiceStoreHandle::ServiceStoreHandle(Opener opener) : opener_(std::move(opener)) {}

ServiceStoreHandle::ServiceStoreHandle(std::shared_ptr<ServiceStore> store) : store_(std::move(store)) {}

ServiceStoreHandle::~ServiceStoreHandle() = default;

std::shared_ptr<ServiceStoreHandle> ServiceStoreHandle::temporary(std::function<double()> now) {
    auto folder = std::make_unique<QTemporaryDir>();
    const QString path = folder->path() + QStringLiteral("/service.sqlite");
    // Only the path is fixed here. The file is created on the first get(), and the handle keeps
    // the temporary folder so that the folder goes when the handle does.
    auto handle =
        std::make_shared<ServiceStoreHandle>([path, now = std::move(now)] { return ServiceStore::open(path, now()); });
    handle->folder_ = std::move(folder);
    return handle;
}

ServiceStore* ServiceStoreHandle::get() {
    if (!store_ && opener_) {
        auto opened = opener_();
        if (!opened) {
            qWarning("service: the store could not be opened: %s", qPrintable(opened.error().message));
            return nullptr;
        }
        store_ = std::move(opened).value();
    }
    return store_.get();
}
