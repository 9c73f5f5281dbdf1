#include "tasks/KYEditFinishedController.h"

#include "tasks/KYTaskFlow.h"

#include "kit/KYShare.h"
#include "kit/KYShareModel.h"
#include "kit/KYUserInfo.h"
#include "kit/NSDateKYAdditions.h"
#include "kit/NSURLKYAdditions.h"
#include "kit/UIColorKYAdditions.h"
#include "kit/UIImageKYAdditions.h"
#include "kit/UIImageKYQRCode.h"
#include "controls/KYTraceLabel.h"

#include "platform/foundation/InterfaceThread.h"
#include "platform/foundation/Scheduler.h"
#include "platform/services/Analytics.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/navigation/NavigationItem.h"
#include "platform/toolkit/scroll/ScrollView.h"
#include "platform/toolkit/text/AttributedString.h"
#include "platform/toolkit/text/Label.h"

using namespace platform;
using UIColorKYAdditions::colorWithHex;

namespace {

std::shared_ptr<Label> makeLabel(const QRectF& frame, double fontSize, quint32 color) {
    auto label = View::create<Label>(frame);
    label->setFont(Font::system(fontSize));
    label->setTextColor(colorWithHex(color));
    return label;
}

// The equivalent minutes, large, and their unit, small.
AttributedString minutesText(quint64 minutes) {
    AttributedString text(
        QString::number(minutes),
        TextAttributes{Font::system(KYEditFinishedController::kMinutesFontSize), colorWithHex(KYPalette::kAccent)});
    text.append(AttributedString(
        KYEditFinishedController::kMinutesUnit,
        TextAttributes{Font::system(KYEditFinishedController::kSmallFontSize), colorWithHex(KYPalette::kWhite)}));
    return text;
}

} // namespace

KYEditFinishedController::KYEditFinishedController(KYTargetFinishModel::Pointer model) : model_(std::move(model)) {
    assert(model_);
}

KYEditFinishedController::~KYEditFinishedController() = default;

double KYEditFinishedController::width() {
    return view()->bounds().width();
}

std::vector<KYEditFinishedController::ShareEntry> KYEditFinishedController::shareEntries() {
    std::vector<ShareEntry> entries;
    if (KYShare::isPlatformInstalled(KYSharePlatforms::WechatSession)) {
        entries.push_back(
            {QStringLiteral("icon_share_session"), QStringLiteral("微信好友"), KYSharePlatforms::WechatSession});
        entries.push_back(
            {QStringLiteral("icon_share_timeline"), QStringLiteral("朋友圈"), KYSharePlatforms::WechatTimeline});
    }
    if (KYShare::isPlatformInstalled(KYSharePlatforms::QQ)) {
        entries.push_back({QStringLiteral("icon_share_qq"), QStringLiteral("QQ"), KYSharePlatforms::QQ});
        entries.push_back({QStringLiteral("icon_share_qzone"), QStringLiteral("QQ空间"), KYSharePlatforms::QZone});
    }
    return entries;
}

std::vector<QRectF> KYEditFinishedController::shareButtonFrames(double width, int count) {
    std::vector<QRectF> frames;
    const double step = kShareButtonWidth + kShareButtonGap;
    double x = (width - (step * count - kShareButtonGap)) / 2;
    for (int i = 0; i < count; ++i) {
        frames.emplace_back(x, kShareButtonTop, kShareButtonWidth, kShareButtonHeight);
        x += step;
    }
    return frames;
}

void KYEditFinishedController::viewDidLoad() {
    KYViewController::viewDidLoad();
    setTitle(kTitle);
    // The keys and the mouse's back button do what this arrow does.
    const auto backItem =
        BarButtonItem::withImage(Image::named(kBackImageName), guarded(owner(), [this](BarButtonItem&) { back(); }));
    navigationItem().setLeftBarButtonItem(backItem);
    setBackArrow(backItem);
    view()->addSubview(backScroll());
    for (const std::shared_ptr<View>& part : std::initializer_list<std::shared_ptr<View>>{
             titleLabel(), detailLabel(), leftLine(), rightLine(), shareView(), photoView()}) {
        backScroll()->addSubview(part);
    }
    layoutPoster();
}

void KYEditFinishedController::viewDidAppear(bool animated) {
    KYViewController::viewDidAppear(animated);
    // The first picture once the poster has slid in: its texts are laid
    // out and drawn by then, so taking it is a short turn, where before
    // the slide it would be the first drawing of the whole poster.
    if (snapshotsAsked_ == 0) {
        takeSnapshot();
    }
}

