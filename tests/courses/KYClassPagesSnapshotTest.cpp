// Pictures of the class pages as a person sees them, on a 375-point screen
// at 2x (750 x 1334 pixels) and on a 320-point one, saved under
// $KYLUM_UI_SNAPSHOTS when set: the video page at its top and at its
// records, the image-and-text page with a voice playing, the guide page,
// and the catalogue over a page.

#include "courses/KYClassInfoGuideController.h"
#include "courses/KYClassInfoImageController.h"
#include "courses/KYClassInfoTitleView.h"
#include "courses/KYClassInfoVideoController.h"
#include "courses/KYClassSectionController.h"
#include "courses/KYStructureAudioView.h"
#include "media/KYAudioPlayer.h"
#include "platform/foundation/Settings.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/scroll/TableView.h"
#include "tests/courses/ClassPagesFixture.h"

#include <gtest/gtest.h>

#include <QImage>

namespace ky_class_pages_snapshot_test {

using namespace class_pages;
using testing_support::waitUntil;

namespace {

// The parameter of one run: the name goes into picture file names and test names, and the width
// and height, in points, go into the settings before the window is made.
struct Screen {
    const char* name;
    double width;
    double height;
};

// GoogleTest uses this to show the parameter in its messages, for example "375 points wide".
void PrintTo(const Screen& screen, std::ostream* out) {
    *out << screen.name << " points wide";
}

// Sets the screen before the fixture makes its window.
struct ScreenOfParam {
    // GetParam is static in GoogleTest, so it can be read here, before the test object is fully
    // built.
    ScreenOfParam() {
        const Screen& screen = ::testing::WithParamInterface<Screen>::GetParam();
        platform::Settings::shared().set("screen_width", screen.width);
        platform::Settings::shared().set("screen_height", screen.height);
    }
};

// Base classes are built in the order listed, so ScreenOfParam must stay first: it writes the
// screen size before ClassPagesTest is constructed.
class KYClassPagesSnapshotTest : private ScreenOfParam,
                                 public ClassPagesTest,
                                 public ::testing::WithParamInterface<Screen> {
protected:
    // The settings are shared by every test in the process, so both keys get a default Json after
    // the fixture's own teardown has run.
    void TearDown() override {
        ClassPagesTest::TearDown();
        platform::Settings::shared().set("screen_width", platform::Json());
        platform::Settings::shared().set("screen_height", platform::Json());
    }
    // Saves the picture as ClassPages.<what>.<screen>.png, for example ClassPages.guide.320.png.
    // It checks that the width in pixels is twice the width in points (375 gives 750, 320 gives
    // 640). It uses EXPECT rather than ASSERT so that a bad picture does not stop the pictures
    // after it.
    QString shot(const char* what) {
        EXPECT_TRUE(picturesSettled());
        const QString path = driver.snapshotPng(QStringLiteral("ClassPages.%1.%2.png").arg(what, GetParam().name));
        const QImage image(path);
        EXPECT_EQ(image.width(), int(GetParam().width * 2)) << path.toStdString();
        return path;
    }
};

} // namespace

// One pass per screen over the video page, the catalogue, the image-and-text page and the guide
// page. Each part goes back to the root before the next part opens its page.
TEST_P(KYClassPagesSnapshotTest, TheClassPagesAsTheyShow) {
    const auto video = openClass(kFirstClass, kPlan);
    const auto videoPage = std::dynamic_pointer_cast<KYClassInfoVideoController>(video->page());
    ASSERT_TRUE(videoPage);
    shot("video-top");
    // Bringing row 0 of section 0 to the top gives the "records" picture.
    videoPage->tableView()->scrollToRowAtIndexPath(platform::IndexPath::forRow(0, 0),
                                                   platform::TableViewScrollPosition::Top);
    shot("video-records");

    // The offset goes back to the top and the window is laid out at once, so the title view's
    // section button is in place before the tap.
    videoPage->tableView()->setContentOffset(QPointF(0, 0));
    driver.window().layoutIfNeededNow();
    driver.tap(*videoPage->titleView()->sectionButton());
    driver.finishTransitions();
    const auto sheet = std::dynamic_pointer_cast<KYClassSectionController>(navigation->presentedViewController());
    ASSERT_TRUE(sheet);
    // The catalogue is pictured only after its rows have loaded.
    ASSERT_TRUE(waitUntil([&] { return !sheet->loading(); }));
    shot("catalogue");
    sheet->dismissController();
    driver.finishTransitions();
    // The catalogue is gone first, then the stack returns to its root without animation. Settling
    // the transitions leaves an empty stack for the next class.
    navigation->popToRoot(false);
    driver.finishTransitions();

    const auto image = openClass(kSecondClass, kPlan);
    const auto imagePage = std::dynamic_pointer_cast<KYClassInfoImageController>(image->page());
    ASSERT_TRUE(imagePage);
    const auto voice = driver.findAllByType<KYStructureAudioView>();
    ASSERT_FALSE(voice.empty());
    // Taps the first voice view found on the image-and-text page.
    driver.tap(*voice.front());
    // Each check moves the manual clock 0.05 s so the player can progress. A failed status is also
    // accepted, so the picture is taken even where the sound cannot play.
    ASSERT_TRUE(waitUntil([&] {
        driver.advance(0.05);
        const auto status = imagePage->players()->audioPlayer()->status();
        return status == KYAudioPlayerStatusPlaying || status == KYAudioPlayerStatusFailed;
    }));
    shot("image-voice");
    navigation->popToRoot(false);
    driver.finishTransitions();

    // The guide page is built directly from the guide id and the plan id and pushed without
    // animation. Its picture waits for its load and a fresh layout.
    const auto guide = std::make_shared<KYClassInfoGuideController>(qint64(kPlanGuide), qint64(kPlan));
    navigation->push(guide, false);
    ASSERT_TRUE(waitUntil([&] { return !guide->loading(); }));
    driver.window().layoutIfNeededNow();
    shot("guide");
}

// Two screens, 375 x 667 and 320 x 568 points. The name function gives the runs the suffixes
// "w375" and "w320".
INSTANTIATE_TEST_SUITE_P(Screens, KYClassPagesSnapshotTest,
                         ::testing::Values(Screen{"375", 375, 667}, Screen{"320", 320, 568}),
                         [](const ::testing::TestParamInfo<Screen>& info) {
                             return std::string("w") + info.param.name;
                         });

} // namespace ky_class_pages_snapshot_test
