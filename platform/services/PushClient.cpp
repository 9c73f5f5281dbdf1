/*
 * Keeps the process-wide push client in a function-local static, made as a LocalPushClient on the
 * first shared() when none was set, and gives subclasses helpers that put completions and
 * registration reports on the main queue, so they never run inside the call that caused them.
 */
#include "platform/services/PushClient.h"

#include "platform/foundation/Scheduler.h"
#include "platform/services/LocalPushClient.h"

namespace platform {

namespace {

std::shared_ptr<PushClient>& installed() {
    static std::shared_ptr<PushClient> client;
    return client;
}

} // namespace

PushClient& PushClient::shared() {
    auto& client = installed();
    if (!client) {
        client = std::make_shared<LocalPushClient>(LocalPushClient::defaultFolder());
    }
    return *client;
}

// Storing null here makes the next shared() build a fresh default client.
void PushClient::setShared(std::shared_ptr<PushClient> client) {
    installed() = std::move(client);
}

void PushClient::answer(Completion completion, std::optional<Error> error) {
    if (!completion) {
        return;
    }
    Scheduler::main().async([completion = std::move(completion), error = std::move(error)] { completion(error); });
}

void PushClient::reportRegistered(QByteArray deviceToken) {
    // Queued under lifetime_'s owner because the task uses this; the observers get a copy of the
    // token.
    Scheduler::main().async(lifetime_.owner(),
                            [this, deviceToken = std::move(deviceToken)] { registered_.notify(deviceToken); });
}

} // namespace platform
