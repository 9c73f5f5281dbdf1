#pragma once

#include "service/store/ServiceStore.h"

#include <functional>
#include <memory>

class QTemporaryDir;

// The one store every endpoint of a service shares, opened when a request
// first needs it: never on the app's way to its first frame. A store that
// cannot be opened is tried again at the next request.
class ServiceStoreHandle {
public:
    using Opener = std::function<platform::Result<std::unique_ptr<ServiceStore>>()>;

    explicit ServiceStoreHandle(Opener opener);
    // A store opened already.
    explicit ServiceStoreHandle(std::shared_ptr<ServiceStore> store);
    // A store of its own in a temporary folder that goes with the handle,
    // for a service that keeps nothing beyond its run. `now` gives the
    // seeding time when it is opened.
    static std::shared_ptr<ServiceStoreHandle> temporary(std::function<double()> now);
    ~ServiceStoreHandle();
    ServiceStoreHandle(const ServiceStoreHandle&) = delete;
    ServiceStoreHandle& operator=(const ServiceStoreHandle&) = delete;

    // The store, opened now if it was not yet; null when it cannot be.
    ServiceStore* get();
    bool isOpen() const { return store_ != nullptr; }

private:
    Opener opener_;
    // Declared before the store: the folder outlives it.
    std::unique_ptr<QTemporaryDir> folder_;
    std::shared_ptr<ServiceStore> store_;
};
