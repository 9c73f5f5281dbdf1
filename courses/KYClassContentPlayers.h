#pragma once

#include "media/KYAudioPlayer.h"

#include "platform/foundation/Lifetime.h"

#include <QString>

#include <memory>
#include <vector>

namespace platform {
class ViewController;
}

class KYPhotoBrowserDelegate;
class KYPhotoBrowserModel;
class KYPlayerController;
class KYPlayerView;
class KYStructureAudioModel;
class KYStructureAudioView;
class KYStructureTextModel;
class KYStructureVideoModel;
class KYStructureVideoView;

// The players of one content page (the image-and-text class page, the guide
// page) and what its content taps open: one voice player for all its voice rows, and one inline player per
// tap on a video row. One sound at a time: a voice pauses the videos, a
// video stops the voice and pauses the other videos, and a video that
// starts or goes full screen anywhere in the app pauses every other video
// of the page (the voice plays on). Made with make().
class KYClassContentPlayers : public KYAudioPlayerDelegate,
                              public platform::HasLifetime,
                              public std::enable_shared_from_this<KYClassContentPlayers> {
public:
    static inline const QString kVoiceFailedNotice = QStringLiteral("无法播放音频");

    static std::shared_ptr<KYClassContentPlayers> make();
    ~KYClassContentPlayers() override;

    // Made on the first voice tap.
    const std::shared_ptr<::KYAudioPlayer>& audioPlayer() const { return audioPlayer_; }
    // The voice row playing or last started.
    const std::shared_ptr<KYStructureAudioView>& audioView() const { return audioView_; }
    const std::vector<std::shared_ptr<KYPlayerController>>& videos() const { return videos_; }

    // A tap on a voice row: a new row plays from the start, the current
    // row stops (rewound) or plays again; a row that could not play tries
    // again. The row shows loading, then playing; a voice that cannot play
    // puts the row back to rest and says so over `host`.
    void voiceTapped(platform::ViewController& host, KYStructureAudioView& row,
                     const std::shared_ptr<KYStructureAudioModel>& model);
    // A tap on a video row: a new inline player in the row, a child of `host`.
    void videoTapped(platform::ViewController& host, KYStructureVideoView& row,
                     const std::shared_ptr<KYStructureVideoModel>& model);
    // A tap on a link: every sound stops and the link opens from `host`.
    void linkTapped(const std::shared_ptr<platform::ViewController>& host,
                    const std::shared_ptr<KYStructureTextModel>& model);
    // A tap on a picture: the videos stop and the pictures open in a
    // browser presented by `host`; `delegate` hears when it appears.
    void picturesTapped(platform::ViewController& host, const std::shared_ptr<KYPhotoBrowserDelegate>& delegate,
                        const std::vector<std::shared_ptr<KYPhotoBrowserModel>>& models, quint64 selectedIndex);
    void stopAudio();
    void stopVideo();
    // Pauses every video of the page but the one whose player view is
    // `playing` (none of them when it is another page's, or gone).
    void keepSinglePlayer(const KYPlayerView* playing);

    // KYAudioPlayerDelegate:
    void KYAudioPlayer(::KYAudioPlayer& player, qint64 statusDidChange) override;

private:
    KYClassContentPlayers() = default;

    std::shared_ptr<::KYAudioPlayer> audioPlayer_;
    std::shared_ptr<KYStructureAudioView> audioView_;
    // The screen a voice that cannot play is told over.
    std::weak_ptr<platform::ViewController> voiceHost_;
    std::vector<std::shared_ptr<KYPlayerController>> videos_;
};
