// Every screen lays out from its own bounds. Each one a parent can reach
// (every view of the router's table, with the parameters a link would
// carry, and the screens that are only ever pushed or presented by other
// screens) is shown in a window of each phone size, against the local
// service with the sample family's mother signed in, and laid out; the one
// built at the first size is then taken to the other sizes and back. At
// every step no visible view may lie outside its parent (a scroll view's
// content aside), and no two visible controls side by side may overlap,
// unless the design says so below.
#include "courses/KYClassGuideKeys.h"
#include "courses/KYClassInfoModel.h"
#include "courses/KYClassSeriesLook.h"
#include "courses/KYSeriesCourseModel.h"
#include "kit/KYLoading.h"
#include "kit/KYSchemeMap.h"
#include "kit/KYViewController.h"
#include "kit/NSURLKYAdditions.h"
#include "home/KYHomeController.h"
#include "media/KYPhotoPicker.h"
#include "shell/KYAPNSController.h"
#include "shell/KYStartController.h"
#include "shell/KYTabBarController.h"
#include "tasks/KYJoinOneTaskController.h"
#include "tasks/KYJoinTaskController.h"
#include "tasks/KYTargetFinishedController.h"

#include "platform/foundation/AppInfo.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/Control.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/scroll/CollectionViewCell.h"
#include "platform/toolkit/scroll/ScrollView.h"
#include "platform/toolkit/scroll/TableViewCell.h"
#include "platform/toolkit/text/Label.h"
#include "tests/courses/LocalCourseService.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiDriver.h"
#include "tests/support/app/ScreensOpenedByScreens.h"
#include "tests/support/app/SignedInUser.h"

