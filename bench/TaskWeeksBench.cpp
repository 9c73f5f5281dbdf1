// Task management dragged by a finger, frame by frame, the whole way to the
// window's pixels at scale 2 (750x1334): the father's 52 weeks of tasks
// around today in the app's own service, paged in over loopback to both
// ends, every week opened, then the whole list dragged up and back down
// (pictures still placeholders), once the notices of the paging have gone.
// The reference, BM_TaskWeeksDragReference, is bare Qt drawing the same
// rows by hand as cheaply as it can: the list's pixels moved by the step,
// the uncovered strip painted from texts laid out once and pictures
// already at their device size, and the indicator drawn again.
// BM_TaskWeeksDragInTurns measures the two in turns within one run
// (measureInTurns), a stroke of each at a time.
#include "tasks/KYAccompanyTaskController.h"

#include "accounts/KYAuthManager.h"
#include "kit/KYLoading.h"
#include "kit/KYUserInfo.h"
#include "kit/UIViewControllerKYHUD.h"
#include "platform/foundation/AppInfo.h"
#include "platform/foundation/DeviceClock.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Settings.h"
#include "platform/net/Reachability.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/scroll/RefreshFooter.h"
#include "platform/toolkit/scroll/RefreshHeader.h"
#include "service/accounts/AccountEndpoints.h"
#include "service/accounts/AccountStore.h"
#include "service/courses/CourseEndpoints.h"
#include "service/server/LocalService.h"
#include "service/ServiceDays.h"
#include "service/store/ServiceStore.h"
#include "support/BlitScroll.h"
#include "support/FingerDrag.h"
#include "support/Measure.h"
#include "tasks/KYAccompanyTaskLook.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/text/Font.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStaticText>
#include <QTemporaryDir>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

namespace {

using namespace platform;

constexpr int kWeeks = 52;
// KYLUM_BENCH_FRAMES=<n> drags for fewer frames (to profile one stroke).
const int kFrames = [] {
    const int asked = qEnvironmentVariableIntValue("KYLUM_BENCH_FRAMES");
    return asked > 0 ? asked : 6000;
}();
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

// Task management on the father's 52 weeks, paged in, every week open, and
// a finger on its list: frame() drags it a step, up to its end and back.
class TaskWeeksOnScreen {
public:
    static constexpr bench::FingerDrag::Stroke kStroke{.x = 180, .low = 600, .high = 150, .step = 10};

    // Null, with `error` said, when the set-up fails.
    static std::unique_ptr<TaskWeeksOnScreen> open(QString& error) {
        std::unique_ptr<TaskWeeksOnScreen> opened(new TaskWeeksOnScreen());
        error = opened->setUp();
        return error.isEmpty() ? std::move(opened) : nullptr;
    }

    ~TaskWeeksOnScreen() {
        drag_.reset();
        if (window_) {
            window_->setRootViewController(nullptr);
        }
        Scheduler::main().runUntilIdle();
        KYUserInfo::sharedUserInfo().reset();
    }
    TaskWeeksOnScreen(const TaskWeeksOnScreen&) = delete;
    TaskWeeksOnScreen& operator=(const TaskWeeksOnScreen&) = delete;

    // One frame of the finger's drag, timed into `stats`.
    void frame(bench::FrameStats& stats) { drag_->frame(stats); }

    void report(benchmark::State& state) const {
        drag_->report(state);
        state.counters["weeks"] = double(screen_->myTasks().size());
        const QRectF list = table_->convertRectTo(table_->bounds(), nullptr);
        state.counters["list_top"] = list.top();
        state.counters["list_height"] = list.height();
    }

private:
    TaskWeeksOnScreen() = default;

