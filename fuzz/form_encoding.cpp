// Forms and queries as a server reads them, and percent-encoding back.
#include "fuzz/support/FuzzSupport.h"

#include "platform/net/FormEncoding.h"

using namespace platform::net;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzzing::bytes(data, size);
    const FormParams params = formDecode(input);
    // Whatever was read is sent back the same.
    if (formDecode(formEncode(params)) != params) {
        __builtin_trap();
    }
    const QString text = QString::fromUtf8(input);
    const QString encoded = percentEncode(text);
    if (formDecode("a=" + encoded.toLatin1()) != FormParams{{QStringLiteral("a"), text}}) {
        __builtin_trap();
    }
    const auto [address, query] = fuzzing::splitAtNewline(input);
    urlWithQuery(QUrl(QString::fromUtf8(address)), formDecode(query));
    return 0;
}
