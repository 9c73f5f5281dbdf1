// What a later start (or anyone able to reach the socket) sends the running
// app: framed messages read as they trickle in, each accepted or refused.
#include "fuzz/support/FuzzSupport.h"

#include "platform/services/SingleInstance.h"

#include <algorithm>

using platform::SingleInstance;

namespace {

// Feeds `stream` to a reader in pieces of at most `step` bytes, as a socket
// would hand them over, and gives back what it answered.
std::vector<SingleInstance::Reader::Outcome> readAll(const QByteArray& stream, qint64 step) {
    SingleInstance::Reader reader;
    std::vector<SingleInstance::Reader::Outcome> outcomes;
    qsizetype at = 0;
    while (at < stream.size()) {
        const qint64 wanted = reader.wanted();
        if (wanted <= 0 || wanted > 4 + SingleInstance::kMaxMessageBytes) {
            __builtin_trap(); // the reader would hold more than one message
        }
        const qsizetype piece = qsizetype(std::min({wanted, step, qint64(stream.size() - at)}));
        if (auto outcome = reader.take(stream.mid(at, piece))) {
            outcomes.push_back(std::move(*outcome));
        }
        at += piece;
    }
    return outcomes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte says how the bytes trickle in.
    const qint64 step = data[0] == 0 ? 1 << 20 : data[0];
    const QByteArray stream = fuzzing::bytes(data + 1, size - 1);
    const auto outcomes = readAll(stream, step);
    // However the bytes are cut, the answers are the same.
    const auto whole = readAll(stream, 1 << 20);
    if (whole.size() != outcomes.size()) {
        __builtin_trap();
    }
    for (size_t i = 0; i < outcomes.size(); ++i) {
        if (whole[i].refusal != outcomes[i].refusal || bool(whole[i].message) != bool(outcomes[i].message)) {
            __builtin_trap();
        }
        const auto& message = outcomes[i].message;
        if (message && SingleInstance::frame(*message).size() <= 4 + SingleInstance::kMaxMessageBytes) {
            // An accepted message, sent again, is accepted as the same.
            const auto again = readAll(SingleInstance::frame(*message), 1 << 20);
            if (again.size() != 1 || !again[0].message || again[0].message->url != message->url
                || again[0].message->payload != message->payload) {
                __builtin_trap();
            }
        }
        if (message) {
            fuzzing::readEveryWay(message->payload);
        }
    }
    return 0;
}
