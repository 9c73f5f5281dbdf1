#pragma once

#include <cassert>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace platform {

// Anything that can vouch for an owner still being alive. Every shared_ptr
// converts to it, and so does a Lifetime's token.
//
// Every call that takes an Owner needs a real one. An Owner that was never
// given an object (`{}`, or weak_from_this() inside a constructor, before
// any shared_ptr holds the object) is a mistake and fails an assertion: it
// would otherwise either never run the work or run it after its object
// died. An object that wires itself up in its constructor holds a Lifetime
// member and passes its owner(); work that truly belongs to nobody says so
// with noOwner.
using Owner = std::weak_ptr<const void>;

// True for an Owner that was never given an object (as opposed to one whose
// object has died). Only an empty weak_ptr is ordered equal to a
// default-made one: any other, expired or not, has a control block.
inline bool isUnset(const Owner& owner) {
    const Owner none;
    return !owner.owner_before(none) && !none.owner_before(owner);
}

// Checked by every call that takes an Owner.
inline void expectOwner(const Owner& owner) {
    assert(!isUnset(owner)
           && "unset Owner: pass a live owner (a Lifetime member's owner() in a constructor) "
              "or noOwner");
    (void)owner;
}

// The one way to say that work has no owner: it runs however late it comes
// due, and a target stays for as long as what it is added to. Converts to
// an Owner that never dies.
struct NoOwner {
    operator Owner() const {
        // Never destroyed, so work that falls due during shutdown still
        // finds it alive.
        static const auto* const forever = new std::shared_ptr<const void>(std::make_shared<char>(0));
        return *forever;
    }
};
inline constexpr NoOwner noOwner{};

// A registration (observer, timer, callback) that ends when this handle is
// destroyed or reset. Hold it as a member so it dies with its owner.
class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            reset();
            cancel_ = std::exchange(other.cancel_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }

    void reset() {
        if (auto cancel = std::exchange(cancel_, nullptr)) {
            cancel();
        }
    }
    // Gives up the handle without cancelling: the registration lives as
    // long as whatever it is guarded by.
    void release() { cancel_ = nullptr; }
    bool active() const { return static_cast<bool>(cancel_); }

private:
    std::function<void()> cancel_;
};

// A member that ends its owner's subscriptions and vouches for the owner in
// guarded callbacks. Its owner() is live from the moment the member is made,
// so it is what an object passes as the Owner of work it sets up in its own
// constructor (where weak_from_this() is still empty), and what objects
// that are not held by shared_ptr pass at all.
class Lifetime {
public:
    Lifetime() : token_(std::make_shared<char>(0)) {}
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;
    ~Lifetime() {
        token_.reset();
        subscriptions_.clear();
    }

    Owner owner() const { return token_; }
    void add(Subscription subscription) { subscriptions_.push_back(std::move(subscription)); }

    // Ends every subscription and every guarded callback now.
    void destroy() {
        token_.reset();
        auto subscriptions = std::move(subscriptions_);
        subscriptions.clear();
        token_ = std::make_shared<char>(0);
    }

private:
    std::shared_ptr<char> token_;
    std::vector<Subscription> subscriptions_;
};

// The base of everything that keeps subscriptions: they end, and callbacks
// guarded by its lifetime's owner stop running, when the object goes. A
// class never declares a Lifetime of its own for this; it asks lifetime().
// Destroyed after the deriving class's members, so a class whose members'
// destruction could reach its own subscriptions calls lifetime().destroy()
// first in its destructor.
class HasLifetime {
public:
    HasLifetime(const HasLifetime&) = delete;
    HasLifetime& operator=(const HasLifetime&) = delete;

    Lifetime& lifetime() const { return lifetime_; }

protected:
    HasLifetime() = default;
    ~HasLifetime() = default;

private:
    // Mutable: adding a subscription does not change what the object is.
    mutable Lifetime lifetime_;
};

// Wraps a callback so it runs only while the owner is alive.
template <class Fn>
auto guarded(Owner owner, Fn fn) {
    expectOwner(owner);
    return [owner = std::move(owner), fn = std::move(fn)](auto&&... args) {
        if (auto alive = owner.lock()) {
            fn(std::forward<decltype(args)>(args)...);
        }
    };
}

} // namespace platform
