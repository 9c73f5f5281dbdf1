// Opening a class, from the push to the first complete frame at scale 2
// (750x1334): the class container asks the app's own local service (over
// loopback, the mother signed in) for the detail and shows the video class
// page, or the image-and-text page of a fifty-item body; the pictures are in
// the image loader's cache from a first opening. The reference, measured
// the same way in the same run: the home screen opened from its answer
// (no cache file). Reported: p50 and p99 of each, in milliseconds.
//
// Dragging that image-and-text page, frame by frame at 60 Hz the whole way
// to the window's pixels (FingerDrag), down the page and back, its
// pictures in place. The reference, in the same run, is bare Qt drawing
// the same rows by hand as cheaply as it can: the list's pixels moved by
// the step, the uncovered strip painted from texts laid out once and
// pictures already at their device size, and the indicator drawn again
// over the content where it was and where it goes.
// BM_ImageAndTextPageDragInTurns measures the two in turns within one run
// (measureInTurns), a stroke of each at a time.
#include "accounts/KYAuthManager.h"
#include "courses/KYClassGuideKeys.h"
#include "courses/KYClassInfoController.h"
#include "courses/KYClassInfoImageController.h"
#include "courses/KYClassPageLook.h"
#include "courses/KYStructureLook.h"
#include "kit/KYCommonData.h"
#include "kit/KYLoading.h"
#include "kit/KYUserInfo.h"
#include "kit/KYViewController.h"
#include "home/KYHomeCache.h"
#include "home/KYHomeController.h"
#include "platform/foundation/DeviceClock.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Settings.h"
#include "platform/net/Reachability.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/scroll/TableView.h"
#include "platform/toolkit/text/Font.h"
#include "service/accounts/AccountEndpoints.h"
#include "service/courses/CourseEndpoints.h"
#include "service/server/LocalService.h"
#include "service/store/ServiceStore.h"
#include "support/BlitScroll.h"
#include "support/FingerDrag.h"
#include "support/FrameStats.h"
#include "support/Measure.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QStaticText>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace platform;

constexpr quint64 kPlan = 31;
constexpr quint64 kVideoClass = 401;
constexpr quint64 kLongClass = 404;
constexpr int kOpenings = 40;
constexpr int kDragFrames = 2000;
constexpr bench::FingerDrag::Stroke kStroke{.x = 180, .low = 580, .high = 150, .step = 10};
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

// Pushes the screen onto the stack and serves the loopback and the main
// queue until `ready` holds and no picture is on its way.
void openUntilReady(Window& window, NavigationController& navigation, const std::shared_ptr<ViewController>& screen,
                    const std::function<bool(ViewController&)>& ready) {
    navigation.push(screen, false);
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        Scheduler::main().runUntilIdle();
        window.layoutIfNeededNow();
        if (ready(*screen) && !picturesLoading(window)) {
            break;
        }
    }
}

bool classPageReady(ViewController& screen) {
    auto& container = static_cast<KYClassInfoController&>(screen);
    return !container.loading() && container.page();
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
        openUntilReady(*window, *navigation, make(), ready);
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
        classPageReady);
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

// The image-and-text page of the fifty-item class, its pictures in place,
// and a finger on it: frame() drags it a step, down the page and back.
class ImageAndTextPageOnScreen {
public:
    // Null when the class opened some other page.
    static std::unique_ptr<ImageAndTextPageOnScreen> open() {
        std::unique_ptr<ImageAndTextPageOnScreen> opened(new ImageAndTextPageOnScreen());
        return opened->drag_ ? std::move(opened) : nullptr;
    }

    ~ImageAndTextPageOnScreen() {
        drag_.reset();
        window_->setRootViewController(nullptr);
        Scheduler::main().runUntilIdle();
        Scheduler::main().useRealClock();
    }
    ImageAndTextPageOnScreen(const ImageAndTextPageOnScreen&) = delete;
    ImageAndTextPageOnScreen& operator=(const ImageAndTextPageOnScreen&) = delete;

    // One frame of the finger's drag, timed into `stats`.
    void frame(bench::FrameStats& stats) { drag_->frame(stats); }
    void report(benchmark::State& state) const { drag_->report(state); }

private:
    ImageAndTextPageOnScreen() {
        signedIn();
        window_ = std::make_shared<Window>(ScreenMetrics{375, 667, 2});
        auto navigation = std::make_shared<NavigationController>(std::make_shared<NoLogin>());
        window_->setRootViewController(navigation);
        window_->makeKeyAndVisible();
        window_->layoutIfNeededNow();
        auto container = std::make_shared<KYClassInfoController>(qint64(kLongClass), qint64(kPlan));
        openUntilReady(*window_, *navigation, container, classPageReady);
        KYLoading::hideLoading();
        const auto page = std::dynamic_pointer_cast<KYClassInfoImageController>(container->page());
        Scheduler::main().useManualClock(DeviceClock::now());
        if (!page) {
            return;
        }
        window_->layoutIfNeededNow();
        drag_.emplace(*window_, page->tableView(), kStroke);
    }

