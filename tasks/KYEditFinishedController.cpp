#include "tasks/KYEditFinishedController.h"

#include "tasks/KYTaskFlow.h"

#include "frame/KYShare.h"
#include "frame/KYShareModel.h"
#include "frame/KYUserInfo.h"
#include "frame/NSDateKYAdditions.h"
#include "frame/NSURLKYAdditions.h"
#include "frame/UIColorKYAdditions.h"
#include "frame/UIImageKYAdditions.h"
#include "frame/UIImageKYQRCode.h"
#include "uikit/KYTraceLabel.h"

#include "platform/foundation/AppInfo.h"
#include "platform/services/Analytics.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/navigation/NavigationController.h"
#include "platform/ui/navigation/NavigationItem.h"
#include "platform/ui/scroll/ScrollView.h"
#include "platform/ui/text/AttributedString.h"
#include "platform/ui/text/Label.h"

using namespace platform;
using UIColorKYAdditions::colorWithHex;

namespace {

constexpr double kNavigationAndStatusHeight = 44 + 20;

std::shared_ptr<Label> makeLabel(const QRectF& frame, double fontSize, quint32 color) {
    auto label = View::create<Label>(frame);
    label->setFont(Font::system(fontSize));
    label->setTextColor(colorWithHex(color));
    return label;
}

} // namespace

KYEditFinishedController::KYEditFinishedController(KYTargetFinishModel::Pointer model) : model_(std::move(model)) {
    assert(model_);
}

KYEditFinishedController::~KYEditFinishedController() = default;

double KYEditFinishedController::width() const {
    return AppInfo::shared().screen().width;
}

std::vector<KYEditFinishedController::ShareEntry> KYEditFinishedController::shareEntries() {
    std::vector<ShareEntry> entries;
    if (KYShare::isPlatformInstalled(KYSharePlatforms::WechatSession)) {
        entries.push_back({QStringLiteral("icon_share_session"), QStringLiteral("微信好友"), KYSharePlatforms::WechatSession});
        entries.push_back({QStringLiteral("icon_share_timeline"), QStringLiteral("朋友圈"), KYSharePlatforms::WechatTimeline});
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
    backScroll()->setContentSize(QSizeF(width(), photoView()->frame().bottom() + kBottomMargin));
    if (shareImage_.isNull()) {
        takeSnapshot();
    }
}

QString KYEditFinishedController::ownAddress() {
    return NSURLKYAdditions::webURLWithPath(QStringLiteral("/"));
}

void KYEditFinishedController::preparePictures() {
    QStringList names{kNoPhotoImage, kPhotoPlaceholder, kLogoImage, kAvatarPlaceholder};
    for (const ShareEntry& entry : shareEntries()) {
        names.append(entry.image);
    }
    Image::prepareNamed(names);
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
        const ScreenMetrics screen = AppInfo::shared().screen();
        backScroll_ = View::create<ScrollView>(QRectF(0, 0, screen.width, screen.height - kNavigationAndStatusHeight));
    }
    return backScroll_;
}

const std::shared_ptr<Label>& KYEditFinishedController::titleLabel() {
    if (!titleLabel_) {
        titleLabel_ = makeLabel(QRectF(0, 0, width(), kHeadlineHeight), kHeadlineFontSize, kHeadlineColor);
        titleLabel_->setTextAlignment(TextAlignment::Center);
        titleLabel_->setNumberOfLines(2);
        titleLabel_->setAdjustsFontSizeToFitWidth(true);
        titleLabel_->setText(kHeadlineFormat.arg(model_->weekAccompanyTime()).arg(model_->completeRate()));
    }
    return titleLabel_;
}

const std::shared_ptr<Label>& KYEditFinishedController::detailLabel() {
    if (!detailLabel_) {
        // Centred on a 185-point box, 190 wide: as the rules beside it assume.
        detailLabel_ = makeLabel(QRectF((width() - 185) / 2, titleLabel()->frame().bottom() - kDetailHeight / 2,
                                        kDetailWidth, kDetailHeight),
                                 kDetailFontSize, kDetailColor);
        detailLabel_->setTextAlignment(TextAlignment::Center);
        detailLabel_->setText(kDetailText);
    }
    return detailLabel_;
}

const std::shared_ptr<View>& KYEditFinishedController::leftLine() {
    if (!leftLine_) {
        leftLine_ = View::create(QRectF(kRuleInset, titleLabel()->frame().bottom(),
                                        (width() - kDetailWidth) / 2 - kRuleInset, 0.5));
        leftLine_->setBackgroundColor(colorWithHex(kRuleColor));
    }
    return leftLine_;
}

const std::shared_ptr<View>& KYEditFinishedController::rightLine() {
    if (!rightLine_) {
        rightLine_ = View::create(QRectF(detailLabel()->frame().right(), titleLabel()->frame().bottom(),
                                         (width() - kDetailWidth) / 2 - kRuleInset, 0.5));
        rightLine_->setBackgroundColor(colorWithHex(kRuleColor));
    }
    return rightLine_;
}