void KYEditFinishedController::viewDidLayoutSubviews() {
    KYViewController::viewDidLayoutSubviews();
    const double poster = photoView()->frame().width();
    layoutPoster();
    // A poster of another width is shared as it now looks.
    if (photoView()->frame().width() != poster) {
        takeSnapshot();
    }
}

void KYEditFinishedController::layoutPoster() {
    // The headline across the screen, the detail centred on its bottom
    // between two rules, the share row, then the square poster with its
    // footer, an inset from either edge.
    const double W = width();
    backScroll()->setFrame(QRectF(QPointF(0, 0), view()->bounds().size()));
    titleLabel()->setFrame(QRectF(0, 0, W, kHeadlineHeight));
    // Centred on a 185-point box, 190 wide: as the rules beside it assume.
    detailLabel()->setFrame(
        QRectF((W - 185) / 2, titleLabel()->frame().bottom() - kDetailHeight / 2, kDetailWidth, kDetailHeight));
    const double ruleWidth = (W - kDetailWidth) / 2 - kRuleInset;
    leftLine()->setFrame(QRectF(kRuleInset, titleLabel()->frame().bottom(), ruleWidth, 0.5));
    rightLine()->setFrame(QRectF(detailLabel()->frame().right(), titleLabel()->frame().bottom(), ruleWidth, 0.5));
    const auto& buttons = shareView()->subviews();
    shareView()->setFrame(
        QRectF(0, detailLabel()->frame().bottom(), W, buttons.empty() ? kEmptyShareRowHeight : kShareRowHeight));
    const std::vector<QRectF> frames = shareButtonFrames(W, int(buttons.size()));
    for (size_t i = 0; i < buttons.size(); ++i) {
        buttons[i]->setFrame(frames[i]);
    }

    const double side = W - 2 * kPosterInset;
    photoView()->setFrame(QRectF(kPosterInset, shareView()->frame().bottom(), side, side + kFooterHeight));
    picture()->setFrame(QRectF(0, 0, side, side));
    const QSizeF logoSize = logo_->image().size();
    logo_->setFrame(QRectF(side - logoSize.width() - kLogoRightInset, 0, logoSize.width(), logoSize.height()));
    shadowView()->setFrame(QRectF(0, side - kBoxHeight, kBoxWidth, kBoxHeight));
    timeLabel()->setFrame(QRectF(side - 85, side - 27, 85, 15));
    footView()->setFrame(QRectF(0, side, side, kFooterHeight));
    qrCodeView_->setFrame(QRectF(side - 60, 17.5, kQRCodeSide, kQRCodeSide));
    const double textWidth = side - 60 - kTextToQRCode - 65;
    planLabel_->setFrame(QRectF(65, 25, textWidth, 15));
    hintLabel_->setFrame(QRectF(65, 46, textWidth, 12));
    backScroll()->setContentSize(QSizeF(W, photoView()->frame().bottom() + kBottomMargin));
}

QString KYEditFinishedController::ownAddress() {
    return NSURLKYAdditions::webURLWithPath(QStringLiteral("/"));
}

void KYEditFinishedController::prepare() {
    QStringList names{kNoPhotoImage, kPhotoPlaceholder, kLogoImage, kAvatarPlaceholder, kBackImageName};
    for (const ShareEntry& entry : shareEntries()) {
        names.append(entry.image);
    }
    Image::prepareNamed(names);
    // Qt makes a size's face, shapes a text and draws its glyphs on this
    // thread the first time it paints them, and a label keeps its text's
    // picture: a poster of sample figures paints each of its labels now,
    // one a turn, so that the push finds the faces, the glyphs and the
    // layouts of the texts every poster shows made.
    Scheduler::main().async([] {
        auto sample = initWithModel(std::make_shared<KYTargetFinishModel>());
        std::vector<std::shared_ptr<Label>> labels;
        const std::function<void(const View&)> collect = [&](const View& view) {
            for (const std::shared_ptr<View>& subview : view.subviews()) {
                if (auto label = std::dynamic_pointer_cast<Label>(subview)) {
                    labels.push_back(std::move(label));
                }
                collect(*subview);
            }
        };
        collect(*sample->view());
        paintInTurns(std::move(labels), 0);
    });
}

void KYEditFinishedController::paintInTurns(std::vector<std::shared_ptr<Label>> labels, size_t next) {
    if (next == labels.size()) {
        // Last, once what the form and the sample made is in place: the
        // poster's first frames make new pictures (the bar's cross-fade
        // layers, its texts' pictures) in memory already written.
        prepareFreshMemory(kFirstFramesMemory);
        return;
    }
    Scheduler::main().async([labels = std::move(labels), next]() mutable {
        // At the scale of the window the poster will be pushed in.
        if (const Window* window = Window::keyWindow()) {
            (void)labels[next]->snapshot(window->scale());
        }
        paintInTurns(std::move(labels), next + 1);
    });
}

