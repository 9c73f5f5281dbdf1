/*
 * Drives the finish form for a planned task or a class through the shared finish-flow fixture: it
 * opens forms, types minutes, picks photos, taps save and reads the form fields the local service
 * recorded. The fixture helpers build a class form whose minutes proposal has arrived and whose
 * day is set, find the alert the form presents, tap its buttons, and read uploaded bytes back from
 * the store's uploads folder. The tests cover the day and minutes checks, the wait for a photo
 * upload before sending, the question asked before leaving, keyboard avoidance, the task-finish
 * announcement, the day sheet's range, and opening the form by its route.
 */
#include "tests/tasks/FinishFlowFixture.h"

#include "courses/KYClassInfoModel.h"
#include "kit/KYSchemeMap.h"
#include "tasks/KYTaskFlow.h"
#include "tasks/TaskScreens.h"
#include "kit/KYCommonData.h"
#include "platform/foundation/DeviceClock.h"
#include "kit/NSDateKYAdditions.h"
#include "home/KYHomeModel.h"
#include "tasks/KYEditFeelingController.h"
#include "tasks/KYEditFinishedController.h"
#include "controls/KYAlertAction.h"
#include "controls/KYAlertController.h"
#include "controls/KYTextView.h"

#include "platform/net/FormEncoding.h"
#include "tests/platform/toolkit/TextInputTestSupport.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/DatePicker.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/scroll/ScrollView.h"
#include "platform/toolkit/text/Keyboard.h"

#include <QFile>