    std::shared_ptr<Window> window_;
    std::optional<bench::ListDrag> drag_;
};

void BM_ImageAndTextPageDragScroll(benchmark::State& state) {
    auto page = ImageAndTextPageOnScreen::open();
    if (!page) {
        state.SkipWithError("no image-and-text page");
        return;
    }
    bench::measureFrames(state, *page);
    page->report(state);
}
BENCHMARK(BM_ImageAndTextPageDragScroll)->Iterations(kDragFrames)->Unit(benchmark::kMillisecond);

// The same page by hand in bare Qt: the rows laid out once (texts as
// QStaticText, pictures scaled to their device size), then at each frame
// the list's pixels moved by the step, the uncovered strip painted and
// the indicator drawn again.
class ImageAndTextPageByHand {
public:
    static constexpr double kScale = 2;
    static constexpr double kWidth = 375;
    static constexpr QRectF kList{0, KYClassPageLook::Page::kOwnBarHeight, kWidth,
                                  667 - KYClassPageLook::Page::kOwnBarHeight - KYClassPageLook::Page::kBarHeight};

    ImageAndTextPageByHand() {
        using namespace KYStructureLook;
        const double inner = kWidth - 20;
        const QFont body = Font::system(kTextFontSize).qfont();
        // The title block.
        rows_.push_back(
            text(QStringLiteral("4 / 12  五十张动作卡"), Font::system(16).qfont(), 0x323332, QRectF(80, 20, 215, 16)));
        rows_.push_back(
            text(QStringLiteral("陪伴时长 13 分钟"), Font::system(12).qfont(), 0x818181, QRectF(140, 46, 100, 13)));
        rows_.push_back(Row{Row::Fill, QRectF(10, 84, inner, 0.5), QColor(0xDCDCDC)});
        const QImage wide = picture(QSize(750, 500), 1)
                                .scaled(QSize(int(inner * kScale), int(inner * 500 / 750 * kScale)),
                                        Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage small =
            picture(QSize(200, 100), 2).scaled(QSize(400, 200), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage cover = picture(QSize(640, 360), 3)
                                 .scaled(QSize(int(inner * kScale), int(inner * kVideoAspect * kScale)),
                                         Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage voiceIcon = Image::named(QString::fromLatin1(kVoiceIcon)).bitmap();
        const QImage playIcon = Image::named(QString::fromLatin1(kVideoPlayIcon)).bitmap();
        double y = 85;
        for (int i = 0; i < 50; ++i) {
            const int card = i / 5 + 1;
            switch (i % 5) {
            case 0: {
                Row row = text(QStringLiteral("动作卡 %1：跟着卡片做一个动作。").arg(card), body, kTextColor,
                               QRectF(10, y, inner, 0));
                y = row.area.bottom();
                rows_.push_back(std::move(row));
                break;
            }
            case 1:
                rows_.push_back(Row{Row::Picture, QRectF(10, y, inner, inner * 500 / 750), {}, wide});
                y = rows_.back().area.bottom();
                break;
            case 2:
                rows_.push_back(Row{Row::Fill, QRectF(10, y, inner, kVoiceRowHeight), QColor(0xF3F3F3)});
                rows_.push_back(Row{Row::Picture, QRectF(10 + kVoiceIconLeft, y + 17.5, 20, 20), {}, voiceIcon});
                rows_.push_back(text(QStringLiteral("卡片 %1 的口令").arg(card),
                                     Font::system(kVoiceLabelFontSize).qfont(), kVoiceTitleColor,
                                     QRectF(43, y + kVoiceLabelY, 200, kVoiceLabelHeight)));
                rows_.push_back(text(QStringLiteral("0:05"), Font::system(kVoiceLabelFontSize).qfont(), kVoiceTimeColor,
                                     QRectF(inner - 30, y + kVoiceLabelY, 30, kVoiceLabelHeight)));
                y += kVoiceRowHeight;
                break;
            case 3:
                rows_.push_back(Row{Row::Picture, QRectF(10 + (inner - 200) / 2, y, 200, 100), {}, small});
                y += 100;
                break;
            default:
                rows_.push_back(Row{Row::Picture, QRectF(10, y, inner, inner * kVideoAspect), {}, cover});
                rows_.push_back(Row{Row::Picture,
                                    QRectF(10 + inner / 2 - 22, y + inner * kVideoAspect / 2 - 22, 44, 44),
                                    {},
                                    playIcon});
                y += inner * kVideoAspect;
                break;
            }
            y += kItemSpacing;
        }
        // The collect and share buttons, the parents strip.
        const QImage collect = Image::named(QString::fromLatin1(KYClassPageLook::Page::kCollectImage)).bitmap();
        const QImage share = Image::named(QString::fromLatin1(KYClassPageLook::Page::kShareImage)).bitmap();
        rows_.push_back(Row{Row::Picture, QRectF(110, y + 25, 45, 45), {}, collect});
        rows_.push_back(Row{Row::Picture, QRectF(220, y + 25, 45, 45), {}, share});
        rows_.push_back(Row{Row::Fill, QRectF(10, y + 105, inner + 10, 0.5), QColor(0xDCDCDC)});
        y += 105 + KYClassPageLook::ParentsTry::kHeight;
        height_ = y;
        // In order down the page, found by a binary search.
        std::stable_sort(rows_.begin(), rows_.end(),
                         [](const Row& a, const Row& b) { return a.area.top() < b.area.top(); });
        for (const Row& row : rows_) {
            tallest_ = std::max(tallest_, row.area.height());
        }
    }

    double maxOffset() const { return height_ - kList.height(); }

    // One frame: the list scrolled by `step` points.
    void frame(QImage& backing, double step) {
        bench::blitScrollFrame(backing, kList, kScale, step, height_, offset_, bar_,
                               [this](QPainter& painter, const QRectF& area) { paint(painter, area); });
    }

private:
    struct Row {
        enum Kind { Fill, Picture, Text } kind;
        QRectF area; // in the content
        QColor colour;
        QImage picture = {};
        std::shared_ptr<QStaticText> text = {};
        QFont font = {};
    };

    // Laid out once for the screen's scale. The body's texts are single
    // lines (multi-line paragraphs would need QTextLayout for their line
    // spacing, which costs more to draw).
    static Row text(const QString& content, const QFont& font, quint32 colour, QRectF area) {
        auto text = std::make_shared<QStaticText>(content);
        text->setTextWidth(area.width());
        text->prepare(QTransform::fromScale(kScale, kScale), font);
        if (area.height() <= 0) {
            area.setHeight(text->size().height());
        }
        Row row{Row::Text, area, QColor::fromRgb(colour)};
        row.text = std::move(text);
        row.font = font;
        return row;
    }

    static QImage picture(QSize size, int seed) {
        QImage image(size, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, size.width(), size.height());
        gradient.setColorAt(0, QColor::fromHsv((seed * 37) % 360, 120, 230));
        gradient.setColorAt(1, QColor::fromHsv((seed * 37 + 90) % 360, 160, 160));
        painter.fillRect(image.rect(), gradient);
        return image;
    }

    // The content over `area` (window points) of the list.
    void paint(QPainter& painter, const QRectF& area) const {
        painter.fillRect(area, Qt::white);
        const double top = area.top() - kList.top() + offset_;
        const double bottom = area.bottom() - kList.top() + offset_;
        const double shift = kList.top() - offset_;
        auto it = std::lower_bound(rows_.begin(), rows_.end(), top - tallest_ - 1,
                                   [](const Row& row, double y) { return row.area.top() < y; });
        for (; it != rows_.end() && it->area.top() <= bottom + 1; ++it) {
            const Row& row = *it;
            if (row.area.bottom() < top - 1) {
                continue;
            }
            const QRectF at = row.area.translated(0, shift);
            switch (row.kind) {
            case Row::Fill:
                painter.fillRect(at, row.colour);
                break;
            case Row::Picture:
                painter.drawImage(at, row.picture);
                break;
            case Row::Text:
                painter.setFont(row.font);
                painter.setPen(row.colour);
                painter.drawStaticText(at.topLeft(), *row.text);
                break;
            }
        }
    }

    std::vector<Row> rows_;
    double tallest_ = 0;
    double height_ = 0;
    double offset_ = 0;
    QRectF bar_;
};

void BM_ImageAndTextPageDragReference(benchmark::State& state) {
    bench::DraggedByHand<ImageAndTextPageByHand> page(kStroke.step);
    bench::measureFrames(state, page);
}
BENCHMARK(BM_ImageAndTextPageDragReference)->Iterations(kDragFrames)->Unit(benchmark::kMillisecond);

// The page's drag and the bare page's in turns, a stroke of each at a
// time, so that a shared machine's slow spells and the state of its caches
// fall on both alike: each turn starts after the other's.
void BM_ImageAndTextPageDragInTurns(benchmark::State& state) {
    auto page = ImageAndTextPageOnScreen::open();
    if (!page) {
        state.SkipWithError("no image-and-text page");
        return;
    }
    bench::DraggedByHand<ImageAndTextPageByHand> reference(kStroke.step);
    bench::measureInTurns(state, kStroke.frames(), *page, reference);
    page->report(state);
}
BENCHMARK(BM_ImageAndTextPageDragInTurns)->Iterations(kDragFrames)->Unit(benchmark::kMillisecond);

} // namespace
