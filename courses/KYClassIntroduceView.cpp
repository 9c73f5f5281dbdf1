#include "courses/KYClassIntroduceView.h"

#include "courses/KYClassInfoModel.h"
#include "courses/KYClassPageLook.h"
#include "courses/KYClassPageViews.h"
#include "courses/KYStructureImageModel.h"
#include "courses/KYStructureTextModel.h"
#include "courses/KYStructureView.h"
#include "frame/NSStringKYAdditions.h"

#include "platform/ui/controls/ImageView.h"
#include "platform/ui/core/Image.h"
#include "platform/ui/gestures/TapGestureRecognizer.h"
#include "platform/ui/scroll/ScrollView.h"
#include "platform/ui/text/AttributedString.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/text/Label.h"

#include <algorithm>

using namespace platform;
using namespace KYClassPageViews;
namespace Look = KYClassPageLook::Introduce;

namespace {

// Text shown with extra space between its lines, wrapped to any length.
std::shared_ptr<Label> spacedLabel(const QString& text, double fontSize, double lineSpacing, const QRectF& frame) {
    auto made = label(fontSize, KYClassPageLook::kSecondaryText, frame);
    made->setNumberOfLines(0);
    made->setAttributedText(AttributedString(
        text, TextAttributes{.font = Font::system(fontSize),
                             .foregroundColor = hex(KYClassPageLook::kSecondaryText),
                             .paragraph = ParagraphStyle{.lineSpacing = lineSpacing}}));
    return made;
}

} // namespace

KYClassIntroduceView::KYClassIntroduceView(std::shared_ptr<KYClassInfoModel> infoModel)
    : infoModel_(std::move(infoModel)) {
    configUI();
}

KYClassIntroduceView::~KYClassIntroduceView() = default;

void KYClassIntroduceView::configUI() {
    setBackgroundColor(hex(KYClassPageLook::kWhite));
    setClipsToBounds(true);
    viewHeight_ = 0;
    if (!infoModel_) {
        return;
    }
    const auto nonEmpty = [](const auto& list) { return list && !list->empty(); };
    const auto& model = *infoModel_;
    if (nonEmpty(model.classExpert())) {
        handleExpertStructureData(*model.classExpert(), kExpertTitle);
    }
    if (nonEmpty(model.classTool())) {
        handleTextData(*model.classTool(), kToolTitle);
    }
    if (nonEmpty(model.classPurpose())) {
        handleTextData(*model.classPurpose(), kPurposeTitle);
    }
    if (nonEmpty(model.classPoint())) {
        handleTextData(*model.classPoint(), kPointTitle);
    }
    if (nonEmpty(model.classPicture())) {
        handleDetailImage(*model.classPicture());
    }
    const bool any = nonEmpty(model.classExpert()) || nonEmpty(model.classTool()) ||
                     nonEmpty(model.classPurpose()) || nonEmpty(model.classPoint()) ||
                     nonEmpty(model.classPicture());
    if (!any) {
        QRectF frame = this->frame();
        frame.setHeight(0);
        setFrame(frame);
        viewHeight_ = 0;
        return;
    }
    underLine_ = View::create(QRectF(0, viewHeight_ + Look::kBandGap, screenWidth(), Look::kBandHeight));
    underLine_->setBackgroundColor(hex(KYClassPageLook::kBand));
    addSubview(underLine_);
    viewHeight_ = underLine_->frame().bottom();
}

double KYClassIntroduceView::addHeading(const QString& title) {
    auto bar = View::create<ImageView>();
    bar->setFrame(QRectF(Look::kBarX, viewHeight_ + Look::kBarTop, Look::kBarWidth, Look::kBarHeight));
    bar->setBackgroundColor(hex(KYClassPageLook::kAccent));
    addSubview(bar);
    auto heading = label(Look::kHeadingFontSize, KYClassPageLook::kBodyText,
                         QRectF(Look::kHeadingX, viewHeight_ + Look::kHeadingTop, Look::kHeadingWidth,
                                Look::kHeadingHeight));
    heading->setText(title);
    addSubview(heading);
    return heading->frame().bottom();
}

