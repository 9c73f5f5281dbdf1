#pragma once

#include "frame/KYHttpClient.h"

#include "platform/foundation/Json.h"

#include <QString>

#include <functional>
#include <optional>

// How the family's models talk to the service: one request, whose answer
// is the envelope. The success block gets the whole answer of code 0; the
// failure block the service's message, or nothing after a transport
// failure (which the client has announced already). Both are required.
namespace KYFamilyRequest {

using Success = std::function<void(const platform::Json& answer)>;
using Failure = std::function<void(const std::optional<QString>& message)>;

enum class Method { Get, Post };
enum class Errors { Broadcast, Quiet };

KYHttpClient::DataTask send(Method method, const QString& path, const platform::Json& parameters, Success success,
                            Failure failure, Errors errors = Errors::Broadcast);

} // namespace KYFamilyRequest
