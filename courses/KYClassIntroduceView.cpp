/*
 * Builds the introduction block of a class page from its info model. configUI adds, in a fixed
 * order, one section per non-empty list (expert content, tools, purpose, points, detail photos),
 * each with an accent bar and a heading, and then a band below them all. All geometry comes from
 * layoutFor, which yields frames in exactly the order layoutSubviews consumes them; sizeThatFits
 * reports the same layout's height so a host can measure the block before placing it. Taps on
 * detail photos come back through imageClick by tag and are passed to the optional delegate
 * together with every photo and photo view.
 */
#include "courses/KYClassIntroduceView.h"

#include "courses/KYClassInfoModel.h"
#include "courses/KYClassPageLook.h"
#include "courses/KYClassPageViews.h"
#include "courses/KYStructureImageModel.h"
#include "courses/KYStructureTextModel.h"
#include "courses/KYStructureView.h"
#include "kit/NSStringKYAdditions.h"

#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/gestures/TapGestureRecognizer.h"
#include "platform/toolkit/scroll/ScrollView.h"
#include "platform/toolkit/text/AttributedString.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"

#include <algorithm>

using namespace platform;
using namespace KYClassPageViews;
namespace Look = KYClassPageLook::Introduce;

namespace {

// Text shown with extra space between its lines, wrapped to any length.
std::shared_ptr<Label> spacedLabel(const QString& text, double fontSize, double lineSpacing, const QRectF& frame) {
    // The label takes any number of lines. The attributed text carries the font, colour and line
    // spacing together, since the plain label settings alone give no line spacing.
    auto made = label(fontSize, KYClassPageLook::kSecondaryText, frame);
    made->setNumberOfLines(0);
    made->setAttributedText(
        AttributedString(text, TextAttributes{.font = Font::system(fontSize),
                                              .foregroundColor = hex(KYClassPageLook::kSecondaryText),
                                              .paragraph = ParagraphStyle{.lineSpacing = lineSpacing}}));
    return made;
}

} // namespace

KYClassIntroduceView::KYClassIntroduceView(std::shared_ptr<KYClassInfoModel> infoModel, const QRectF& frame)
    : View(frame), infoModel_(std::move(infoModel)) {
    configUI();
}

KYClassIntroduceView::~KYClassIntroduceView() = default;

void KYClassIntroduceView::configUI() {
    setBackgroundColor(hex(KYClassPageLook::kWhite));
    // Clipping keeps the content inside the frame that the host gives it.
    setClipsToBounds(true);
    // Without a model the block has no sections and no band, and layoutFor gives it height 0.
    if (!infoModel_) {
        return;
    }
    // A list counts only if it exists and has items; a missing or empty list adds no section.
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
    // With no section the frame is collapsed to 0 high and no band is made.
    if (sections_.empty()) {
        QRectF frame = this->frame();
        frame.setHeight(0);
        setFrame(frame);
        return;
    }
    underLine_ = View::create();
    underLine_->setBackgroundColor(hex(KYClassPageLook::kBand));
    addSubview(underLine_);
}

KYClassIntroduceView::Section& KYClassIntroduceView::addSection(const QString& title) {
    // emplace_back can move earlier sections, so the returned reference is only good until the
    // next section is added.
    Section& section = sections_.emplace_back();
    section.bar = View::create<ImageView>();
    section.bar->setBackgroundColor(hex(KYClassPageLook::kAccent));
    addSubview(section.bar);
    section.heading = label(Look::kHeadingFontSize, KYClassPageLook::kBodyText);
    section.heading->setText(title);
    addSubview(section.heading);
    return section;
}

void KYClassIntroduceView::handleExpertStructureData(const KYStructureList& items, const QString& title) {
    // Voice and video have no place in the introduction: only text and pictures.
    KYStructureList kept;
    // Keeps only the text and image items, in their order.
    for (const auto& item : items) {
        if (std::dynamic_pointer_cast<KYStructureTextModel>(item)
            || std::dynamic_pointer_cast<KYStructureImageModel>(item)) {
            kept.push_back(item);
        }
    }
    addSection(title);
    // Made at the width it starts at: its pictures choose their placeholders
    // by the size they are first shown at.
    expertStructureView_ = View::create<KYStructureView>(
        QRectF(Look::kTextInset, 0, std::max(0.0, bounds().width() - 2 * Look::kTextInset), 0));
    // The view's width is the block's width minus both insets, never below 0; layoutFor measures
    // it again at the same text width.
    expertStructureView_->setTextColor(hex(KYClassPageLook::kSecondaryText));
    expertStructureView_->setTextFont(Font::system(Look::kTextFontSize));
    expertStructureView_->setData(std::move(kept));
    addSubview(expertStructureView_);
    // Stored as the section's body so that layoutFor can recognise it and re-measure its height at
    // each width.
    sections_.back().body = expertStructureView_;
}

void KYClassIntroduceView::handleTextData(const KYStructureList& items, const QString& title) {
    Section& section = addSection(title);
    for (const auto& item : items) {
        // Pictures, voice and video have no text to show here.
        const auto text = std::dynamic_pointer_cast<KYStructureTextModel>(item);
        // Non-text items are skipped, so a section whose items are all skipped keeps its heading
        // but has no lines.
        if (!text) {
            continue;
        }
        auto line = spacedLabel(text->content(), Look::kTextFontSize, Look::kTextLineSpacing, QRectF());
        line->setAdjustsFontSizeToFitWidth(true);
        addSubview(line);
        // The text is kept beside its label so that layoutFor can measure it without reading the
        // label.
        section.lines.push_back({line, text->content()});
    }
}

