/*
 * Runs the record-a-task form: a photo card, a feeling row, the day and the minutes, built by lazy
 * getters that read each other's frames, so each one builds what it sits under. layoutForm
 * stretches and centres the rows to the screen and shifts the whole form by formTop_ when the
 * keyboard is up. A proposal request fills the minutes at load. A photo pick starts an upload
 * tracked by photoTaskID_ and uploadIng_. A save tapped during the upload is kept in submitIng_
 * and sent when the photo's key arrives, or dropped if the upload fails. A saved record pushes the
 * poster and posts a finish notification; leaving with a photo or a feeling asks first.
 */
#include "tasks/KYTargetFinishedController.h"

#include "tasks/KYTaskFlow.h"

#include "courses/KYClassInfoModel.h"
#include "kit/KYCommonData.h"
#include "kit/KYOutcome.h"
#include "kit/KYSchemeMap.h"
#include "kit/KYUserInfo.h"
#include "kit/NSDateKYAdditions.h"
#include "kit/NSStringKYAdditions.h"
#include "kit/UIColorKYAdditions.h"
#include "kit/UILabelKYAdditions.h"
#include "tasks/KYEditFinishedController.h"
#include "controls/KYAlertAction.h"
#include "controls/KYAlertController.h"

#include "platform/foundation/AppInfo.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/DatePicker.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Animator.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/gestures/TapGestureRecognizer.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/navigation/NavigationItem.h"
#include "platform/toolkit/scroll/ScrollView.h"
#include "platform/toolkit/text/Keyboard.h"
#include "platform/toolkit/text/Label.h"
#include "platform/toolkit/text/TextField.h"

using namespace platform;
using UIColorKYAdditions::colorWithHex;

namespace {

// The label is not sized; callers set its frame afterwards, some measuring it with
// widthForLabelWithHeight.
std::shared_ptr<Label> makeLabel(const QString& text, double fontSize, quint32 color) {
    auto label = View::create<Label>();
    label->setFont(Font::system(fontSize));
    label->setTextColor(colorWithHex(color));
    label->setText(text);
    return label;
}

} // namespace

// For a planned task. setDate goes through dateButton(), which builds the views its frame depends
// on (the day label, the feeling row and the card) before the screen loads.
std::shared_ptr<KYTargetFinishedController> KYTargetFinishedController::initWithTaskID(quint64 taskID,
                                                                                       platform::Date date) {
    auto form = std::make_shared<KYTargetFinishedController>();
    form->taskID_ = taskID;
    form->setDate(date);
    return form;
}

// With no day set, the button shows kNoDayText and submit refuses until a day is picked.
std::shared_ptr<KYTargetFinishedController> KYTargetFinishedController::initWithCourseID(quint64 courseID,
                                                                                         quint64 suiteID) {
    auto form = std::make_shared<KYTargetFinishedController>();
    form->courseID_ = courseID;
    form->suiteID_ = suiteID;
    return form;
}

KYTargetFinishedController::KYTargetFinishedController() = default;

KYTargetFinishedController::~KYTargetFinishedController() = default;

void KYTargetFinishedController::present() {
    KYTaskFlow::present(shared_from_this());
}