#include <gtest/gtest.h>

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace screen_resize_test {

using platform::Json;
using platform::NavigationController;
using platform::View;
using platform::ViewController;
using platform::Window;
using testing_support::UiDriver;

namespace {

struct PhoneSize {
    double width;
    double height;
    QString name() const { return QStringLiteral("%1x%2").arg(width).arg(height); }
};
// The size a screen is built at first, then the sizes it is taken to.
constexpr PhoneSize kFirstSize{375, 667};
constexpr PhoneSize kOtherSizes[] = {{320, 568}, {414, 896}};

// How far a frame may pass its parent's edge: a hairline drawn across the
// edge is the design of many rules and borders.
constexpr double kTolerance = 0.5;

// How a parent reaches a screen.
enum class Reached {
    Pushed,    // on a navigation stack, under its bar
    Presented, // over the screen that presents it
    Root,      // the window's root
};

// A screen under test: its name in the failure messages, how it is
// reached, and how it is made.
struct Screen {
    QString name;
    Reached reached;
    std::function<std::shared_ptr<ViewController>()> make;
    // Whether the screen is for a parent who has not signed in yet.
    bool signedOut = false;
    // Whether it starts loading the media engine, which the test lets
    // finish before it ends.
    bool playsMedia = false;
};

void PrintTo(const Screen& screen, std::ostream* out) {
    *out << screen.name.toStdString();
}

// A plain screen to push on and present from.
class BaseScreen : public KYViewController {
public:
    BaseScreen() { setIsNeedLogin(false); }
};

// What the design puts outside its parent, and why. Views are named as
// the messages name them: the class, or the class with its tag or text.
struct OutsideByDesign {
    QString what;
    QString parent;
    const char* reason;
};

const std::vector<OutsideByDesign>& outsideByDesign() {
    static const std::vector<OutsideByDesign> allowed = {
        {QStringLiteral("Label"), QStringLiteral("PictureAboveTitleButton"),
         "a picture button's title under its picture is as wide as its text, wider than a narrow button"},
        {QStringLiteral("Label"), QStringLiteral("StackedButton"),
         "a picture button's title under its picture is as wide as its text, wider than a narrow button"},
        {QStringLiteral("View"), QStringLiteral("KYHomeHeaderView"),
         "the spouse's panel waits mostly off the header's right edge, which clips it, until a swipe slides it in"},
        {QStringLiteral("Button"), QStringLiteral("KYHomeHeaderInfoView"),
         "the back panel's avatar sits 5 points left of its strip, unclipped"},
        {QStringLiteral("Label"), QStringLiteral("KYHomeHeaderInfoView"),
         "a block's figures run below the block, unclipped, as its two lines need"},
        {QStringLiteral("BadgeView"), QStringLiteral("Button"),
         "an unread count hangs over the top right corner of its button"},
        {QStringLiteral("CollectionView#1"), QStringLiteral("View"),
         "the photo browser's pages are a gap wider than the screen, the gap off its left edge, so that a page "
         "swiped in keeps its distance from the one going out"},
    };
    return allowed;
}

// Controls side by side that the design lays over each other, and why.
struct OverlapByDesign {
    QString one;
    QString other;
    const char* reason;
};

const std::vector<OverlapByDesign>& overlapByDesign() {
    static const std::vector<OverlapByDesign> allowed = {
        {QStringLiteral("Button \"加入亲子计划\""), QStringLiteral("Button"),
         "the class page's join button is a picture with a point that lies over the start of the mark-done button"},
        {QStringLiteral("TextField"), QStringLiteral("Button"),
         "the finish form's feeling row is one button over its field, which only shows the feeling"},
    };
    return allowed;
}

// The view's class, without the namespaces: "Button", "KYLoginView".
QString className(const View& view) {
    const char* mangled = typeid(view).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled : mangled);
    std::free(demangled);
    return name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
}

// How a message names a view: its class, its tag and its text.
QString describe(const View& view) {
    QString text = className(view);
    if (view.tag() != 0) {
        text += QStringLiteral("#%1").arg(view.tag());
    }
    QString shownText;
    if (const auto* label = dynamic_cast<const platform::Label*>(&view)) {
        shownText = label->text();
    } else if (const auto* button = dynamic_cast<const platform::Button*>(&view)) {
        shownText = button->currentTitle();
    }
    if (!shownText.isEmpty()) {
        text += QStringLiteral(" \"%1\"").arg(shownText.left(12));
    }
    return text;
}

QString rect(const QRectF& r) {
    return QStringLiteral("(%1, %2, %3 x %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

bool named(const QString& name, const View& view) {
    return name == describe(view) || name == className(view);
}

bool outsideAllowed(const View& view, const View& parent) {
    for (const OutsideByDesign& entry : outsideByDesign()) {
        if (named(entry.what, view) && named(entry.parent, parent)) {
            return true;
        }
    }
    return false;
}

bool overlapAllowed(const View& one, const View& other) {
    for (const OverlapByDesign& entry : overlapByDesign()) {
        if ((named(entry.one, one) && named(entry.other, other))
            || (named(entry.one, other) && named(entry.other, one))) {
            return true;
        }
    }
    return false;
}

// On screen: not hidden, not transparent, and of some size (a row folded
// to nothing, 0.01 high, shows nothing of what it holds).
bool shown(const View& view) {
    const QRectF frame = view.frame();
    return !view.isHidden() && view.alpha() > 0.01 && frame.width() >= 0.1 && frame.height() >= 0.1;
}

// What is wrong in the tree under `parent`, named by the path from the
// window.
void inspect(const View& parent, const QString& path, QStringList& problems) {
    const bool scrolls = dynamic_cast<const platform::ScrollView*>(&parent) != nullptr;
    const QRectF area = parent.bounds().adjusted(-kTolerance, -kTolerance, kTolerance, kTolerance);
    std::vector<const View*> controls;
    for (const auto& child : parent.subviews()) {
        if (!shown(*child)) {
            continue;
        }
        const QString childPath = path + QStringLiteral(" > ") + describe(*child);
        // A scroll view's content lies wherever the content is.
        if (!scrolls && !area.contains(child->frame()) && !outsideAllowed(*child, parent)) {
            problems << QStringLiteral("%1 %2 lies outside its parent's bounds %3")
                            .arg(childPath, rect(child->frame()), rect(parent.bounds()));
        }
        if (dynamic_cast<const platform::Control*>(child.get())) {
            controls.push_back(child.get());
        }
        inspect(*child, childPath, problems);
    }
    for (size_t i = 0; i < controls.size(); ++i) {
        for (size_t j = i + 1; j < controls.size(); ++j) {
            const QRectF both = controls[i]->frame() & controls[j]->frame();
            if (both.width() > kTolerance && both.height() > kTolerance
                && !overlapAllowed(*controls[i], *controls[j])) {
                problems << QStringLiteral("%1 > %2 %3 and %4 %5 overlap")
                                .arg(path, describe(*controls[i]), rect(controls[i]->frame()), describe(*controls[j]),
                                     rect(controls[j]->frame()));
            }
        }
    }
}

// Where every shown view is, by its path from the window (each step the
// view's class and its place, top to bottom, among its siblings of that
// class). Rows of lists are left out: which rows exist depends on how far
// a list has shown, and each lays out again as it comes back.
using Geometry = std::map<QString, QRectF>;

void measure(const View& parent, const QString& path, Geometry& geometry) {
    std::map<QString, std::vector<const View*>> byClass;
    for (const auto& child : parent.subviews()) {
        if (shown(*child) && !dynamic_cast<const platform::TableViewCell*>(child.get())
            && !dynamic_cast<const platform::CollectionViewCell*>(child.get())) {
            byClass[className(*child)].push_back(child.get());
        }
    }
    for (auto& [name, views] : byClass) {
        std::stable_sort(views.begin(), views.end(), [](const View* a, const View* b) {
            const QRectF fa = a->frame();
            const QRectF fb = b->frame();
            return fa.y() != fb.y() ? fa.y() < fb.y() : fa.x() < fb.x();
        });
        for (size_t i = 0; i < views.size(); ++i) {
            const QString childPath = path + QStringLiteral(" > ") + name + QStringLiteral("[%1]").arg(i);
            geometry[childPath] = views[i]->frame();
            measure(*views[i], childPath, geometry);
        }
    }
}

// Views that are where the same screen built at that size had them.
QStringList moved(const Geometry& built, const Geometry& now) {
    QStringList found;
    for (const auto& [path, frame] : built) {
        const auto there = now.find(path);
        if (there == now.end()) {
            continue;
        }
        const QRectF other = there->second;
        if (std::abs(frame.x() - other.x()) > kTolerance || std::abs(frame.y() - other.y()) > kTolerance
            || std::abs(frame.width() - other.width()) > kTolerance
            || std::abs(frame.height() - other.height()) > kTolerance) {
            found << QStringLiteral("%1 is at %2, not at %3 as when made at this size")
                         .arg(path, rect(other), rect(frame));
        }
    }
    return found;
}

// The routing parameters a link to each view carries (the sample plans'
// ids); views not named take none.
Json paramsFor(const QString& viewName) {
    static const std::map<QString, Json> params = {
        {QStringLiteral("proxy"),
         Json::object({{"url", NSURLKYAdditions::webURLWithPath(QStringLiteral("/account/use_agreement"))}})},
        {QStringLiteral("course_series"), Json::object({{"id", 31}})},
        {QStringLiteral("course_guide"), Json::object({{"id", 931}, {"sid", 31}})},
        {QStringLiteral("course_detail"), Json::object({{"id", 401}, {"sid", 31}})},
        {QStringLiteral("account_invited"), Json::object({{"id", 1}})},
    };
    const auto found = params.find(viewName);
    return found == params.end() ? Json::object() : found->second;
}

// `screen` at the root of a navigation stack of its own, as the task
// screens and the sign-in are presented.
std::shared_ptr<ViewController> inStack(const std::shared_ptr<ViewController>& screen) {
    return std::make_shared<NavigationController>(screen);
}

// The screen a link to the view opens, made from the link's parameters.
std::shared_ptr<ViewController> screenForView(const QString& viewName, const Json& params) {
    const auto found = KYSchemeMap::maps().find(viewName);
    if (found == KYSchemeMap::maps().end()) {
        return nullptr;
    }
    const KYSchemeMap::Factory factory = KYSchemeMap::factoryForClassName(found->second);
    return factory ? factory(params) : nullptr;
}

std::vector<Screen> screens() {
    std::vector<Screen> all;
    // Every view of the router's table, as a link opens it.
    for (const auto& [name, className] : KYSchemeMap::maps()) {
        const QString viewName = name;
        const bool modal = KYSchemeMap::openTypeWithViewName(viewName);
        all.push_back(Screen{className + QLatin1Char(' ') + viewName, modal ? Reached::Presented : Reached::Pushed,
                             [viewName, modal]() -> std::shared_ptr<ViewController> {
                                 auto screen = screenForView(viewName, paramsFor(viewName));
                                 return modal && screen ? inStack(screen) : screen;
                             },
                             // The sign-in opens for a parent who is not signed in.
                             viewName == QStringLiteral("login")});
    }
    // Registered screens as other screens open them (the roots, the task
    // screens with a class or a series to join), and a second class page;
    // then the screens no route opens.
    const auto join = [] {
        return KYBaseModel::withJSON<KYClassInfoModel>(Json::object(
            {{"course_info",
              Json::object({{"id", 401}, {"suite_id", 31}, {"course_name", "捏豆豆"}, {"player_role", "male"}})}}));
    };
    const auto series = [] {
        Json rows = Json::array();
        for (int n = 1; n <= 3; ++n) {
            rows.append(Json::object({{"id", 400 + n},
                                      {"course_pre", QStringLiteral("第%1课").arg(n)},
                                      {"course_name", QStringLiteral("课%1").arg(n)},
                                      {"duration", 10 + n},
                                      {"player_role", n == 2 ? "male" : "female"}}));
        }
        return KYBaseModel::withJSON<KYSeriesCourseModel>(Json::object(
            {{"course_info", Json::object({{"id", 31}, {"course_type", "suite"}, {"course_name", "轮流陪"}})},
             {"sub_courses", rows}}));
    };
    const std::vector<Screen> others = {
        {QStringLiteral("KYClassInfoController course_detail (pictures and text)"), Reached::Pushed,
         [] {
             return screenForView(QStringLiteral("course_detail"), Json::object({{"id", 402}, {"sid", 31}}));
         }},
        {QStringLiteral("KYTabBarController"), Reached::Root, [] { return std::make_shared<KYTabBarController>(); }},
        {QStringLiteral("KYStartController"), Reached::Root, [] { return std::make_shared<KYStartController>(); },
         true},
        {QStringLiteral("KYJoinOneTaskController"), Reached::Presented,
         [join] { return inStack(std::make_shared<KYJoinOneTaskController>(join())); }},
        {QStringLiteral("KYJoinTaskController"), Reached::Presented,
         [series] { return inStack(std::make_shared<KYJoinTaskController>(series())); }},
        {QStringLiteral("KYTargetFinishedController"), Reached::Presented,
         [] { return inStack(KYTargetFinishedController::initWithCourseID(401, 31)); }},
        {QStringLiteral("KYAPNSController"), Reached::Presented, [] { return KYAPNSController::create(); }},
        {QStringLiteral("KYPhotoPicker"), Reached::Presented,
         [] { return inStack(std::make_shared<KYPhotoPicker>()); }},
    };
    all.insert(all.end(), others.begin(), others.end());
    for (const testing_support::ScreenOpenedByAScreen& screen : testing_support::screensOpenedByScreens()) {
        const bool ownStack = screen.show == KYRoutes::Show::OwnStack;
        const auto make = screen.make;
        all.push_back(Screen{
            screen.name, screen.show == KYRoutes::Show::Push ? Reached::Pushed : Reached::Presented,
            ownStack ? std::function<std::shared_ptr<ViewController>()>([make] { return inStack(make()); }) : make,
            screen.signedOut, screen.playsMedia});
    }
    return all;
}

class ScreenResizeTest : public LocalCourseServiceTest, public ::testing::WithParamInterface<Screen> {
protected:
    void SetUp() override {
        LocalCourseServiceTest::SetUp();
        saved_ = platform::Settings::shared();
        // The first-use guides count as seen: each covers the window with
        // a mask of its own, and takes every tap.
        auto& defaults = platform::UserDefaults::standard();
        for (const QString& key : {KYClassGuideKeys::kAllClass, KYClassGuideKeys::kJoinTask,
                                   KYClassGuideKeys::kFinished, KYClassSeriesLook::kGuideKey}) {
            defaults.setObject(Json(key), key);
        }
        testing_support::markHomeGuideSeen();
        if (GetParam().signedOut) {
            testing_support::signOutLocally();
        }
    }
    void TearDown() override {
        if (GetParam().playsMedia) {
            EXPECT_TRUE(testing_support::waitForMediaEngine());
        }
        if (driver_) {
            driver_->window().setRootViewController(std::make_shared<ViewController>());
        }
        KYLoading::hideLoading();
        driver_.reset();
        platform::Scheduler::main().runUntilIdle();
        platform::Settings::shared() = saved_;
        LocalCourseServiceTest::TearDown();
    }

    // A window of that size, as on a phone of that size: the phone's own
    // screen says so too.
    Window& windowOf(PhoneSize size) {
        if (driver_) {
            driver_->window().setRootViewController(std::make_shared<ViewController>());
            driver_.reset();
            platform::Scheduler::main().runUntilIdle();
        }
        auto& settings = platform::Settings::shared();
        settings.set("screen_width", size.width);
        settings.set("screen_height", size.height);
        auto window = std::make_shared<Window>(platform::AppInfo::shared().screen());
        window->makeKeyAndVisible();
        driver_ = std::make_unique<UiDriver>(window);
        return *window;
    }

    // Shows the screen as a parent reaches it, and lets it settle: its
    // answers in, its loading overlay and notices gone.
    void show(const Screen& screen, Window& window) {
        auto made = screen.make();
        ASSERT_TRUE(made) << screen.name.toStdString() << " was not made";
        auto base = std::make_shared<BaseScreen>();
        switch (screen.reached) {
        case Reached::Root:
            window.setRootViewController(made);
            break;
        case Reached::Pushed:
            window.setRootViewController(std::make_shared<NavigationController>(base));
            window.layoutIfNeededNow();
            base->navigationController()->push(made, false);
            break;
        case Reached::Presented:
            window.setRootViewController(std::make_shared<NavigationController>(base));
            window.layoutIfNeededNow();
            base->presentViewController(made, true);
            break;
        }
        waitForAnswersAtRest();
    }

    // Three rounds of: the answers in and the loading overlay gone, then
    // what they started run out.
    void waitForAnswersAtRest() {
        for (int round = 0; round < 3; ++round) {
            ASSERT_TRUE(testing_support::waitUntilWithBackground([&] {
                driver_->window().layoutIfNeededNow();
                return KYLoading::sharedInstance()->superview() == nullptr;
            }));
            driver_->advance(1.5);
        }
        driver_->window().layoutIfNeededNow();
    }

    // Takes the shown screen to another size.
    void resize(PhoneSize size) {
        driver_->window().setScreenSize(QSizeF(size.width, size.height));
        driver_->window().layoutIfNeededNow();
        driver_->advanceAndLayOut(1.0);
    }

    Geometry geometry() const {
        Geometry measured;
        measure(driver_->window(), QStringLiteral("Window"), measured);
        return measured;
    }

    // Every problem of the window as it stands (and every view not where
    // the screen made at this size had it), as one message.
    std::string problems(const QString& when, const Geometry* built = nullptr) const {
        // A picture of every step for a person to look at, when asked for.
        if (!qEnvironmentVariableIsEmpty("KYLUM_UI_SNAPSHOTS")) {
            driver_->snapshotPng(QStringLiteral("ScreenResize-%1-%2.png").arg(GetParam().name, when).replace(' ', '_'));
        }
        QStringList found;
        inspect(driver_->window(), QStringLiteral("Window"), found);
        if (built) {
            found << moved(*built, geometry());
        }
        if (found.isEmpty()) {
            return {};
        }
        return (GetParam().name + QStringLiteral(" ") + when + QStringLiteral(":\n  ") + found.join("\n  "))
            .toStdString();
    }

private:
    platform::Settings saved_;
    std::unique_ptr<UiDriver> driver_;
};

TEST_P(ScreenResizeTest, BuiltAtEachSizeAndResizedNothingLiesOutsideItsParentOrOverItsNeighbour) {
    const Screen& screen = GetParam();
    // Made at each size.
    for (const PhoneSize size : {kOtherSizes[0], kOtherSizes[1], kFirstSize}) {
        SCOPED_TRACE(size.name().toStdString());
        show(screen, windowOf(size));
        if (const std::string found = problems(QStringLiteral("built at ") + size.name()); !found.empty()) {
            ADD_FAILURE() << found;
        }
    }
    // The one made at the first size, taken to the others and back, where
    // it is laid out as it was made.
    const Geometry built = geometry();
    for (const PhoneSize size : {kOtherSizes[0], kOtherSizes[1], kFirstSize}) {
        SCOPED_TRACE(size.name().toStdString());
        resize(size);
        const bool back = size.width == kFirstSize.width && size.height == kFirstSize.height;
        if (const std::string found = problems(QStringLiteral("resized to ") + size.name(), back ? &built : nullptr);
            !found.empty()) {
            ADD_FAILURE() << found;
        }
    }
}

std::string testName(const ::testing::TestParamInfo<Screen>& info) {
    std::string name;
    for (const QChar c : info.param.name) {
        if (c.isLetterOrNumber() && c.unicode() < 128) {
            name += char(c.unicode());
        } else if (!name.empty() && name.back() != '_') {
            name += '_';
        }
    }
    while (!name.empty() && name.back() == '_') {
        name.pop_back();
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryScreen, ScreenResizeTest, ::testing::ValuesIn(screens()), testName);

} // namespace

} // namespace screen_resize_test
