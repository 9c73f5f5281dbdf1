/*
 * Makers that build the class pages' labels, rules, pictures and buttons the same way, each
 * setting only font size, colour, frame or picture. The one custom type is a button subclass whose
 * layout overrides stack its picture above its title, both centred on the content's middle.
 */
#include "courses/KYClassPageViews.h"

#include "courses/KYClassPageLook.h"
#include "kit/NSStringKYAdditions.h"
#include "kit/UIColorKYAdditions.h"

#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"

using namespace platform;

namespace KYClassPageViews {

// Every colour of these pages passes through here, as a 0xRRGGBB value.
Color hex(quint32 rgb) {
    return UIColorKYAdditions::colorWithHex(rgb);
}

std::shared_ptr<Label> label(double fontSize, quint32 color, const QRectF& frame) {
    auto made = View::create<Label>(frame);
    made->setFont(Font::system(fontSize));
    made->setTextColor(hex(color));
    return made;
}

std::shared_ptr<View> rule(const QRectF& frame, quint32 color) {
    auto made = View::create(frame);
    made->setBackgroundColor(hex(color));
    return made;
}

// The frame takes the image's own size, so nothing is scaled.
std::shared_ptr<ImageView> picture(const char* name, QPointF origin) {
    const Image image = Image::named(QString::fromLatin1(name));
    auto made = View::create<ImageView>(image);
    made->setFrame(QRectF(origin, image.size()));
    return made;
}

// Loads the picture only to read its size, for placing it before it is made.
QSizeF pictureSize(const char* name) {
    return Image::named(QString::fromLatin1(name)).size();
}

double textWidth(const QString& text, double fontSize) {
    return NSStringKYAdditions::widthWithFont(text, Font::system(fontSize));
}

namespace {

// The picture centred at the top and the title centred under it, as wide as
// its text (it may reach past a button narrower than the text).
class PictureAboveTitleButton : public Button {
public:
    QRectF imageRectForContentRect(const QRectF& content) const override {
        const QSizeF size = currentImage().size();
        return QRectF(content.center().x() - size.width() / 2, content.top(), size.width(), size.height());
    }
    QRectF titleRectForContentRect(const QRectF& content) const override {
        // Sized from the text, not the button, so a long title spills out evenly on both sides.
        const double width = textWidth(currentTitle(), KYClassPageLook::Page::kShareFontSize);
        // Below the picture's height plus the 7-point gap; at font size 14 the title is 16 high.
        const double top = content.top() + currentImage().size().height() + KYClassPageLook::Page::kButtonTextGap;
        return QRectF(content.center().x() - width / 2, top, width, KYClassPageLook::Page::kShareFontSize + 2);
    }
};

} // namespace

std::shared_ptr<Button> pictureAboveTitleButton(const char* image, const QString& title) {
    namespace Look = KYClassPageLook::Page;
    auto button = View::create<PictureAboveTitleButton>();
    const Image picture = Image::named(QString::fromLatin1(image));
    // The same picture and title colour for Normal and Selected, so selecting the button alone
    // leaves its look unchanged.
    button->setImage(picture, ControlState::Normal);
    button->setImage(picture, ControlState::Selected);
    button->setTitle(title, ControlState::Normal);
    button->setTitleColor(hex(KYClassPageLook::kSecondaryText), ControlState::Normal);
    button->setTitleColor(hex(KYClassPageLook::kSecondaryText), ControlState::Selected);
    button->titleLabel()->setFont(Font::system(Look::kShareFontSize));
    return button;
}

} // namespace KYClassPageViews