    QString setUp() {
        Scheduler::main().useManualClock(DeviceClock::now());
        net::Reachability::shared().setStatusForTesting(net::Reachability::Status::ReachableViaWiFi);
        const QString path = folder_.path() + QStringLiteral("/service.sqlite");
        const double now = service_.now();
        {
            auto store = ServiceStore::open(path, now);
            if (!store.ok()
                || !(*store)->accounts().addGrant(AccountEndpoints::kFatherId, kToken, "bench-refresh", now + 86400)) {
                return QStringLiteral("the store did not open");
            }
        }
        if (!seedWeeks(path, now)) {
            return QStringLiteral("the weeks could not be seeded");
        }
        accounts_ = AccountEndpoints::install(service_);
        accounts_->setClientSecret(kSecret);
        auto opened = ServiceStore::open(path, now);
        if (!opened.ok()) {
            return QStringLiteral("the store did not open again");
        }
        courses_ =
            CourseEndpoints::install(service_, accounts_, std::shared_ptr<ServiceStore>(std::move(opened).value()));
        auto& settings = Settings::shared();
        settings.set(KYAuthManager::kClientSecretSetting, kSecret);
        settings.set("service_base_url", service_.baseUrl());
        // The pictures stay placeholders, as in the home table's drag: the
        // service here shares the main thread and would draw each one there.
        settings.set("image_base_url", service_.baseUrl() + QStringLiteral("/no-pictures"));
        KYAuthManager::install();
        KYUserInfo::sharedUserInfo().saveUserInfo(
            Json::object({{"id", qint64(AccountEndpoints::kFatherId)},
                          {"gender", "male"},
                          {"filled_up_profile", true},
                          {"couple_info", Json::object({{"id", qint64(AccountEndpoints::kMotherId)}})},
                          {"token_type", "Bearer"},
                          {"access_token", kToken},
                          {"refresh_token", "bench-refresh"},
                          {"expires_in", qint64(now + 86400)}}));

        window_ = std::make_shared<Window>(ScreenMetrics{375, 667, 2});
        screen_ = std::make_shared<KYAccompanyTaskController>();
        window_->setRootViewController(std::make_shared<NavigationController>(screen_));
        window_->layoutIfNeededNow();
        table_ = screen_->myTableView();
        bool paged = runUntil([&] { return !screen_->loading() && !screen_->myTasks().empty(); });
        while (paged && !table_->refreshHeader()->isHidden()) {
            screen_->loadPrev();
            paged = runUntil([&] { return !screen_->loading(); });
        }
        while (paged && !table_->refreshFooter()->isHidden()) {
            screen_->loadNext();
            paged = runUntil([&] { return !screen_->loading(); });
        }
        if (!paged || screen_->myTasks().size() != std::size_t(kWeeks)) {
            return QStringLiteral("the weeks did not all load");
        }
        for (const auto& week : screen_->myTasks()) {
            week->expand = true;
        }
        table_->reloadData();
        KYLoading::hideLoading();
        // The loading overlay fades out over a moment, and the notice that
        // paging to both ends at once put up ("no more tasks") shows for its
        // time and fades too: the drag is timed once they have gone, as a
        // parent's drag would start on the loaded list (timed during the
        // fades, its frames repaint the rows under them too, which the
        // reference never draws).
        Scheduler::main().advance(UIViewControllerKYHUD::kDefaultDuration + 1.0);
        window_->layoutIfNeededNow();

        drag_.emplace(*window_, table_, kStroke);
        return {};
    }

    QTemporaryDir folder_;
    LocalService service_;
    std::shared_ptr<AccountEndpoints> accounts_;
    std::shared_ptr<CourseEndpoints> courses_;
    std::shared_ptr<Window> window_;
    std::shared_ptr<KYAccompanyTaskController> screen_;
    std::shared_ptr<TableView> table_;
    std::optional<bench::ListDrag> drag_;
};

void BM_TaskWeeksDragScroll(benchmark::State& state) {
    QString error;
    auto screen = TaskWeeksOnScreen::open(error);
    if (!screen) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    bench::measureFrames(state, *screen);
    screen->report(state);
}
BENCHMARK(BM_TaskWeeksDragScroll)->Iterations(kFrames)->Unit(benchmark::kMillisecond);

// The same 52 weeks by hand in bare Qt, in the list's place on the screen
// (below the bar and the tabs): each week its header, then four days of a
// day row and two task rows; the past weeks' tasks done, every second task
// handed over by the mother.
class TaskWeeksByHand {
public:
    static constexpr double kScale = 2;
    static constexpr double kWidth = 375;
    // Where the list sits on the screen (BM_TaskWeeksDragScroll reports it).
    static constexpr QRectF kList{0, 133, kWidth, 534};