void KYTargetFinishedController::viewDidLoad() {
    KYViewController::viewDidLoad();
    setTitle(kTitle);
    // The keys and the mouse's back button do what this arrow does.
    const auto backItem =
        BarButtonItem::withImage(Image::named(kBackImageName), guarded(owner(), [this](BarButtonItem&) { back(); }));
    navigationItem().setLeftBarButtonItem(backItem);
    setBackArrow(backItem);
    navigationItem().setRightBarButtonItem(
        BarButtonItem::withTitle(kSaveTitle, guarded(owner(), [this](BarButtonItem&) { submit(); })));
    // The scroll view's getter builds every row of the form, so the controls exist before the
    // proposal below can write the minutes.
    view()->addSubview(backScrollView());
    auto tap = std::make_shared<TapGestureRecognizer>();
    // A tap anywhere on the view closes the keyboard.
    tap->addTarget(owner(), [this](GestureRecognizer&) { closeKeyboard(); });
    view()->addGestureRecognizer(tap);
    lifetime().add(Keyboard::observe(KeyboardEvent::WillShow,
                                     [this](const KeyboardTransition& transition) { keyboardWillShow(transition); }));
    lifetime().add(
        Keyboard::observe(KeyboardEvent::WillHide, [this](const KeyboardTransition&) { keyboardWillHide(); }));
    // Asked once at load; the answer fills the minutes field.
    queryAccompanyTime();
    // The poster follows a save: its pictures and faces are made while the
    // form is filled in, not in the push.
    KYEditFinishedController::prepare();
}

// Views ------------------------------------------------------------------------

const std::shared_ptr<ScrollView>& KYTargetFinishedController::backScrollView() {
    if (!backScrollView_) {
        // Sized to the view's bounds at creation; layoutForm resets the frame on every pass.
        backScrollView_ = View::create<ScrollView>(QRectF(QPointF(0, 0), view()->bounds().size()));
        // Each getter builds its view on demand, and later rows place themselves by reading the
        // frames of earlier ones.
        for (const std::shared_ptr<View>& part : std::initializer_list<std::shared_ptr<View>>{
                 imageView(), textView(), accompanyDate(), dateButton(), accompanyTime(), timeField(), minLabel()}) {
            backScrollView_->addSubview(part);
        }
        layoutForm();
    }
    return backScrollView_;
}

void KYTargetFinishedController::layoutForm() {
    // The form fills the screen, raised by formTop_ over the keyboard; the
    // card is centred and the feeling's row spans it, the other rows keep
    // to the left.
    const QSizeF screen = view()->bounds().size();
    const double width = screen.width();
    backScrollView()->setFrame(QRectF(QPointF(0, formTop_), screen));
    // The content height ends kBottomMargin below the minutes field, the lowest control.
    backScrollView_->setContentSize(QSizeF(width, timeField()->frame().bottom() + kBottomMargin));
    QRectF card = imageView()->frame();
    // The card is centred: on a 375-wide screen a 140-wide card starts at 117.5.
    card.moveLeft((width - card.width()) / 2);
    imageView_->setFrame(card);
    const double rowWidth = width - 2 * kRowInset;
    // textView() runs before feelingRule_ and feelingCover_ are used below, since that getter is
    // what creates them.
    QRectF row = textView()->frame();
    row.setWidth(rowWidth);
    textView_->setFrame(row);
    const QRectF field = textField()->frame();
    // The field keeps its left position and fills the rest of the row: rowWidth minus its own left
    // edge.
    textField_->setFrame(QRectF(field.topLeft(), QSizeF(rowWidth - field.left(), field.height())));
    // A 0.5-high rule along the bottom edge of the feeling row.
    feelingRule_->setFrame(QRectF(0, kFeelingRowHeight - 0.5, rowWidth, 0.5));
    feelingCover_->setFrame(QRectF(0, 0, rowWidth, kFeelingRowHeight));
}

void KYTargetFinishedController::viewDidLayoutSubviews() {
    KYViewController::viewDidLayoutSubviews();
    layoutForm();
}

