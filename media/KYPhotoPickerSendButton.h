#pragma once

#include <memory>

namespace platform {
class Button;
class Label;
class View;
} // namespace platform

// The send button the picker and its preview both put in their bar: "发送"
// with the selection's count in a round badge, and the lock a send holds
// over the screen (a spinner in the badge, a clear cover over the screen
// that takes every touch).
namespace KYPhotoPickerSendButton {

std::shared_ptr<platform::Label> makeBadge();
// The button, with `badge` in it; its action is the caller's.
std::shared_ptr<platform::Button> make(const std::shared_ptr<platform::Label>& badge);
// Locks or unlocks the look: any earlier spinner and cover go first.
// Unlocking gives the badge its colour back; its count is the caller's.
void showLock(platform::View& screenView, platform::Label& badge, bool lock);

} // namespace KYPhotoPickerSendButton
