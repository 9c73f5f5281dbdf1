/*
 * A property-animation engine built on a process-wide Engine. animate opens a Transaction and runs
 * the changes. Through the View change hook, recordChange stores each touched view's appearance
 * from before its first change. commit then makes one Track per property whose model value
 * differs, ending any older track of that property. step interpolates the tracks into a
 * presentation appearance on each frame and ends finished tracks. All tracks of one animate call
 * share a Group, whose completion runs once after the last track ends.
 */
#include "platform/toolkit/core/Animator.h"

#include "platform/toolkit/navigation/ViewControllerTransitioning.h"

#include "platform/foundation/Scheduler.h"

#include <QtMath>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace platform {

namespace {

// This tolerance lets a time that reaches an edge only up to rounding count as reached. It also
// keeps scheduleNextFrame from choosing an edge that is already now.
constexpr double kTimeEpsilon = 1e-9;

// kPropertyCount is not a property; commit uses it to loop over the real ones.
enum Property { Center, Bounds, Transform, Alpha, Background, kPropertyCount };

// running counts the group's live tracks. finished turns false once any track is cut short, and
// that flag is what the completion receives.
struct Group {
    Animator::Completion completion;
    int running = 0;
    bool finished = true;
};

// from and to are whole appearances, but apply and differs read only the field named by property.
// start is the commit time, and delay is added to it separately.
struct Track {
    Property property;
    ViewAppearance from;
    ViewAppearance to;
    double start = 0;
    AnimationOptions options;
    std::shared_ptr<Group> group;
    bool blocksInteraction = false;
};

// The view is held weakly, so an animation never keeps a view alive; step drops entries whose view
// has died.
struct ViewAnimations {
    std::weak_ptr<View> view;
    std::vector<Track> tracks;
};

// One open animation block: the views it touched, as they looked before.
struct Transaction {
    AnimationOptions options;
    std::shared_ptr<Group> group;
    std::vector<std::pair<std::weak_ptr<View>, ViewAppearance>> before;
};

struct Engine {
    // These point at Transactions that live on animate's stack, and each is valid only while its
    // changes() runs. The innermost block is last.
    std::vector<Transaction*> open; // nested blocks
    // This is a nesting count, so nested performWithoutAnimation calls work.
    int disabled = 0;
    std::map<const View*, ViewAnimations> animations;
    Subscription nextFrame;
};

Engine& engine() {
    static Engine e;
    return e;
}

// The curve runs from (0,0) to (1,1). The loop halves the bracket [lo, hi] up to 40 times,
// starting from s = t. For example, EaseInOut at t = 0.5 hits x(0.5) = 0.5 at once and returns
// y(0.5) = 0.5.
double cubicBezier(double x1, double y1, double x2, double y2, double t) {
    // Solve x(s) = t for s by Newton's method with bisection fallback, then y(s).
    auto bx = [&](double s) { return 3 * (1 - s) * (1 - s) * s * x1 + 3 * (1 - s) * s * s * x2 + s * s * s; };
    auto by = [&](double s) { return 3 * (1 - s) * (1 - s) * s * y1 + 3 * (1 - s) * s * s * y2 + s * s * s; };
    double lo = 0, hi = 1, s = t;
    for (int i = 0; i < 40; ++i) {
        const double x = bx(s);
        if (std::abs(x - t) < 1e-7) {
            break;
        }
        if (x < t) {
            lo = s;
        } else {
            hi = s;
        }
        s = (lo + hi) / 2;
    }
    return by(s);
}

double springProgress(const SpringParameters& spring, double t) {
    // A damped oscillator scaled so that it settles within the duration.
    const double zeta = std::clamp(spring.dampingRatio, 0.01, 1.0);
    // t here is the fraction of the duration, so omega is per duration. With zeta = 1 and no
    // velocity, 1 - e^-10 * 11 is about 0.9995 at t = 1. Under-damped springs overshoot 1.
    const double omega = 10.0 / std::max(zeta, 0.3);
    const double v0 = -spring.initialVelocity; // towards the target is negative displacement speed
    // This is the critically damped closed form; the general under-damped formula would divide by
    // a zero wd.
    if (zeta >= 0.999) {
        return 1 - std::exp(-omega * t) * (1 + (omega + v0) * t);
    }
    const double wd = omega * std::sqrt(1 - zeta * zeta);
    return 1 - std::exp(-zeta * omega * t) * (std::cos(wd * t) + (zeta * omega + v0) / wd * std::sin(wd * t));
}

double lerp(double a, double b, double p) {
    return a + (b - a) * p;
}

QTransform lerpTransform(const QTransform& a, const QTransform& b, double p) {
    // Interpolate rotation, scale and translation separately, so a turn
    // stays a turn instead of collapsing through a skew.
    struct Parts {
        double sx, sy, angle, shear, dx, dy;
    };
    auto split = [](const QTransform& m) {
        Parts parts{};
        parts.sx = std::hypot(m.m11(), m.m12());
        parts.angle = std::atan2(m.m12(), m.m11());
        const double c = std::cos(parts.angle), s = std::sin(parts.angle);
        // Undo the rotation to read the shear and the vertical scale.
        const double r21 = c * m.m21() + s * m.m22();
        const double r22 = -s * m.m21() + c * m.m22();
        parts.sy = r22;
        parts.shear = parts.sy != 0 ? r21 / parts.sy : 0;
        parts.dx = m.dx();
        parts.dy = m.dy();
        return parts;
    };
    const Parts pa = split(a), pb = split(b);
    // The angle difference is wrapped into [-pi, pi] so the turn takes the short way. For example,
    // 170 to -170 degrees gives -340, which becomes +20.
    double da = pb.angle - pa.angle;
    if (da > M_PI) {
        da -= 2 * M_PI;
    } else if (da < -M_PI) {
        da += 2 * M_PI;
    }
    const double angle = pa.angle + da * p;
    const double sx = lerp(pa.sx, pb.sx, p), sy = lerp(pa.sy, pb.sy, p), shear = lerp(pa.shear, pb.shear, p);
    // Scale and shear are rebuilt, then rotated. The translation is interpolated separately and
    // written in at the end.
    QTransform m = QTransform(sx, 0, shear * sy, sy, 0, 0) * QTransform().rotateRadians(angle);
    return QTransform(m.m11(), m.m12(), m.m21(), m.m22(), lerp(pa.dx, pb.dx, p), lerp(pa.dy, pb.dy, p));
}

Color lerpColor(const Color& a, const Color& b, double p) {
    return Color::rgb(lerp(a.red(), b.red(), p), lerp(a.green(), b.green(), p), lerp(a.blue(), b.blue(), p),
                      lerp(a.alpha(), b.alpha(), p));
}

// Only the named property's field in out is written; the rest keep what the caller put there.
void apply(Property property, const ViewAppearance& from, const ViewAppearance& to, double p, ViewAppearance& out) {
    switch (property) {
    case Center:
        out.center = QPointF(lerp(from.center.x(), to.center.x(), p), lerp(from.center.y(), to.center.y(), p));
        break;
    case Bounds:
        out.bounds =
            QRectF(lerp(from.bounds.x(), to.bounds.x(), p), lerp(from.bounds.y(), to.bounds.y(), p),
                   lerp(from.bounds.width(), to.bounds.width(), p), lerp(from.bounds.height(), to.bounds.height(), p));
        break;
    case Transform:
        out.transform = lerpTransform(from.transform, to.transform, p);
        break;
    case Alpha:
        // Spring progress can exceed 1, so alpha is clamped into [0, 1], and the colour's p is
        // clamped too. Geometry is left to overshoot.
        out.alpha = std::clamp(lerp(from.alpha, to.alpha, p), 0.0, 1.0);
        break;
    case Background:
        out.backgroundColor = lerpColor(from.backgroundColor, to.backgroundColor, std::clamp(p, 0.0, 1.0));
        break;
    default:
        break;
    }
}

bool differs(Property property, const ViewAppearance& a, const ViewAppearance& b) {
    switch (property) {
    case Center:
        return a.center != b.center;
    case Bounds:
        return a.bounds != b.bounds;
    case Transform:
        return a.transform != b.transform;
    case Alpha:
        return a.alpha != b.alpha;
    case Background:
        return !(a.backgroundColor == b.backgroundColor);
    default:
        return false;
    }
}

// The track releases its interaction block. When the group's last track ends, the completion is
// moved out so it runs once, and it is posted with the group's finished flag.
void finishTrack(View* view, Track& track, bool finished) {
    if (view && track.blocksInteraction) {
        view->blockInteraction(false);
        track.blocksInteraction = false;
    }
    auto group = track.group;
    if (!finished) {
        group->finished = false;
    }
    if (--group->running == 0 && group->completion) {
        auto completion = std::move(group->completion);
        // Completions run after the frame, so they may start new animations.
        Scheduler::main().async([completion = std::move(completion), ok = group->finished] { completion(ok); });
    }
}

// step and scheduleNextFrame call each other.
void step();

// The next frame comes a frame's time later, or sooner when an animation
// starts or ends before then, so that every animation shows its exact start
// and end values whatever the frame grid.
void scheduleNextFrame() {
    Engine& e = engine();
    const double now = Scheduler::main().now();
    double next = now + 1.0 / Animator::kFrameRate;
    for (const auto& [key, va] : e.animations) {
        for (const auto& track : va.tracks) {
            for (double edge :
                 {track.start + track.options.delay, track.start + track.options.delay + track.options.duration}) {
                // Only edges strictly later than now plus the tolerance count, so an edge being
                // drawn right now cannot schedule a zero wait again and again.
                if (edge > now + kTimeEpsilon && edge < next) {
                    next = edge;
                }
            }
        }
    }
    e.nextFrame = Scheduler::main().scheduleAfter(
        next - now, [] { step(); }, RunLoopMode::Common);
}

// Shows every running animation at the current time; ends those done.
void step() {
    Engine& e = engine();
    const double now = Scheduler::main().now();
    for (auto it = e.animations.begin(); it != e.animations.end();) {
        ViewAnimations& va = it->second;
        auto view = va.view.lock();
        // For a dead view, its tracks end as interrupted, so their completions get false.
        if (!view) {
            for (auto& track : va.tracks) {
                finishTrack(nullptr, track, false);
            }
            it = e.animations.erase(it);
            continue;
        }
        // Starting from the model makes properties without a track show their model values. Each
        // track overwrites only its own field.
        ViewAppearance shown = view->model();
        std::vector<Track> still;
        for (auto& track : va.tracks) {
            const double elapsed = now - track.start - track.options.delay;
            // Times are sums of doubles: an end reached up to rounding is reached.
            const double t = elapsed >= track.options.duration - kTimeEpsilon
                                 ? 1
                                 : std::clamp(elapsed / track.options.duration, 0.0, 1.0);
            // While the delay runs, the from value is shown. For example, with start 10, delay 0.1
            // and duration 0.3, time 10.05 shows from, 10.25 gives t = 0.5, and 10.4 ends the
            // track.
            if (elapsed < -kTimeEpsilon) {
                apply(track.property, track.from, track.to, 0, shown);
                still.push_back(track);
            } else if (t >= 1) {
                finishTrack(view.get(), track, true);
            } else {
                apply(track.property, track.from, track.to, Animator::progress(track.options, t), shown);
                still.push_back(track);
            }
        }
        va.tracks = std::move(still);
        if (va.tracks.empty()) {
            // With no tracks left, the presentation is cleared so the view shows its model.
            view->setPresentation(std::nullopt);
            it = e.animations.erase(it);
        } else {
            view->setPresentation(shown);
            ++it;
        }
    }
    // Frames stop once nothing animates, and step restarts them from commit.
    if (e.animations.empty()) {
        e.nextFrame.reset();
    } else {
        scheduleNextFrame();
    }
}

void recordChange(View& view) {
    Engine& e = engine();
    // Changes made outside a block, or inside performWithoutAnimation, are not recorded and so are
    // not animated.
    if (e.open.empty() || e.disabled > 0) {
        return;
    }
    // Only the innermost open block records the change, and a view is recorded only once per
    // block.
    Transaction& t = *e.open.back();
    for (const auto& [weak, before] : t.before) {
        if (weak.lock().get() == &view) {
            return; // the first look before the block is what counts
        }
    }
    // Values already animating continue from what is on screen.
    t.before.emplace_back(view.weak_from_this(), view.appearance());
}

void commit(Transaction& t) {
    Engine& e = engine();
    const double now = Scheduler::main().now();
    for (auto& [weak, before] : t.before) {
        auto view = weak.lock();
        if (!view) {
            continue;
        }
        const ViewAppearance& after = view->model();
        // operator[] creates an entry when there is none. An entry with an expired view was left
        // by a dead view at the same address, so its tracks end as interrupted before being
        // reused.
        ViewAnimations& va = e.animations[view.get()];
        if (va.view.expired()) {
            // Left by a view that died at the same address.
            for (auto& track : va.tracks) {
                finishTrack(nullptr, track, false);
            }
            va.tracks.clear();
        }
        va.view = view;
        for (int p = 0; p < kPropertyCount; ++p) {
            const auto property = Property(p);
            if (!differs(property, before, after)) {
                continue;
            }
            // A new animation of a value supersedes the running one.
            for (auto it = va.tracks.begin(); it != va.tracks.end();) {
                if (it->property == property) {
                    finishTrack(view.get(), *it, false);
                    it = va.tracks.erase(it);
                } else {
                    ++it;
                }
            }
            // The whole before appearance is kept as from. The track starts now with the block's
            // options and group.
            Track track{property, before, after, now, t.options, t.group, false};
            if (!t.options.allowUserInteraction) {
                view->blockInteraction(true);
                track.blocksInteraction = true;
            }
            ++t.group->running;
            va.tracks.push_back(std::move(track));
        }
        // This removes an entry that operator[] created for a view with no changed property.
        if (va.tracks.empty()) {
            e.animations.erase(view.get());
        }
    }
    // When nothing changed, the completion is still posted, with true.
    if (t.group->running == 0) {
        if (t.group->completion) {
            Scheduler::main().async([completion = std::move(t.group->completion)] { completion(true); });
        }
        return;
    }
    // Show the starting values now, before the first frame.
    step();
}

struct HookInstaller {
    // This is built as a function-local static in animate, so the hook is installed on the first
    // animate call.
    HookInstaller() { View::setAnimatableChangeHook(&recordChange); }
};

} // namespace

