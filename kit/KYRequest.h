#pragma once

#include "api/KYEndpoints.h"
#include "kit/KYHttpClient.h"
#include "platform/foundation/Json.h"

#include <QString>

#include <functional>
#include <optional>

// The one way the app calls the service: an endpoint of the API's table,
// its parameters, and two blocks. The envelope is read here and nowhere
// else. Exactly one block runs, unless the returned task is ended first:
// `answered` with the whole answer of code 0, or `failed` with the code and
// the service's message of any other code, or kTransport and no message
// after a transport failure (which the client has announced already,
// unless the call is quiet). The blocks are released with the answer.
namespace KYRequest {

inline constexpr int kTransport = -1;

struct Failure {
    int code = kTransport;
    // The service's message; none after a transport failure.
    std::optional<QString> message;
    // The whole answer of a refusal (some carry what comes next); null
    // after a transport failure.
    platform::Json answer;

    bool isTransport() const { return code == kTransport; }
};

using Answered = std::function<void(const platform::Json& answer)>;
using Failed = std::function<void(const Failure& failure)>;

// Broadcast: a failure is announced for the root screen to show (an
// invalid token signs out either way). A JSON body is always broadcast.
enum class Errors { Broadcast, Quiet };

KYHttpClient::DataTask send(const api::Endpoint& endpoint, const platform::Json& parameters, Answered answered,
                            Failed failed, Errors errors = Errors::Broadcast);

// The endpoint's path, as the service's request logs name it.
inline QString path(const api::Endpoint& endpoint) {
    return QString::fromLatin1(endpoint.path);
}

// What most models hand their screens: the message alone.
using MessageFailed = std::function<void(const std::optional<QString>& message)>;
Failed messageOnly(MessageFailed failed);

} // namespace KYRequest
