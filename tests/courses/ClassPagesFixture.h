#pragma once

// What the tests of the class pages share: the embedded service with its
// sample plans and the mother signed in (ScreenFixture), a window
// driven on the manual clock whose root is a navigation stack, the
// first-use guide keys set or cleared as a test needs, and every analytics
// event and task-screen opener recorded.

#include "courses/KYClassGuideKeys.h"
#include "courses/KYClassInfoController.h"
#include "courses/KYClassInfoModel.h"
#include "kit/KYSchemeMap.h"
#include "kit/KYLoading.h"
#include "kit/KYViewController.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/RecordingAnalytics.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/ImageLoader.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/scroll/TableView.h"
#include "tests/courses/LocalCourseService.h"
#include "tests/support/UiDriver.h"
#include "tests/support/app/ScreenFixture.h"

#include <QStringList>

#include <algorithm>
#include <memory>

namespace class_pages {

// The sample plans of the class pages (see service/sample/SampleClassPages).
inline constexpr quint64 kPlan = 31;
inline constexpr quint64 kPlanGuide = 931;
inline constexpr quint64 kFirstClass = 401;     // video, nine records
inline constexpr quint64 kSecondClass = 402;    // image and text, voices and videos
inline constexpr quint64 kLongClass = 404;      // image and text, fifty items
inline constexpr quint64 kMaterialsClass = 405; // video, materials only
inline constexpr quint64 kFacelessClass = 407;  // learnt, no pictures
inline constexpr quint64 kEmptyGuidePlan = 32;
inline constexpr quint64 kEmptyGuide = 932;
inline constexpr quint64 kLoneClass = 414; // video, outside any plan

// A plain screen at the bottom of the stack, so pages can be popped to it.
class RootScreen : public KYViewController {
public:
    RootScreen() { setIsNeedLogin(false); }
};

class ClassPagesTest : public testing_support::ScreenFixture {
protected:
    void SetUp() override {
        useAppDays();
        ScreenFixture::SetUp();
        platform::Analytics::setShared(analytics);
        platform::ImageLoader::shared().purgeMemory();
        setGuideKeys(true, true, true);
        joinOneClass = KYSchemeMap::replaceForTesting<KYRoutes::JoinOneClass>(
            [this](const KYRoutes::JoinOneClass& route) -> std::shared_ptr<platform::ViewController> {
                opened << QStringLiteral("join %1").arg(route.model->courseID());
                return nullptr;
            });
        markDone = KYSchemeMap::replaceForTesting<KYRoutes::MarkClassDone>(
            [this](const KYRoutes::MarkClassDone& route) -> std::shared_ptr<platform::ViewController> {
                opened << QStringLiteral("done %1 %2").arg(route.courseID).arg(route.suiteID);
                return nullptr;
            });
        root = std::make_shared<RootScreen>();
        navigation = std::make_shared<platform::NavigationController>(root);
        driver.window().setRootViewController(navigation);
        driver.window().layoutIfNeededNow();
    }
    void TearDown() override {
        ScreenFixture::TearDown();
        setGuideKeys(false, false, false);
    }
    void releaseScreens() override {
        navigation.reset();
        root.reset();
        joinOneClass.reset();
        markDone.reset();
    }

    static void setGuideKeys(bool allClass, bool joinTask, bool finished) {
        auto& defaults = platform::UserDefaults::standard();
        const auto set = [&](const QString& key, bool on) {
            if (on) {
                defaults.setObject(platform::Json(key), key);
            } else {
                defaults.removeObjectForKey(key);
            }
        };
        set(KYClassGuideKeys::kAllClass, allClass);
        set(KYClassGuideKeys::kJoinTask, joinTask);
        set(KYClassGuideKeys::kFinished, finished);
    }

    // Pushes the class container and waits for its page.
    std::shared_ptr<KYClassInfoController> openClass(quint64 classID, quint64 seriesID) {
        auto container = std::make_shared<KYClassInfoController>(qint64(classID), qint64(seriesID));
        navigation->push(container, false);
        driver.window().layoutIfNeededNow();
        EXPECT_TRUE(testing_support::waitUntil([&] { return !container->loading(); }));
        driver.window().layoutIfNeededNow();
        return container;
    }

    // Waits until every picture on screen has arrived (or failed).
    bool picturesSettled() {
        return testing_support::waitUntilWithBackground([&] {
            driver.window().layoutIfNeededNow();
            for (const auto& view : driver.findAllByType<platform::ImageView>()) {
                if (view->isLoadingImage()) {
                    return false;
                }
            }
            return true;
        });
    }

    // Scrolls `table` so that `view`, inside it, shows near the top.
    void reveal(platform::TableView& table, const platform::View& view) {
        // In the table's bounds, which are its content's coordinates.
        const QRectF rect = view.convertRectTo(view.bounds(), &table);
        const double end = std::max(0.0, table.contentSize().height() - table.bounds().height());
        table.setContentOffset(QPointF(0, std::clamp(rect.top() - 80, 0.0, end)));
        driver.window().layoutIfNeededNow();
    }

    QStringList events() const {
        QStringList names;
        for (const auto& call : analytics->calls()) {
            if (call.method == QLatin1String("event")) {
                names << call.name;
            }
        }
        return names;
    }

    std::shared_ptr<platform::RecordingAnalytics> analytics = std::make_shared<platform::RecordingAnalytics>();
    std::shared_ptr<RootScreen> root;
    std::shared_ptr<platform::NavigationController> navigation;
    QStringList opened;
    // The task screens the pages open, told apart in `opened` instead.
    platform::Subscription joinOneClass;
    platform::Subscription markDone;
};

} // namespace class_pages