const std::shared_ptr<View>& KYTargetFinishedController::imageView() {
    if (!imageView_) {
        const QSizeF target = Image::named(kPhotoTargetImage).size();
        const double cardWidth = target.width() + 2 * kCardPadding;
        // Padding is on the left, right and top only; the caption sits straight below the picture.
        // A 120×90 image with padding 10 and caption height 30 gives a 140×130 card.
        imageView_ = View::create(QRectF(0, kCardTop, cardWidth, target.height() + kCardPadding + kCaptionHeight));
        imageView_->setBorderWidth(0.5);
        imageView_->setBorderColor(colorWithHex(kBorderColor));
        imageView_->setCornerRadius(kCardRadius);
        // Clipping keeps the picture inside the rounded corners.
        imageView_->setClipsToBounds(true);
        imageView_->setBackgroundColor(colorWithHex(kCardBackground));
        imageView_->addSubview(pictureView());
        auto caption = makeLabel(kCaption, kCaptionFontSize, kGreyText);
        caption->setFrame(QRectF(0, kCardPadding + target.height(), cardWidth, kCaptionHeight));
        caption->setTextAlignment(TextAlignment::Center);
        imageView_->addSubview(caption);
    }
    return imageView_;
}

const std::shared_ptr<ImageView>& KYTargetFinishedController::pictureView() {
    if (!pictureView_) {
        const Image target = Image::named(kPhotoTargetImage);
        pictureView_ = View::create<ImageView>(target);
        pictureView_->setFrame(QRectF(QPointF(kCardPadding, kCardPadding), target.size()));
        // Interaction is turned on so that the tap recognizer gets touches and can open the photo
        // picker.
        pictureView_->setUserInteractionEnabled(true);
        auto tap = std::make_shared<TapGestureRecognizer>();
        tap->addTarget(owner(), [this](GestureRecognizer&) { choosePicture(); });
        pictureView_->addGestureRecognizer(tap);
    }
    return pictureView_;
}

const std::shared_ptr<View>& KYTargetFinishedController::textView() {
    if (!textView_) {
        // The width starts at zero; layoutForm gives it the row width.
        textView_ =
            View::create(QRectF(kRowInset, imageView()->frame().bottom() + kFeelingRowGap, 0, kFeelingRowHeight));
        auto pencil = View::create<ImageView>(Image::named(kPencilImage));
        const QSizeF icon = pencil->image().size();
        pencil->setFrame(QRectF(QPointF(0, 20), icon));
        textView_->addSubview(pencil);
        // Also zero-wide at first; the field's width is set in layoutForm. It sits 15 to the right
        // of the pencil icon.
        textField()->setFrame(QRectF(icon.width() + 15, 20, 0, 15));
        textView_->addSubview(textField());
        feelingRule_ = View::create();
        feelingRule_->setBackgroundColor(colorWithHex(kBorderColor));
        textView_->addSubview(feelingRule_);
        // The field only shows the feeling: a tap anywhere on the row edits it.
        feelingCover_ = View::create<Button>();
        feelingCover_->addTarget(owner(), ControlEvent::TouchUpInside, [this](Control&) { jumpToEditFeeling(); });
        // Added last, so the cover lies over the pencil and the field and takes their taps.
        textView_->addSubview(feelingCover_);
    }
    return textView_;
}

const std::shared_ptr<TextField>& KYTargetFinishedController::textField() {
    if (!textField_) {
        textField_ = View::create<TextField>();
        textField_->setFont(Font::system(kFieldFontSize));
        textField_->setTextColor(colorWithHex(kGreyText));
        textField_->setPlaceholder(kFeelingPlaceholder);
        // The feeling is edited only in the separate editor, so the field never takes focus.
        textField_->setUserInteractionEnabled(false);
    }
    return textField_;
}

const std::shared_ptr<Label>& KYTargetFinishedController::accompanyDate() {
    if (!accompanyDate_) {
        accompanyDate_ = makeLabel(kDayLabelText, kLabelFontSize, KYPalette::kBodyText);
        // The label is as wide as its text measured at height 15, and sits 37.5 below the feeling
        // row.
        accompanyDate_->setFrame(QRectF(kRowInset, textView()->frame().bottom() + 37.5,
                                        UILabelKYAdditions::widthForLabelWithHeight(*accompanyDate_, 15), 15));
    }
    return accompanyDate_;
}

