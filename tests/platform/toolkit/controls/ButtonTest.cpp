/*
 * Drives a Button through its window with synthetic touches and pixel probes. It checks which
 * control events fire and how each state's title, colour, image and background are chosen and fall
 * back to Normal. It also covers how a custom button adjusts a plain image, what a system button
 * does with its tint, and where image and title are placed. Scene builds the window and counts
 * events, while the layout cases call the static layoutContent directly, without a view.
 */
#include "platform/toolkit/controls/Button.h"

#include "platform/foundation/Scheduler.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/text/Label.h"
#include "platform/toolkit/core/Window.h"
#include "tests/platform/toolkit/TestImages.h"

#include <gtest/gtest.h>

namespace button_test {

using namespace platform;
using test_images::anyPixelNear;
using test_images::near;
using test_images::pixelAt;
using Phase = Touch::Phase;

namespace {

const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);
const QColor kBlue(0, 0, 255);
const QColor kYellow(255, 255, 0);

// A solid square image of the given colour, with its side in points. The QColor's alpha is not
// carried over.
Image square(QColor color, double side = 20) {
    return Image::withColor(Color::rgb(color.redF(), color.greenF(), color.blueF()), QSizeF(side, side));
}

// Converts through the float channels, so alpha is not carried over.
Color colorOf(QColor color) {
    return Color::rgb(color.redF(), color.greenF(), color.blueF());
}

// A white window with one button at (100, 100), 200 x 60.
struct Scene {
    std::shared_ptr<Window> window = View::create<Window>();
    std::shared_ptr<Button> button;
    // Counters bumped by the targets added in the constructor. The subscriptions are held for the
    // scene's life.
    int upInside = 0;
    int down = 0;
    Subscription upSubscription;
    Subscription downSubscription;

    explicit Scene(ButtonType type = ButtonType::Custom) : button(View::create<Button>(type)) {
        auto root = View::create<View>();
        root->setBackgroundColor(Color::white());
        window->setRootView(root);
        button->setFrame(QRectF(100, 100, 200, 60));
        root->addSubview(button);
        // The targets reach the counters through this, so a Scene must stay where it was built.
        upSubscription = button->addTarget(ControlEvent::TouchUpInside, [this](Control&) { ++upInside; });
        downSubscription = button->addTarget(ControlEvent::TouchDown, [this](Control&) { ++down; });
    }
    void touch(Phase phase, QPointF point) {
        // The clock moves 0.01 after each event, so the next event carries a later time.
        window->sendTouch(1, phase, point, Scheduler::main().now());
        Scheduler::main().advance(0.01);
    }
    QImage render() { return window->renderImage(); }
    // Converted to window coordinates, where touches are sent and rendered pixels are read.
    QRectF imageFrame() { return button->imageView()->convertRectTo(button->imageView()->bounds(), nullptr); }
    QRectF titleFrame() { return button->titleLabel()->convertRectTo(button->titleLabel()->bounds(), nullptr); }
};

} // namespace

TEST(Button, TapOnTheTitleFiresTouchUpInsideOncePerTap) {
    Scene scene;
    scene.button->setTitle("Go");
    scene.button->setImage(square(kBlue));
    // Layout runs now so the frames read below are already placed.
    scene.window->layoutIfNeededNow();
    const QPointF onTitle = scene.titleFrame().center();
    const QPointF onImage = scene.imageFrame().center();
    for (QPointF point : {onTitle, onImage}) {
        scene.touch(Phase::Began, point);
        scene.touch(Phase::Ended, point);
    }
    // Each tap gives one TouchDown and one TouchUpInside, whether it lands on the title or on the
    // image.
    EXPECT_EQ(scene.down, 2);
    EXPECT_EQ(scene.upInside, 2);
}

