/*
 * Builds the parts that both identity questions draw with: a spacing scale taken from the screen
 * height, centred labels, picture choices with a tick, and a switch that marks a choice as chosen.
 * A picture choice keeps its own copy of the look, so its layout overrides place the picture as a
 * square at the top and the title below it. Callers make a choice with pictureButton and may add a
 * tick with addCheckMark, passing the same pictureSize. They then select or deselect the choice
 * with setChosen, which also recolours the picture's ring to match.
 */
#include "accounts/KYIdentityChoice.h"

#include "kit/KYPalette.h"
#include "kit/UIColorKYAdditions.h"

#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"

using platform::ControlState;
using UIColorKYAdditions::colorWithHex;

namespace {

// Lays out its content from the fixed look rather than from the content size.
class PictureButton : public platform::Button {
public:
    explicit PictureButton(const KYIdentityChoice::PictureLook& look) : look_(look) {}

    QRectF imageRectForContentRect(const QRectF&) const override {
        // The picture is pinned to the top-left corner as a pictureSize square, whatever size the
        // content rect has.
        return QRectF(0, 0, look_.pictureSize, look_.pictureSize);
    }
    QRectF titleRectForContentRect(const QRectF& contentRect) const override {
        // The title spans the full content width and starts below the picture and the gap: with
        // pictureSize 80 and titleGap 10, its top is at 90.
        return QRectF(0, look_.pictureSize + look_.titleGap, contentRect.width(), look_.titleHeight);
    }

private:
    KYIdentityChoice::PictureLook look_;
};

} // namespace

namespace KYIdentityChoice {

double screenHeightScale(const platform::View& view, double designHeight) {
    const platform::Window* screen = view.window();
    // A 736-point-tall window with a designHeight of 667 gives about 1.10. A view outside any
    // window is not scaled.
    return screen ? screen->bounds().height() / designHeight : 1;
}

std::shared_ptr<platform::Label> centredLabel(const QString& text, double fontSize, quint32 color) {
    auto label = std::make_shared<platform::Label>();
    label->setText(text);
    label->setFont(platform::Font::system(fontSize));
    label->setTextColor(colorWithHex(color));
    label->setTextAlignment(platform::TextAlignment::Center);
    return label;
}

std::shared_ptr<platform::Button> pictureButton(const QString& title, const QString& imageName, int tag,
                                                const PictureLook& look) {
    auto button = std::make_shared<PictureButton>(look);
    button->setTag(tag);
    button->setTitle(title);
    button->titleLabel()->setFont(platform::Font::system(look.fontSize));
    button->titleLabel()->setTextAlignment(platform::TextAlignment::Center);
    // The title colour alone follows the selected state; the ring colour has to be changed by
    // setChosen.
    button->setTitleColor(colorWithHex(KYPalette::kSecondaryText), ControlState::Normal);
    button->setTitleColor(colorWithHex(KYPalette::kAccent), ControlState::Selected);
    const platform::Image picture = platform::Image::named(imageName);
    button->setImage(picture, ControlState::Normal);
    // One picture serves every state, so only the title colour and the ring tell a chosen picture
    // apart.
    button->setImage(picture, ControlState::Highlighted | ControlState::Selected);
    button->setAdjustsImageWhenHighlighted(false);
    const auto pictureView = button->imageView();
    pictureView->setBorderWidth(look.borderWidth);
    pictureView->setBorderColor(colorWithHex(KYPalette::kSecondaryText));
    pictureView->setCornerRadius(look.cornerRadius);
    return button;
}

void addCheckMark(platform::Button& button, const QString& imageName, double pictureSize, int tag) {
    auto check = std::make_shared<platform::ImageView>(platform::Image::named(imageName));
    const QSizeF size = check->image().size();
    // The tick's own image size puts it flush with the bottom-right corner of the picture square:
    // a 20×20 tick on an 80-point picture sits at (60, 60).
    check->setFrame(QRectF(pictureSize - size.width(), pictureSize - size.height(), size.width(), size.height()));
    check->setTag(tag);
    // Hidden until the caller shows it; the tag lets the caller find it again among the button's
    // subviews.
    check->setHidden(true);
    button.addSubview(check);
}

void setChosen(platform::Button& button, bool chosen) {
    button.setSelected(chosen);
    // The ring moves between the accent colour and the secondary colour, matching the title
    // colours that pictureButton set for each state.
    button.imageView()->setBorderColor(colorWithHex(chosen ? KYPalette::kAccent : KYPalette::kSecondaryText));
}

} // namespace KYIdentityChoice
