#pragma once

#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/core/View.h"

#include <QString>

#include <functional>
#include <memory>

namespace platform {
class Button;
class ImageView;
class Label;
} // namespace platform

// The grey box of both join screens that asks the user to link the other
// parent: a reminder icon, a line of text and the red "邀请<parent>" button.
// Frames follow from the box's width (the screen's, less 15 a side).
class KYJoinInviteBox : public platform::View {
public:
    // `otherParent` is the other parent's word ("妈妈" or "爸爸").
    KYJoinInviteBox(const QString& otherParent, std::function<void()> invite);
    ~KYJoinInviteBox() override;

    const std::shared_ptr<platform::Label>& textLabel() const { return text_; }
    const std::shared_ptr<platform::Button>& inviteButton() const { return button_; }
    void setText(const QString& text);

    // View:
    void layoutSubviews() override;

private:
    std::shared_ptr<platform::ImageView> icon_;
    std::shared_ptr<platform::Label> text_;
    std::shared_ptr<platform::Button> button_;
};