const std::shared_ptr<Button>& KYTargetFinishedController::dateButton() {
    if (!dateButton_) {
        dateButton_ = View::create<Button>();
        // The button sits kLabelToControl to the right of the day label.
        dateButton_->setFrame(QRectF(accompanyDate()->frame().right() + kLabelToControl,
                                     textView()->frame().bottom() + 30, kDayButtonWidth, kControlHeight));
        dateButton_->titleLabel()->setFont(Font::system(kFieldFontSize));
        dateButton_->setTitleColor(colorWithHex(kGreyText));
        dateButton_->setCornerRadius(2);
        dateButton_->setBorderWidth(0.5);
        dateButton_->setBorderColor(colorWithHex(kBorderColor));
        // When setDate builds the button, date_ is already set, so the first title shows that day.
        dateButton_->setTitle(date_ ? NSDateKYAdditions::dateFormat(*date_, kDayFormat) : kNoDayText);
        dateButton_->addTarget(owner(), ControlEvent::TouchUpInside, [this](Control&) { chooseAccompanyDate(); });
    }
    return dateButton_;
}

const std::shared_ptr<Label>& KYTargetFinishedController::accompanyTime() {
    if (!accompanyTime_) {
        accompanyTime_ = makeLabel(kMinutesLabelText, kLabelFontSize, KYPalette::kBodyText);
        accompanyTime_->setFrame(QRectF(kRowInset, dateButton()->frame().bottom() + 32.5,
                                        UILabelKYAdditions::widthForLabelWithHeight(*accompanyTime_, 15), 15));
    }
    return accompanyTime_;
}

const std::shared_ptr<TextField>& KYTargetFinishedController::timeField() {
    if (!timeField_) {
        timeField_ =
            View::create<TextField>(QRectF(accompanyTime()->frame().right() + kLabelToControl,
                                           dateButton()->frame().bottom() + 25, kMinutesFieldWidth, kControlHeight));
        timeField_->setFont(Font::system(kFieldFontSize));
        timeField_->setTextColor(colorWithHex(kGreyText));
        timeField_->setTextAlignment(TextAlignment::Center);
        timeField_->setBorderStyle(TextBorderStyle::None);
        timeField_->setBorderWidth(0.5);
        timeField_->setBorderColor(colorWithHex(kBorderColor));
        timeField_->setCornerRadius(2);
        timeField_->setKeyboardType(KeyboardType::NumberPad);
        // A day has four digits of minutes at most.
        timeField_->addTarget(owner(), ControlEvent::EditingChanged, [](Control& control) {
            auto& field = static_cast<TextField&>(control);
            if (field.markedText().isEmpty() && field.text().size() > kMinutesDigits) {
                field.setText(field.text().left(kMinutesDigits));
            }
        });
    }
    return timeField_;
}

const std::shared_ptr<Label>& KYTargetFinishedController::minLabel() {
    if (!minLabel_) {
        minLabel_ = makeLabel(kMinutesUnit, kLabelFontSize, KYPalette::kBodyText);
        // Placed 15 to the right of the field and level with the minutes label's top.
        minLabel_->setFrame(QRectF(timeField()->frame().right() + 15, accompanyTime()->frame().top(), 32, 15));
    }
    return minLabel_;
}

const std::shared_ptr<KYUploader>& KYTargetFinishedController::uploader() {
    if (!uploader_) {
        // The aliasing shared_ptr shares the controller's ownership while pointing at its
        // uploader-delegate base. shared_from_this needs the controller to be owned by a
        // shared_ptr already.
        uploader_ = KYUploader::initWithBucket(
            KYUploader::TaskRecord,
            std::shared_ptr<KYUploaderDelegate>(shared_from_this(), static_cast<KYUploaderDelegate*>(this)));
        uploader_->setTarget(shared_from_this());
    }
    return uploader_;
}

void KYTargetFinishedController::setDate(std::optional<Date> date) {
    // nullopt shows kNoDayText on the button.
    date_ = date;
    dateButton()->setTitle(date ? NSDateKYAdditions::dateFormat(*date, kDayFormat) : kNoDayText);
}

