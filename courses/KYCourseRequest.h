#pragma once

#include "frame/KYHttpClient.h"
#include "frame/NSURLKYAdditions.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

// The course requests' one way of answering: the client's request (a GET,
// or a form POST for any other method; errors broadcast unless
// ignoreError); on code 0 `answered` builds the models from the whole
// answer and calls the caller's success block; any other code gives the
// failure block the service's message, a transport failure gives it none.
// The blocks are held until the answer and released with it; exactly one
// runs, unless the returned task is ended first.
namespace course_request {

using Failure = std::function<void(const std::optional<QString>& message)>;

inline KYHttpClient::DataTask request(const QString& method, const QString& path, bool ignoreError,
                                      const platform::Json& parameters,
                                      std::function<void(const platform::Json& answer)> answered, Failure failure) {
    auto blocks = std::make_shared<std::pair<std::function<void(const platform::Json&)>, Failure>>(
        std::move(answered), std::move(failure));
    return KYHttpClient::sharedClient().requestWithMethod(
        method, NSURLKYAdditions::apiURLWithPath(path), ignoreError, parameters,
        [blocks](int code, const QString& msg, const platform::Json& answer) {
            auto [done, failed] = std::exchange(*blocks, {});
            if (code != 0) {
                if (failed) {
                    failed(msg);
                }
                return;
            }
            if (done) {
                done(answer);
            }
        },
        [blocks](const platform::Error&) {
            auto failed = std::exchange(*blocks, {}).second;
            if (failed) {
                failed(std::nullopt);
            }
        });
}

inline KYHttpClient::DataTask get(const QString& path, const platform::Json& parameters,
                                  std::function<void(const platform::Json& answer)> answered, Failure failure) {
    return request(QStringLiteral("GET"), path, false, parameters, std::move(answered), std::move(failure));
}

} // namespace course_request
