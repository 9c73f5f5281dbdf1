// The message centre's list of 200 messages of mixed lengths dragged by a
// finger through its whole length and back, frame by frame, the whole way
// to the window's pixels at scale 2 (750x1334): the real screen in its
// navigation stack. BM_MessageCenterQtReference, in the same run, is bare
// Qt doing the same job by hand: the same texts, laid out once per row,
// drawn into a 750x1334 image at the same offsets.
#include "accounts/KYMessageCenterCell.h"
#include "accounts/KYMessageCenterController.h"
#include "kit/KYLoading.h"
#include "platform/foundation/Scheduler.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/scroll/TableView.h"
#include "support/FingerDrag.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>
#include <QTextLayout>

#include <cstring>
#include <vector>

namespace {

using namespace platform;
using bench::FingerDrag;

constexpr double kDragStep = 12;
constexpr double kDragStart = 600;
constexpr double kDragEnd = 150;
constexpr int kMessages = 200;
constexpr int kPageSize = 10;
// More frames than a sweep of the list takes: a drag that stops moving
// the list ends the run instead of looping.
constexpr int kMaxFrames = 20000;

QString title(int i) {
    return QStringLiteral("账号关联申请 %1").arg(i);
}

// Texts run from one line to several.
QString content(int i) {
    return QString(QStringLiteral("爸爸完成了今天的陪伴任务，快去看看宝宝的照片吧。")).repeated(1 + i % 6);
}

qint64 createdAt(int i) {
    return 1797442200 - qint64(i) * 3600;
}

// The page of ten that ends with message `first + 9`, newest first.
KYMessageCenterModel::Page page(int first) {
    KYMessageCenterModel::Page messages;
    for (int i = first; i < first + kPageSize; ++i) {
        auto message = std::make_shared<KYMessageCenterModel>();
        message->initWithJSON(Json::object({{"id", kMessages - i},
                                            {"title", title(i)},
                                            {"content", content(i)},
                                            {"link", "kylum://account_invited?id=1"},
                                            {"created_at", createdAt(i)}}));
        messages.push_back(message);
    }
    return messages;
}

void BM_MessageCenterDragScroll(benchmark::State& state) {
    Scheduler::main().useManualClock();
    auto window = std::make_shared<Window>(ScreenMetrics{375, 667, 2});
    auto centre = std::make_shared<KYMessageCenterController>();
    window->setRootViewController(std::make_shared<NavigationController>(centre));
    window->layoutIfNeededNow();
    // No service answers here: the screen's own first request stays
    // pending; the pages come as the service would send them.
    centre->pageArrived(true, page(0), true);
    for (int first = kPageSize; first < kMessages; first += kPageSize) {
        centre->pageArrived(false, page(first), first + kPageSize < kMessages);
    }
    KYLoading::hideLoading();

    QImage backing(QSize(750, 1334), QImage::Format_ARGB32_Premultiplied);
    backing.setDevicePixelRatio(2);
    backing.fill(Qt::transparent);
    bench::FrameStats stats;
    const TableView& table = *centre->tableView();
    {
        FingerDrag drag(*window, backing, {.x = 180, .low = kDragStart, .high = kDragEnd, .step = kDragStep});
        int frames = 0;
        for (auto _ : state) {
            // Up until the list's end shows, then back to its top.
            while (table.contentOffset().y() < table.maximumContentOffset().y() && ++frames < kMaxFrames) {
                drag.frame(FingerDrag::Direction::Up, stats);
            }
            drag.lift();
            while (table.contentOffset().y() > table.minimumContentOffset().y() && ++frames < kMaxFrames) {
                drag.frame(FingerDrag::Direction::Down, stats);
            }
            drag.lift();
        }
        if (frames >= kMaxFrames) {
            state.SkipWithError("the drag stopped moving the list");
        }
    }
    stats.report(state);
    state.counters["messages"] = double(centre->messages().size());
    state.counters["content_height"] = centre->tableView()->contentSize().height();
    state.counters["frames"] = double(stats.times().size());
    window->setRootViewController(nullptr);
    Scheduler::main().runUntilIdle();
}
BENCHMARK(BM_MessageCenterDragScroll)->Iterations(1)->Unit(benchmark::kMillisecond);

// One message laid out for drawing: what a list drawn by hand would keep.
struct ReferenceRow {
    QStaticText time;
    QStaticText title;
    QTextLayout content;
    double top = 0;
    double height = 0;
};

void BM_MessageCenterQtReference(benchmark::State& state) {
    using Cell = KYMessageCenterCell;
    constexpr double kScale = 2;
    constexpr double kWidth = 375;
    constexpr double kHeight = 667;
    constexpr double kListTop = 64; // below the navigation bar
    constexpr double kCardWidth = kWidth - 2 * Cell::kCardInset;
    constexpr double kTextWidth = kCardWidth - 2 * Cell::kTextInset;
    const QColor background = QColor::fromRgb(Cell::kBackground);

    QFont timeFont;
    timeFont.setPixelSize(int(Cell::kTimeFontSize));
    QFont titleFont;
    titleFont.setPixelSize(int(Cell::kTitleFontSize));
    QFont contentFont;
    contentFont.setPixelSize(int(Cell::kContentFontSize));
    const QTransform atScale = QTransform::fromScale(kScale, kScale);

    std::vector<ReferenceRow> rows(kMessages);
    double contentHeight = 0;
    for (int i = 0; i < kMessages; ++i) {
        ReferenceRow& row = rows[size_t(i)];
        row.time.setText(QDateTime::fromSecsSinceEpoch(createdAt(i)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        row.time.prepare(atScale, timeFont);
        row.title.setText(title(i));
        row.title.prepare(atScale, titleFont);
        row.content.setText(content(i));
        row.content.setFont(contentFont);
        row.content.beginLayout();
        double y = 0;
        for (QTextLine line = row.content.createLine(); line.isValid(); line = row.content.createLine()) {
            line.setLineWidth(kTextWidth);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        row.content.endLayout();
        row.top = contentHeight;
        row.height = std::ceil(y) + KYMessageCenterModel::kRowExtra;
        contentHeight += row.height;
    }
    const double listHeight = kHeight - kListTop;
    const double maxOffset = contentHeight - listHeight;

    // The same offsets as the drag: a step a frame down the list and back.
    std::vector<double> offsets;
    for (double y = kDragStep; y < maxOffset; y += kDragStep) {
        offsets.push_back(y);
    }
    offsets.push_back(maxOffset);
    for (double y = maxOffset - kDragStep; y > 0; y -= kDragStep) {
        offsets.push_back(y);
    }
    offsets.push_back(0);

    QImage backing(QSize(int(kWidth * kScale), int(kHeight * kScale)), QImage::Format_ARGB32_Premultiplied);
    backing.setDevicePixelRatio(kScale);
    backing.fill(background);
    const auto drawRow = [&](QPainter& painter, const ReferenceRow& row, double top) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgb(Cell::kTimeBackground));
        const QRectF time((kWidth - Cell::kTimeWidth) / 2, top + Cell::kTimeTop, Cell::kTimeWidth, Cell::kTimeHeight);
        painter.drawRoundedRect(time, Cell::kTimeCornerRadius, Cell::kTimeCornerRadius);
        painter.setPen(QColor::fromRgb(Cell::kTimeColor));
        painter.setFont(timeFont);
        const QSizeF timeSize = row.time.size();
        painter.drawStaticText(time.center() - QPointF(timeSize.width() / 2, timeSize.height() / 2), row.time);

        const QRectF card(Cell::kCardInset, top + Cell::kCardTop, kCardWidth, row.height - Cell::kCardTop);
        painter.setPen(QPen(QColor::fromRgb(Cell::kCardBorderColor), Cell::kCardBorderWidth));
        painter.setBrush(Qt::white);
        const double half = Cell::kCardBorderWidth / 2;
        painter.drawRoundedRect(card.adjusted(half, half, -half, -half), Cell::kCardCornerRadius,
                                Cell::kCardCornerRadius);
        const double textLeft = card.left() + Cell::kTextInset;
        painter.setPen(QColor::fromRgb(Cell::kTitleColor));
        painter.setFont(titleFont);
        painter.drawStaticText(QPointF(textLeft, card.top() + (Cell::kTitleHeight - row.title.size().height()) / 2),
                               row.title);
        painter.fillRect(QRectF(textLeft, card.top() + Cell::kTitleHeight, kTextWidth, Cell::kRuleHeight),
                         QColor::fromRgb(Cell::kRuleColor));
        painter.setPen(QColor::fromRgb(Cell::kContentColor));
        row.content.draw(&painter, QPointF(textLeft, card.top() + Cell::kTitleHeight + Cell::kTextInset));
    };

    bench::FrameStats stats;
    for (auto _ : state) {
        double offset = 0;
        for (const double next : offsets) {
            auto sample = stats.sample();
            const double delta = next - offset;
            offset = next;
            // Move what stays in view by the step, within the list.
            const int shift = int(std::lround(delta * kScale));
            const int listTop = int(kListTop * kScale);
            const int listBottom = backing.height();
            uchar* bits = backing.bits();
            const qsizetype line = backing.bytesPerLine();
            if (shift > 0) {
                std::memmove(bits + listTop * line, bits + (listTop + shift) * line,
                             size_t(line) * size_t(listBottom - listTop - shift));
            } else if (shift < 0) {
                std::memmove(bits + (listTop - shift) * line, bits + listTop * line,
                             size_t(line) * size_t(listBottom - listTop + shift));
            }
            // Draw the strip that came into view.
            const QRectF strip =
                delta > 0 ? QRectF(0, kHeight - delta, kWidth, delta) : QRectF(0, kListTop, kWidth, -delta);
            QPainter painter(&backing);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setClipRect(strip);
            painter.fillRect(strip, background);
            const double stripTop = strip.top() - kListTop + offset;
            const double stripBottom = strip.bottom() - kListTop + offset;
            for (const ReferenceRow& row : rows) {
                if (row.top < stripBottom && row.top + row.height > stripTop) {
                    drawRow(painter, row, row.top - offset + kListTop);
                }
            }
        }
    }
    stats.report(state);
    state.counters["content_height"] = contentHeight;
    state.counters["frames"] = double(stats.times().size());
}
BENCHMARK(BM_MessageCenterQtReference)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
