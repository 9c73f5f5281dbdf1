#pragma once

// Requests to the local service over loopback, as a client of its API
// sends them, each waited for: the one set of them that the service's
// tests share.

#include "platform/foundation/Json.h"
#include "platform/net/FormEncoding.h"
#include "platform/net/HttpClient.h"

#include <QByteArray>
#include <QString>

#include <functional>

class AccountEndpoints;

namespace testing_support {

// Sends the request and waits for its answer; fails the test when none
// comes. An empty response when none came.
platform::net::HttpResponse answerTo(platform::net::HttpClient& client, const platform::net::HttpRequest& request);
// The answer's JSON, or null when it has none (a transport failure, a body
// that is no JSON).
platform::Json jsonOf(const platform::net::HttpResponse& response);

class ServiceRequests {
public:
    // `baseUrl` is asked at every request: a test that starts its service
    // again gets a new address.
    explicit ServiceRequests(std::function<QString()> baseUrl) : baseUrl_(std::move(baseUrl)) {}

    // The request's answer as JSON; the whole answer stays in `last`. An
    // authorization, when there is one, goes in the Authorization header.
    platform::Json send(platform::net::HttpRequest request, const QByteArray& authorization = {});
    // A form POST, and a GET with its query, to a path of the service.
    platform::Json post(const QString& path, const platform::net::FormParams& fields,
                        const QByteArray& authorization = {});
    platform::Json get(const QString& path, const platform::net::FormParams& query = {},
                       const QByteArray& authorization = {});

    // The token answer of a phone sign-in: a code is asked for, then the
    // code the accounts sent is given with the client's secret.
    platform::Json grantFor(const AccountEndpoints& accounts, const QString& clientSecret, const QString& phone);
    // A phone sign-in's Authorization header; fails the test when the
    // service refuses the sign-in.
    QByteArray signIn(const AccountEndpoints& accounts, const QString& clientSecret, const QString& phone);
    // The Authorization header of a grant.
    static QByteArray bearer(const platform::Json& grant);

    platform::net::HttpClient client;
    platform::net::HttpResponse last;

private:
    std::function<QString()> baseUrl_;
};

} // namespace testing_support