const std::shared_ptr<View>& KYEditFinishedController::shareView() {
    if (!shareView_) {
        const std::vector<ShareEntry> entries = shareEntries();
        shareView_ = View::create(QRectF(0, detailLabel()->frame().bottom(), width(),
                                         entries.empty() ? kEmptyShareRowHeight : kShareRowHeight));
        const std::vector<QRectF> frames = shareButtonFrames(width(), int(entries.size()));
        for (size_t i = 0; i < entries.size(); ++i) {
            auto button = View::create<Button>();
            button->setFrame(frames[i]);
            // The picture at the button's width, its title under it: the
            // button's own title would share the width with the picture.
            const Image icon = Image::named(entries[i].image);
            button->setImage(icon.isNull() ? icon
                                           : Image(icon.bitmap(), icon.bitmap().width() / kShareButtonWidth));
            button->setImageEdgeInsets(EdgeInsets{kShareButtonWidth - kShareButtonHeight, 0, 0, 0});
            auto title = makeLabel(QRectF(-kShareTitleOverhang, kShareTitleTop, kShareButtonWidth + 2 * kShareTitleOverhang,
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
        const double side = width() - 2 * kPosterInset;
        photoView_ = View::create(QRectF(kPosterInset, shareView()->frame().bottom(), side, side + kFooterHeight));
        photoView_->addSubview(picture());
        photoView_->addSubview(footView());
    }
    return photoView_;
}

const std::shared_ptr<ImageView>& KYEditFinishedController::picture() {
    if (!picture_) {
        const double side = width() - 2 * kPosterInset;
        picture_ = View::create<ImageView>();
        picture_->setFrame(QRectF(0, 0, side, side));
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
        auto logo = View::create<ImageView>(Image::named(kLogoImage));
        const QSizeF logoSize = logo->image().size();
        logo->setFrame(QRectF(side - logoSize.width() - kLogoRightInset, 0, logoSize.width(), logoSize.height()));
        picture_->addSubview(logo);
        picture_->addSubview(shadowView());
        picture_->addSubview(timeLabel());
    }
    return picture_;
}

const std::shared_ptr<View>& KYEditFinishedController::shadowView() {
    if (!shadowView_) {
        const double side = width() - 2 * kPosterInset;
        shadowView_ = View::create(QRectF(0, side - kBoxHeight, kBoxWidth, kBoxHeight));
        shadowView_->setBackgroundColor(colorWithHex(0x000000, kBoxAlpha));
        auto words = makeLabel(QRectF(15, 15, 130, 30), kBoxTextFontSize, 0xFFFFFF);
        words->setNumberOfLines(2);
        words->setAdjustsFontSizeToFitWidth(true);
        words->setText(kBoxText);
        shadowView_->addSubview(words);
        // Centred on the 36-point line the box gives it, and tall enough
        // for the 46-point number, which would otherwise be cut.
        auto minutes = View::create<Label>(QRectF(15, 53 + 18 - kMinutesLineHeight / 2, 130, kMinutesLineHeight));
        const QString number = QString::number(model_->peacetime());
        AttributedString text(number, TextAttributes{Font::system(kMinutesFontSize), colorWithHex(kAccent)});
        text.append(AttributedString(kMinutesUnit, TextAttributes{Font::system(kSmallFontSize), colorWithHex(0xFFFFFF)}));
        minutes->setAttributedText(text);
        shadowView_->addSubview(minutes);
    }
    return shadowView_;
}

const std::shared_ptr<KYTraceLabel>& KYEditFinishedController::timeLabel() {
    if (!timeLabel_) {
        const double side = width() - 2 * kPosterInset;
        timeLabel_ = View::create<KYTraceLabel>(QRectF(side - 85, side - 27, 85, 15));
        timeLabel_->setFont(Font::system(kSmallFontSize));
        timeLabel_->setTextColor(colorWithHex(0xFFFFFF));
        timeLabel_->setTextAlignment(TextAlignment::Center);
        timeLabel_->setText(NSDateKYAdditions::dateFormat(model_->finishDate(), QStringLiteral("yyyy.MM.dd")));
    }
    return timeLabel_;
}

const std::shared_ptr<View>& KYEditFinishedController::footView() {
    if (!footView_) {
        const double side = width() - 2 * kPosterInset;
        footView_ = View::create(QRectF(0, side, side, kFooterHeight));
        footView_->setBackgroundColor(colorWithHex(kAccent));

        auto avatar = View::create<ImageView>();
        avatar->setFrame(QRectF(10, 20, kAvatarSide, kAvatarSide));
        avatar->setCornerRadius(kAvatarSide / 2);
        avatar->setClipsToBounds(true);
        avatar->setBorderWidth(0.5);
        avatar->setBorderColor(colorWithHex(0xFFFFFF));
        avatar->setBackgroundColor(colorWithHex(kAvatarBackground));
        avatar->setImageURL(KYUserInfo::sharedUserInfo().userAvatar(), Image::named(kAvatarPlaceholder));
        footView_->addSubview(avatar);

        auto code = View::create<ImageView>(qrCode());
        code->setFrame(QRectF(side - 60, 17.5, kQRCodeSide, kQRCodeSide));
        footView_->addSubview(code);

        const double textWidth = side - 60 - kTextToQRCode - 65;
        auto plan = makeLabel(QRectF(65, 25, textWidth, 15), kPlanFontSize, 0xFFFFFF);
        plan->setText(kPlanFormat.arg(model_->courseName()));
        footView_->addSubview(plan);
        auto hint = makeLabel(QRectF(65, 46, textWidth, 12), kHintFontSize, 0xFFFFFF);
        hint->setText(kHintText);
        footView_->addSubview(hint);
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