void KYClassIntroduceView::handleDetailImage(const std::vector<std::shared_ptr<KYClassInfoDetailImageModel>>& photos) {
    Section& section = addSection(kPictureTitle);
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
        // Photo i starts at kPhotoInset + i * kPhotoStep, and its caption sits below it at the
        // same x.
        const double x = Look::kPhotoInset + Look::kPhotoStep * double(i);
        auto view = View::create<ImageView>(placeholder);
        view->setFrame(QRectF(x, 0, Look::kPhotoWidth, Look::kPhotoHeight));
        // Tags start at kPhotoTag and follow the photo index; imageClick subtracts kPhotoTag to
        // get the index back.
        view->setTag(Look::kPhotoTag + int(i));
        view->setContentMode(ContentMode::ScaleAspectFill);
        view->setClipsToBounds(true);
        view->setUserInteractionEnabled(true);
        // A null photo keeps the placeholder and an empty caption but still gets a view, so the
        // views stay aligned with the model list.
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
        const double c =
            NSStringKYAdditions::heightWithFont(caption, captionFont, Look::kPhotoWidth, Look::kCaptionLineSpacing);
        strip->addSubview(spacedLabel(caption, Look::kCaptionFontSize, Look::kCaptionLineSpacing,
                                      QRectF(x, Look::kCaptionTop, Look::kPhotoWidth, c)));
        // The strip's height follows the tallest caption, and right ends at the last photo's right
        // edge, so the content width adds one inset after it; with no photos both stay 0.
        tallest = std::max(tallest, c);
        right = view->frame().right();
    }
    strip->setContentSize(QSizeF(right + Look::kPhotoInset, tallest + Look::kCaptionTop));
    addSubview(strip);
    section.body = strip;
    // The strip's height does not depend on the width, so it is stored once here.
    section.bodyHeight = tallest + Look::kCaptionTop;
}

KYClassIntroduceView::Layout KYClassIntroduceView::layoutFor(double width) const {
    Layout layout;
    if (sections_.empty()) {
        return layout;
    }
    // Text is measured at the full width minus both insets, the same width the expert view was
    // made at.
    const double textWidth = width - 2 * Look::kTextInset;
    const Font font = Font::system(Look::kTextFontSize);
    double bottom = 0;
    for (const Section& section : sections_) {
        layout.frames.emplace_back(Look::kBarX, bottom + Look::kBarTop, Look::kBarWidth, Look::kBarHeight);
        const QRectF heading(Look::kHeadingX, bottom + Look::kHeadingTop, Look::kHeadingWidth, Look::kHeadingHeight);
        layout.frames.push_back(heading);
        // The expert body is measured again at the text width on every call, since its height
        // follows the width.
        if (section.body == expertStructureView_ && expertStructureView_) {
            const double height = expertStructureView_->sizeThatFits(QSizeF(textWidth, 0)).height();
            layout.frames.emplace_back(Look::kTextInset, heading.bottom() + Look::kBodyGap, textWidth, height);
            bottom = layout.frames.back().bottom();
        } else if (section.body) {
            // Any other body (the photo strip) spans the full width at its stored height.
            layout.frames.emplace_back(0, heading.bottom() + Look::kBodyGap, width, section.bodyHeight);
            bottom = layout.frames.back().bottom();
        } else {
            // A list of texts; one with none leaves the height where it was.
            double y = heading.bottom() + Look::kTextGap;
            for (const auto& [line, text] : section.lines) {
                // Each text adds kItemGap above itself and then its measured height, so the first
                // one starts at heading bottom + kTextGap + kItemGap.
                y += Look::kItemGap;
                const double t = NSStringKYAdditions::heightWithFont(text, font, textWidth, Look::kTextLineSpacing);
                layout.frames.emplace_back(Look::kTextInset, y, textWidth, t);
                y += t;
                bottom = y;
            }
        }
    }
    // The band follows the last section's bottom, and its own bottom is the block's height.
    layout.frames.emplace_back(0, bottom + Look::kBandGap, width, Look::kBandHeight);
    layout.height = layout.frames.back().bottom();
    return layout;
}

QSizeF KYClassIntroduceView::sizeThatFits(const QSizeF& size) const {
    return QSizeF(size.width(), layoutFor(size.width()).height);
}

void KYClassIntroduceView::layoutSubviews() {
    View::layoutSubviews();
    const Layout layout = layoutFor(bounds().width());
    // Frames are taken in the order layoutFor pushed them for each section: bar, heading, body if
    // any, then lines. The band's frame comes last.
    auto frame = layout.frames.begin();
    for (const Section& section : sections_) {
        section.bar->setFrame(*frame++);
        section.heading->setFrame(*frame++);
        if (section.body) {
            section.body->setFrame(*frame++);
        }
        for (const auto& line : section.lines) {
            line.first->setFrame(*frame++);
        }
    }
    // underLine_ exists only when there are sections, which is also the only case in which the
    // layout holds a band frame.
    if (underLine_) {
        underLine_->setFrame(*frame);
    }
}

void KYClassIntroduceView::imageClick(int tag) {
    const auto delegate = this->delegate();
    // Nothing happens without a delegate, a model or a photo list.
    if (!delegate || !infoModel_ || !infoModel_->classPicture()) {
        return;
    }
    const auto& photos = *infoModel_->classPicture();
    const size_t index = size_t(tag - Look::kPhotoTag);
    // Tags below kPhotoTag and indices past either the photo views or the model's current photo
    // list are ignored.
    if (tag < Look::kPhotoTag || index >= photoViews_.size() || index >= photos.size()) {
        return;
    }
    delegate->KYClassIntroduceView(*this, *photoViews_[index], photos[index], photos, photoViews_);
}
