// Task management dragged by a finger, frame by frame, the whole way to the
// window's pixels at scale 2 (750x1334): the father's 52 weeks of tasks
// around today in the app's own service, paged in over loopback to both
// ends, every week opened, then the whole list dragged up and back down
// (pictures still placeholders).
// Compare with BM_QtDragScrollReference (TableBench.cpp) in the same run:
// bare Qt doing a drag's step by hand.
#include "tasks/KYAccompanyTaskController.h"

#include "accounts/KYAuthManager.h"
#include "frame/KYLoading.h"
#include "frame/KYUserInfo.h"
#include "platform/foundation/AppInfo.h"
#include "platform/foundation/DeviceClock.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Settings.h"
#include "platform/net/Reachability.h"
#include "platform/ui/core/Window.h"
#include "platform/ui/navigation/NavigationController.h"
#include "platform/ui/scroll/RefreshFooter.h"
#include "platform/ui/scroll/RefreshHeader.h"
#include "service/AccountEndpoints.h"
#include "service/AccountStore.h"
#include "service/CourseEndpoints.h"
#include "service/LocalService.h"
#include "service/ServiceDays.h"
#include "service/ServiceStore.h"
#include "support/FingerDrag.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

namespace {

using namespace platform;

constexpr int kWeeks = 52;
constexpr int kFrames = 6000;
const QString kToken = QStringLiteral("bench-task-weeks-token");
const QString kSecret = QStringLiteral("0123456789abcdefghijABCDEFGHIJ0123456789");

// Serves the loopback and the main queue until done() holds (or a minute).
bool runUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 60000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        Scheduler::main().runUntilIdle();
    }
    return true;
}

// The father's plan replaced by 52 weeks around today: four days a week,
// two classes a day, the past ones done.
bool seedWeeks(const QString& path, double now) {
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("task-weeks-seed"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            const quint64 father = AccountEndpoints::kFatherId;
            query.prepare(QStringLiteral("SELECT family_id FROM members WHERE user_id = ?"));
            query.addBindValue(father);
            const qint64 family = query.exec() && query.next() ? query.value(0).toLongLong() : 0;
            std::vector<qint64> classes;
            QSqlQuery list(QStringLiteral("SELECT id FROM classes WHERE suite_id IS NOT NULL ORDER BY id LIMIT 8"), db);
            while (list.next()) {
                classes.push_back(list.value(0).toLongLong());
            }
            ok = family != 0 && !classes.empty() && db.transaction();
            QSqlQuery wipe(db);
            wipe.prepare(QStringLiteral("DELETE FROM tasks WHERE assigned_to = ?"));
            wipe.addBindValue(father);
            ok = ok && wipe.exec();
            const qint64 firstWeek = service_days::weekStart(now) - qint64(kWeeks / 2) * 7 * service_days::kDay;
            for (int week = 0; ok && week < kWeeks; ++week) {
                for (int day = 0; ok && day < 7; day += 2) {
                    const qint64 start = firstWeek + (qint64(week) * 7 + day) * service_days::kDay;
                    for (int k = 0; ok && k < 2; ++k) {
                        QSqlQuery insert(db);
                        insert.prepare(QStringLiteral(
                            "INSERT INTO tasks (family_id, class_id, suite_id, schedule_day, assigned_by, assigned_to,"
                            " status, created_at) VALUES (?, ?, (SELECT suite_id FROM classes WHERE id = ?), ?, ?, ?,"
                            " ?, ?)"));
                        const qint64 classId = classes[std::size_t(week + day + k) % classes.size()];
                        for (const QVariant& value :
                             {QVariant(family), QVariant(classId), QVariant(classId), QVariant(start),
                              QVariant(k == 0 ? father : AccountEndpoints::kMotherId), QVariant(father),
                              QVariant(start < now ? QStringLiteral("finished") : QStringLiteral("pending")),
                              QVariant(now)}) {
                            insert.addBindValue(value);
                        }
                        ok = insert.exec();
                    }
                }
            }
            ok = ok && db.commit();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("task-weeks-seed"));
    return ok;
}