// Minutes and day ----------------------------------------------------------------

void KYTargetFinishedController::queryAccompanyTime() {
    // A late answer overwrites what was typed meanwhile; a failure shows nothing.
    proposal_.send([&] {
        // A non-zero taskID_ asks about the planned task; otherwise the class is asked about.
        return KYTargetFinishModel::queryAccompanyTimeWithTaskID(
            taskID_, courseID_,
            proposal_.done([this](quint64 minutes) { timeField()->setText(QString::number(minutes)); }),
            proposal_.failed(KYOutcome::Kind::Nothing));
    });
}

std::optional<quint64> KYTargetFinishedController::minutes() const {
    bool ok = false;
    // A field that was never built reads as empty text, which fails to parse. Spaces are trimmed:
    // " 45 " gives 45.
    const qint64 value = NSStringKYAdditions::trim(timeField_ ? timeField_->text() : QString()).toLongLong(&ok);
    // Text that fails to parse, zero, negative values and anything above kMaxMinutes all give
    // nullopt, so "4a" and "0" are refused.
    if (!ok || value <= 0 || value > kMaxMinutes) {
        return std::nullopt;
    }
    return quint64(value);
}

void KYTargetFinishedController::chooseAccompanyDate() {
    // The minutes field gives up focus before the sheet covers the form.
    closeKeyboard();
    const Date now = Date::fromTimeIntervalSince1970(KYCommonData::serverTimestamp());
    auto sheet = KYCalendarPickerController::create();
    sheet->setDelegate(std::shared_ptr<KYCalendarPickerControllerDelegate>(
        shared_from_this(), static_cast<KYCalendarPickerControllerDelegate*>(this)));
    const auto& picker = sheet->datePicker();
    // Both ends from the service's clock: the device's may be off by more
    // than the range is long.
    picker->setMinimumDate(now.addingTimeInterval(-kDayRange));
    picker->setMaximumDate(now);
    // The wheel starts on the chosen day, or on the service's current time if no day is chosen.
    picker->setDate(date_.value_or(now));
    // The day from before the sheet opened, possibly none, kept for cancelButtonDidClick.
    sheet->setCustomData(date_);
    ViewController::presentViewController(sheet, true);
}

void KYTargetFinishedController::valueChanged(KYCalendarPickerController&, const KYCalendarPickerValue& value) {
    // Only a Date in the value is taken; other alternatives are ignored.
    if (const auto* day = std::get_if<Date>(&value)) {
        setDate(*day);
    }
}

void KYTargetFinishedController::cancelButtonDidClick(KYCalendarPickerController& sheet, Button&) {
    // Only a kept earlier day is restored. Without one, whatever valueChanged set while the wheel
    // turned stays.
    if (sheet.customData()) {
        setDate(sheet.customData());
    }
}

// Feeling ------------------------------------------------------------------------

void KYTargetFinishedController::jumpToEditFeeling() {
    // The editor starts from the current text and reports back through
    // KYEditFeelingControllerCompleteEdit; it is presented inside its own navigation controller.
    auto editor = std::make_shared<KYEditFeelingController>();
    editor->setDelegate(std::shared_ptr<KYEditFeelingControllerDelegate>(
        shared_from_this(), static_cast<KYEditFeelingControllerDelegate*>(this)));
    editor->setContent(textField()->text());
    presentViewController(std::make_shared<NavigationController>(editor));
}

void KYTargetFinishedController::KYEditFeelingControllerCompleteEdit(const QString& text) {
    // The text is shown as it came from the editor; submit trims it when the save is checked.
    textField()->setText(text);
}

// Photo --------------------------------------------------------------------------

