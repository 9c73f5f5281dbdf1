/*
 * Sends requests to the local service through one HttpClient and blocks until each answer arrives.
 * post and get build the URL from the base-URL callback at every call and hand over to send. send
 * adds any authorization and keeps the whole response in last. grantFor and signIn chain two posts
 * into a phone sign-in.
 */
#include "tests/support/service/ServiceRequests.h"

#include "api/KYEndpoints.h"
#include "service/accounts/AccountEndpoints.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace testing_support {

using platform::Json;
using platform::net::FormParams;
using platform::net::HttpClient;
using platform::net::HttpRequest;
using platform::net::HttpResponse;

HttpResponse answerTo(HttpClient& client, const HttpRequest& request) {
    std::optional<HttpResponse> response;
    auto subscription = client.send(request, [&](const HttpResponse& answer) { response = answer; });
    EXPECT_TRUE(waitUntil([&] { return response.has_value(); })) << request.url.toString().toStdString();
    // When no answer came, the caller gets a default-constructed HttpResponse, and the failure
    // message names the request's URL.
    return response.value_or(HttpResponse{});
}

Json jsonOf(const HttpResponse& response) {
    const platform::Result<Json> json = response.json();
    return json.ok() ? *json : Json();
}

Json ServiceRequests::send(HttpRequest request, const QByteArray& authorization) {
    // An empty authorization adds no header at all, not an empty one.
    if (!authorization.isEmpty()) {
        request.headers.emplace_back("Authorization", authorization);
    }
    last = answerTo(client, request);
    return jsonOf(last);
}

Json ServiceRequests::post(const QString& path, const FormParams& fields, const QByteArray& authorization) {
    return send(HttpRequest::formPost(QUrl(baseUrl_() + path), fields), authorization);
}

Json ServiceRequests::get(const QString& path, const FormParams& query, const QByteArray& authorization) {
    return send(HttpRequest::get(QUrl(baseUrl_() + path), query), authorization);
}

Json ServiceRequests::grantFor(const AccountEndpoints& accounts, const QString& clientSecret, const QString& phone) {
    // The code request's answer is dropped. It is sent only so the accounts hold a code for
    // validationCodeFor to read next.
    post(api::sendValidationCode.path, {{"type", "sms"}, {"mobile_phone", phone}});
    return post(api::token.path, {{"grant_type", "validation_code"},
                                  {"client_id", AccountEndpoints::kClientId},
                                  {"client_secret", clientSecret},
                                  {"username", phone},
                                  {"validation_code", accounts.validationCodeFor(phone)}});
}

QByteArray ServiceRequests::signIn(const AccountEndpoints& accounts, const QString& clientSecret,
                                   const QString& phone) {
    const Json grant = grantFor(accounts, clientSecret, phone);
    // A code of 0 is what the test expects from a successful sign-in. With any other code the test
    // fails, but a header is still built from the grant.
    EXPECT_EQ(grant["code"].intValue(), 0) << phone.toStdString();
    return bearer(grant);
}

QByteArray ServiceRequests::bearer(const Json& grant) {
    // For example, the access token abc gives the header bytes "Bearer abc", encoded as UTF-8.
    return ("Bearer " + grant["access_token"].stringValue()).toUtf8();
}

} // namespace testing_support
