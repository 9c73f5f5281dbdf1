#pragma once

#include "frame/KYHttpClient.h"
#include "frame/KYOutcome.h"
#include "frame/KYRequest.h"
#include "platform/foundation/Lifetime.h"

#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace platform {
class ViewController;
}

// One request of a screen for one purpose, kept as the screen's member. A
// send while it runs does nothing (a second tap), the screen going (the
// member going) ends it, and it owns what the person sees meanwhile: the
// loading overlay while it runs, when asked, and the service's message as
// a toast when it fails. The screen's blocks run after the overlay has
// gone, and only while the screen lives.
//
//   divorce_.send([&] {
//       return Model::divorce(id, divorce_.done([this] { ... }), divorce_.failed());
//   });
class KYScreenRequest {
public:
    enum class Overlay { None, Screen, Window };

    explicit KYScreenRequest(platform::ViewController& screen, Overlay overlay = Overlay::None);
    ~KYScreenRequest();
    KYScreenRequest(const KYScreenRequest&) = delete;
    KYScreenRequest& operator=(const KYScreenRequest&) = delete;

    bool isRunning() const { return running_ && task_.isRunning(); }

    // Starts the request `start` makes (a function returning its task),
    // unless one runs: then nothing is started and the answer is false.
    template <class Start>
    bool send(Start&& start) {
        if (isRunning()) {
            return false;
        }
        begin();
        task_ = std::forward<Start>(start)();
        // A request refused before it left (its block already ran, or no
        // task at all) has ended.
        if (!task_.isRunning()) {
            end();
        }
        return true;
    }

    // Ends the request, its overlay and its blocks.
    void cancel();

    // The screen's block for the answer, with whatever arguments the model
    // hands it: the overlay goes first.
    template <class Fn>
    auto done(Fn fn) {
        return platform::guarded(screenOwner(), [this, fn = std::move(fn)](auto&&... args) {
            end();
            fn(std::forward<decltype(args)>(args)...);
        });
    }

    // The screen's block for a failure: the overlay goes, the service's
    // message (none after a transport failure, which the client announces
    // itself) shows as a toast, then `then` runs.
    KYRequest::MessageFailed failed(KYRequest::MessageFailed then = {});
    // The same for models that hand on the whole failure.
    KYRequest::Failed failedWith(KYRequest::Failed then = {});

private:
    void begin();
    void end();
    platform::Owner screenOwner() const;

    platform::ViewController& screen_;
    Overlay overlay_;
    bool running_ = false;
    KYHttpClient::DataTask task_;
};
