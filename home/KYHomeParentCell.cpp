/*
 * Builds the table row for one planned task: a picture with a done badge over it, the series name
 * and the lesson title, whose task it is and, when another person assigned it, who did, with that
 * parent's icon. Each part is made by its getter on first use and attached once in configUI.
 * setModel fills the parts from the task and the current user, then updateConstraints rebuilds
 * every constraint, since the owner label's width follows its text. Names are relative to the
 * reader: an id equal to the current user's id is the reader, any other id is the other parent,
 * and the reader's role comes from the user's gender.
 */
#include "home/KYHomeParentCell.h"

#include "kit/KYUserInfo.h"
#include "kit/NSStringKYAdditions.h"
#include "kit/UIColorKYAdditions.h"
#include "home/KYHomeLook.h"

#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/layout/Constraints.h"
#include "platform/toolkit/scroll/TableView.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"

using namespace platform;
using UIColorKYAdditions::colorWithHex;
namespace Line = KYHomeLook::CourseLine;
namespace Look = KYHomeLook::Task;

namespace {

// A parent as the row shows them: a display name and an icon picture name.
struct Parent {
    QString name;
    const char* icon;
};

// The reader and the other parent, by the reader's role: only a father
// reads himself as 爸爸.
struct Family {
    Parent reader;
    Parent other;
};

// Any gender value other than KYGenderMale makes the reader the mother.
Family familyOfReader() {
    const Parent father{KYHomeParentCell::kFatherName, Look::kFatherIcon};
    const Parent mother{KYHomeParentCell::kMotherName, Look::kMotherIcon};
    if (KYUserInfo::sharedUserInfo().gender() == KYGenderMale) {
        return {father, mother};
    }
    return {mother, father};
}

std::shared_ptr<Label> makeLabel(double fontSize, quint32 color) {
    auto label = View::create<Label>();
    label->setFont(Font::system(fontSize));
    label->setTextColor(colorWithHex(color));
    return label;
}

} // namespace

// A dequeued cell of another class is not reused; a new one is made instead.
std::shared_ptr<KYHomeParentCell> KYHomeParentCell::cellWithTableView(TableView& tableView, const IndexPath&) {
    if (auto cell = std::dynamic_pointer_cast<KYHomeParentCell>(
            tableView.dequeueReusableCellWithIdentifier(kReuseIdentifier))) {
        return cell;
    }
    return View::create<KYHomeParentCell>(TableViewCellStyle::Default, kReuseIdentifier);
}

KYHomeParentCell::KYHomeParentCell(TableViewCellStyle style, const QString& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier) {
    configUI();
}

KYHomeParentCell::~KYHomeParentCell() = default;

// The badge is added after the picture so it lies on top of it; the constraints come last because
// they tie the parts to each other and to the content view.
void KYHomeParentCell::configUI() {
    setSelectionStyle(TableViewCellSelectionStyle::None);
    const auto& content = contentView();
    content->addSubview(icon());
    content->addSubview(title());
    content->addSubview(describeTitle());
    content->addSubview(rightTopLabel());
    content->addSubview(rightLabel());
    content->addSubview(rightIcon());
    content->addSubview(lineView());
    content->addSubview(finishView());
    updateConstraints();
}

// MARK: - Parts, made on first use

const std::shared_ptr<ImageView>& KYHomeParentCell::icon() {
    // Each getter makes its part on its first call and returns the same one after that; configUI's
    // calls are the first.
    if (!icon_) {
        icon_ = View::create<ImageView>(Image::named(Look::kPlaceholder));
        icon_->setContentMode(ContentMode::ScaleAspectFill);
        icon_->setClipsToBounds(true);
    }
    return icon_;
}

const std::shared_ptr<Label>& KYHomeParentCell::title() {
    if (!title_) {
        title_ = makeLabel(Line::kTitleFontSize, Line::kTitleColor);
    }
    return title_;
}

const std::shared_ptr<Label>& KYHomeParentCell::describeTitle() {
    if (!describeTitle_) {
        describeTitle_ = makeLabel(Line::kDetailFontSize, Line::kDetailColor);
    }
    return describeTitle_;
}