    TaskWeeksByHand() {
        namespace Look = KYAccompanyTaskLook;
        const QImage placeholder = pixels(Look::Task::kPlaceholder, Look::Task::kPictureSize);
        const QImage doneIcon = pixels(Look::Task::kDoneIcon, Look::Task::kDoneIconSize);
        const QImage mum = pixels("icon_mum", Look::Task::kAssignerIconSize);
        const QImage open = pixels(Look::Header::kOpenIcon, Look::Header::kTriangleSize);
        const QImage closed = pixels(Look::Header::kClosedIcon, Look::Header::kTriangleSize);
        const QColor title = QColor::fromRgb(Look::kTitleColor);
        const QColor grey = QColor::fromRgb(Look::kGrey);
        const QColor rule = QColor::fromRgb(Look::kRuleColor);
        const QString names[] = {QStringLiteral("一起搭积木"), QStringLiteral("亲子共读"),
                                 QStringLiteral("拍手歌谣"),   QStringLiteral("五十张动作卡"),
                                 QStringLiteral("小小手工"),   QStringLiteral("厨房里的颜色"),
                                 QStringLiteral("踩影子"),     QStringLiteral("拼图时间")};
        double y = 0;
        for (int week = 0; week < kWeeks; ++week) {
            const bool past = week < kWeeks / 2;
            const double h = Look::Header::kHeight;
            add(Part::Image, QRectF(10, y + (h - 10) / 2, 10, 10), {}, week == kWeeks / 2 ? open : closed);
            add(Part::Text, QRectF(30, y + 19, 120, 16), title, {},
                QStringLiteral("%1/%2-%1/%3").arg(week % 12 + 1).arg(week % 28 + 1).arg(week % 28 + 7),
                Look::Header::kTitleFontSize);
            add(Part::Text, QRectF(250, y + 21, 50, 13), grey, {}, QStringLiteral("完成:%1").arg(past ? 8 : 0),
                Look::Header::kCountFontSize);
            add(Part::Fill, QRectF(305, y + (h - 11) / 2, 0.5, 11), rule);
            add(Part::Text, QRectF(310, y + 21, 55, 13), QColor::fromRgb(Look::kPendingRed), {},
                QStringLiteral("未完成:%1").arg(past ? 0 : 8), Look::Header::kCountFontSize);
            add(Part::Fill, QRectF(0, y + h - 0.5, kWidth, 0.5), rule);
            y += h;
            for (int day = 0; day < 4; ++day) {
                add(Part::Text, QRectF(10, y + 12, 200, 16), title, {},
                    QStringLiteral("%1月%2日").arg(week % 12 + 1).arg(day * 2 + 1), Look::Day::kFontSize);
                y += Look::Day::kHeight;
                for (int k = 0; k < 2; ++k) {
                    const QRectF picture(10, y + 20, 50, 50);
                    add(Part::Image, picture, {}, placeholder);
                    if (past) {
                        add(Part::Fill, picture, QColor(0, 0, 0, 128));
                        add(Part::Image, QRectF(28.5, y + 31.5, 13, 13), {}, doneIcon);
                        add(Part::Text, QRectF(15, y + 48, 40, 12), Qt::white, {}, QStringLiteral("已完成"),
                            Look::Task::kDoneFontSize);
                    }
                    add(Part::Text, QRectF(70, y + 25, 200, 16), title, {}, QStringLiteral("十二节亲子课"),
                        Look::Task::kTitleFontSize);
                    add(Part::Text, QRectF(70, y + 54, 150, 12), grey, {}, names[(week + day * 2 + k) % 8],
                        Look::Task::kSubtitleFontSize);
                    if (k == 1) {
                        add(Part::Image, QRectF(280, y + 52.5, 15, 15), {}, mum);
                        add(Part::Text, QRectF(300, y + 54, 65, 12), grey, {}, QStringLiteral("由妈妈分配"),
                            Look::Task::kSubtitleFontSize);
                    }
                    y += Look::Task::kHeight;
                }
            }
        }
        height_ = y;
    }

