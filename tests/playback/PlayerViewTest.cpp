// How the player view paints a picture, its decoding side scripted.
#include "platform/media/Player.h"
#include "platform/media/PlayerView.h"
#include "platform/toolkit/core/Window.h"
#include "tests/media/ScriptedMediaEngine.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

namespace player_view_test {

using namespace platform;

namespace {

TEST(PlayerView, APictureAtTheSizeItIsShownIsCopiedPixelForPixel) {
    ScriptedMediaModule module;
    testing_support::UiDriver driver;
    auto root = View::create();
    driver.setRootView(root);
    auto view = View::create<PlayerView>(QRectF(10, 20, 100, 50));
    root->addSubview(view);
    auto player = Player::create(PlayerItem::create(QUrl(QStringLiteral("http://127.0.0.1:1/board.mp4"))));
    view->setPlayer(player);
    driver.advance(0);

    // One-pixel squares: any scaling on the way would blur them. The view
    // is 200 x 100 device pixels at the window's scale of 2.
    QImage board(200, 100, QImage::Format_RGB32);
    for (int y = 0; y < board.height(); ++y) {
        for (int x = 0; x < board.width(); ++x) {
            board.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        }
    }
    module.engine->last()->showPicture(board);
    driver.advance(0);
    ASSERT_EQ(player->currentFrame().size(), board.size()) << "handed over at the view's size";

    const QImage shown = driver.window().renderImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.copy(20, 40, 200, 100), board);
}

} // namespace

} // namespace player_view_test
