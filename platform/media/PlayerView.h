#pragma once

#include "platform/foundation/Lifetime.h"
#include "platform/media/Player.h"
#include "platform/toolkit/core/View.h"
#include "platform/toolkit/navigation/ViewController.h"

#include <memory>

namespace platform {

// Shows a player's pictures: the newest one, placed in the bounds by the
// video gravity (a filling picture is cut off at the bounds). Each new
// picture repaints where it and the one before it are shown, nothing
// else. The picture comes from the decoding threads already scaled to the
// view's size in the window's device pixels, so painting it is a copy.
class PlayerView : public View {
public:
    explicit PlayerView(const QRectF& frame = QRectF());
    ~PlayerView() override;

    std::shared_ptr<Player> player() const { return player_; }
    void setPlayer(std::shared_ptr<Player> player);
    VideoGravity videoGravity() const { return gravity_; }
    void setVideoGravity(VideoGravity gravity);
    // Where the current picture goes, in bounds coordinates (before the
    // cut at the bounds); empty before the first picture.
    QRectF videoRect() const;

    // View:
    void draw(QPainter& painter, const QRectF& rect) override;
    // Where an opaque picture is shown.
    QRectF opaqueDrawingRect() const override;
    void sizeDidChange(const QSizeF& oldSize) override;
    void didMoveToWindow() override;

private:
    void updateVideoTarget();
    void pictureChanged();

    std::shared_ptr<Player> player_;
    VideoGravity gravity_ = VideoGravity::ResizeAspect;
    Subscription frames_;
    // Where the last picture was shown.
    QRectF shownRect_;
};

// A screen that shows a player's pictures over its whole view, with no
// playback controls: for a video that plays by itself. Put it in another
// screen as a child screen.
class PlayerViewController : public ViewController {
public:
    PlayerViewController() = default;

    std::shared_ptr<Player> player() const { return player_; }
    void setPlayer(std::shared_ptr<Player> player);
    VideoGravity videoGravity() const { return gravity_; }
    void setVideoGravity(VideoGravity gravity);
    // The view, as the player view it is (null if another view replaced it).
    std::shared_ptr<PlayerView> playerView();

    void loadView() override;

private:
    std::shared_ptr<Player> player_;
    VideoGravity gravity_ = VideoGravity::ResizeAspect;
};

} // namespace platform