    double maxOffset() const { return height_ - kList.height(); }

    // One frame: the list scrolled by `step` points.
    void frame(QImage& backing, double step) {
        bench::blitScrollFrame(backing, kList, kScale, step, height_, offset_, bar_,
                               [this](QPainter& painter, const QRectF& area) { paint(painter, area); });
    }

private:
    struct Part {
        enum Kind { Fill, Image, Text } kind;
        QRectF area; // in the content
        QColor colour;
        QImage picture;
        const QStaticText* text = nullptr;
        const QFont* font = nullptr;
    };

    static QImage pixels(const char* name, double side) {
        return platform::Image::named(QString::fromLatin1(name))
            .bitmap()
            .scaled(QSize(int(side * kScale), int(side * kScale)), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }

    // Texts are laid out once per distinct text and size.
    void add(Part::Kind kind, const QRectF& area, const QColor& colour, const QImage& picture = {},
             const QString& text = {}, double fontSize = 0) {
        Part part{kind, area, colour, picture};
        if (kind == Part::Text) {
            auto font = fonts_.find(fontSize);
            if (font == fonts_.end()) {
                font = fonts_.emplace(fontSize, platform::Font::system(fontSize).qfont()).first;
            }
            const auto key = std::make_pair(fontSize, text);
            auto laidOut = texts_.find(key);
            if (laidOut == texts_.end()) {
                laidOut = texts_.emplace(key, QStaticText(text)).first;
                laidOut->second.prepare(QTransform::fromScale(kScale, kScale), font->second);
            }
            part.text = &laidOut->second;
            part.font = &font->second;
        }
        parts_.push_back(std::move(part));
    }

    // The content over `area` (window points) of the list; parts are in
    // order down the list, found by a binary search.
    void paint(QPainter& painter, const QRectF& area) const {
        painter.fillRect(area, Qt::white);
        const double top = area.top() - kList.top() + offset_;
        const double bottom = area.bottom() - kList.top() + offset_;
        const double shift = kList.top() - offset_;
        // No part is taller than a task row.
        auto it = std::lower_bound(parts_.begin(), parts_.end(), top - 91,
                                   [](const Part& part, double y) { return part.area.top() < y; });
        for (; it != parts_.end() && it->area.top() <= bottom + 1; ++it) {
            const Part& part = *it;
            if (part.area.bottom() < top - 1) {
                continue;
            }
            const QRectF at = part.area.translated(0, shift);
            switch (part.kind) {
            case Part::Fill:
                painter.fillRect(at, part.colour);
                break;
            case Part::Image:
                painter.drawImage(at, part.picture);
                break;
            case Part::Text:
                painter.setFont(*part.font);
                painter.setPen(part.colour);
                painter.drawStaticText(at.topLeft(), *part.text);
                break;
            }
        }
    }

    std::vector<Part> parts_;
    std::map<double, QFont> fonts_;
    std::map<std::pair<double, QString>, QStaticText> texts_;
    double height_ = 0;
    double offset_ = 0;
    QRectF bar_;
};

void BM_TaskWeeksDragReference(benchmark::State& state) {
    bench::DraggedByHand<TaskWeeksByHand> list(TaskWeeksOnScreen::kStroke.step);
    bench::measureFrames(state, list);
}
BENCHMARK(BM_TaskWeeksDragReference)->Iterations(kFrames)->Unit(benchmark::kMillisecond);

// The screen's drag and the bare list's in turns, a stroke of each at a
// time, so that a shared machine's slow spells and the state of its caches
// fall on both alike: each turn starts after the other's.
void BM_TaskWeeksDragInTurns(benchmark::State& state) {
    QString error;
    auto screen = TaskWeeksOnScreen::open(error);
    if (!screen) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    bench::DraggedByHand<TaskWeeksByHand> reference(TaskWeeksOnScreen::kStroke.step);
    bench::measureInTurns(state, TaskWeeksOnScreen::kStroke.frames(), *screen, reference);
    screen->report(state);
}
BENCHMARK(BM_TaskWeeksDragInTurns)->Iterations(kFrames)->Unit(benchmark::kMillisecond);

} // namespace
