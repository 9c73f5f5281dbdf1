/*
 * Runs the nickname, baby-stage and avatar editors with the mother signed in and upload endpoints
 * installed on the local service. Each editor is pushed over a KYPersonalInfoController kept in
 * `info`, so after a save and pop the test can read that list's detail cells. Text reaches the
 * field through a Typist bound to the driver's window, which types, pre-edits and commits as an
 * input method does. The avatar tests either replace the photo-picker route or give the app a
 * shared photo library. They then follow the upload until the account's avatar key and the image
 * view's centre pixel change.
 */
#include "accounts/KYBabyInfoController.h"
#include "accounts/KYPersonalInfoController.h"
#include "accounts/KYRenameController.h"
#include "api/KYEndpoints.h"
#include "kit/KYRequest.h"
#include "kit/KYSchemeMap.h"
#include "kit/NSDateKYAdditions.h"
#include "media/KYPhotoPicker.h"
#include "media/KYPhotoPickerCollectionCell.h"
#include "media/KYPhotoPickerImageHandlerController.h"
#include "service/uploads/UploadEndpoints.h"
#include "tests/accounts/FamilyScreensFixture.h"
#include "tests/platform/toolkit/TextInputTestSupport.h"
#include "controls/KYButton.h"
#include "controls/KYTextField.h"

#include "platform/foundation/DeviceClock.h"
#include "platform/foundation/Scheduler.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/photos/PrivacyAccess.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/controls/DatePicker.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/text/Label.h"

namespace ky_profile_screens_test {

using namespace family_screens;
using platform::Date;

namespace {

class KYProfileScreensTest : public FamilyScreensFixture {
protected:
    // Upload endpoints are added to the service before signing in. The typist is made afterwards,
    // on the driver's shared window.
    void SetUp() override {
        FamilyScreensFixture::SetUp();
        UploadEndpoints::install(service, accounts);
        signIn(AccountEndpoints::kMotherPhone);
        typist = std::make_unique<text_input_testing::Typist>(driver.sharedWindow());
    }
    void TearDown() override {
        // The typist is released before the fixture's own teardown runs.
        typist.reset();
        FamilyScreensFixture::TearDown();
    }
    // The basic-info list with the editor pushed on it.
    template <class Editor>
    std::shared_ptr<Editor> openEditor() {
        // `info` keeps the list so detailAt can read it once the editor pops. The editor is pushed
        // without animation, and a short advance settles it.
        info = show(std::make_shared<KYPersonalInfoController>());
        auto editor = std::make_shared<Editor>();
        stack->push(editor, false);
        driver.window().layoutIfNeededNow();
        driver.advance(0.01);
        return editor;
    }
    QString detailAt(int section, int row) {
        const auto cell = driver.visibleCell(*info->tableView(), {section, row});
        // Returns an empty string when the row is not on screen.
        return cell ? cell->detailTextLabel()->text() : QString();
    }

