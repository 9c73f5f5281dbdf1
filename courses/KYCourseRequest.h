#pragma once

#include "frame/KYHttpClient.h"
#include "frame/NSURLKYAdditions.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

// The course GETs' one way of answering: the client's GET (errors
// broadcast); on code 0 `answered` builds the models from the whole answer
// and calls the caller's success block; any other code gives the failure
// block the service's message, a transport failure gives it none. The
// blocks are held until the answer and released with it; exactly one runs.
namespace course_request {

using Failure = std::function<void(const std::optional<QString>& message)>;

inline KYHttpClient::DataTask get(const QString& path, const platform::Json& parameters,
                                  std::function<void(const platform::Json& answer)> answered, Failure failure) {
    auto blocks = std::make_shared<std::pair<std::function<void(const platform::Json&)>, Failure>>(
        std::move(answered), std::move(failure));
    return KYHttpClient::sharedClient().get(
        NSURLKYAdditions::apiURLWithPath(path), parameters,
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

} // namespace course_request