void KYClassIntroduceView::handleExpertStructureData(const KYStructureList& items, const QString& title) {
    // Voice and video have no place in the introduction: only text and pictures.
    KYStructureList kept;
    for (const auto& item : items) {
        if (std::dynamic_pointer_cast<KYStructureTextModel>(item) ||
            std::dynamic_pointer_cast<KYStructureImageModel>(item)) {
            kept.push_back(item);
        }
    }
    const double headingBottom = addHeading(title);
    const double w = screenWidth();
    expertStructureView_ = View::create<KYStructureView>(
        QRectF(Look::kTextInset, headingBottom + Look::kBodyGap, w - 2 * Look::kTextInset, 0));
    expertStructureView_->setTextColor(hex(KYClassPageLook::kSecondaryText));
    expertStructureView_->setTextFont(Font::system(Look::kTextFontSize));
    expertStructureView_->setData(std::move(kept));
    addSubview(expertStructureView_);
    viewHeight_ = expertStructureView_->frame().bottom();
}

void KYClassIntroduceView::handleTextData(const KYStructureList& items, const QString& title) {
    double y = addHeading(title) + Look::kTextGap;
    const double width = screenWidth() - 2 * Look::kTextInset;
    const Font font = Font::system(Look::kTextFontSize);
    for (const auto& item : items) {
        // Pictures, voice and video have no text to show here.
        const auto text = std::dynamic_pointer_cast<KYStructureTextModel>(item);
        if (!text) {
            continue;
        }
        y += Look::kItemGap;
        const double t = NSStringKYAdditions::heightWithFont(text->content(), font, width, Look::kTextLineSpacing);
        auto line = spacedLabel(text->content(), Look::kTextFontSize, Look::kTextLineSpacing,
                                QRectF(Look::kTextInset, y, width, t));
        line->setAdjustsFontSizeToFitWidth(true);
        addSubview(line);
        y += t;
        viewHeight_ = y;
    }
}

void KYClassIntroduceView::handleDetailImage(const std::vector<std::shared_ptr<KYClassInfoDetailImageModel>>& photos) {
    const double headingBottom = addHeading(kPictureTitle);
    auto strip = View::create<ScrollView>();
    strip->setShowsHorizontalScrollIndicator(false);
    strip->setBounces(false);
    const Image placeholder = Image::named(QString::fromLatin1(Look::kPhotoPlaceholder));
    const Font captionFont = Font::system(Look::kCaptionFontSize);
    double tallest = 0;
    double right = 0;
    // Tags are ints: photos past that many could not be told apart.
    const size_t count = std::min<size_t>(photos.size(), size_t(INT_MAX - Look::kPhotoTag));
    for (size_t i = 0; i < count; ++i) {
        const auto& photo = photos[i];
        const double x = Look::kPhotoInset + Look::kPhotoStep * double(i);
        auto view = View::create<ImageView>(placeholder);
        view->setFrame(QRectF(x, 0, Look::kPhotoWidth, Look::kPhotoHeight));
        view->setTag(Look::kPhotoTag + int(i));
        view->setContentMode(ContentMode::ScaleAspectFill);
        view->setClipsToBounds(true);
        view->setUserInteractionEnabled(true);
        if (photo) {
            view->setImageURL(photo->imageURL(), placeholder);
        }
        auto tap = std::make_shared<TapGestureRecognizer>();
        const int tag = view->tag();
        tap->addTarget(owner(), [this, tag](GestureRecognizer&) { imageClick(tag); });
        view->addGestureRecognizer(tap);
        strip->addSubview(view);
        photoViews_.push_back(view);

        const QString caption = photo ? photo->title() : QString();
        const double c = NSStringKYAdditions::heightWithFont(caption, captionFont, Look::kPhotoWidth,
                                                             Look::kCaptionLineSpacing);
        strip->addSubview(spacedLabel(caption, Look::kCaptionFontSize, Look::kCaptionLineSpacing,
                                      QRectF(x, Look::kCaptionTop, Look::kPhotoWidth, c)));
        tallest = std::max(tallest, c);
        right = view->frame().right();
    }
    strip->setContentSize(QSizeF(right + Look::kPhotoInset, tallest + Look::kCaptionTop));
    strip->setFrame(QRectF(0, headingBottom + Look::kBodyGap, screenWidth(), tallest + Look::kCaptionTop));
    addSubview(strip);
    viewHeight_ = strip->frame().bottom();
}

void KYClassIntroduceView::imageClick(int tag) {
    const auto delegate = this->delegate();
    if (!delegate || !infoModel_ || !infoModel_->classPicture()) {
        return;
    }
    const auto& photos = *infoModel_->classPicture();
    const size_t index = size_t(tag - Look::kPhotoTag);
    if (tag < Look::kPhotoTag || index >= photoViews_.size() || index >= photos.size()) {
        return;
    }
    delegate->KYClassIntroduceView(*this, *photoViews_[index], photos[index], photos, photoViews_);
}
