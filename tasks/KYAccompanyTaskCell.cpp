#include "tasks/KYAccompanyTaskCell.h"

#include "frame/KYUserInfo.h"
#include "frame/NSStringKYAdditions.h"
#include "frame/UIColorKYAdditions.h"
#include "tasks/KYAccompanyTaskLook.h"
#include "uikit/KYButton.h"

#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/core/Image.h"
#include "platform/ui/layout/Constraints.h"
#include "platform/ui/scroll/TableView.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/text/Label.h"

using namespace platform;
using UIColorKYAdditions::colorWithHex;
namespace Look = KYAccompanyTaskLook;
namespace TaskLook = KYAccompanyTaskLook::Task;

namespace {

std::shared_ptr<Label> makeLabel(double fontSize, quint32 color) {
    auto label = View::create<Label>();
    label->setFont(Font::system(fontSize));
    label->setTextColor(colorWithHex(color));
    return label;
}

Image named(const char* name) {
    return Image::named(QString::fromLatin1(name));
}

} // namespace

std::shared_ptr<KYAccompanyTaskCell> KYAccompanyTaskCell::cellWithTableView(TableView& tableView) {
    if (auto cell = std::dynamic_pointer_cast<KYAccompanyTaskCell>(
            tableView.dequeueReusableCellWithIdentifier(kReuseIdentifier))) {
        return cell;
    }
    return View::create<KYAccompanyTaskCell>(TableViewCellStyle::Default, kReuseIdentifier);
}

KYAccompanyTaskCell::KYAccompanyTaskCell(TableViewCellStyle style, const QString& reuseIdentifier)
    : KYTableViewCell(style, reuseIdentifier) {
    setAccessoryType(TableViewCellAccessoryType::None);
    setSeparatorInset(EdgeInsets{0, TaskLook::kRuleInset, 0, 0});
    const auto& content = contentView();

    pictureView_ = View::create<ImageView>(named(TaskLook::kPlaceholder));
    pictureView_->setContentMode(ContentMode::ScaleAspectFill);
    pictureView_->setClipsToBounds(true);

    finishView_ = View::create();
    finishView_->setBackgroundColor(colorWithHex(0x000000, TaskLook::kCoverAlpha));
    finishView_->setHidden(true);
    auto doneIcon = View::create<ImageView>(named(TaskLook::kDoneIcon));
    auto doneLabel = makeLabel(TaskLook::kDoneFontSize, KYPalette::kWhite);
    doneLabel->setTextAlignment(TextAlignment::Center);
    doneLabel->setText(kDoneText);
    finishView_->addSubview(doneIcon);
    finishView_->addSubview(doneLabel);

    deleteButton_ = View::create<Button>();
    deleteButton_->setImage(named(TaskLook::kDeleteIcon));
    deleteButton_->setHidden(true);
    deleteButton_->addTarget(lifetime_.owner(), ControlEvent::TouchUpInside, [this](Control&) { deleteTapped(); });

    assignButton_ = View::create<KYButton>();
    assignButton_->setButtonStyle(KYButtonStyleSmallOutlined);
    assignButton_->setHidden(true);
    assignButton_->addTarget(lifetime_.owner(), ControlEvent::TouchUpInside, [this](Control&) { assignTapped(); });

    titleLabel_ = makeLabel(TaskLook::kTitleFontSize, Look::kTitleColor);
    subtitleLabel_ = makeLabel(TaskLook::kSubtitleFontSize, Look::kGrey);
    iconView_ = View::create<ImageView>();
    distributorLabel_ = makeLabel(TaskLook::kSubtitleFontSize, Look::kGrey);

    for (const auto& view : std::initializer_list<std::shared_ptr<View>>{
             pictureView_, finishView_, deleteButton_, assignButton_, titleLabel_, subtitleLabel_, iconView_,
             distributorLabel_}) {
        content->addSubview(view);
    }

    Constraints::make(pictureView_, [](ConstraintMaker& make) {
        make.left().equalToSuperview().offset(Look::kMargin);
        make.centerY().equalToSuperview();
        make.width().height().equalTo(TaskLook::kPictureSize);
    });
    Constraints::make(finishView_, [this](ConstraintMaker& make) { make.edges().equalTo(pictureView_); });
    Constraints::make(doneIcon, [](ConstraintMaker& make) {
        make.centerX().equalToSuperview();
        make.centerY().equalToSuperview().offset(-TaskLook::kDoneIconLift);
        make.width().height().equalTo(TaskLook::kDoneIconSize);
    });
    Constraints::make(doneLabel, [&doneIcon](ConstraintMaker& make) {
        make.centerX().equalTo(doneIcon->centerX());
        make.top().equalTo(doneIcon->bottom()).offset(TaskLook::kDoneGap);
        make.width().equalTo(TaskLook::kDoneWidth);
        make.height().equalTo(TaskLook::kDoneHeight);
    });
    Constraints::make(deleteButton_, [](ConstraintMaker& make) {
        make.left().equalToSuperview().offset(Look::kMargin);
        make.centerY().equalToSuperview();
        make.width().height().equalTo(TaskLook::kDeleteSize);
    });
    Constraints::make(assignButton_, [](ConstraintMaker& make) {
        make.right().equalToSuperview().offset(-Look::kMargin);
        make.centerY().equalToSuperview();
        make.width().equalTo(TaskLook::kAssignWidth);
        make.height().equalTo(TaskLook::kAssignHeight);
    });
    Constraints::make(subtitleLabel_, [this](ConstraintMaker& make) {
        make.left().equalTo(titleLabel_->left());
        make.top().equalTo(titleLabel_->bottom()).offset(TaskLook::kSubtitleGap);
        make.height().equalTo(TaskLook::kSubtitleHeight);
        make.right().lessThanOrEqualTo(iconView_->left()).offset(-Look::kMargin);
    });
    Constraints::make(distributorLabel_, [this](ConstraintMaker& make) {
        make.right().equalToSuperview().offset(-Look::kMargin);
        make.centerY().equalTo(subtitleLabel_->centerY());
        make.height().equalTo(TaskLook::kSubtitleHeight);
        make.width().equalTo(TaskLook::kDistributorWidthBeforeMeasure);
    });
    Constraints::make(iconView_, [this](ConstraintMaker& make) {
        make.right().equalTo(distributorLabel_->left()).offset(-TaskLook::kAssignerIconGap);
        make.centerY().equalTo(distributorLabel_->centerY());
        make.width().height().equalTo(TaskLook::kAssignerIconSize);
    });
    updateConstraints();
}