namespace ky_target_finished_controller_test {

using namespace finish_flow;
using platform::Date;
using platform::Json;

namespace {

// The form fields of a recorded request.
std::map<QString, QString> fieldsOf(const LocalService::Request& request) {
    // When a key repeats, the later value overwrites the earlier one in the map.
    std::map<QString, QString> fields;
    for (const auto& [key, value] : request.formFields()) {
        fields[key] = value;
    }
    return fields;
}

// Sample class 103, in series 1.
constexpr quint64 kClass = 103;
constexpr quint64 kSeries = 1;

// Adds the form-level helpers to the finish-flow fixture; the form itself, the service and the
// store all come from the base.
class KYTargetFinishedControllerTest : public FinishFlowFixture {
protected:
    // A class form with a day, once the proposed minutes are in.
    std::shared_ptr<KYTargetFinishedController> classForm() {
        auto form = open(KYTargetFinishedController::initWithCourseID(kClass, kSeries));
        // Waiting for the proposed minutes first means the proposal has already landed before a
        // test types minutes of its own.
        driver.waitUntilAndLayOut([&] { return !form->timeField()->text().isEmpty(); });
        // The day is set to the service's own now, so the missing-day check never stops a save
        // started from this form.
        form->setDate(Date::fromTimeIntervalSince1970(service.now()));
        return form;
    }
    // The alert the form presents, if any.
    std::shared_ptr<KYAlertController> alertOf(KYTargetFinishedController& form) const {
        const auto stack = form.navigationController();
        // Gives null when the form has no navigation stack, when nothing is presented, or when
        // what is presented is not an alert.
        return std::dynamic_pointer_cast<KYAlertController>(stack ? stack->presentedViewController() : nullptr);
    }
    void answer(KYTargetFinishedController& form, const QString& title) {
        const auto alert = alertOf(form);
        ASSERT_TRUE(alert);
        const auto button = driver.buttonTitled(title, alert->view());
        ASSERT_TRUE(button) << title.toStdString();
        driver.tap(*button);
        // One second lets the alert's dismissal play out before the caller inspects the form.
        driver.advance(1);
    }
    QByteArray storedFile(const QString& key) const {
        QFile file(store->uploadsFolder() + QLatin1Char('/') + key);
        // Gives an empty array when no file is stored under the key, so a decode of it comes out
        // null.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

} // namespace

TEST_F(KYTargetFinishedControllerTest, APlannedTaskShowsItsDayAtOnceAndAClassWantsOne) {
    const PlanStore::Task task = pendingTask();
    const Date day = Date::fromTimeIntervalSince1970(double(task.day));
    auto planned = open(KYTargetFinishedController::initWithTaskID(task.id, day));
    // A planned task's day is shown straight away in yyyy-MM-dd form, before any answer from the
    // service arrives.
    EXPECT_EQ(planned->dateButton()->currentTitle(), NSDateKYAdditions::dateFormat(day, "yyyy-MM-dd"));
    // The proposal for a task comes from its class.
    driver.waitUntilAndLayOut([&] { return !planned->timeField()->text().isEmpty(); });
    // The proposed minutes for a task are its class's duration, as read from the store's class
    // facts.
    EXPECT_EQ(planned->timeField()->text().toLongLong(), store->finishes().classFacts(task.classId)->duration);
    planned->back();
    driver.advance(kPresent);
    EXPECT_FALSE(flowShown(*planned)) << "a day and minutes alone never ask before leaving";

    // A form opened by class has no day until one is picked, and its date button shows kNoDayText.
    auto byClass = open(KYTargetFinishedController::initWithCourseID(kClass, kSeries));
    EXPECT_EQ(byClass->dateButton()->currentTitle(), KYTargetFinishedController::kNoDayText);
    driver.waitUntilAndLayOut([&] { return !byClass->timeField()->text().isEmpty(); });
    tapSave(*byClass);
    EXPECT_TRUE(driver.noticeShown(KYTargetFinishedController::kNoDayText));
    // A refused save leaves the save item enabled and sends nothing, so the user can fix the day
    // and tap again.
    EXPECT_TRUE(saveItem(*byClass)->isEnabled());
    EXPECT_TRUE(saves().empty());
}

TEST_F(KYTargetFinishedControllerTest, MinutesOutsideADayAreRefusedBeforeAnythingIsSent) {
    auto form = classForm();
    // Each value fails the minutes check: empty, zero, negative, 1441 (one past the 24 × 60 = 1440
    // minutes of a day), not a number, and a 20-digit number too large for a 64-bit integer.
    for (const QString minutes : {"", "0", "-5", "1441", "abc", "12345678901234567890"}) {
        SCOPED_TRACE(minutes.toStdString());
        form->timeField()->setText(minutes);
        tapSave(*form);
        EXPECT_TRUE(driver.noticeShown(KYTargetFinishedController::kNoMinutesText));
        EXPECT_TRUE(saveItem(*form)->isEnabled());
        driver.advance(3);
    }
    EXPECT_TRUE(saves().empty());

    // The surrounding spaces are trimmed before the check, so the request carries "45".
    form->timeField()->setText(" 45 ");
    tapSave(*form);
    // The save item is disabled as soon as a valid save starts, which keeps a second tap from
    // sending twice.
    EXPECT_FALSE(saveItem(*form)->isEnabled());
    ASSERT_TRUE(testing_support::waitUntil([&] { return !saves().empty(); }));
    const auto fields = fieldsOf(*saves().front());
    EXPECT_EQ(fields.at("consumed_minutes"), "45");
    EXPECT_EQ(fields.at("course_id"), QString::number(kClass));
    EXPECT_EQ(fields.at("suite_course_id"), QString::number(kSeries));
    // A class save names the class and its series and carries no task id.
    EXPECT_EQ(fields.count("accompany_task_id"), 0u);
    driver.waitUntilAndLayOut([&] { return form->navigationController()->topViewController() != form; });
}

TEST_F(KYTargetFinishedControllerTest, TheMinutesFieldTakesFourDigits) {
    auto form = classForm();
    text_input_testing::Typist typist(driver.sharedWindow());
    form->timeField()->becomeFirstResponder();
    form->timeField()->setText(QString());
    typist.type(QStringLiteral("123456"));
    EXPECT_EQ(form->timeField()->text(), "1234");
}

TEST_F(KYTargetFinishedControllerTest, ASaveRightAfterAPhotoWaitsForItsUploadAndSendsItsKey) {
    auto form = classForm();
    pick(*form, photo(40));
    tapSave(*form);
    // The form holds the save under an overlay while the photo is still uploading.
    EXPECT_TRUE(form->isWaitingToSubmit());
    EXPECT_TRUE(overlayShown());
    EXPECT_TRUE(saves().empty()) << "nothing goes out while the photo is on its way";
    ASSERT_TRUE(testing_support::waitUntil([&] { return !saves().empty(); }));
    EXPECT_FALSE(form->imageUUID().isEmpty());
    // The key sent as image_log is the one the upload produced, so the save went out only after
    // the upload finished.
    EXPECT_EQ(fieldsOf(*saves().front()).at("image_log"), form->imageUUID());
    driver.waitUntilAndLayOut([&] { return form->navigationController()->topViewController() != form; });
    const auto poster =
        std::dynamic_pointer_cast<KYEditFinishedController>(form->navigationController()->topViewController());
    ASSERT_TRUE(poster);
    // The poster pushed after the save carries a picture URL built from the uploaded photo.
    EXPECT_FALSE(poster->model()->pictureURL().isEmpty());
}

TEST_F(KYTargetFinishedControllerTest, ASaveWaitingForItsPhotoSendsWhatWasCheckedWhenTapped) {
    auto form = classForm();
    form->timeField()->setText(QStringLiteral("30"));
    pick(*form, photo(40));
    tapSave(*form);
    ASSERT_TRUE(form->isWaitingToSubmit());
    // The minutes change under the overlay (a late proposal writes its
    // own): the save still goes out once the photo is in, as tapped.
    form->timeField()->setText(QStringLiteral("0"));
    ASSERT_TRUE(testing_support::waitUntil([&] { return !saves().empty(); }));
    EXPECT_EQ(fieldsOf(*saves().front()).at("consumed_minutes"), "30");
    EXPECT_EQ(fieldsOf(*saves().front()).at("image_log"), form->imageUUID());
    EXPECT_FALSE(form->isWaitingToSubmit());
    driver.waitUntilAndLayOut([&] { return form->navigationController()->topViewController() != form; });
    // The overlay goes once the held save has been sent and the form has moved on.
    EXPECT_FALSE(overlayShown());
}

TEST_F(KYTargetFinishedControllerTest, AnUploadErrorWhileWaitingEndsTheWaitAndDropsTheKey) {
    auto form = classForm();
    pick(*form, photo(40));
    ASSERT_TRUE(testing_support::waitUntil([&] { return !form->imageUUID().isEmpty(); }));
    // The next photo fails (its credentials have run out by the service's
    // clock): the area empties and the earlier key goes with it.
    service.setClockSkew(2 * UploadEndpoints::kTokenLifetime);
    pick(*form, photo(90));
    tapSave(*form);
    ASSERT_TRUE(form->isWaitingToSubmit());
    ASSERT_TRUE(testing_support::waitUntil([&] { return !form->isUploading(); }));
    // A short advance lets the form react to the failed upload before the checks.
    driver.advance(0.01);
    EXPECT_FALSE(form->isWaitingToSubmit());
    EXPECT_FALSE(overlayShown());
    EXPECT_TRUE(saveItem(*form)->isEnabled());
    EXPECT_TRUE(driver.noticeShown(KYTargetFinishedController::kUploadFailedText));
    // The failure empties the picture area, and the key of the earlier successful photo is dropped
    // along with it.
    EXPECT_TRUE(form->pictureView()->image().isNull());
    EXPECT_TRUE(form->imageUUID().isEmpty());
    EXPECT_TRUE(saves().empty());
}

TEST_F(KYTargetFinishedControllerTest, OfTwoQuickPhotosTheSecondIsSent) {
    auto form = classForm();
    pick(*form, photo(20));
    // The second pick replaces the first while the first may still be uploading, and the save must
    // carry the key of the second.
    pick(*form, photo(220));
    tapSave(*form);
    ASSERT_TRUE(testing_support::waitUntil([&] { return !saves().empty(); }));
    const QString sent = fieldsOf(*saves().front()).at("image_log");
    // The bytes stored under the sent key are decoded to check which photo they hold.
    const QImage stored = QImage::fromData(storedFile(sent));
    ASSERT_FALSE(stored.isNull());
    const QColor centre = stored.pixelColor(stored.width() / 2, stored.height() / 2);
    EXPECT_NEAR(centre.red(), 220, 8) << "the second photo's pixels went up under the key sent";
}

TEST_F(KYTargetFinishedControllerTest, LeavingAsksOnlyWhenAPhotoOrAFeelingWouldBeLost) {
    struct Case {
        const char* name;
        std::function<void(KYTargetFinishedController&)> fill;
        bool asks;
    };
    // Only a non-blank feeling or an uploaded photo counts as something to lose; minutes, a day
    // and a feeling made of blanks do not.
    const Case cases[] = {
        {"nothing", [](KYTargetFinishedController&) {}, false},
        {"a day and minutes", [](KYTargetFinishedController& f) { f.timeField()->setText("30"); }, false},
        {"blanks for a feeling", [](KYTargetFinishedController& f) { f.KYEditFeelingControllerCompleteEdit(" \n"); },
         false},
        {"a feeling", [](KYTargetFinishedController& f) { f.KYEditFeelingControllerCompleteEdit("开心"); }, true},
        {"an uploaded photo",
         [](KYTargetFinishedController& f) {
             pick(f, photo(60));
             ASSERT_TRUE(testing_support::waitUntil([&] { return !f.imageUUID().isEmpty(); }));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto form = classForm();
        c.fill(*form);
        form->back();
        driver.advance(1);
        const auto alert = alertOf(*form);
        ASSERT_EQ(alert != nullptr, c.asks);
        if (!c.asks) {
            EXPECT_FALSE(flowShown(*form));
            continue;
        }
        EXPECT_EQ(alert->message(), KYTargetFinishedController::kLeaveQuestion);
        // Stay closes the alert and keeps the flow on screen, so a second back must ask again.
        answer(*form, KYTargetFinishedController::kStayTitle);
        EXPECT_FALSE(alertOf(*form));
        EXPECT_TRUE(flowShown(*form));
        form->back();
        driver.advance(1);
        ASSERT_TRUE(alertOf(*form));
        // Leave dismisses the whole flow without a further question.
        answer(*form, KYTargetFinishedController::kLeaveTitle);
        EXPECT_FALSE(flowShown(*form));
    }
}

TEST_F(KYTargetFinishedControllerTest, TheMinutesFieldRisesTenAboveTheKeyboardAndBack) {
    auto form = classForm();
    form->timeField()->becomeFirstResponder();
    // The extra 0.05 seconds makes sure the keyboard animation has finished before the frames are
    // read.
    driver.advance(KYTargetFinishedController::kKeyboardAnimation + 0.05);
    const QRectF keyboard = platform::Keyboard::of(driver.window()).frame();
    ASSERT_FALSE(keyboard.isEmpty());
    // The field's bounds are converted to window coordinates so they compare directly with the
    // keyboard frame.
    const QRectF field = form->timeField()->convertRectTo(form->timeField()->bounds(), nullptr);
    EXPECT_NEAR(field.bottom(), keyboard.top() - KYTargetFinishedController::kKeyboardGap, 0.5);

    form->closeKeyboard();
    driver.advance(KYTargetFinishedController::kKeyboardAnimation + 0.05);
    // Closing the keyboard brings the scroll view back to the top of the form.
    EXPECT_EQ(form->backScrollView()->frame().top(), 0);
}

// The form hears the keyboard only while it lives: once it has gone, a
// keyboard coming up elsewhere reaches nothing of it (the sanitizers would
// catch a handler on a freed form).
TEST_F(KYTargetFinishedControllerTest, AFormThatHasGoneHearsNoKeyboard) {
    // Only a weak reference is kept, so once the block ends the form can be freed.
    std::weak_ptr<KYTargetFinishedController> gone;
    {
        const auto form = classForm();
        gone = form;
        KYTaskFlow::dismiss(*form);
        driver.advance(kPresent);
    }
    // Pending work on the main scheduler is drained so that any deferred release of the form has
    // run before expired() is checked.
    platform::Scheduler::main().runUntilIdle();
    ASSERT_TRUE(gone.expired());

    // A fresh text field on the root screen brings the keyboard up with no form present to respond
    // to it.
    const auto field = platform::View::create<platform::TextField>(QRectF(20, 100, 200, 30));
    driver.window().rootViewController()->view()->addSubview(field);
    field->becomeFirstResponder();
    driver.advance(KYTargetFinishedController::kKeyboardAnimation + 0.05);
    EXPECT_TRUE(platform::Keyboard::of(driver.window()).isVisible());
    field->resignFirstResponder();
    field->removeFromSuperview();
}

TEST_F(KYTargetFinishedControllerTest, APlannedTaskIsRecordedWithPhotoFeelingAndMinutesAndAnnounced) {
    const PlanStore::Task task = pendingTask();
    const Date day = Date::fromTimeIntervalSince1970(double(task.day));
    auto form = open(KYTargetFinishedController::initWithTaskID(task.id, day));
    driver.waitUntilAndLayOut([&] { return !form->timeField()->text().isEmpty(); });

    pick(*form, photo(120));
    // The feeling through its editor.
    form->jumpToEditFeeling();
    // The wait covers the presentation of the editor and the editor's own delay before it focuses
    // its text view.
    driver.advance(kPresent + KYEditFeelingController::kFocusDelay);
    const auto editorStack = std::dynamic_pointer_cast<platform::NavigationController>(
        form->navigationController()->presentedViewController());
    ASSERT_TRUE(editorStack);
    const auto editor = std::dynamic_pointer_cast<KYEditFeelingController>(editorStack->topViewController());
    ASSERT_TRUE(editor);
    // Leading and trailing newlines and spaces are trimmed, while the emoji and the inner spaces
    // are kept, as the next check shows.
    editor->textView()->setText(QStringLiteral("\n 一起读了绘本 📚 \n"));
    editor->save();
    driver.advance(kPresent + KYTargetFinishedController::kKeyboardAnimation);
    EXPECT_EQ(form->textField()->text(), QStringLiteral("一起读了绘本 📚"));
    form->timeField()->setText("30");
    snapshot("KYTargetFinishedController-photo");

    std::vector<KYClassInfoRecordModel::Pointer> announced;
    bool posterFirst = false;
    // The observer records whether the poster was already on top when the announcement fired,
    // which checks the order of push and announce.
    auto hearing =
        KYClassInfoRecordModel::taskFinishNotification().observe([&](const KYClassInfoRecordModel::Pointer& record) {
            announced.push_back(record);
            posterFirst =
                std::dynamic_pointer_cast<KYEditFinishedController>(form->navigationController()->topViewController())
                != nullptr;
        });
    tapSave(*form);
    ASSERT_TRUE(testing_support::waitUntil([&] { return !announced.empty(); }));
    driver.advance(kPush);
    EXPECT_TRUE(posterFirst) << "announced after the poster was pushed";
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0]->taskID(), task.id);
    // A task record carries course id 0 and a day in MM/dd form.
    EXPECT_EQ(announced[0]->courseID(), 0u);
    EXPECT_EQ(announced[0]->date(), NSDateKYAdditions::dateFormat(day, "MM/dd"));
    EXPECT_TRUE(announced[0]->accompanyTime().contains("30"));

    // In the store: finished, with the key and the text as typed.
    const auto saved = store->plan().task(task.id);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->finished);
    const auto fields = fieldsOf(*saves().front());
    EXPECT_EQ(fields.at("accompany_task_id"), QString::number(task.id));
    // A task save names the task only, with no course_id.
    EXPECT_EQ(fields.count("course_id"), 0u);
    EXPECT_EQ(fields.at("text_log"), QStringLiteral("一起读了绘本 📚"));
    EXPECT_EQ(fields.at("image_log"), form->imageUUID());
    // The uploaded photo is kept in the store under the same key the save sent.
    EXPECT_TRUE(store->uploads().storedUpload(form->imageUUID()));

