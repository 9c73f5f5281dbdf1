/*
 * Sends an API endpoint through the shared HTTP client and turns the client's two callbacks into
 * the answered and failed blocks. On success the envelope code decides: code 0 answers and any
 * other code fails. A transport failure fails with kTransport.
 */
#include "kit/KYRequest.h"

#include "kit/NSURLKYAdditions.h"

#include <cassert>
#include <memory>
#include <utility>

namespace KYRequest {

KYHttpClient::DataTask send(const api::Endpoint& endpoint, const platform::Json& parameters, Answered answered,
                            Failed failed, Errors errors) {
    // The JSON-post path has no quiet flag, so only broadcast calls may use it.
    assert(endpoint.method != api::Method::JsonPost || errors == Errors::Broadcast);
    // Shared, so that whichever block the client calls releases both.
    auto blocks = std::make_shared<std::pair<Answered, Failed>>(std::move(answered), std::move(failed));
    KYHttpClient::Success success = [blocks](int code, const QString& msg, const platform::Json& answer) {
        // std::exchange empties the shared pair. Whichever callback runs first takes both blocks
        // and releases them here, and any later call finds them empty.
        auto [done, fail] = std::exchange(*blocks, {});
        if (code != 0) {
            if (fail) {
                fail({code, msg, answer});
            }
            return;
        }
        if (done) {
            done(answer);
        }
    };
    KYHttpClient::Failure failure = [blocks](const platform::Error&) {
        if (auto fail = std::exchange(*blocks, {}).second) {
            fail({kTransport, std::nullopt, platform::Json()});
        }
    };
    KYHttpClient& client = KYHttpClient::sharedClient();
    const QString url = NSURLKYAdditions::apiURLWithPath(QString::fromLatin1(endpoint.path));
    switch (endpoint.method) {
    case api::Method::JsonPost:
        return client.requestWithJSON(parameters, url, std::move(success), std::move(failure));
    case api::Method::Get:
    case api::Method::Post:
        break;
    }
    // Get and Post both go through requestWithMethod, which receives Errors::Quiet as its quiet
    // flag.
    return client.requestWithMethod(endpoint.method == api::Method::Get ? QStringLiteral("GET")
                                                                        : QStringLiteral("POST"),
                                    url, errors == Errors::Quiet, parameters, std::move(success), std::move(failure));
}

Failed messageOnly(MessageFailed failed) {
    return [failed = std::move(failed)](const Failure& failure) {
        if (failed) {
            failed(failure.message);
        }
    };
}

} // namespace KYRequest