double Animator::progress(const AnimationOptions& options, double t) {
    t = std::clamp(t, 0.0, 1.0);
    // The end is exactly 1 even for a spring, whose formula would leave a small residue.
    if (t >= 1) {
        return 1;
    }
    if (options.spring) {
        return springProgress(*options.spring, t);
    }
    switch (options.curve) {
    case AnimationCurve::Linear:
        return t;
    case AnimationCurve::EaseIn:
        return cubicBezier(0.42, 0, 1, 1, t);
    case AnimationCurve::EaseOut:
        return cubicBezier(0, 0, 0.58, 1, t);
    case AnimationCurve::EaseInOut:
        return cubicBezier(0.42, 0, 0.58, 1, t);
    }
    return t;
}

void Animator::animate(double duration, const std::function<void()>& changes, Completion completion) {
    AnimationOptions options;
    options.duration = duration;
    animate(options, changes, std::move(completion));
}

void Animator::animate(const AnimationOptions& options, const std::function<void()>& changes, Completion completion) {
    static HookInstaller installer;
    Engine& e = engine();
    // The Transaction lives on this stack frame. It is popped before commit, so changes made
    // during commit or by completions are not recorded into it.
    Transaction t{options, std::make_shared<Group>(), {}};
    t.group->completion = std::move(completion);
    e.open.push_back(&t);
    changes();
    e.open.pop_back();
    commit(t);
}