void KYTargetFinishedController::choosePicture() {
    // The picker gets this controller as its delegate through an aliasing shared_ptr; a clipped
    // image comes back in KYPhotoPickerDidClipImage.
    KYSchemeMap::open(KYRoutes::PhotoPicker{std::shared_ptr<KYPhotoPickerDelegate>(
                          shared_from_this(), static_cast<KYPhotoPickerDelegate*>(this))},
                      *this);
}

void KYTargetFinishedController::KYPhotoPickerDidClipImage(KYPhotoPicker&, const Image& image) {
    // The clipped photo shows at once, before its upload ends.
    pictureView()->setImage(image);
    // Running from now: a save in the meantime waits for this photo.
    uploadIng_ = true;
    // Replacing photoTaskID_ makes the callbacks of any earlier upload fail the id checks below.
    photoTaskID_ = uploader()->uploadImage(image);
}

void KYTargetFinishedController::uploadWillStart(KYUploader&, const KYUploaderFile& file) {
    // Only the current photo's upload raises the flag.
    if (file.taskID == photoTaskID_) {
        uploadIng_ = true;
    }
}

void KYTargetFinishedController::uploadDidSuccess(KYUploader&, const KYUploaderFile& file) {
    // An older photo's upload, replaced by a newer pick: not what is shown.
    if (file.taskID != photoTaskID_) {
        return;
    }
    uploadIng_ = false;
    // imageUUID_ is set only from the current upload, so the save sends the key of the photo on
    // screen.
    imageUUID_ = file.UUID;
    // The save goes out as it was checked when tapped: a late proposal may
    // have rewritten the minutes meanwhile.
    if (const std::optional<CheckedSave> waiting = std::exchange(submitIng_, std::nullopt)) {
        sendSave(*waiting);
    }
}

void KYTargetFinishedController::uploadDidError(KYUploader&, const KYUploaderFile& file, const KYUploaderError&) {
    // A failure of a replaced upload is ignored, leaving the current photo and flags alone.
    if (file.taskID != photoTaskID_) {
        return;
    }
    uploadIng_ = false;
    // The area is emptied, so no key may stay to send a photo no longer shown.
    imageUUID_.clear();
    pictureView()->setImage(Image());
    // A waiting save is dropped and its hold on save_ cancelled, so Save can be tapped again.
    if (submitIng_) {
        submitIng_.reset();
        save_.cancel();
        setSaveEnabled(true);
    }
    // The error shows whether or not a save was waiting.
    KYOutcome::error(kUploadFailedText).show(*this);
}

// Saving and leaving -------------------------------------------------------------

void KYTargetFinishedController::setSaveEnabled(bool enabled) {
    // Without a right bar item this does nothing.
    if (const auto& save = navigationItem().rightBarButtonItem()) {
        save->setEnabled(enabled);
    }
}

void KYTargetFinishedController::submit() {
    closeKeyboard();
    // Checked in order: the day first, then the minutes. Each failure shows a toast and leaves
    // Save enabled.
    if (!date_) {
        KYOutcome::toast(kNoDayText).show(*this);
        return;
    }
    const std::optional<quint64> minutes = this->minutes();
    if (!minutes) {
        KYOutcome::toast(kNoMinutesText).show(*this);
        return;
    }
    // Save is disabled before sending; only a failure path turns it back on, while success moves
    // on to the poster.
    setSaveEnabled(false);
    // The checked values are frozen here, so later edits to the form do not change this save.
    sendSave({*date_, *minutes, NSStringKYAdditions::trim(textField()->text())});
}

void KYTargetFinishedController::sendSave(const CheckedSave& save) {
    // While the current photo uploads, the save is held. A second checked save replaces the first;
    // the button is disabled anyway.
    if (uploadIng_) {
        // The save waits under the overlay for the photo's key, then takes
        // the overlay over.
        save_.hold();
        submitIng_ = save;
        return;
    }
    // Any save still waiting is cleared, because this one goes out now.
    submitIng_.reset();
    save_.send([&] {
        // An empty imageUUID_ means no photo key is sent, since saveParameters skips an empty key.
        return KYTargetFinishModel::saveWithTaskID(
            taskID_, courseID_, suiteID_, save.day, save.minutes, save.feeling, imageUUID_,
            save_.done([this, save](KYTargetFinishModel::Pointer model) { didSave(save, model); }),
            save_.failed(KYOutcome::Kind::Error, [this](const std::optional<QString>&) { setSaveEnabled(true); }));
    });
}

