#pragma once

#include "platform/toolkit/core/View.h"
#include "platform/toolkit/navigation/ViewController.h"

#include <QString>

#include <functional>
#include <memory>

// How every screen tells the user what happened: timed notices (a text
// toast, a success tick, an error cross) and the loading overlay. Screens
// reach them only through KYOutcome (the notices) and KYScreenRequest (the
// overlay, and the notice of a failure).
//
// A notice sits in a band of its own across the screen's view, centred
// vertically (32 points higher on a screen in a navigation stack, to allow
// for the bar above it), shows for its duration in whole seconds and then
// fades out; its band goes and the completion runs once it has faded.
// Several notices can be up at once; each takes the touches over its band
// while it shows. Never two copies of one, though: a toast, success or
// error saying what one up on the screen (or fading) says shows that one
// again, for its own duration from then, and the completions of both run
// when it goes. A notice dropped with its screen before it ends never
// runs its completion.
namespace UIViewControllerKYHUD {

// How long a notice shows unless told otherwise, in seconds.
constexpr double kDefaultDuration = 2.0;
constexpr double kTextFontSize = 14;
// A toast's text wraps at the screen's width less this.
constexpr double kToastTextInset = 40;
// A toast's band is its text's height plus this.
constexpr double kToastBandPadding = 44;
// An icon notice's content is its text's height, the icon's height and
// this; its band is that plus kIconBandPadding.
constexpr double kIconContentPadding = 20;
constexpr double kIconBandPadding = 40;
// How much higher a notice sits on a screen in a navigation stack.
constexpr double kNavigationLift = 32;
constexpr double kCornerRadius = 4;
constexpr double kMargin = 10;

// A text notice. An empty text shows nothing and the completion never runs.
void showToast(platform::ViewController& controller, const QString& text, double duration = kDefaultDuration,
               std::function<void()> completion = {});
// A white tick, or a white cross, above the text; an empty text shows the
// icon alone.
void showSuccess(platform::ViewController& controller, const QString& text, double duration = kDefaultDuration,
                 std::function<void()> completion = {});
void showError(platform::ViewController& controller, const QString& text, double duration = kDefaultDuration,
               std::function<void()> completion = {});
// `view` (at its frame's size) above the text.
void showCustomView(platform::ViewController& controller, std::shared_ptr<platform::View> view, const QString& text,
                    double duration = kDefaultDuration, std::function<void()> completion = {});

// The loading overlay over the screen's view, or over the whole window
// while the user must wait. The overlay shows no text: `text` is ignored.
enum class LockScreen { No, Yes };
void showLoading(platform::ViewController& controller, const QString& text, LockScreen lock = LockScreen::No);
void showLoadingInWindow(platform::ViewController& controller, const QString& text);

// Hides, animated, the heads-up views placed directly on the screen's view
// and on the key window, then the loading overlay wherever it is.
void hideHUD(platform::ViewController& controller);
// Brings the heads-up views placed directly on the screen's view to the front.
void bringHUDToFront(platform::ViewController& controller);

} // namespace UIViewControllerKYHUD
