#pragma once

#include "kit/KYHttpClient.h"
#include "kit/KYOutcome.h"
#include "kit/KYRequest.h"
#include "platform/foundation/Lifetime.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace platform {
class View;
class ViewController;
} // namespace platform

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
    // Cover: over the view the member was made with.
    enum class Overlay { None, Screen, Window, Cover };

    explicit KYScreenRequest(platform::ViewController& screen, Overlay overlay = Overlay::None);
    // With the overlay over one view of the screen (a list: it covers the
    // whole content and stops scrolling), made when first shown.
    KYScreenRequest(platform::ViewController& screen, std::function<std::shared_ptr<platform::View>()> cover);
    ~KYScreenRequest();
    KYScreenRequest(const KYScreenRequest&) = delete;
    KYScreenRequest& operator=(const KYScreenRequest&) = delete;

    bool isRunning() const { return running_ && (held_ || task_.isRunning()); }

    // Starts the request `start` makes (a function returning its task),
    // unless one runs: then nothing is started and the answer is false.
    // Whatever must happen only when the request really starts (a keyboard
    // put away) belongs in `start`.
    template <class Start>
    bool send(Start&& start) {
        return send(overlay_, std::forward<Start>(start));
    }
    // The same with the overlay this send shows: one purpose may keep the
    // person waiting only sometimes (the first page of a list, not the
    // next ones).
    template <class Start>
    bool send(Overlay overlay, Start&& start) {
        if (isRunning() && !held_) {
            return false;
        }
        begin(overlay);
        task_ = std::forward<Start>(start)();
        // A request refused before it left (its block already ran, or no
        // task at all) has ended.
        if (!task_.isRunning()) {
            end();
        }
        return true;
    }

    // Runs, with the overlay, for work that is not one request of the
    // client (an upload before the request that records it, a page's own
    // wait, a refresh nobody may cut short): until a block of done() runs,
    // cancel(), or a send takes it over, keeping the overlay up for the
    // request. Nothing happens while the member runs already.
    bool hold() { return hold(overlay_); }
    bool hold(Overlay overlay);

    // Ends the request (or the hold), its overlay and its blocks.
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
    // itself) shows as a toast, then `then` runs with it.
    KYRequest::MessageFailed failed(KYRequest::MessageFailed then = {});
    // The same with the message told as an error notice (Kind::Error), or
    // not at all (Kind::Nothing: the screen's block tells what it must,
    // through KYOutcome).
    KYRequest::MessageFailed failed(KYOutcome::Kind told, KYRequest::MessageFailed then = {});
    // The same for models that hand on the whole failure (its code too).
    KYRequest::Failed failedWith(KYRequest::Failed then = {});
    KYRequest::Failed failedWith(KYOutcome::Kind told, KYRequest::Failed then = {});

private:
    void begin(Overlay overlay);
    void end();
    void tell(KYOutcome::Kind told, const std::optional<QString>& message);
    platform::Owner screenOwner() const;

    platform::ViewController& screen_;
    Overlay overlay_;
    std::function<std::shared_ptr<platform::View>()> cover_;
    // What the running request or hold shows.
    Overlay shown_ = Overlay::None;
    bool running_ = false;
    bool held_ = false;
    KYHttpClient::DataTask task_;
};