void KYTargetFinishedController::didSave(const CheckedSave& save, const KYTargetFinishModel::Pointer& model) {
    // The poster is pushed before the notification is posted.
    pushViewController(KYEditFinishedController::initWithModel(model));
    // The day goes out as whole seconds since 1970, with any fraction cut off by the qint64 cast.
    Json record = Json::object({{QStringLiteral("id"), taskID_},
                                {QStringLiteral("schedule_date"), qint64(save.day.timeIntervalSince1970())},
                                {QStringLiteral("consumed_minutes"), save.minutes},
                                {QStringLiteral("assigned_to"), KYUserInfo::sharedUserInfo().userID()}});
    // Class pages take only records of their own class.
    record.set(kTaskFinishedRecordKey, courseID_);
    KYClassInfoRecordModel::taskFinishNotification().post(KYBaseModel::withJSON<KYClassInfoRecordModel>(record));
}

void KYTargetFinishedController::dismissFlow() {
    KYTaskFlow::dismiss(*this);
}

void KYTargetFinishedController::back() {
    closeKeyboard();
    // Only a photo key or a non-empty trimmed feeling triggers the question. A typed number of
    // minutes, a chosen day, or a photo still uploading does not.
    if (!imageUUID_.isEmpty() || !NSStringKYAdditions::trim(textField()->text()).isEmpty()) {
        showAlertController();
        return;
    }
    dismissFlow();
}

void KYTargetFinishedController::showAlertController() {
    auto alert = KYAlertController::alertControllerWithTitle(QString(), KYAlertControllerStyle::Alert);
    alert->setMessage(kLeaveQuestion);
    // The stay action has no handler, so it only closes the alert.
    alert->addAction(KYAlertAction::actionWithTitle(kStayTitle, KYAlertActionStyle::Cancel));
    alert->addAction(KYAlertAction::actionWithTitle(kLeaveTitle, KYAlertActionStyle::Default,
                                                    guarded(owner(), [this](KYAlertAction&) { dismissFlow(); })));
    ViewController::presentViewController(alert, true);
}

// Keyboard -----------------------------------------------------------------------

void KYTargetFinishedController::closeKeyboard() {
    // Only the minutes field can hold focus, because the feeling field is disabled. Before the
    // field is built, there is nothing to close.
    if (timeField_) {
        timeField_->resignFirstResponder();
    }
}

void KYTargetFinishedController::keyboardWillShow(const KeyboardTransition& transition) {
    // The form reaches the screen's bottom, where the keyboard comes up.
    const double keyboard = transition.frameEnd.height();
    const double screen = view()->bounds().height();
    // The overlap is the field's bottom minus the space left above the keyboard, plus
    // kKeyboardGap. For a 667-high screen, a 260-high keyboard, a field bottom of 500 and a gap of
    // 10, the overlap is 500 − 407 + 10 = 103, so the form moves to −103.
    const double offset = keyboard > 0 ? timeField()->frame().bottom() - (screen - keyboard) + kKeyboardGap : 0;
    // Up only: a field the keyboard leaves free stays where it is.
    moveForm(std::min(-offset, 0.0));
}

void KYTargetFinishedController::keyboardWillHide() {
    // Back to the top; layoutForm puts the form at its resting frame.
    moveForm(0);
}

void KYTargetFinishedController::moveForm(double y) {
    // formTop_ is stored first, so this animation and every later layout pass keep the form at the
    // new offset.
    formTop_ = y;
    Animator::animate(kKeyboardAnimation, [this] { layoutForm(); });
}
