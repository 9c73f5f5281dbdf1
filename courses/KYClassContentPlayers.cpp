/*
 * Routes a content page's taps to its players and keeps one sound going at a time. make()
 * subscribes to the player view's playing and full-screen events for the object's own lifetime.
 * Voice taps share one lazily made audio player, which reports back through the delegate method at
 * the end; that method updates the row started last. Each video tap adds a new player controller,
 * and stopVideo() and keepSinglePlayer() walk that whole list.
 */
#include "courses/KYClassContentPlayers.h"

#include "courses/KYStructureAudioModel.h"
#include "courses/KYStructureTextModel.h"
#include "courses/KYStructureAudioView.h"
#include "courses/KYStructureVideoModel.h"
#include "courses/KYStructureVideoView.h"
#include "kit/KYSchemeUrl.h"
#include "kit/KYOutcome.h"
#include "media/KYPhotoBrowser.h"
#include "media/KYPlayerController.h"
#include "media/KYPlayerView.h"

#include "platform/toolkit/navigation/ViewController.h"

using namespace platform;

std::shared_ptr<KYClassContentPlayers> KYClassContentPlayers::make() {
    // Built with new because the constructor is private, which std::make_shared cannot reach.
    auto players = std::shared_ptr<KYClassContentPlayers>(new KYClassContentPlayers());
    for (const auto* event : {&KYPlayerView::playingNotification(), &KYPlayerView::fullScreenNotification()}) {
        players->lifetime().add(event->observe(
            guarded(players->lifetime().owner(), [raw = players.get()](const KYPlayerViewEvent& happened) {
                // A view already destroyed locks to null, which matches no video, so every video
                // is paused.
                raw->keepSinglePlayer(happened.view.lock().get());
            })));
    }
    return players;
}

KYClassContentPlayers::~KYClassContentPlayers() = default;

void KYClassContentPlayers::voiceTapped(ViewController& host, KYStructureAudioView& row,
                                        const std::shared_ptr<KYStructureAudioModel>& model) {
    stopVideo();
    // Held weakly so a closed screen is not kept alive by the voice player; a failure then shows
    // no notice.
    voiceHost_ = host.weak_from_this();
    if (!audioPlayer_) {
        audioPlayer_ = std::make_shared<::KYAudioPlayer>();
        // shared_from_this needs the object to be owned by a shared_ptr, which make() ensures.
        audioPlayer_->setDelegate(shared_from_this());
    }
    // A voice that failed stays failed in its player: tapped again, it is
    // loaded again (and says again when it still cannot play).
    if (&row != audioView_.get() || audioPlayer_->status() == KYAudioPlayerStatusFailed) {
        // The row played before hears the shutdown and goes back to rest.
        audioPlayer_->shutdown();
        // The row is recovered as shared from the reference, so it must already be owned by a
        // shared_ptr.
        audioView_ = std::static_pointer_cast<KYStructureAudioView>(row.shared_from_this());
        // With no model an empty QUrl is passed.
        audioPlayer_->playWithURL(model ? model->url() : QUrl());
        return;
    }
    audioPlayer_->togglePlay();
}

void KYClassContentPlayers::videoTapped(ViewController& host, KYStructureVideoView& row,
                                        const std::shared_ptr<KYStructureVideoModel>& model) {
    stopAudio();
    stopVideo();
    // A new controller for each tap; earlier ones stay in videos_ and are only paused, never
    // removed.
    auto player = std::make_shared<KYPlayerController>(model ? model->url() : QUrl());
    player->view()->setFrame(row.bounds());
    const auto mount = row.shared_from_this();
    player->setTargetView(mount);
    player->playerView()->setPoster(model ? KYPlayerView::Poster(model->cover()) : KYPlayerView::Poster());
    // The child is added to host before its view goes into the row, and
    // didMoveToParentViewController comes last.
    host.addChildViewController(player);
    mount->addSubview(player->view());
    player->didMoveToParentViewController(&host);
    videos_.push_back(std::move(player));
}

void KYClassContentPlayers::linkTapped(const std::shared_ptr<platform::ViewController>& host,
                                       const std::shared_ptr<KYStructureTextModel>& model) {
    stopAudio();
    stopVideo();
    // Sounds stop even when model is null, and then nothing opens.
    if (model) {
        KYSchemeUrl::sharedInstance().openSchemeUrl(model->link(), host);
    }
}

void KYClassContentPlayers::picturesTapped(platform::ViewController& host,
                                           const std::shared_ptr<KYPhotoBrowserDelegate>& delegate,
                                           const std::vector<std::shared_ptr<KYPhotoBrowserModel>>& models,
                                           quint64 selectedIndex) {
    // Only the videos pause; the voice keeps playing under the browser.
    stopVideo();
    // An empty list opens nothing, but the videos have already been paused.
    if (models.empty()) {
        return;
    }
    auto browser = KYPhotoBrowser::initWithModelArray(models, selectedIndex);
    browser->setDelegate(delegate);
    host.presentViewController(browser, true);
}

void KYClassContentPlayers::stopAudio() {
    if (audioPlayer_) {
        audioPlayer_->stop();
    }
}

void KYClassContentPlayers::stopVideo() {
    for (const auto& video : videos_) {
        video->playerView()->pause();
    }
}

void KYClassContentPlayers::keepSinglePlayer(const KYPlayerView* playing) {
    for (const auto& video : videos_) {
        // Compared by address only; `playing` is never dereferenced, so it may be null or belong
        // to another page.
        if (video->playerView().get() != playing) {
            video->playerView()->pause();
        }
    }
}

// Called on each status change of audioPlayer_; nothing happens until a voice row has been tapped.
void KYClassContentPlayers::KYAudioPlayer(::KYAudioPlayer& player, qint64 status) {
    if (!audioView_) {
        return;
    }
    // The player's length once it knows one; until then (loading, or a
    // voice that never loaded) the row keeps the length the item gave.
    const double length = player.duration();
    const auto& model = audioView_->model();
    // Example: a duration of 0 while loading with a model saying 30 shows 30; a duration of 42.5
    // shows 42.5 whatever the model says; with no model the raw duration is shown, even 0.
    audioView_->setSecond(length > 0 || !model ? length : double(model->second()));
    switch (status) {
    case KYAudioPlayerStatusPlaying:
        audioView_->setStatus(KYStructureAudioStatusPlaying);
        break;
    case KYAudioPlayerStatusLoading:
        audioView_->setStatus(KYStructureAudioStatusLoading);
        break;
    // Failed, and every status not listed above, puts the row at rest.
    default:
        audioView_->setStatus(KYStructureAudioStatusIdle);
        break;
    }
    if (status == KYAudioPlayerStatusFailed) {
        // The notice shows only while the screen that started the voice is still alive.
        if (const auto host = voiceHost_.lock()) {
            KYOutcome::toast(kVoiceFailedNotice).show(*host);
        }
    }
}