Image KYEditFinishedController::qrCode() const {
    if (!model_->qrcode().isNull()) {
        return model_->qrcode();
    }
    return UIImageKYQRCode::QRCodeWithContent(ownAddress(), KYTargetFinishModel::kQRCodeDimension);
}

void KYEditFinishedController::takeSnapshot() {
    // Pictures are made in the background and may come back in any order:
    // only the one asked for last (after the photo arrived, say) is kept.
    const quint64 ticket = ++snapshotsAsked_;
    UIImageKYAdditions::screenShotInView(photoView(), owner(), [this, ticket](Image picture) {
        if (ticket == snapshotsAsked_) {
            shareImage_ = std::move(picture);
            snapshotTaken_ = ticket;
        }
    });
}

// Views ------------------------------------------------------------------------

const std::shared_ptr<ScrollView>& KYEditFinishedController::backScroll() {
    if (!backScroll_) {
        backScroll_ = View::create<ScrollView>();
    }
    return backScroll_;
}

const std::shared_ptr<Label>& KYEditFinishedController::titleLabel() {
    if (!titleLabel_) {
        titleLabel_ = makeLabel(QRectF(), kHeadlineFontSize, kHeadlineColor);
        titleLabel_->setTextAlignment(TextAlignment::Center);
        titleLabel_->setNumberOfLines(2);
        titleLabel_->setAdjustsFontSizeToFitWidth(true);
        titleLabel_->setText(kHeadlineFormat.arg(model_->weekAccompanyTime()).arg(model_->completeRate()));
    }
    return titleLabel_;
}

const std::shared_ptr<Label>& KYEditFinishedController::detailLabel() {
    if (!detailLabel_) {
        detailLabel_ = makeLabel(QRectF(), kDetailFontSize, kDetailColor);
        detailLabel_->setTextAlignment(TextAlignment::Center);
        detailLabel_->setText(kDetailText);
    }
    return detailLabel_;
}

const std::shared_ptr<View>& KYEditFinishedController::leftLine() {
    if (!leftLine_) {
        leftLine_ = View::create();
        leftLine_->setBackgroundColor(colorWithHex(kRuleColor));
    }
    return leftLine_;
}

const std::shared_ptr<View>& KYEditFinishedController::rightLine() {
    if (!rightLine_) {
        rightLine_ = View::create();
        rightLine_->setBackgroundColor(colorWithHex(kRuleColor));
    }
    return rightLine_;
}

const std::shared_ptr<View>& KYEditFinishedController::shareView() {
    if (!shareView_) {
        const std::vector<ShareEntry> entries = shareEntries();
        shareView_ = View::create();
        for (size_t i = 0; i < entries.size(); ++i) {
            auto button = View::create<Button>();
            button->setFrame(QRectF(0, 0, kShareButtonWidth, kShareButtonHeight));
            // The picture at the button's width, its title under it: the
            // button's own title would share the width with the picture.
            const Image icon = Image::named(entries[i].image);
            button->setImage(icon.isNull() ? icon : Image(icon.bitmap(), icon.bitmap().width() / kShareButtonWidth));
            button->setImageEdgeInsets(EdgeInsets{kShareButtonWidth - kShareButtonHeight, 0, 0, 0});
            auto title =
                makeLabel(QRectF(-kShareTitleOverhang, kShareTitleTop, kShareButtonWidth + 2 * kShareTitleOverhang,
                                 kShareButtonHeight - kShareTitleTop),
                          kShareTitleFontSize, kHeadlineColor);
            title->setTextAlignment(TextAlignment::Center);
            title->setText(entries[i].title);
            button->addSubview(title);
            button->setAdjustsImageWhenHighlighted(false);
            button->setTag(int(entries[i].platform) + kShareTagBase);
            button->addTarget(owner(), ControlEvent::TouchUpInside,
                              [this](Control& control) { share(static_cast<Button&>(control)); });
            shareView_->addSubview(button);
        }
    }
    return shareView_;
}

const std::shared_ptr<View>& KYEditFinishedController::photoView() {
    if (!photoView_) {
        photoView_ = View::create();
        photoView_->addSubview(picture());
        photoView_->addSubview(footView());
    }
    return photoView_;
}