TEST(Button, PressShowsTheHighlightedTitleColourImageAndBackground) {
    Scene scene;
    scene.button->setTitle("Go");
    scene.button->setTitleColor(colorOf(kRed));
    scene.button->setTitleColor(colorOf(kGreen), ControlState::Highlighted);
    scene.button->setImage(square(kBlue));
    scene.button->setImage(square(kYellow), ControlState::Highlighted);
    scene.button->setBackgroundImage(Image::withColor(Color::grey(0.5)));
    scene.button->setBackgroundImage(Image::withColor(Color::black()), ControlState::Highlighted);
    // Inside the button but away from the centred image and title, so it shows the background.
    const QPointF corner(102, 102);

    QImage image = scene.render();
    EXPECT_TRUE(near(pixelAt(image, scene.imageFrame().center()), kBlue));
    EXPECT_TRUE(anyPixelNear(image, scene.titleFrame(), kRed));
    // Grey 0.5 renders as 128.
    EXPECT_TRUE(near(pixelAt(image, corner), QColor(128, 128, 128), 2));

    // The button's centre. Pressing alone switches every part to its Highlighted value.
    scene.touch(Phase::Began, {200, 130});
    EXPECT_TRUE(scene.button->isHighlighted());
    EXPECT_EQ(scene.button->titleLabel()->textColor(), colorOf(kGreen));
    EXPECT_TRUE(scene.button->currentImage() == scene.button->imageForState(ControlState::Highlighted));
    image = scene.render();
    EXPECT_TRUE(near(pixelAt(image, scene.imageFrame().center()), kYellow));
    EXPECT_TRUE(anyPixelNear(image, scene.titleFrame(), kGreen));
    EXPECT_FALSE(anyPixelNear(image, scene.titleFrame(), kRed));
    EXPECT_TRUE(near(pixelAt(image, corner), Qt::black, 2));

    // Releasing inside restores the Normal values and fires TouchUpInside once.
    scene.touch(Phase::Ended, {200, 130});
    EXPECT_EQ(scene.button->titleLabel()->textColor(), colorOf(kRed));
    image = scene.render();
    EXPECT_TRUE(near(pixelAt(image, scene.imageFrame().center()), kBlue));
    EXPECT_EQ(scene.upInside, 1);
}

