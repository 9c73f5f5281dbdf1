/*
 * Sends one request to the service through the shared HTTP client, as GET or POST, either
 * announcing errors or staying quiet. The answer goes to exactly one of the caller's blocks: the
 * success block when the code is 0, the failure block with the service's message for any other
 * code, or the failure block with nothing when the transport fails.
 */
#include "accounts/KYFamilyRequest.h"

#include "frame/NSURLKYAdditions.h"

#include <cassert>
#include <memory>
#include <utility>

namespace KYFamilyRequest {

KYHttpClient::DataTask send(Method method, const QString& path, const platform::Json& parameters, Success success,
                            Failure failure, Errors errors) {
    assert(success && failure);
    // Shared, so that whichever block the client calls releases both.
    auto blocks = std::make_shared<std::pair<Success, Failure>>(std::move(success), std::move(failure));
    return KYHttpClient::sharedClient().requestWithMethod(
        method == Method::Get ? QStringLiteral("GET") : QStringLiteral("POST"), NSURLKYAdditions::apiURLWithPath(path),
        errors == Errors::Quiet, parameters,
        [blocks](int code, const QString& msg, const platform::Json& answer) {
            auto [done, failed] = std::exchange(*blocks, {});
            // Any nonzero code is a refusal: code 1, for example, sends msg to the failure block,
            // and the answer is dropped.
            if (code != 0) {
                failed(msg);
                return;
            }
            done(answer);
        },
        [blocks](const platform::Error&) {
            auto failed = std::exchange(*blocks, {}).second;
            failed(std::nullopt);
        });
}

} // namespace KYFamilyRequest