    // The poster's week is the home header's after a refresh.
    const auto poster =
        std::dynamic_pointer_cast<KYEditFinishedController>(form->navigationController()->topViewController());
    ASSERT_TRUE(poster);
    std::shared_ptr<KYHomeModel> home;
    auto refresh = KYHomeModel::queryInfoWithIgnore(
        true, [&](const std::shared_ptr<KYHomeModel>& model, const Json&) { home = model; }, {});
    ASSERT_TRUE(testing_support::waitUntil([&] { return home != nullptr; }));
    ASSERT_TRUE(home->myHeaderModel());
    // After a home refresh, the poster's weekly time equals the home header's time.
    EXPECT_EQ(poster->model()->weekAccompanyTime(), home->myHeaderModel()->time());
    // The week includes the 30 minutes just saved, so it is at least 30.
    EXPECT_GE(poster->model()->weekAccompanyTime(), 30u);
}

TEST_F(KYTargetFinishedControllerTest, AClassRecordNamesItsClassForTheClassPages) {
    auto form = classForm();
    std::vector<KYClassInfoRecordModel::Pointer> announced;
    auto hearing = KYClassInfoRecordModel::taskFinishNotification().observe(
        [&](const KYClassInfoRecordModel::Pointer& record) { announced.push_back(record); });
    tapSave(*form);
    ASSERT_TRUE(testing_support::waitUntil([&] { return !announced.empty(); }));
    // A class record carries task id 0 and names the class.
    EXPECT_EQ(announced[0]->taskID(), 0u);
    EXPECT_EQ(announced[0]->courseID(), kClass);
}

TEST_F(KYTargetFinishedControllerTest, TheDaySheetRunsAYearBackFromTheServicesNowAndCancelRestoresTheDay) {
    // The device's clock is three days behind the service's.
    const double serviceNow = platform::DeviceClock::now() + 3 * 86400;
    // The offset puts the app's notion of now three days ahead of the device's clock.
    KYCommonData::shareInstance().setServerTimestampOffset(qint64(serviceNow));
    auto form = open(KYTargetFinishedController::initWithCourseID(kClass, kSeries));
    driver.tap(*form->dateButton());
    driver.advance(kPresent);
    const auto sheet =
        std::dynamic_pointer_cast<KYCalendarPickerController>(form->navigationController()->presentedViewController());
    ASSERT_TRUE(sheet);
    const auto& picker = sheet->datePicker();
    // The sheet's latest day is the service's now, not the device's, within two seconds.
    EXPECT_NEAR(picker->maximumDate()->timeIntervalSince1970(), serviceNow, 2);
    // The earliest day is kDayRange seconds before the service's now.
    EXPECT_NEAR(picker->minimumDate()->timeIntervalSince1970(), serviceNow - KYTargetFinishedController::kDayRange, 2);
    // A sheet opened while the form has no day carries no custom data.
    EXPECT_FALSE(sheet->customData());
    snapshot("KYTargetFinishedController-day-sheet");

    const Date picked = Date::fromTimeIntervalSince1970(serviceNow - 2 * 86400);
    form->valueChanged(*sheet, picked);
    EXPECT_EQ(form->dateButton()->currentTitle(), NSDateKYAdditions::dateFormat(picked, "yyyy-MM-dd"));
    // Cancelling a sheet opened without a day keeps what the wheel showed.
    const auto cancel = platform::View::create<platform::Button>();
    // With no custom data, cancel keeps the day the wheel already set instead of clearing it.
    form->cancelButtonDidClick(*sheet, *cancel);
    EXPECT_EQ(form->date(), picked);

    const Date earlier = Date::fromTimeIntervalSince1970(serviceNow - 9 * 86400);
    auto reopened = KYCalendarPickerController::create();
    reopened->setCustomData(earlier);
    // A sheet whose custom data holds a day restores that day on cancel.
    form->cancelButtonDidClick(*reopened, *cancel);
    EXPECT_EQ(form->date(), earlier);
}

TEST_F(KYTargetFinishedControllerTest, AClassPageOpensTheFormThroughTheTaskScreensOpener) {
    registerTaskScreens();
    // Opened from a screen of the class pages' layer, which knows the form by its route only.
    const auto classPage = std::make_shared<KYViewController>();
    // The route goes through KYSchemeMap, so the class page needs only the class and series ids
    // and not the form's type.
    KYSchemeMap::open(KYRoutes::MarkClassDone{kClass, kSeries}, *classPage);
    driver.advance(kPresent);
    // The flow is presented from the fixture's root stack, not from the class page, which is in no
    // window.
    const auto flow = std::dynamic_pointer_cast<platform::NavigationController>(stack->presentedViewController());
    ASSERT_TRUE(flow) << "presented from the root screen of the key window";
    const auto form = std::dynamic_pointer_cast<KYTargetFinishedController>(flow->topViewController());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->courseID(), kClass);
    EXPECT_EQ(form->suiteID(), kSeries);
    // A form opened from a class page has task id 0.
    EXPECT_EQ(form->taskID(), 0u);
}

} // namespace ky_target_finished_controller_test