TEST(Button, CustomButtonDarkensOrFadesAnImageWithoutALookOfItsOwn) {
    struct Case {
        const char* name;
        bool pressed; // else disabled
        bool adjusts;
        bool ownLook; // an image set for that state
        QColor expected;
    };
    // Darkening when pressed takes red 255 to 170, about two thirds. Fading when disabled leaves
    // red at 255 and gives green and blue 153 = 255 x 0.6, which is the image at 40% over white.
    // An image set for the state itself is shown unchanged.
    const Case cases[] = {
        {"pressed, darkened", true, true, false, QColor(170, 0, 0)},
        {"pressed, told not to", true, false, false, kRed},
        {"pressed, own image", true, true, true, kBlue},
        {"disabled, faded over white", false, true, false, QColor(255, 153, 153)},
        {"disabled, told not to", false, false, false, kRed},
        {"disabled, own image", false, true, true, kBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds a fresh scene, so no state carries over.
        Scene scene;
        scene.button->setImage(square(kRed));
        const ControlStates state = c.pressed ? ControlState::Highlighted : ControlState::Disabled;
        if (c.ownLook) {
            scene.button->setImage(square(kBlue), state);
        }
        if (c.pressed) {
            scene.button->setAdjustsImageWhenHighlighted(c.adjusts);
            scene.touch(Phase::Began, {200, 130});
        } else {
            scene.button->setAdjustsImageWhenDisabled(c.adjusts);
            scene.button->setEnabled(false);
        }
        // (200, 130) is the button's centre, where the lone 20 x 20 image is centred.
        EXPECT_TRUE(near(pixelAt(scene.render(), QPointF(200, 130)), c.expected, 2));
    }
}

TEST(Button, LeavingBeforeReleaseFiresNothingAndRestoresTheNormalLook) {
    Scene scene;
    scene.button->setTitle("Go");
    scene.button->setTitle("Going", ControlState::Highlighted);
    scene.touch(Phase::Began, {200, 130});
    EXPECT_EQ(scene.button->titleLabel()->text(), "Going");
    scene.touch(Phase::Moved, {200, 300}); // 140 points below the bottom edge
    // Moving out drops the highlight and brings back the Normal title before release.
    EXPECT_FALSE(scene.button->isHighlighted());
    EXPECT_EQ(scene.button->titleLabel()->text(), "Go");
    // Released outside, the touch fires no TouchUpInside, while the earlier TouchDown still
    // counts.
    scene.touch(Phase::Ended, {200, 300});
    EXPECT_EQ(scene.down, 1);
    EXPECT_EQ(scene.upInside, 0);
}

TEST(Button, StatesWithoutTheirOwnValueShowTheNormalOne) {
    Scene scene;
    Button& button = *scene.button;
    button.setTitle("normal");
    button.setTitle("selected", ControlState::Selected);
    button.setTitle("disabled", ControlState::Disabled);
    // No Highlighted title is set, so it falls back to Normal.
    EXPECT_EQ(button.titleForState(ControlState::Highlighted), "normal");
    EXPECT_EQ(button.titleForState(ControlState::Selected), "selected");
    // A selected button being pressed is a state of its own.
    EXPECT_EQ(button.titleForState(ControlState::Selected | ControlState::Highlighted), "normal");
    // Selected | Highlighted is a key of its own. With nothing set for it, it fell back to Normal,
    // not to Selected.
    button.setTitle("both", ControlState::Selected | ControlState::Highlighted);
    EXPECT_EQ(button.titleForState(ControlState::Selected | ControlState::Highlighted), "both");

    button.setSelected(true);
    EXPECT_EQ(button.currentTitle(), "selected");
    EXPECT_EQ(button.titleLabel()->text(), "selected");
    button.setEnabled(false);
    EXPECT_EQ(button.currentTitle(), "normal"); // disabled and selected: not set
    button.setSelected(false);
    // Now the button is only disabled, and Disabled has its own title.
    EXPECT_EQ(button.titleLabel()->text(), "disabled");

    // Clearing a state's title falls back again.
    button.setTitle(QString(), ControlState::Disabled);
    // With the Disabled entry cleared by the empty string, the label falls back to Normal.
    EXPECT_EQ(button.titleLabel()->text(), "normal");

    // An attributed title wins over the plain one and keeps its own colours.
    AttributedString fancy("fancy");
    TextAttributes blue;
    blue.foregroundColor = colorOf(kBlue);
    // Only the first two characters are blue, and character 0 is the one checked.
    fancy.addAttributes(blue, 0, 2);
    button.setAttributedTitle(fancy);
    EXPECT_EQ(button.titleLabel()->text(), "fancy");
    EXPECT_EQ(button.titleLabel()->attributedText().attributesAt(0).foregroundColor, colorOf(kBlue));
}

TEST(Button, DefaultTitleColoursFollowTheButtonType) {
    Scene custom(ButtonType::Custom);
    // A custom button's default title colour is white in both Normal and Highlighted.
    EXPECT_EQ(custom.button->titleColorForState(ControlState::Normal), Color::white());
    EXPECT_EQ(custom.button->titleColorForState(ControlState::Highlighted), Color::white());

    Scene system(ButtonType::System);
    Button& button = *system.button;
    button.setTitle("Done");
    // A system button's title takes the default tint and the system font at kTitleFontSize, and it
    // follows a new tint.
    EXPECT_EQ(button.titleLabel()->textColor(), Button::defaultTintColor());
    EXPECT_EQ(button.titleLabel()->font(), Font::system(Button::kTitleFontSize));
    button.setTintColor(colorOf(kGreen));
    EXPECT_EQ(button.titleLabel()->textColor(), colorOf(kGreen));
    // Pressed, a system button fades its content rather than recolouring it.
    system.touch(Phase::Began, {200, 130});
    EXPECT_EQ(button.titleLabel()->textColor(), colorOf(kGreen));
    // Alpha drops to kSystemHighlightedAlpha while pressed and returns to 1 on release.
    EXPECT_DOUBLE_EQ(button.titleLabel()->alpha(), Button::kSystemHighlightedAlpha);
    system.touch(Phase::Ended, {200, 130});
    EXPECT_DOUBLE_EQ(button.titleLabel()->alpha(), 1);
    button.setEnabled(false);
    // When disabled, the title uses systemDisabledTitleColor instead of the tint.
    EXPECT_EQ(button.titleLabel()->textColor(), Button::systemDisabledTitleColor());
    // A colour set for Normal wins over the type's defaults in every state.
    button.setTitleColor(colorOf(kRed));
    EXPECT_EQ(button.titleLabel()->textColor(), colorOf(kRed));
}

// layoutContent is static and works on sizes alone. EdgeInsets here read top, left, bottom, right.
// Along a centred axis each inset moves its part by half of leading minus trailing. With Left or
// Right alignment the inset on that side applies in full, as in 20 + 10 = 30 and 130 - 6 = 124.
TEST(Button, LayoutPlacesImageLeftOfTitleShiftedByTheirInsets) {
    using H = ContentHorizontalAlignment;
    using V = ContentVerticalAlignment;
    struct Case {
        const char* name;
        QSizeF image;
        QSizeF title;
        EdgeInsets imageInsets;
        EdgeInsets titleInsets;
        H horizontal;
        V vertical;
        QRectF imageRect;
        QRectF titleRect;
    };
    // Content rect 200 x 60; image 20 x 20, title 50 x 20 unless noted.
    const QSizeF image(20, 20);
    const QSizeF title(50, 20);
    // Centred, the 70-wide pair starts at (200 - 70) / 2 = 65, at y (60 - 20) / 2 = 20. For the
    // image above its title, the image's right inset of -50 shifts it +25 to x 90 and its top
    // inset of -20 shifts it -10 to y 10. The title's left inset of -20 moves it to x 75 and its
    // bottom inset of -20 moves it to y 30. A title that is too wide shrinks to the 180 left
    // beside the image. With one part empty, the other is centred alone and the empty part gets a
    // zero rect at the pair's edge.
    const Case cases[] = {
        {"centred pair", image, title, {}, {}, H::Center, V::Center, {65, 20, 20, 20}, {85, 20, 50, 20}},
        {"left", image, title, {}, {}, H::Left, V::Top, {0, 0, 20, 20}, {20, 0, 50, 20}},
        {"right", image, title, {}, {}, H::Right, V::Bottom, {130, 40, 20, 20}, {150, 40, 50, 20}},
        {"fill", image, title, {}, {}, H::Fill, V::Fill, {0, 0, 20, 60}, {20, 0, 180, 60}},
        // Centred, a left inset of 10 moves the title by half of it.
        {"title inset, centred",
         image,
         title,
         {},
         {0, 10, 0, 0},
         H::Center,
         V::Center,
         {65, 20, 20, 20},
         {90, 20, 50, 20}},
        {"title inset, left", image, title, {}, {0, 10, 0, 0}, H::Left, V::Center, {0, 20, 20, 20}, {30, 20, 50, 20}},
        {"image inset, right",
         image,
         title,
         {0, 0, 0, 6},
         {},
         H::Right,
         V::Center,
         {124, 20, 20, 20},
         {150, 20, 50, 20}},
        {"image inset, top", image, title, {10, 0, 0, 0}, {}, H::Center, V::Center, {65, 25, 20, 20}, {85, 20, 50, 20}},
        // The usual recipe for an image above its title.
        {"image above title",
         image,
         title,
         {-20, 0, 0, -50},
         {0, -20, -20, 0},
         H::Center,
         V::Center,
         {90, 10, 20, 20},
         {75, 30, 50, 20}},
        {"title too wide", image, {300, 20}, {}, {}, H::Center, V::Center, {0, 20, 20, 20}, {20, 20, 180, 20}},
        {"title only", {0, 0}, title, {}, {}, H::Center, V::Center, {75, 30, 0, 0}, {75, 20, 50, 20}},
        {"image only", image, {0, 0}, {}, {}, H::Center, V::Center, {90, 20, 20, 20}, {110, 30, 0, 0}},
    };
    // Every case runs through the same 200 x 60 content rect and compares both rects exactly.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Button::ContentLayoutInput in;
        in.contentRect = QRectF(0, 0, 200, 60);
        in.imageSize = c.image;
        in.titleSize = c.title;
        in.imageInsets = c.imageInsets;
        in.titleInsets = c.titleInsets;
        in.horizontal = c.horizontal;
        in.vertical = c.vertical;
        const Button::ContentLayout out = Button::layoutContent(in);
        EXPECT_EQ(out.imageRect, c.imageRect);
        EXPECT_EQ(out.titleRect, c.titleRect);
    }
}

