// Every screen the router opens that draws its own back arrow in place of
// the navigation bar's, walked in a real window against the local service:
// Escape, Alt+Left and the mouse's back button each leave it as a tap on
// its arrow does. The screens come from the router's table, so a new one is
// walked as soon as it is registered; a view whose screen shows nothing
// when opened bare gets its parameters, and any further step, from
// kFixtures.
#include "courses/KYClassGuideKeys.h"
#include "courses/KYClassInfoController.h"
#include "courses/KYClassInfoVideoController.h"
#include "kit/KYLoading.h"
#include "kit/KYSchemeMap.h"
#include "kit/KYSchemeUrl.h"
#include "kit/KYViewController.h"
#include "media/KYPlayerControl.h"
#include "media/KYPlayerController.h"
#include "media/KYPlayerLook.h"
#include "media/KYPlayerView.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/Analytics.h"
#include "platform/testing/RecordingAnalytics.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/core/Device.h"
#include "platform/toolkit/core/WindowHost.h"
#include "platform/toolkit/navigation/NavigationBar.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiDriver.h"
#include "tests/support/WaysBack.h"
#include "tests/support/app/ScreenFixture.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <typeinfo>
#include <vector>

namespace own_back_arrow_walk_test {

using platform::Json;
using platform::NavigationController;
using platform::ViewController;
using testing_support::waitUntil;
using testing_support::WayBack;

namespace {

// The pictures of the app's back arrows.
const QStringList kBackArrowPictures = {KYViewController::kBackImageName,
                                        QString::fromLatin1(KYPlayerLook::kBackImage)};

// A plain screen at the bottom of the stack, so that the screens opened
// over it can leave.
class RootScreen : public KYViewController {
public:
    RootScreen() { setIsNeedLogin(false); }
};

class OwnBackArrowWalkTest;

// How one screen is opened: its view's parameters, and what follows once
// it is on screen.
struct Fixture {
    const char* name;
    Json params;
    std::function<void(OwnBackArrowWalkTest&)> then;
};

class OwnBackArrowWalkTest : public testing_support::ScreenFixture {
public:
    using ScreenFixture::driver;

    // Where the person stands: the stack's screens, what is presented over
    // it, and which way the window is turned.
    struct Place {
        QStringList stack;
        QStringList presented;
        QSizeF window;
        bool operator==(const Place&) const = default;
    };

    void SetUp() override {
        useAppDays();
        ScreenFixture::SetUp();
        platform::Analytics::setShared(std::make_shared<platform::RecordingAnalytics>());
        setClassGuidesSeen(true);
        root = std::make_shared<RootScreen>();
        navigation = std::make_shared<NavigationController>(root);
        driver.window().setRootViewController(navigation);
        driver.window().layoutIfNeededNow();
    }
    void TearDown() override {
        ScreenFixture::TearDown();
        platform::Device::current().resetForTesting();
        setClassGuidesSeen(false);
    }
    void releaseScreens() override {
        navigation.reset();
        root.reset();
    }

    static void setClassGuidesSeen(bool seen) {
        auto& defaults = platform::UserDefaults::standard();
        for (const QString& key :
             {KYClassGuideKeys::kAllClass, KYClassGuideKeys::kJoinTask, KYClassGuideKeys::kFinished}) {
            if (seen) {
                defaults.setObject(Json(key), key);
            } else {
                defaults.removeObjectForKey(key);
            }
        }
    }

    // Opens the view through the router over the root screen, as a link
    // does, and waits for what it loads.
    void open(const QString& viewName, const Fixture& fixture) {
        Json target = fixture.params;
        target.set(QStringLiteral("view"), viewName);
        KYSchemeUrl::sharedInstance().openSchemeUrl(target, root);
        driver.finishTransitions();
        ASSERT_TRUE(waitUntil([&] {
            driver.advance(0.05);
            return KYLoading::sharedInstance()->window() == nullptr;
        }));
        driver.finishTransitions();
        if (fixture.then) {
            fixture.then(*this);
        }
    }

    // Back to the root screen alone, upright.
    void leave() {
        if (navigation->presentedViewController()) {
            navigation->dismissViewController(false);
        }
        navigation->popToRoot(false);
        navigation->setNavigationBarHidden(false, false);
        platform::Device::current().setOrientation(platform::DeviceOrientation::Portrait);
        driver.finishTransitions();
    }

    Place place() const {
        Place here;
        for (const auto& screen : navigation->viewControllers()) {
            here.stack << className(*screen);
        }
        for (auto shown = navigation->presentedViewController(); shown; shown = shown->presentedViewController()) {
            here.presented << className(*shown);
        }
        here.window = driver.window().bounds().size();
        return here;
    }

    // The back arrows the front screen shows, other than a navigation
    // bar's own back button.
    std::vector<std::shared_ptr<platform::Button>> ownArrows() const {
        std::shared_ptr<ViewController> front = navigation;
        while (auto presented = front->presentedViewController()) {
            front = presented;
        }
        const platform::View* frontView = front->view().get();
        std::vector<std::shared_ptr<platform::Button>> arrows;
        for (const auto& button : driver.findAllByType<platform::Button>()) {
            if (!button->isDescendantOf(frontView) || !shown(*button) || isBarBackButton(*button)) {
                continue;
            }
            for (const QString& picture : kBackArrowPictures) {
                if (button->currentImage() == platform::Image::named(picture)) {
                    arrows.push_back(button);
                }
            }
        }
        return arrows;
    }