void Animator::animateTransition(const std::shared_ptr<TransitionContext>& context, const AnimationOptions& options,
                                 const std::function<void()>& changes) {
    // Without animation, the changes apply at once and the transition completes synchronously.
    if (!context->isAnimated()) {
        performWithoutAnimation(changes);
        context->completeTransition(true);
        return;
    }
    // The transition completes as true even when its tracks were interrupted.
    animate(options, changes, [context](bool) { context->completeTransition(true); });
}

void Animator::performWithoutAnimation(const std::function<void()>& changes) {
    Engine& e = engine();
    ++e.disabled;
    changes();
    --e.disabled;
}

void Animator::removeAllAnimations(View& view) {
    Engine& e = engine();
    auto it = e.animations.find(&view);
    if (it == e.animations.end()) {
        return;
    }
    // The entry is erased before the tracks end, so isAnimating is already false for this view.
    // The tracks report false, and clearing the presentation shows the model at once.
    auto tracks = std::move(it->second.tracks);
    e.animations.erase(it);
    for (auto& track : tracks) {
        finishTrack(&view, track, false);
    }
    view.setPresentation(std::nullopt);
}

bool Animator::isAnimating(const View& view) {
    return engine().animations.count(&view) > 0;
}

bool Animator::isMoving(const View& view) {
    // A view counts as moving while it or any superview animates.
    for (const View* in = &view; in; in = in->superview().get()) {
        if (isAnimating(*in)) {
            return true;
        }
    }
    return false;
}

} // namespace platform
