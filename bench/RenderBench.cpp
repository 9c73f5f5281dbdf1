// Full-frame painting of a screen-sized window at scale 2, the cost a
// person pays when a whole screen changes (a push, a reload).
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/text/Label.h"
#include "platform/toolkit/core/Window.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace {

using namespace platform;

// Each card takes 56 points of this 64-point pitch, leaving an 8-point gap: card i sits at y = 10
// + 64i, so the tenth ends at 10 + 576 + 56 = 642, inside the 667-point screen.
constexpr double kCardHeight = 64;
constexpr int kCards = 10; // a screen's worth of list rows
// At a 24-point pitch from x = 56, the twelfth chip starts at 56 + 11 * 24 = 320 and ends at 340,
// inside the 355-point card.
constexpr int kChipsPerCard = 12;

Image makeCover() {
    QImage bitmap(120, 120, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&bitmap);
    QLinearGradient gradient(0, 0, 120, 120);
    gradient.setColorAt(0, QColor(0x6A, 0xDD, 0xC0));
    gradient.setColorAt(1, QColor(0xFF, 0xC6, 0x00));
    p.fillRect(bitmap.rect(), gradient);
    return Image(bitmap, 2);
}

// About 200 views: rounded cards with a cover, a title, a subtitle and a row
// of rounded chips with labels.
std::shared_ptr<Window> makeScreen() {
    auto window = std::make_shared<Window>(ScreenMetrics{375, 667, 2});
    window->setBackgroundColor(Color::rgb(0xF3 / 255.0, 0xF3 / 255.0, 0xF3 / 255.0));
    // One cover is shared by every card's image view, so the bitmap is built once and not per
    // card.
    const Image cover = makeCover();
    for (int i = 0; i < kCards; ++i) {
        auto card = View::create(QRectF(10, 10 + i * kCardHeight, 355, kCardHeight - 8));
        card->setBackgroundColor(Color::white());
        card->setCornerRadius(6);
        card->setBorderWidth(0.5);
        card->setBorderColor(Color::rgb(0xDC / 255.0, 0xDC / 255.0, 0xDC / 255.0));
        window->addSubview(card);

        auto image = View::create<ImageView>(cover);
        image->setFrame(QRectF(8, 8, 40, 40));
        image->setContentMode(ContentMode::ScaleAspectFill);
        image->setCornerRadius(4);
        image->setClipsToBounds(true);
        card->addSubview(image);

        auto title = View::create<Label>(QRectF(56, 6, 290, 20));
        title->setFont(Font::system(15));
        title->setText(QStringLiteral("亲子共读第%1课：和宝宝一起认识颜色与形状").arg(i + 1));
        card->addSubview(title);

        auto subtitle = View::create<Label>(QRectF(56, 26, 290, 14));
        subtitle->setFont(Font::system(12));
        subtitle->setTextColor(Color::rgb(0x81 / 255.0, 0x81 / 255.0, 0x81 / 255.0));
        subtitle->setText(QStringLiteral("15分钟 · 妈妈完成 · 今天"));
        card->addSubview(subtitle);

        // Only even chips get a label, so each card holds 6 tags: 1 card, 1 image, 2 labels, 12
        // chips and 6 tags make 22 views, 220 for the ten cards.
        for (int c = 0; c < kChipsPerCard; ++c) {
            auto chip = View::create(QRectF(56 + c * 24, 42, 20, 10));
            chip->setBackgroundColor(Color::rgb(0x6A / 255.0, 0xDD / 255.0, 0xC0 / 255.0, 0.3));
            chip->setCornerRadius(5);
            card->addSubview(chip);
            if (c % 2 == 0) {
                auto tag = View::create<Label>(QRectF(2, 0, 16, 10));
                tag->setFont(Font::system(8));
                tag->setText(QStringLiteral("周%1").arg(c / 2 + 1));
                chip->addSubview(tag);
            }
        }
    }
    return window;
}

// The view itself counts as one, then each descendant adds its own subtree, so the window's total
// includes the window.
int countViews(const View& view) {
    int count = 1;
    for (const auto& sub : view.subviews()) {
        count += countViews(*sub);
    }
    return count;
}

void BM_RenderFullFrame(benchmark::State& state) {
    auto window = makeScreen();
    // Layout runs once before the loop so the timed iterations measure only painting.
    window->layoutIfNeededNow();
    QImage frame(750, 1334, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    // Every iteration repaints the whole window bounds into the same 750x1334 image, and the
    // painter ends when it leaves scope at the end of each turn.
    for (auto _ : state) {
        QPainter painter(&frame);
        window->render(painter, window->bounds());
    }
    // The view count is taken after the loop, so it adds nothing to the timing.
    state.counters["views"] = countViews(*window);
}
BENCHMARK(BM_RenderFullFrame)->Unit(benchmark::kMillisecond);

} // namespace