    static QString className(const ViewController& screen) { return KYViewController::classNameOf(typeid(screen)); }
    static bool shown(const platform::View& view) {
        for (const platform::View* v = &view; v; v = v->superview().get()) {
            if (v->isHidden() || v->alpha() <= 0) {
                return false;
            }
        }
        return view.window() != nullptr;
    }
    static bool isBarBackButton(const platform::Button& button) {
        for (const platform::View* v = &button; v; v = v->superview().get()) {
            if (const auto* bar = dynamic_cast<const platform::NavigationBar*>(v)) {
                return bar->backButton().get() == &button;
            }
        }
        return false;
    }

    std::shared_ptr<RootScreen> root;
    std::shared_ptr<NavigationController> navigation;
};

void PrintTo(const OwnBackArrowWalkTest::Place& place, std::ostream* out) {
    *out << "stack [" << place.stack.join(", ").toStdString() << "], presented ["
         << place.presented.join(", ").toStdString() << "], window " << place.window.width() << "x"
         << place.window.height();
}

// The sample plan's classes (see service/sample/SampleClassPages).
constexpr int kPlan = 31;
constexpr int kVideoClass = 401;
constexpr int kImageClass = 402;

// The video class's player, playing, turned to full screen by its button.
void enterFullScreen(OwnBackArrowWalkTest& walk) {
    const auto container = std::dynamic_pointer_cast<KYClassInfoController>(walk.navigation->topViewController());
    ASSERT_TRUE(container);
    const auto page = std::dynamic_pointer_cast<KYClassInfoVideoController>(container->page());
    ASSERT_TRUE(page);
    walk.driver.tap(*page->videoCover());
    const auto player = page->playController();
    ASSERT_TRUE(player);
    ASSERT_TRUE(waitUntil([&] {
        walk.driver.advance(0.05);
        return player->playerView()->isPlaying();
    })) << "the sample video plays";
    const auto view = player->playerView();
    if (view->isBarHide()) {
        walk.driver.tap(*view);
        walk.driver.advance(KYPlayerLook::kControlsFadeSeconds);
    }
    walk.driver.tap(*view->videoControl()->fullButton());
    walk.driver.finishTransitions();
    ASSERT_TRUE(player->fullScreenController());
}

// What a screen needs to show anything; every other view is opened with
// kBareParams.
const Json kBareParams = Json::object({{"id", "1"}, {"sid", "1"}, {"url", "https://example.com"}});
const std::map<QString, std::vector<Fixture>> kFixtures = {
    {QStringLiteral("course_detail"),
     {
         {"video class", Json::object({{"id", kVideoClass}, {"sid", kPlan}}), {}},
         {"video class in full screen", Json::object({{"id", kVideoClass}, {"sid", kPlan}}), enterFullScreen},
         {"image-and-text class", Json::object({{"id", kImageClass}, {"sid", kPlan}}), {}},
     }},
};

} // namespace

TEST_F(OwnBackArrowWalkTest, EveryWayBackLeavesAScreenWithItsOwnArrowAsTheArrowDoes) {
    platform::WindowHost host(driver.sharedWindow());
    QStringList walked;
    for (const auto& view : KYSchemeMap::maps()) {
        const QString& viewName = view.first;
        const auto found = kFixtures.find(viewName);
        const std::vector<Fixture> fixtures =
            found != kFixtures.end() ? found->second : std::vector<Fixture>{{"bare", kBareParams, {}}};
        for (const Fixture& fixture : fixtures) {
            SCOPED_TRACE(viewName.toStdString() + ", " + fixture.name);
            const auto openIt = [&] {
                leave();
                open(viewName, fixture);
                return place();
            };
            const Place opened = openIt();
            if (HasFatalFailure()) {
                return;
            }
            const auto arrows = ownArrows();
            if (arrows.empty()) {
                continue; // the bar's back button, walked with the navigation stack
            }
            ASSERT_EQ(arrows.size(), 1u) << "one arrow to tap";
            walked << QStringLiteral("%1 (%2)").arg(viewName, QString::fromLatin1(fixture.name));

            driver.tap(*arrows.front());
            driver.finishTransitions();
            const Place left = place();
            EXPECT_NE(left, opened) << "the arrow leaves the screen";

            for (const WayBack& way : testing_support::kWaysBack) {
                SCOPED_TRACE(way.name);
                ASSERT_EQ(openIt(), opened);
                way.use(host);
                driver.finishTransitions();
                EXPECT_EQ(place(), left);
            }
        }
    }
    leave();
    // The walk saw the screens known to draw their own arrow; new ones add
    // to the list.
    for (const char* known : {"me (bare)", "course_detail (video class)", "course_detail (video class in full screen)",
                              "course_detail (image-and-text class)"}) {
        EXPECT_TRUE(walked.contains(QString::fromLatin1(known)))
            << known << " not walked; walked: " << walked.join(", ").toStdString();
    }
}

} // namespace own_back_arrow_walk_test