KYAccompanyTaskCell::~KYAccompanyTaskCell() = default;

void KYAccompanyTaskCell::setModel(const std::shared_ptr<KYAccompanyTaskModel>& model) {
    model_ = model;
    titleLabel_->setText(model ? model->title : QString());
    subtitleLabel_->setText(model ? model->subtitle : QString());
    const bool completed = model && model->completed;
    const bool movable = model && !model->completed && !model->isPassWeek;
    if (!isEdit_) {
        pictureView_->setImageURL(model ? model->picture : QUrl(), named(TaskLook::kPlaceholder));
        finishView_->setHidden(!completed);
        iconView_->setImage(model && !model->iconName.isEmpty() ? Image::named(model->iconName) : Image());
        distributorLabel_->setText(model ? model->distributor : QString());
        pictureView_->setHidden(false);
        iconView_->setHidden(false);
        distributorLabel_->setHidden(false);
        deleteButton_->setHidden(true);
        assignButton_->setHidden(true);
    } else {
        pictureView_->setHidden(true);
        iconView_->setHidden(true);
        distributorLabel_->setHidden(true);
        deleteButton_->setHidden(false);
        deleteButton_->setEnabled(movable);
        const KYUserInfo& user = KYUserInfo::sharedUserInfo();
        assignButton_->setHidden(!movable || user.spouseUserID() == 0);
        // Named after the receiver: the spouse for the user's own rows, the
        // user for the spouse's; only a user with gender 2 is the father.
        const bool userIsFather = user.gender() == KYGenderMale;
        const bool toFather = list_ == KYAccompanyTaskList::Mine ? !userIsFather : userIsFather;
        assignButton_->setTitle(toFather ? kToDad : kToMum);
    }
    updateConstraints();
}

void KYAccompanyTaskCell::deleteTapped() {
    if (auto delegate = delegate_.lock()) {
        delegate->KYAccompanyTaskCellDeleteButtonDidClick(*this, *deleteButton_, indexPath_);
    }
}

void KYAccompanyTaskCell::assignTapped() {
    if (auto delegate = delegate_.lock()) {
        delegate->KYAccompanyTaskCellAssignButtonDidClick(*this, *assignButton_, indexPath_);
    }
}

void KYAccompanyTaskCell::updateConstraints() {
    Constraints::remake(titleLabel_, [this](ConstraintMaker& make) {
        make.top().equalTo(pictureView_->top()).offset(TaskLook::kTitleTop);
        make.height().equalTo(TaskLook::kTitleHeight);
        if (isEdit_) {
            make.left().equalTo(deleteButton_->right()).offset(Look::kMargin);
            make.right().lessThanOrEqualTo(assignButton_->left()).offset(-Look::kMargin);
        } else {
            make.left().equalTo(pictureView_->right()).offset(Look::kMargin);
            make.right().lessThanOrEqualToSuperview().offset(-Look::kMargin);
        }
    });
    if (!isEdit_) {
        const double width =
            NSStringKYAdditions::widthWithFont(distributorLabel_->text(), Font::system(TaskLook::kSubtitleFontSize));
        Constraints::update(distributorLabel_, [width](ConstraintMaker& make) { make.width().equalTo(width); });
    }
    contentView()->setNeedsLayout();
}

void KYAccompanyTaskCell::prepareForReuse() {
    KYTableViewCell::prepareForReuse();
    pictureView_->setHidden(false);
    iconView_->setHidden(false);
    distributorLabel_->setHidden(false);
    finishView_->setHidden(true);
    deleteButton_->setHidden(true);
    assignButton_->setHidden(true);
}
