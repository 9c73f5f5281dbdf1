#include "service/EmbeddedService.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <memory>

// At exit the app stops its service's loop, and ends without waiting for
// the rest of the thread; a service that is destroyed after its stop still
// closes its store, which folds its write-ahead log back into the file and
// removes it.
TEST(EmbeddedService, StopEndsTheLoopAndTheEndClosesTheStore) {
    const QString folder = testing_support::makeTestFolder(QStringLiteral("embedded-stop"));
    const QString store = folder + QStringLiteral("/service.sqlite");
    auto service = std::make_unique<EmbeddedService>(
        EmbeddedService::Options{store, QStringLiteral("secret"), folder + QStringLiteral("/media")});
    ASSERT_TRUE(service->isListening());
    service->start();
    ASSERT_TRUE(testing_support::waitUntil([&] { return service->isServing(); }));
    ASSERT_TRUE(QFileInfo::exists(store + QStringLiteral("-wal"))) << "the store is not open";

    EXPECT_TRUE(service->stop(testing_support::scaledMilliseconds(testing_support::kHangMilliseconds) / 1000.0));
    // Stopped once, it is stopped.
    EXPECT_TRUE(service->stop(0));
    service.reset();
    EXPECT_FALSE(QFileInfo::exists(store + QStringLiteral("-wal")));
    EXPECT_TRUE(QFileInfo::exists(store));
}
