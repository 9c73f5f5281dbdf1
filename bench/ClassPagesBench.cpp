// Opening a class, from the push to the first complete frame at scale 2
// (750x1334): the class container asks the app's own local service (over
// loopback, the mother signed in) for the detail and shows the video class
// page, or the image-and-text page of a fifty-item body; the pictures are in
// the image loader's cache from a first opening. The reference, measured
// the same way in the same run: the home screen opened from its answer
// (no cache file). Reported: p50 and p99 of each, in milliseconds.
#include "accounts/KYAuthManager.h"
#include "courses/KYClassGuideKeys.h"
#include "courses/KYClassInfoController.h"
#include "frame/KYCommonData.h"
#include "frame/KYLoading.h"
#include "frame/KYUserInfo.h"
#include "frame/KYViewController.h"
#include "home/KYHomeCache.h"
#include "home/KYHomeController.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Settings.h"
#include "platform/net/Reachability.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/core/Window.h"
#include "platform/ui/navigation/NavigationController.h"
#include "service/AccountEndpoints.h"
#include "service/CourseEndpoints.h"
#include "service/LocalService.h"
#include "service/ServiceStore.h"
#include "support/FrameStats.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

using namespace platform;

constexpr quint64 kPlan = 31;
constexpr quint64 kVideoClass = 401;
constexpr quint64 kLongClass = 404;
constexpr int kOpenings = 40;
const QString kAccessToken = QStringLiteral("bench0000000000000000000000000000000000a");
const QString kRefreshToken = QStringLiteral("bench0000000000000000000000000000000000r");

class NoLogin : public KYViewController {
public:
    NoLogin() { setIsNeedLogin(false); }
};

// The service, its sample store and the signed-in mother, once for the run.
struct SignedInService {
    QTemporaryDir folder;
    LocalService service;
    std::shared_ptr<AccountEndpoints> accounts = AccountEndpoints::install(service);
    std::shared_ptr<CourseEndpoints> courses;

    SignedInService() {
        auto opened = ServiceStore::open(folder.path() + QStringLiteral("/service.sqlite"), service.now());
        if (!opened.ok()) {
            qFatal("bench: the store could not be opened: %s", qPrintable(opened.error().message));
        }
        std::shared_ptr<ServiceStore> store(std::move(opened).value());
        store->accounts().addGrant(AccountEndpoints::kMotherId, kAccessToken, kRefreshToken,
                                   service.now() + 365 * 24 * 3600.0);
        courses = CourseEndpoints::install(service, accounts, store);
        Settings::shared().set("service_base_url", service.baseUrl());
        Settings::shared().set("image_base_url", service.baseUrl() + CourseEndpoints::kPicturesFolder);
        net::Reachability::shared().setStatusForTesting(net::Reachability::Status::ReachableViaWiFi);
        KYCommonData::shareInstance().setServerTimestampOffset(0);
        KYAuthManager::install();
        KYUserInfo::sharedUserInfo().saveUserInfo(Json::object({{"token_type", "Bearer"},
                                                                {"access_token", kAccessToken},
                                                                {"refresh_token", kRefreshToken},
                                                                {"expires_in", qint64(service.now()) + 365 * 24 * 3600},
                                                                {"id", qint64(AccountEndpoints::kMotherId)}}));
        // No first-use guide over the pages.
        for (const QString& key : {KYClassGuideKeys::kAllClass, KYClassGuideKeys::kJoinTask,
                                   KYClassGuideKeys::kFinished, KYHomeController::kGuideKey}) {
            KYClassGuideKeys::store(key, key);
        }
    }
};

SignedInService& signedIn() {
    static SignedInService service;
    return service;
}

bool picturesLoading(const View& view) {
    if (const auto* image = dynamic_cast<const ImageView*>(&view); image && image->isLoadingImage()) {
        return true;
    }
    for (const auto& sub : view.subviews()) {
        if (picturesLoading(*sub)) {
            return true;
        }
    }
    return false;
}

// Pushes screens made by `make` onto a stack in a window and times each
// until `ready` and a painted frame; the first opening fills the caches.
void openings(benchmark::State& state, const std::function<std::shared_ptr<ViewController>()>& make,
              const std::function<bool(ViewController&)>& ready) {
    signedIn();
    auto window = std::make_shared<Window>(ScreenMetrics{375, 667, 2});
    auto navigation = std::make_shared<NavigationController>(std::make_shared<NoLogin>());
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    window->layoutIfNeededNow();
    QImage backing(QSize(750, 1334), QImage::Format_ARGB32_Premultiplied);
    backing.setDevicePixelRatio(2);
    const auto openOnce = [&] {
        auto screen = make();
        navigation->push(screen, false);
        for (;;) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            Scheduler::main().runUntilIdle();
            window->layoutIfNeededNow();
            if (ready(*screen) && !picturesLoading(*window)) {
                break;
            }
        }
        backing.fill(Qt::white);
        window->paintUpdate(backing);
    };
    const auto close = [&] {
        navigation->popToRoot(false);
        KYLoading::hideLoading();
        Scheduler::main().runUntilIdle();
        QCoreApplication::processEvents();
    };
    openOnce();
    close();
    bench::FrameStats stats;
    for (auto _ : state) {
        {
            auto sample = stats.sample();
            openOnce();
        }
        state.PauseTiming();
        close();
        state.ResumeTiming();
    }
    stats.report(state);
    window->setRootViewController(nullptr);
    Scheduler::main().runUntilIdle();
}

void openClass(benchmark::State& state, quint64 classID) {
    openings(
        state, [classID] { return std::make_shared<KYClassInfoController>(qint64(classID), qint64(kPlan)); },
        [](ViewController& screen) {
            auto& container = static_cast<KYClassInfoController&>(screen);
            return !container.loading() && container.page();
        });
}

void BM_OpenHomeScreenReference(benchmark::State& state) {
    openings(
        state,
        [] {
            KYHomeCache::remove();
            return std::make_shared<KYHomeController>();
        },
        [](ViewController& screen) {
            auto& home = static_cast<KYHomeController&>(screen);
            return !home.loading() && home.model();
        });
}
BENCHMARK(BM_OpenHomeScreenReference)->Iterations(kOpenings)->Unit(benchmark::kMillisecond);

void BM_OpenVideoClassPage(benchmark::State& state) {
    openClass(state, kVideoClass);
}
BENCHMARK(BM_OpenVideoClassPage)->Iterations(kOpenings)->Unit(benchmark::kMillisecond);

void BM_OpenFiftyItemImageAndTextPage(benchmark::State& state) {
    openClass(state, kLongClass);
}
BENCHMARK(BM_OpenFiftyItemImageAndTextPage)->Iterations(kOpenings)->Unit(benchmark::kMillisecond);

} // namespace
