// A push payload as the app reads it: handed over by a later start (a JSON
// file), then its alert, its target and its event, the target routed to a
// view with its parameters.
#include "fuzz/support/FuzzSupport.h"

#include "kit/KYSchemeUrl.h"
#include "kit/NSDictionaryKYSafeObjectForKey.h"
#include "kit/NSURLKYAdditions.h"

#include "platform/services/SingleInstance.h"

using NSDictionaryKYSafeObjectForKey::safeObjectForKey;
using platform::Json;

namespace {

void readPush(const Json& payload) {
    const Json aps = payload[QStringLiteral("aps")];
    if (!aps.isObject()) {
        return;
    }
    const Json alert = aps[QStringLiteral("alert")];
    (alert.isObject() ? alert[QStringLiteral("body")] : alert).stringValue();
    aps[QStringLiteral("badge")].intValue();
    const Json target = safeObjectForKey(payload, QStringLiteral("vp"));
    const QString address = KYSchemeUrl::Target(target).address();
    const Json description = NSURLKYAdditions::parseSchemeURL(address);
    fuzzing::readEveryWay(description);
    NSURLKYAdditions::isHttpURL(address);
    safeObjectForKey(payload, QStringLiteral("lum_event")).stringValue();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzzing::bytes(data, size);
    static const QString folder = fuzzing::freshFolder(QStringLiteral("push"));
    const QString path = folder + QStringLiteral("/payload.json");
    fuzzing::writeFile(path, input);
    QStringList problems;
    for (const auto& message : platform::SingleInstance::messagesFromArguments({path}, &problems)) {
        const auto framed = platform::SingleInstance::frame(message);
        // What goes over the socket reads back as the same message.
        const auto back = platform::Json::parse(QByteArrayView(framed).sliced(4));
        const auto again = back.ok() ? platform::SingleInstance::Message::fromJson(back.value()) : std::nullopt;
        if (!again || again->payload != message.payload) {
            __builtin_trap();
        }
        readPush(message.payload);
    }
    if (const auto parsed = Json::parse(input); parsed.ok()) {
        readPush(parsed.value());
    }
    return 0;
}