    std::unique_ptr<text_input_testing::Typist> typist;
    std::shared_ptr<KYPersonalInfoController> info;
};

TEST_F(KYProfileScreensTest, TheNicknameIsCutOnlyPastTheLimitAndNeverInsideACharacter) {
    struct Case {
        const char* name;
        QString typed;
        QString kept;
    };
    // The limit is 14 UTF-16 units, cut only past that. Thirteen letters plus a two-unit emoji
    // make 15, so the whole emoji goes rather than half of it. In the last case 2 blanks plus 17
    // letters are trimmed to 17, then cut to 14. The third case has 8 units, so it stays as typed,
    // blanks included.
    const Case cases[] = {
        {"20 letters keep 14", "abcdefghijklmnopqrst", "abcdefghijklmn"},
        {"13 letters and an emoji keep 13", QStringLiteral("abcdefghijklm\U0001F600"), "abcdefghijklm"},
        {"a name within the limit stays as typed", " ab  cd ", " ab  cd "},
        {"blanks around a long name are trimmed first", "  abcdefghijklmnopq", "abcdefghijklmn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = openEditor<KYRenameController>();
        // The field takes focus only after kFocusDelay, so the test waits before it checks focus
        // and types.
        driver.advance(KYRenameController::kFocusDelay);
        ASSERT_TRUE(screen->nameField()->isFirstResponder());
        // Each case opens a fresh editor and empties its field before typing.
        screen->nameField()->setText(QString());
        typist->type(c.typed);
        EXPECT_EQ(screen->nameField()->text(), c.kept);
    }
}

TEST_F(KYProfileScreensTest, APinyinCompositionIsCutOnlyOnceCommitted) {
    auto screen = openEditor<KYRenameController>();
    driver.advance(KYRenameController::kFocusDelay);
    screen->nameField()->setText(QString());
    typist->type("abcdefghijkl");
    // Marked pre-edit text is not counted toward the limit: the committed text stays at 12
    // letters.
    typist->preedit("nihaoma");
    EXPECT_EQ(screen->nameField()->markedText(), "nihaoma");
    EXPECT_EQ(screen->nameField()->text(), "abcdefghijkl");
    typist->commit(QStringLiteral("你好吗"));
    // Committing 3 characters after 12 makes 15, so the cut keeps 14 and drops the last committed
    // character.
    EXPECT_EQ(screen->nameField()->text(), QStringLiteral("abcdefghijkl你好"));
}

TEST_F(KYProfileScreensTest, BlanksAreRefusedAndTheReturnKeyWithBlanksDoesNothing) {
    auto screen = openEditor<KYRenameController>();
    driver.advance(KYRenameController::kFocusDelay);
    screen->nameField()->setText(QString());
    typist->type("   ");
    // Pressing return with only blanks shows no notice at all.
    typist->press(Qt::Key_Return, "\r");
    driver.advance(0.01);
    EXPECT_FALSE(anyNoticeShown());
    // Calling updateUserName directly shows the empty-name toast, sends no update request and
    // leaves the editor on top.
    screen->updateUserName();
    EXPECT_TRUE(driver.noticeShown(KYRenameController::kEmptyNameToast));
    EXPECT_EQ(requestCount(KYRequest::path(api::updateProfile)), 0u);
    EXPECT_EQ(top<KYRenameController>(), screen);
}

TEST_F(KYProfileScreensTest, ASavedNicknameShowsItsNoticeForTwoSecondsThenTheListShowsIt) {
    auto screen = openEditor<KYRenameController>();
    driver.advance(KYRenameController::kFocusDelay);
    screen->nameField()->setText(QString());
    typist->type(QStringLiteral("周雨桐"));
    screen->updateUserName();
    // The overlay shows while the save request is in flight.
    EXPECT_TRUE(overlayShown());
    driver.waitUntilAndLayOut([&] { return driver.noticeShown(KYRenameController::kSavedNotice); });
    // Just before kSavedNoticeSeconds the editor is still on top. A further 1.0 plus a push later,
    // the list has replaced it.
    driver.advance(KYRenameController::kSavedNoticeSeconds - 0.1);
    EXPECT_EQ(top<KYRenameController>(), screen);
    driver.advance(1.0 + kPush);
    EXPECT_EQ(top<KYPersonalInfoController>(), info);
    // Row 1 of section 0 now shows the new name, and the store's account holds it too.
    EXPECT_EQ(detailAt(0, 1), QStringLiteral("周雨桐"));
    EXPECT_EQ(store->accounts().account(idOf(AccountEndpoints::kMotherPhone))->name, QStringLiteral("周雨桐"));
}

TEST_F(KYProfileScreensTest, TheBabyEditorChecksWhatEachStageNeeds) {
    struct Case {
        const char* name;
        std::function<void(KYBabyInfoController&)> steps;
        QString toast; // empty: saved
    };
    // Each case opens a fresh editor on the current account. The first three are refused with
    // their toast; the last two save and return to the list.
    const Case cases[] = {
        {"switching the stage and back clears gender and date",
         [](KYBabyInfoController& s) {
             s.clickBabyInfoButton(*s.expectantButton());
             s.clickBabyInfoButton(*s.babyButton());
         },
         KYBabyInfoController::kChooseGender},
        {"a chosen gender still wants a birthday",
         [](KYBabyInfoController& s) {
             s.clickBabyInfoButton(*s.expectantButton());
             s.clickBabyInfoButton(*s.babyButton());
             s.clickBabyGenderButton(*s.girlButton());
         },
         KYBabyInfoController::kSetBirthday},
        {"expecting wants a due date", [](KYBabyInfoController& s) { s.clickBabyInfoButton(*s.expectantButton()); },
         KYBabyInfoController::kSetDueDate},
        {"tapping the chosen stage keeps gender and date",
         [](KYBabyInfoController& s) { s.clickBabyInfoButton(*s.babyButton()); }, QString()},
        {"preparing needs neither", [](KYBabyInfoController& s) { s.clickBabyInfoButton(*s.preparePregnancyButton()); },
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The count is taken before the case runs, so a refused case can be checked to have sent
        // no request.
        const size_t saves = requestCount(KYRequest::path(api::updateBabyProfile));
        auto screen = openEditor<KYBabyInfoController>();
        c.steps(*screen);
        screen->updateBabyInfo();
        if (!c.toast.isEmpty()) {
            EXPECT_TRUE(driver.noticeShown(c.toast));
            EXPECT_EQ(requestCount(KYRequest::path(api::updateBabyProfile)), saves);
            // In each refused case the stage was switched, which leaves the editor with no date.
            EXPECT_FALSE(screen->date().has_value());
            continue;
        }
        driver.waitUntilAndLayOut([&] { return driver.noticeShown(KYBabyInfoController::kSavedNotice); });
        // Waits past the saved notice, plus a second and a push, for the editor to pop.
        driver.advance(KYBabyInfoController::kSavedNoticeSeconds + 1.0 + kPush);
        EXPECT_EQ(top<KYPersonalInfoController>(), info);
        EXPECT_EQ(KYUserInfo::sharedUserInfo().babyStatus(), screen->babyStatus());
        // Row 0 of section 1 shows babyInfo from the shared user info, which now holds the saved
        // stage.
        EXPECT_EQ(detailAt(1, 0), KYUserInfo::sharedUserInfo().babyInfo());
    }
}

TEST_F(KYProfileScreensTest, ThePickerOffersTheStagesRangeAndCancelGoesBackToTheEarlierDay) {
    auto screen = openEditor<KYBabyInfoController>();
    // Tapping the birthday button presents the calendar sheet. The cast gives null if something
    // else was presented.
    const auto sheetOf = [&]() {
        screen->clickBirthdayButton();
        driver.advance(1.0);
        return std::dynamic_pointer_cast<KYCalendarPickerController>(screen->presentedViewController());
    };
    const auto cancel = [&](KYCalendarPickerController& sheet) {
        // cancel needs a sender button, so a freshly created one is passed.
        auto button = platform::View::create<platform::Button>();
        sheet.cancel(*button);
        driver.advance(1.0);
    };
    const double now = platform::DeviceClock::now();

    // A child's birthday: from 2000-01-01 to today; the loaded day comes back on cancel.
    ASSERT_TRUE(screen->date().has_value());
    const Date loaded = *screen->date();
    auto sheet = sheetOf();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(NSDateKYAdditions::dateFormat(*sheet->datePicker()->minimumDate(), "yyyy-MM-dd HH:mm:ss"),
              "2000-01-01 00:00:00");
    EXPECT_NEAR(sheet->datePicker()->maximumDate()->timeIntervalSince1970(), now, 2);
    // The minimum is 2000-01-01 00:00. Adding 40 days and an hour gives 2000-02-10 01:00, and
    // valueChanged puts that day on the button.
    sheet->datePicker()->setDate(sheet->datePicker()->minimumDate()->addingTimeInterval(86400 * 40 + 3600));
    sheet->valueChanged(*sheet->datePicker());
    EXPECT_EQ(screen->birthdayButton()->currentTitle(), QStringLiteral("2000-02-10"));
    cancel(*sheet);
    // Cancel puts back the date the editor loaded, not the scrolled one.
    EXPECT_EQ(screen->date()->timeIntervalSince1970(), loaded.timeIntervalSince1970());

    // A due date: from today to a year ahead; with no earlier day, the scrolled one stays.
    screen->clickBabyInfoButton(*screen->expectantButton());
    // Switching to expecting clears the date, and the button asks for a due date instead.
    EXPECT_EQ(screen->birthdayButton()->currentTitle(), KYBabyInfoController::kSetDueDate);
    sheet = sheetOf();
    ASSERT_TRUE(sheet);
    EXPECT_NEAR(sheet->datePicker()->minimumDate()->timeIntervalSince1970(), now, 2);
    // For a due date the range runs from now to 365 days ahead, with 2 seconds of slack for the
    // clock.
    EXPECT_NEAR(sheet->datePicker()->maximumDate()->timeIntervalSince1970(), now + 365 * 86400, 2);
    const Date scrolled = Date::fromTimeIntervalSince1970(now + 30 * 86400);
    sheet->datePicker()->setDate(scrolled);
    sheet->valueChanged(*sheet->datePicker());
    cancel(*sheet);
    ASSERT_TRUE(screen->date().has_value());
    // There was no earlier date, so cancel keeps the scrolled day.
    EXPECT_EQ(screen->date()->timeIntervalSince1970(), scrolled.timeIntervalSince1970());
}

// Stands in for the photo picker: once shown, it hands over a square
// photo and closes, as the picker does after its crop.
class SquarePicker : public platform::ViewController {
public:
    // The delegate is held weakly, so this screen never keeps it alive.
    explicit SquarePicker(std::weak_ptr<KYPhotoPickerDelegate> delegate) : delegate_(std::move(delegate)) {}
    void viewDidAppear(bool animated) override {
        platform::ViewController::viewDidAppear(animated);
        QImage square(300, 300, QImage::Format_RGB32);
        square.fill(QColor(230, 120, 40));
        // The delegate hears of a picker; this one is never shown.
        dismissViewController(true, [delegate = delegate_, square, picker = std::make_shared<KYPhotoPicker>()] {
            if (const auto heard = delegate.lock()) {
                heard->KYPhotoPickerDidClipImage(*picker, platform::Image(square));
            }
        });
    }

private:
    std::weak_ptr<KYPhotoPickerDelegate> delegate_;
};

QColor centreOf(const platform::ImageView& view) {
    const QImage& bitmap = view.image().bitmap();
    // A null bitmap gives an invalid colour, which isColourful treats as not colourful.
    return bitmap.isNull() ? QColor() : bitmap.pixelColor(bitmap.width() / 2, bitmap.height() / 2);
}

// Not the grey placeholder: a picture of the service's.
bool isColourful(const platform::ImageView& view) {
    const QColor centre = centreOf(view);
    // Colourful means the centre pixel is valid and its three channels are not all equal; a grey
    // has equal channels.
    return centre.isValid() && (centre.red() != centre.green() || centre.green() != centre.blue());
}

TEST_F(KYProfileScreensTest, APickedSquareBecomesTheAvatarAndStaysAfterARestart) {
    // The picker route is replaced while `picker` is held. It is reset before the second list is
    // shown.
    auto picker = KYSchemeMap::replaceForTesting<KYRoutes::PhotoPicker>(
        [](const KYRoutes::PhotoPicker& route) { return std::make_shared<SquarePicker>(route.delegate); });
    info = show(std::make_shared<KYPersonalInfoController>());
    driver.window().layoutIfNeededNow();
    EXPECT_EQ(detailAt(0, 1), KYUserInfo::sharedUserInfo().userName());
    EXPECT_EQ(detailAt(0, 2), AccountEndpoints::kMotherPhone);
    // Waits until the service's picture has loaded in place of the grey.
    driver.waitUntilAndLayOut([&] { return isColourful(*info->avatarImageView()); });
    driver.snapshotPng(QStringLiteral("KYPersonalInfoController.png"));

    // Row 0 of section 0 opens the picker route, here a SquarePicker that hands over its square at
    // once.
    driver.tapVisibleRow(*info->tableView(), {0, 0});
    driver.advance(1.0);
    ASSERT_TRUE(info->uploader());
    driver.waitUntilAndLayOut([&] { return overlayShown(); });
    // The overlay shows during the upload and is gone by the time the updated notice appears.
    driver.waitUntilAndLayOut([&] { return driver.noticeShown(KYPersonalInfoController::kUpdatedNotice); });
    EXPECT_FALSE(overlayShown());
    const QString key = store->accounts().account(idOf(AccountEndpoints::kMotherPhone))->avatar;
    // The account's new avatar key is 36 characters long. Both the image URL and the shared user
    // info contain it.
    EXPECT_EQ(key.size(), 36);
    EXPECT_TRUE(info->avatarImageView()->imageURL().toString().contains(key));
    EXPECT_TRUE(KYUserInfo::sharedUserInfo().userAvatar().toString().contains(key));
    // The picked square, as the storage serves it resized.
    driver.waitUntilAndLayOut([&] {
        const QColor centre = centreOf(*info->avatarImageView());
        // The fill is (230, 120, 40). The bounds give it room, since the served picture is
        // resized.
        return centre.red() > 200 && centre.green() > 90 && centre.green() < 150 && centre.blue() < 70;
    });
    driver.snapshotPng(QStringLiteral("KYPersonalInfoController-avatar.png"));
    picker.reset();

    // A new list, as after a restart, shows it; so does the father's record of his spouse.
    info = show(std::make_shared<KYPersonalInfoController>());
    EXPECT_TRUE(info->avatarImageView()->imageURL().toString().contains(key));
    const platform::Json father = accounts->userRecord(idOf(AccountEndpoints::kFatherPhone));
    // The father's record carries the mother's new key under couple_info.
    EXPECT_EQ(father["couple_info"]["avatar"].stringValue(), key);
}

TEST_F(KYProfileScreensTest, TheAvatarRowCropsALibraryPhotoInThePickerAndUploadsIt) {
    // One orange photo in the parent's pictures.
    const QString root = testing_support::makeTestFolder(QStringLiteral("pictures"));
    QImage orange(QSize(1200, 900), QImage::Format_RGB32);
    orange.fill(QColor(0xE8, 0x78, 0x28));
    ASSERT_TRUE(orange.save(root + QStringLiteral("/orange.png")));
    auto library =
        std::make_shared<platform::PhotoLibrary>(root, testing_support::makeTestFolder(QStringLiteral("thumbs")));
    // The app reads this library as the shared one until it is set back to null at the end.
    platform::PhotoLibrary::setSharedForTesting(library);
    // Photo access is marked authorized, so the picker can list the library.
    platform::PrivacyAccess::setStatus(platform::PrivacyResource::PhotoLibrary,
                                       platform::AuthorizationStatus::Authorized);
    // The picker is presented inside a navigation stack on `info`; this returns that stack's top
    // screen, or null.
    const auto presented = [&]() -> std::shared_ptr<platform::ViewController> {
        const auto stack = std::dynamic_pointer_cast<platform::NavigationController>(info->presentedViewController());
        return stack ? stack->topViewController() : nullptr;
    };

    info = show(std::make_shared<KYPersonalInfoController>());
    driver.tapVisibleRow(*info->tableView(), {0, 0});
    // The library loads in the background, so each poll waits for background work and then
    // advances the clock.
    driver.waitUntilAndLayOut([&] {
        platform::Scheduler::main().waitForBackground();
        driver.advance(0.5);
        return std::dynamic_pointer_cast<KYPhotoPicker>(presented()) != nullptr;
    });
    auto picker = std::dynamic_pointer_cast<KYPhotoPicker>(presented());
    std::shared_ptr<KYPhotoPickerCollectionCell> photo;
    driver.waitUntilAndLayOut([&] {
        driver.advance(0.5);
        picker->collectionView()->layoutIfNeeded();
        photo = std::dynamic_pointer_cast<KYPhotoPickerCollectionCell>(
            picker->collectionView()->cellForItemAtIndexPath(platform::IndexPath{0, 1}));
        return photo != nullptr;
    });
    driver.tap(*photo);
    std::shared_ptr<KYPhotoPickerImageHandlerController> editor;
    driver.waitUntilAndLayOut([&] {
        platform::Scheduler::main().waitForBackground();
        driver.advance(0.5);
        editor = std::dynamic_pointer_cast<KYPhotoPickerImageHandlerController>(presented());
        // The editor's next button is enabled only once the photo is ready to crop.
        return editor && editor->nextButton()->isEnabled();
    });
    driver.tap(*editor->nextButton());

    driver.waitUntilAndLayOut([&] {
        driver.advance(0.2);
        return driver.noticeShown(KYPersonalInfoController::kUpdatedNotice);
    });
    // After the upload, the whole presented picker stack has been dismissed.
    EXPECT_FALSE(info->presentedViewController()) << "the picker has gone";
    const QString key = store->accounts().account(idOf(AccountEndpoints::kMotherPhone))->avatar;
    EXPECT_EQ(key.size(), 36);
    driver.waitUntilAndLayOut([&] {
        driver.advance(0.2);
        const QColor centre = centreOf(*info->avatarImageView());
        return centre.red() > 200 && centre.green() > 90 && centre.green() < 150 && centre.blue() < 70;
    });
    // Thumbnail work is allowed to finish before the shared library is cleared.
    library->waitForThumbnails();
    platform::PhotoLibrary::setSharedForTesting(nullptr);
}

} // namespace

} // namespace ky_profile_screens_test