const std::shared_ptr<Label>& KYHomeParentCell::rightTopLabel() {
    if (!rightTopLabel_) {
        rightTopLabel_ = makeLabel(Look::kOwnerFontSize, Look::kOwnerColor);
    }
    return rightTopLabel_;
}

const std::shared_ptr<Label>& KYHomeParentCell::rightLabel() {
    if (!rightLabel_) {
        rightLabel_ = makeLabel(Look::kAssignerFontSize, Look::kAssignerColor);
    }
    return rightLabel_;
}

const std::shared_ptr<ImageView>& KYHomeParentCell::rightIcon() {
    if (!rightIcon_) {
        rightIcon_ = View::create<ImageView>();
    }
    return rightIcon_;
}

const std::shared_ptr<View>& KYHomeParentCell::lineView() {
    if (!lineView_) {
        lineView_ = View::create();
        lineView_->setBackgroundColor(colorWithHex(Line::kRuleColor));
    }
    return lineView_;
}

const std::shared_ptr<View>& KYHomeParentCell::finishView() {
    if (!finishView_) {
        // A square the picture's size: the icon, a gap and the text centred
        // together on the darkened picture.
        finishView_ = View::create();
        finishView_->setBackgroundColor(colorWithHex(Look::kBadgeColor, Look::kBadgeAlpha));
        finishView_->setHidden(true);
        const Image badge = Image::named(Look::kBadgeIcon);
        const QSizeF size = badge.size();
        const double side = Line::kIconSize;
        // Only the icon's height, the gap and a fixed extra go into the block; the text's height
        // does not. For example, with a 70-point side and a 20-point icon, top = (70 − (20 + 10 +
        // 3)) / 2 = 18.5, and the text starts at 18.5 + 20 + 3 = 41.5.
        const double top = (side - (size.height() + Look::kBadgeBlockExtra + Look::kBadgeTextGap)) / 2;
        auto image = View::create<ImageView>(badge);
        image->setFrame(QRectF((side - size.width()) / 2, top, size.width(), size.height()));
        finishView_->addSubview(image);
        auto text = makeLabel(Look::kBadgeFontSize, Look::kBadgeTextColor);
        text->setTextAlignment(TextAlignment::Center);
        text->setText(kFinishedText);
        // The text spans the square's full width, so its centred alignment lines it up under the
        // icon.
        text->setFrame(QRectF(0, image->frame().bottom() + Look::kBadgeTextGap, side, Look::kBadgeTextHeight));
        finishView_->addSubview(text);
    }
    return finishView_;
}

// MARK: - Filling

void KYHomeParentCell::setModel(const std::shared_ptr<KYHomeParentsTaskModel>& model) {
    model_ = model;
    const Family family = familyOfReader();
    const quint64 readerID = KYUserInfo::sharedUserInfo().userID();

    // A null model shows the placeholder picture and empty texts.
    icon()->setImageURL(model ? model->sharePicture() : QUrl(), Image::named(Look::kPlaceholder));
    title()->setText(model ? model->seriesCourseName() : QString());
    describeTitle()->setText(model ? model->title() : QString());

    if (model) {
        // The owner is the reader only when the assignee's id is the reader's; any other id,
        // including 0 from a task without a "task" object, names the other parent. With a reader
        // id of 7 and assignedTo 7, the reader's own role name goes into kOwnerFormat.
        const Parent& owner = model->taskAssignedTo() == readerID ? family.reader : family.other;
        rightTopLabel()->setText(kOwnerFormat.arg(owner.name));
    } else {
        rightTopLabel()->setText(QString());
    }

    // A self-assigned task, or one with both ids 0, shows no assigner text and no icon.
    if (model && model->taskAssignedBy() != model->taskAssignedTo()) {
        const Parent& assigner = model->taskAssignedBy() == readerID ? family.reader : family.other;
        rightLabel()->setText(kAssignerFormat.arg(assigner.name));
        rightIcon()->setImage(Image::named(assigner.icon));
    } else {
        rightLabel()->setText(QString());
        rightIcon()->setImage(Image());
    }

    // The badge shows only for a non-null task that is finished.
    finishView()->setHidden(!(model && model->finished()));
    // Remade because the owner label's width depends on the text just set.
    updateConstraints();
}