const std::shared_ptr<ImageView>& KYEditFinishedController::picture() {
    if (!picture_) {
        picture_ = View::create<ImageView>();
        picture_->setContentMode(ContentMode::ScaleAspectFill);
        picture_->setClipsToBounds(true);
        if (!model_->pictureURL().isEmpty()) {
            // The poster is shared as a snapshot: take it again once the
            // photo is in (or has failed and the placeholder stays).
            picture_->setImageURL(model_->pictureURL(), Image::named(kPhotoPlaceholder),
                                  guarded(owner(), [this](const Result<Image>&) { takeSnapshot(); }));
        } else {
            picture_->setImage(Image::named(kNoPhotoImage));
        }
        logo_ = View::create<ImageView>(Image::named(kLogoImage));
        picture_->addSubview(logo_);
        picture_->addSubview(shadowView());
        picture_->addSubview(timeLabel());
    }
    return picture_;
}

const std::shared_ptr<View>& KYEditFinishedController::shadowView() {
    if (!shadowView_) {
        shadowView_ = View::create();
        shadowView_->setBackgroundColor(colorWithHex(kBoxShade, kBoxAlpha));
        auto words = makeLabel(QRectF(15, 15, 130, 30), kBoxTextFontSize, KYPalette::kWhite);
        words->setNumberOfLines(2);
        words->setAdjustsFontSizeToFitWidth(true);
        words->setText(kBoxText);
        shadowView_->addSubview(words);
        // Centred on the 36-point line the box gives it, and tall enough
        // for the 46-point number, which would otherwise be cut.
        auto minutes = View::create<Label>(QRectF(15, 53 + 18 - kMinutesLineHeight / 2, 130, kMinutesLineHeight));
        minutes->setAttributedText(minutesText(model_->peacetime()));
        shadowView_->addSubview(minutes);
    }
    return shadowView_;
}

const std::shared_ptr<KYTraceLabel>& KYEditFinishedController::timeLabel() {
    if (!timeLabel_) {
        timeLabel_ = View::create<KYTraceLabel>();
        timeLabel_->setFont(Font::system(kSmallFontSize));
        timeLabel_->setTextColor(colorWithHex(KYPalette::kWhite));
        timeLabel_->setTextAlignment(TextAlignment::Center);
        timeLabel_->setText(NSDateKYAdditions::dateFormat(model_->finishDate(), QStringLiteral("yyyy.MM.dd")));
    }
    return timeLabel_;
}

const std::shared_ptr<View>& KYEditFinishedController::footView() {
    if (!footView_) {
        footView_ = View::create();
        footView_->setBackgroundColor(colorWithHex(KYPalette::kAccent));

        auto avatar = View::create<ImageView>();
        avatar->setFrame(QRectF(10, 20, kAvatarSide, kAvatarSide));
        avatar->setCornerRadius(kAvatarSide / 2);
        avatar->setClipsToBounds(true);
        avatar->setBorderWidth(0.5);
        avatar->setBorderColor(colorWithHex(KYPalette::kWhite));
        avatar->setBackgroundColor(colorWithHex(kAvatarBackground));
        avatar->setImageURL(KYUserInfo::sharedUserInfo().userAvatar(), Image::named(kAvatarPlaceholder));
        footView_->addSubview(avatar);

        qrCodeView_ = View::create<ImageView>(qrCode());
        footView_->addSubview(qrCodeView_);

        planLabel_ = makeLabel(QRectF(), kPlanFontSize, KYPalette::kWhite);
        planLabel_->setText(kPlanFormat.arg(model_->courseName()));
        footView_->addSubview(planLabel_);
        hintLabel_ = makeLabel(QRectF(), kHintFontSize, KYPalette::kWhite);
        hintLabel_->setText(kHintText);
        footView_->addSubview(hintLabel_);
    }
    return footView_;
}

// Actions ----------------------------------------------------------------------

void KYEditFinishedController::back() {
    // The whole flow goes: the form under this screen is done with too.
    KYTaskFlow::dismiss(*this);
}

bool KYEditFinishedController::clickBackBarButton() {
    back();
    return false;
}

void KYEditFinishedController::share(Button& button) {
    if (snapshotTaken_ != snapshotsAsked_ || shareImage_.isNull()) {
        // Tapped before the latest picture asked for in the background was
        // there: the poster as it shows now.
        shareImage_ = UIImageKYAdditions::screenShotInView(*photoView());
        snapshotTaken_ = ++snapshotsAsked_;
    }
    auto model = std::make_shared<KYShareModel>();
    model->setImage(shareImage_);
    model->setPlatform(button.tag() - kShareTagBase);
    // Reported after every attempt, whatever its outcome.
    model->setCompletion([](const auto&) { Analytics::shared().event(kShareEvent); });
    KYShare::shareWithData(model, shared_from_this());
}