void BM_TaskWeeksDragScroll(benchmark::State& state) {
    Scheduler::main().useManualClock(DeviceClock::now());
    net::Reachability::shared().setStatusForTesting(net::Reachability::Status::ReachableViaWiFi);
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/service.sqlite");
    LocalService service;
    const double now = service.now();
    {
        auto store = ServiceStore::open(path, now);
        if (!store.ok() || !(*store)->accounts().addGrant(AccountEndpoints::kFatherId, kToken, "bench-refresh",
                                                          now + 86400)) {
            state.SkipWithError("the store did not open");
            return;
        }
    }
    if (!seedWeeks(path, now)) {
        state.SkipWithError("the weeks could not be seeded");
        return;
    }
    auto accounts = AccountEndpoints::install(service);
    accounts->setClientSecret(kSecret);
    auto opened = ServiceStore::open(path, now);
    if (!opened.ok()) {
        state.SkipWithError("the store did not open again");
        return;
    }
    auto courses = CourseEndpoints::install(service, accounts, std::shared_ptr<ServiceStore>(std::move(opened).value()));
    auto& settings = Settings::shared();
    settings.set(KYAuthManager::kClientSecretSetting, kSecret);
    settings.set("service_base_url", service.baseUrl());
    // The pictures stay placeholders, as in the home table's drag: the
    // service here shares the main thread and would draw each one there.
    settings.set("image_base_url", service.baseUrl() + QStringLiteral("/no-pictures"));
    KYAuthManager::install();
    KYUserInfo::sharedUserInfo().saveUserInfo(Json::object({{"id", qint64(AccountEndpoints::kFatherId)},
                                                            {"gender", "male"},
                                                            {"filled_up_profile", true},
                                                            {"couple_info", Json::object({{"id", qint64(AccountEndpoints::kMotherId)}})},
                                                            {"token_type", "Bearer"},
                                                            {"access_token", kToken},
                                                            {"refresh_token", "bench-refresh"},
                                                            {"expires_in", qint64(now + 86400)}}));

    auto window = std::make_shared<Window>(ScreenMetrics{375, 667, 2});
    auto screen = std::make_shared<KYAccompanyTaskController>();
    window->setRootViewController(std::make_shared<NavigationController>(screen));
    window->layoutIfNeededNow();
    auto table = screen->myTableView();
    bool paged = runUntil([&] { return !screen->loading() && !screen->myTasks().empty(); });
    while (paged && !table->refreshHeader()->isHidden()) {
        screen->loadPrev();
        paged = runUntil([&] { return !screen->loading(); });
    }
    while (paged && !table->refreshFooter()->isHidden()) {
        screen->loadNext();
        paged = runUntil([&] { return !screen->loading(); });
    }
    if (!paged || screen->myTasks().size() != std::size_t(kWeeks)) {
        state.SkipWithError("the weeks did not all load");
        return;
    }
    for (const auto& week : screen->myTasks()) {
        week->expand = true;
    }
    table->reloadData();
    KYLoading::hideLoading();
    window->layoutIfNeededNow();

    QImage backing(QSize(750, 1334), QImage::Format_ARGB32_Premultiplied);
    backing.setDevicePixelRatio(2);
    backing.fill(Qt::transparent);
    bench::FrameStats stats;
    double deepest = 0;
    {
        bench::FingerDrag drag(*window, backing, {.x = 180, .low = 600, .high = 150, .step = 10});
        bool up = true;
        const double bottom = table->contentSize().height() - table->bounds().height();
        for (auto _ : state) {
            const double offset = table->contentOffset().y();
            deepest = std::max(deepest, offset);
            if (up && offset >= bottom - 1) {
                up = false;
            } else if (!up && offset <= 0) {
                up = true;
            }
            drag.frame(up ? bench::FingerDrag::Direction::Up : bench::FingerDrag::Direction::Down, stats);
        }
    }
    stats.report(state);
    state.counters["weeks"] = double(screen->myTasks().size());
    state.counters["content_height"] = table->contentSize().height();
    state.counters["max_offset_reached"] = deepest;
    window->setRootViewController(nullptr);
    Scheduler::main().runUntilIdle();
    KYUserInfo::sharedUserInfo().reset();
}
BENCHMARK(BM_TaskWeeksDragScroll)->Iterations(kFrames)->Unit(benchmark::kMillisecond);

} // namespace