void KYHomeParentCell::setHideBorderBottom(bool hide) {
    hideBorderBottom_ = hide;
    lineView()->setHidden(hide);
}

void KYHomeParentCell::prepareForReuse() {
    TableViewCell::prepareForReuse();
    // The owner, assigner and badge are cleared and the bottom rule is shown again; the picture
    // and titles keep their old values until setModel.
    rightTopLabel()->setText(QString());
    rightLabel()->setText(QString());
    rightIcon()->setImage(Image());
    finishView()->setHidden(true);
    setHideBorderBottom(false);
}

// MARK: - Layout

void KYHomeParentCell::updateConstraints() {
    const auto& content = contentView();
    // The measured text width plus 1 point; the title's right edge hangs on this label's left, so
    // a longer owner name narrows the title.
    const double ownerWidth =
        NSStringKYAdditions::widthWithFont(rightTopLabel()->text(), Font::system(Look::kOwnerFontSize)) + 1;
    // rightIcon is sized to the mother icon's picture, whichever icon it shows.
    const QSizeF assignerIcon = Image::named(Look::kMotherIcon).size();

    Constraints::remake(icon(), [&](ConstraintMaker& make) {
        make.left().equalTo(content).offset(Line::kIconLeft);
        make.top().equalTo(content).offset(Line::kIconTop);
        make.width().height().equalTo(Line::kIconSize);
    });
    Constraints::remake(finishView(), [&](ConstraintMaker& make) { make.edges().equalTo(icon()); });
    Constraints::remake(rightTopLabel(), [&](ConstraintMaker& make) {
        make.top().equalTo(title()->top());
        make.height().equalTo(Line::kTitleHeight);
        make.right().equalTo(content).offset(-Line::kRightMargin);
        make.width().equalTo(ownerWidth);
    });
    Constraints::remake(title(), [&](ConstraintMaker& make) {
        make.left().equalTo(content).offset(Line::kTextLeft);
        make.height().equalTo(Line::kTitleHeight);
        // Centred and lifted upward, so the title and the detail line below it sit around the
        // row's middle.
        make.centerY().equalTo(content).offset(-Line::kTitleCenterOffset);
        make.right().equalTo(rightTopLabel()->left()).offset(-Line::kTextGap);
    });
    Constraints::remake(describeTitle(), [&](ConstraintMaker& make) {
        make.left().equalTo(title()->left());
        make.top().equalTo(title()->bottom()).offset(Line::kDetailGap);
        make.height().equalTo(Line::kDetailHeight);
        // Its text's width, cut short before the assigner's icon.
        make.right().lessThanOrEqualTo(rightIcon()->left()).offset(-Line::kTextGap);
    });
    Constraints::remake(rightLabel(), [&](ConstraintMaker& make) {
        make.right().equalTo(content).offset(-Line::kRightMargin);
        make.centerY().equalTo(describeTitle()->centerY());
        make.height().equalTo(Line::kDetailHeight);
    });
    Constraints::remake(rightIcon(), [&](ConstraintMaker& make) {
        make.right().equalTo(rightLabel()->left()).offset(-Look::kAssignerIconGap);
        make.centerY().equalTo(rightLabel()->centerY());
        make.size().equalTo(assignerIcon);
    });
    Constraints::remake(lineView(), [&](ConstraintMaker& make) {
        make.left().equalTo(icon()->left());
        make.right().equalTo(content);
        // The rule starts at the picture's left edge and sits kRuleBottomInset above the content's
        // bottom.
        make.top().equalTo(content->bottom()).offset(-Line::kRuleBottomInset);
        make.height().equalTo(Line::kRuleHeight);
    });
    // The new constraints take effect on the next layout pass.
    content->setNeedsLayout();
}
