#pragma once

#include "platform/toolkit/text/AttributedString.h"
#include "platform/toolkit/controls/Control.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/core/ImageLoader.h"

#include <QString>
#include <QUrl>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

class Label;
class ImageView;

enum class ButtonType {
    Custom, // white title, pictures as they are, darkened while pressed
    System, // title in the tint colour, everything faded while pressed
};

// A control with a title, an image and a background image, each settable
// per state. A state without its own value shows the Normal state's (so
// Selected|Highlighted shows Normal unless set itself).
//
// The image sits left of the title; the pair is placed in the content rect
// (the bounds less contentEdgeInsets) by the content alignment. The image
// and title insets shift each one's rect on its own: each is placed as if
// the content rect were inset by its insets, so with centred content a
// left inset of 10 moves it 5 to the right. The intrinsic size is the image
// and title side by side plus contentEdgeInsets; the image and title insets
// do not count.
class Button : public Control {
public:
    static constexpr double kTitleFontSize = 15;
    // Pressed system buttons fade their content to this alpha.
    static constexpr double kSystemHighlightedAlpha = 0.2;
    // Custom buttons darken an image with no pressed look of its own by this
    // much while pressed, and fade one with no disabled look when disabled.
    static constexpr double kHighlightedImageShade = 1.0 / 3;
    static constexpr double kDisabledImageAlpha = 0.4;
    static Color defaultTintColor();
    static Color systemDisabledTitleColor();

    explicit Button(ButtonType type = ButtonType::Custom);
    ~Button() override;

    ButtonType buttonType() const { return type_; }

    // Per-state content. `state` is a combination such as Highlighted or
    // Selected | Highlighted.
    void setTitle(const QString& title, ControlStates state = ControlState::Normal);
    QString titleForState(ControlStates state) const;
    // Custom buttons default to a white title; system buttons to the tint
    // colour (grey when disabled).
    void setTitleColor(const Color& color, ControlStates state = ControlState::Normal);
    Color titleColorForState(ControlStates state) const;
    // Forgets the state's own title colour, so it falls back as if never set.
    void resetTitleColor(ControlStates state = ControlState::Normal);
    // An attributed title wins over the plain title of the same lookup.
    void setAttributedTitle(std::optional<AttributedString> title, ControlStates state = ControlState::Normal);
    std::optional<AttributedString> attributedTitleForState(ControlStates state) const;
    // Ends a load for the same state (setImageURL) under way.
    void setImage(const Image& image, ControlStates state = ControlState::Normal);
    Image imageForState(ControlStates state) const;
    // The state's image is the picture at `url` once the loader has it (at
    // once when its memory cache does), and `placeholder` until then and
    // after a failure. Replaces the state's load under way; `done`, if
    // given, hears how the load ended. Nothing runs once the button is gone.
    void setImageURL(const QUrl& url, ControlStates state = ControlState::Normal, Image placeholder = {},
                     ImageLoader::Completion done = {}, ImageLoader& loader = ImageLoader::shared());
    void setBackgroundImage(const Image& image, ControlStates state = ControlState::Normal);
    Image backgroundImageForState(ControlStates state) const;

    // What the current state shows (before any darkening or fading).
    QString currentTitle() const { return titleForState(state()); }
    Color currentTitleColor() const { return titleColorForState(state()); }
    Image currentImage() const { return imageForState(state()); }
    Image currentBackgroundImage() const { return backgroundImageForState(state()); }

    // The title and image views, made on first use. Style the label's font
    // here; its text and colour follow the state.
    std::shared_ptr<Label> titleLabel();
    std::shared_ptr<ImageView> imageView();

    Color tintColor() const { return tintColor_; }
    void setTintColor(const Color& color);

    EdgeInsets contentEdgeInsets() const { return contentInsets_; }
    void setContentEdgeInsets(const EdgeInsets& insets);
    EdgeInsets titleEdgeInsets() const { return titleInsets_; }
    void setTitleEdgeInsets(const EdgeInsets& insets);
    EdgeInsets imageEdgeInsets() const { return imageInsets_; }
    void setImageEdgeInsets(const EdgeInsets& insets);

    bool adjustsImageWhenHighlighted() const { return adjustsImageWhenHighlighted_; }
    void setAdjustsImageWhenHighlighted(bool adjusts);
    bool adjustsImageWhenDisabled() const { return adjustsImageWhenDisabled_; }
    void setAdjustsImageWhenDisabled(bool adjusts);

    // Where the parts go; subclasses may move them.
    virtual QRectF backgroundRectForBounds(const QRectF& bounds) const { return bounds; }
    virtual QRectF contentRectForBounds(const QRectF& bounds) const;
    virtual QRectF titleRectForContentRect(const QRectF& contentRect) const;
    virtual QRectF imageRectForContentRect(const QRectF& contentRect) const;

    // The placement rule itself, a pure calculation: image and title sizes
    // are their natural sizes, cut down to fit the content rect (the image
    // first).
    struct ContentLayout {
        QRectF imageRect;
        QRectF titleRect;
    };
    struct ContentLayoutInput {
        QRectF contentRect;
        QSizeF imageSize;
        QSizeF titleSize;
        EdgeInsets imageInsets;
        EdgeInsets titleInsets;
        ContentHorizontalAlignment horizontal = ContentHorizontalAlignment::Center;
        ContentVerticalAlignment vertical = ContentVerticalAlignment::Center;
    };
    static ContentLayout layoutContent(const ContentLayoutInput& input);

    // View:
    void layoutSubviews() override;
    QSizeF intrinsicContentSize() const override;
    QSizeF sizeThatFits(const QSizeF& size) const override;
    void draw(QPainter& painter, const QRectF& rect) override;

protected:
    // Control:
    void stateDidChange() override;

private:
    template <class T>
    using PerState = std::map<ControlStates::Int, T>;
    template <class T>
    static const T* lookup(const PerState<T>& values, ControlStates state, bool* exact = nullptr);

    ContentLayoutInput layoutInput(const QRectF& contentRect) const;
    QSizeF titleSize(double maxWidth) const;
    Image displayedImage(const PerState<Image>& images) const;
    // setImage without ending the state's load (the load's own delivery).
    void storeImage(const Image& image, ControlStates state);
    void updateContent();
    void contentSizeChanged();

    ButtonType type_;
    PerState<QString> titles_;
    PerState<Color> titleColors_;
    PerState<AttributedString> attributedTitles_;
    PerState<Image> images_;
    // Loads of images by address, one per state; they end with the button.
    PerState<Subscription> imageLoads_;
    PerState<Image> backgroundImages_;
    Color tintColor_;
    EdgeInsets contentInsets_;
    EdgeInsets titleInsets_;
    EdgeInsets imageInsets_;
    bool adjustsImageWhenHighlighted_ = true;
    bool adjustsImageWhenDisabled_ = true;

    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ImageView> imageView_;
    // Darkened and faded copies, made once per source image.
    struct AdjustedImage {
        Image source;
        bool darkened = false; // else faded
        Image copy;
    };
    Image adjusted(const Image& source, bool darkened) const;
    mutable std::vector<AdjustedImage> adjusted_;
};

} // namespace platform
