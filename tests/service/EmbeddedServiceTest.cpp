#include "service/EmbeddedService.h"

#include "api/KYEndpoints.h"
#include "platform/net/HttpClient.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <memory>
#include <optional>

namespace embedded_service_test {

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

// The app and the service share one table of endpoints: every one of them
// is routed, whatever the service then makes of a bare request.
TEST(EmbeddedService, RoutesEveryEndpointOfTheApi) {
    using platform::net::HttpRequest;
    using platform::net::HttpResponse;
    const QString folder = testing_support::makeTestFolder(QStringLiteral("embedded-endpoints"));
    EmbeddedService service(EmbeddedService::Options{folder + QStringLiteral("/service.sqlite"),
                                                     QStringLiteral("secret"), folder + QStringLiteral("/media")});
    service.start();
    ASSERT_TRUE(testing_support::waitUntil([&] { return service.isServing(); }));
    platform::net::HttpClient client;
    for (const api::Endpoint& endpoint : api::all()) {
        const QUrl url(service.baseUrl() + QString::fromLatin1(endpoint.path));
        const HttpRequest request = endpoint.method == api::Method::Get ? HttpRequest::get(url)
                                    : endpoint.method == api::Method::Post
                                        ? HttpRequest::formPost(url, {})
                                        : HttpRequest::jsonPost(url, platform::Json::object());
        std::optional<HttpResponse> response;
        auto subscription = client.send(request, [&](const HttpResponse& answer) { response = answer; });
        ASSERT_TRUE(testing_support::waitUntil([&] { return response.has_value(); })) << endpoint.path;
        EXPECT_NE(response->status, 0) << endpoint.path;
        EXPECT_NE(response->status, 404) << endpoint.path;
    }
}

} // namespace embedded_service_test