TEST(Button, IntrinsicSizeIsImageAndTitlePlusContentInsetsOnly) {
    Scene scene;
    Button& button = *scene.button;
    button.setTitle("Hello");
    button.setImage(square(kBlue, 24));
    // The content insets of 5, 10, 7 and 12 add to the image plus title size. The title and image
    // insets of 8 and 3 do not.
    button.setContentEdgeInsets({5, 10, 7, 12});
    button.setTitleEdgeInsets({0, 8, 0, 0});
    button.setImageEdgeInsets({3, 0, 0, 0});
    const QSizeF text = button.titleLabel()->sizeThatFits(QSizeF(0, 0));
    ASSERT_GT(text.width(), 20);
    const QSizeF expected(24 + text.width() + 10 + 12, std::max(24.0, text.height()) + 5 + 7);
    EXPECT_EQ(button.intrinsicContentSize(), expected);

    button.sizeToFit();
    EXPECT_EQ(button.bounds().size(), expected);
    scene.window->layoutIfNeededNow();
    // The content fills the content rect exactly; each part moves by half
    // its own inset.
    const double contentHeight = expected.height() - 5 - 7;
    // The image sits at the content rect's left edge, 10. Vertically it sits at the top inset 5,
    // plus half its own top inset of 3, plus centring within the content height.
    EXPECT_EQ(button.imageView()->frame(), QRectF(10, 5 + 1.5 + (contentHeight - 24) / 2, 24, 24));
    // The title starts after the 24-point image plus half its left inset of 8.
    EXPECT_NEAR(button.titleLabel()->frame().left(), 10 + 24 + 4, 1e-9);
    EXPECT_NEAR(button.titleLabel()->frame().width(), text.width(), 1e-9);

    // A background image sets a floor.
    button.setBackgroundImage(Image::withColor(Color::black(), QSizeF(300, 80)));
    // The 300 x 80 background exceeds the content in both directions, so it alone sets the size.
    EXPECT_EQ(button.intrinsicContentSize(), QSizeF(300, 80));
}

} // namespace button_test
