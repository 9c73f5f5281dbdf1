// The course audio player over the platform player, its decoding side
// scripted: the status reports a voice row is drawn from.
#include "media/KYAudioPlayer.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Scheduler.h"
#include "platform/media/MediaModule.h"
#include "platform/media/Player.h"
#include "tests/media/ScriptedMediaEngine.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ky_audio_player_test {

using namespace platform;

namespace {

// Delegate that records every status the player reports, in order. take() hands over the record
// and empties it, so each check sees only the reports made since the previous take().
struct Reports : KYAudioPlayerDelegate {
    void KYAudioPlayer(::KYAudioPlayer&, qint64 status) override { seen.push_back(status); }
    std::vector<qint64> take() { return std::exchange(seen, {}); }
    std::vector<qint64> seen;
};

// Members are built in declaration order, so the scripted module exists before the player and the
// player's playbacks land on its engine. SetUp gives the player its delegate before any test calls
// it, so no report is lost.
class KYAudioPlayerTest : public ::testing::Test {
protected:
    void SetUp() override { audio->setDelegate(reports); }
    // Starts `name` and makes it ready to play.
    ScriptedMediaEngine::Playback& startReady(const QString& name, double seconds = 5) {
        audio->playWithURL(QUrl("http://127.0.0.1:1/media/" + name));
        // Running the main queue lets the player create its playback on the engine, so last()
        // afterwards is this address's playback.
        Scheduler::main().runUntilIdle();
        auto* playback = module.engine->last();
        playback->ready(seconds, true, false);
        // The second run delivers the readiness, so the player has moved on from loading before
        // the playback is handed back.
        Scheduler::main().runUntilIdle();
        return *playback;
    }

    ScriptedMediaModule module;
    std::shared_ptr<Reports> reports = std::make_shared<Reports>();
    std::shared_ptr<KYAudioPlayer> audio = std::make_shared<KYAudioPlayer>();
};

// Reports come in two ways: at once from playWithURL, and later from the engine through the main
// queue, which only runUntilIdle drains.
TEST_F(KYAudioPlayerTest, ANewAddressWhileLoadingStopsTheOldOneFirstAndHearsNothingMoreOfIt) {
    EXPECT_EQ(audio->duration(), 0) << "no item yet";
    EXPECT_EQ(audio->status(), KYAudioPlayerStatusIdle);
    audio->playWithURL(QUrl("http://127.0.0.1:1/media/voice-guide.m4a"));
    Scheduler::main().runUntilIdle();
    EXPECT_EQ(reports->take(), (std::vector<qint64>{5, 2}));
    auto* first = module.engine->last();

    // The old item's reports are on their way when the new address comes:
    // none arrives.
    first->ready(8, true, false);
    first->end();
    audio->playWithURL(QUrl("http://127.0.0.1:1/media/voice-tip.m4a"));
    // The new address reports the same pair at once, before the queue runs.
    EXPECT_EQ(reports->take(), (std::vector<qint64>{5, 2}));
    Scheduler::main().runUntilIdle();
    EXPECT_TRUE(reports->take().empty());
    EXPECT_EQ(first->source.fileName(), "voice-tip.m4a") << "one player, one pipeline, for every voice";

    // The same playback object now carries the new source, so this readiness counts for the new
    // voice: one report, and a duration of 5 rather than the first item's 8.
    first->ready(5, true, false);
    Scheduler::main().runUntilIdle();
    EXPECT_EQ(reports->take(), (std::vector<qint64>{3}));
    EXPECT_TRUE(audio->isPlaying());
    EXPECT_EQ(audio->duration(), 5);
}

TEST_F(KYAudioPlayerTest, PauseStopAndTheEndReportOnlyRealChanges) {
    audio->pause();
    audio->stop();
    EXPECT_TRUE(reports->take().empty()) << "pause and stop while not playing do nothing";

    // The start reports the pair from playWithURL and then the report of readiness, which the next
    // pause and play take turns with.
    auto& playback = startReady("voice-tip.m4a");
    EXPECT_EQ(reports->take(), (std::vector<qint64>{5, 2, 3}));
    audio->pause();
    // A second pause adds nothing, so only one report follows the two calls.
    audio->pause();
    EXPECT_EQ(reports->take(), (std::vector<qint64>{4}));
    audio->play();
    EXPECT_EQ(reports->take(), (std::vector<qint64>{3}));

    // Another player's item ends: nothing here.
    auto other = PlayerItem::create(QUrl("http://127.0.0.1:1/media/clip-play.mp4"));
    // The end notice names an item of another player; the audio player keeps listening only to its
    // own item, so it stays playing.
    NotificationCenter::defaultCenter().post(PlayerItem::kDidPlayToEndTimeNotification, other);
    EXPECT_TRUE(reports->take().empty());
    EXPECT_TRUE(audio->isPlaying());

    playback.moveTo(5);
    // Clears the engine's command log so the check below sees only the commands the end causes.
    module.engine->take();
    playback.end();
    Scheduler::main().runUntilIdle();
    EXPECT_EQ(reports->take(), (std::vector<qint64>{5}));
    EXPECT_EQ(audio->player()->currentTime(), 0) << "rewound";
    // The end rewinds through a seek to 0 on the engine as well as the player's own clock.
    EXPECT_TRUE(module.engine->take().contains("seek 0"));
    // A late readiness of the ended item does not start it.
    playback.stall(true);
    playback.stall(false);
    Scheduler::main().runUntilIdle();
    EXPECT_TRUE(reports->take().empty());

    // Toggling from the ended state sends only play, without another seek, because the end already
    // rewound; a second toggle gives the same report the end gave.
    audio->togglePlay();
    EXPECT_EQ(reports->take(), (std::vector<qint64>{3}));
    EXPECT_EQ(module.engine->take(), (QStringList{"play"})) << "from the start it was rewound to";
    audio->togglePlay();
    EXPECT_EQ(reports->take(), (std::vector<qint64>{5}));
}

// Readiness is reported again when the stall clears, so buffering never leaves the player stuck in
// the loading report.
TEST_F(KYAudioPlayerTest, BufferingMovesBetweenLoadingAndPlaying) {
    auto& playback = startReady("voice-guide.m4a");
    reports->take();
    playback.stall(true);
    Scheduler::main().runUntilIdle();
    EXPECT_EQ(reports->take(), (std::vector<qint64>{2}));
    playback.stall(false);
    Scheduler::main().runUntilIdle();
    EXPECT_EQ(reports->take(), (std::vector<qint64>{3}));
}

// Both cases share the fixture's player; shutdown, then draining reports and commands, gives each
// case a clean start.
TEST_F(KYAudioPlayerTest, AFailedVoiceOrOneWithoutAnAudioDeviceStaysFailed) {
    struct Case {
        const char* name;
        bool audioDevice;
        std::vector<qint64> atOnce; // what playWithURL reports
    };
    // Without a device the voice fails before anything is loaded.
    for (const Case& c : {Case{"a 404", true, {2}}, Case{"no audio device", false, {1}}}) {
        SCOPED_TRACE(c.name);
        module.engine->audioDevice = c.audioDevice;
        audio->shutdown();
        reports->take();
        module.engine->take();
        audio->playWithURL(QUrl("http://127.0.0.1:1/media/voice-tip.m4a"));
        // With an audio device playWithURL reports loading; without one it reports failure at once
        // and loads nothing.
        EXPECT_EQ(reports->take(), c.atOnce);
        Scheduler::main().runUntilIdle();
        auto* playback = module.engine->last();
        if (c.audioDevice) {
            playback->fail();
        } else {
            EXPECT_FALSE(module.engine->take().contains("source voice-tip.m4a")) << "nothing is loaded";
            // Whatever the decoding side still says of an item.
            playback->ready(5, true, false);
        }
        Scheduler::main().runUntilIdle();
        // What Qt may still say of a failed item changes nothing.
        playback->stall(true);
        playback->stall(false);
        Scheduler::main().runUntilIdle();
        audio->play();
        // The take collects everything since the first report: in the 404 case only the failure
        // from fail(), in the no-device case nothing, since its failure was already taken. Neither
        // the stall, the unstall nor play adds a report.
        EXPECT_EQ(reports->take(), c.audioDevice ? std::vector<qint64>{1} : std::vector<qint64>{});
        EXPECT_EQ(audio->status(), KYAudioPlayerStatusFailed);
        EXPECT_FALSE(audio->isPlaying());
        if (!c.audioDevice) {
            EXPECT_FALSE(playback->playing) << "never a silent Playing";
        }
    }
}

// Hold keeps the media module's engine held for as long as it lives, so the player must wait for
// the module's answer about an audio device.
TEST_F(KYAudioPlayerTest, WhileTheMediaModuleLoadsAVoiceLoadsAndFailsWhenTheModuleFindsNoAudioDevice) {
    struct Case {
        const char* name;
        bool audioDevice;
        std::vector<qint64> whenAnswered;
    };
    // The first player of a run waits for the module, as it does here.
    struct Hold {
        Hold() { MediaModule::holdEngineForTesting(true); }
        ~Hold() { MediaModule::holdEngineForTesting(false); }
    };
    for (const Case& c : {Case{"no audio device", false, {1}}, Case{"an audio device", true, {}}}) {
        SCOPED_TRACE(c.name);
        module.engine->audioDevice = c.audioDevice;
        auto fresh = std::make_shared<KYAudioPlayer>();
        fresh->setDelegate(reports);
        {
            Hold loading;
            fresh->playWithURL(QUrl("http://127.0.0.1:1/media/voice-guide.m4a"));
            Scheduler::main().runUntilIdle();
            EXPECT_EQ(reports->take(), (std::vector<qint64>{5, 2}));
            // While the module is held the player does not yet know whether audio is available.
            EXPECT_FALSE(fresh->player()->isAudioKnown());
        }
        // The address never answers: only the module's word ends the wait.
        Scheduler::main().runUntilIdle();
        // Leaving the Hold's scope lets the module answer: without a device the waiting voice
        // reports failure, with one it keeps loading and reports nothing new.
        EXPECT_EQ(reports->take(), c.whenAnswered);
        auto* playback = module.engine->last();
        ASSERT_TRUE(playback);
        EXPECT_EQ(playback->source.fileName(), "voice-guide.m4a");
        playback->ready(8, true, false);
        Scheduler::main().runUntilIdle();
        EXPECT_EQ(reports->take(), c.audioDevice ? std::vector<qint64>{3} : std::vector<qint64>{});
        // The playback is asked to play only when a device was found.
        EXPECT_EQ(playback->playing, c.audioDevice);

        // Shut down before the module answers: nothing more is heard.
        auto other = std::make_shared<KYAudioPlayer>();
        other->setDelegate(reports);
        {
            Hold loading;
            other->playWithURL(QUrl("http://127.0.0.1:1/media/voice-tip.m4a"));
            // Shutting down while the module is still held means the later answer must reach
            // neither the delegate nor the status, which stays stopped.
            other->shutdown();
            reports->take();
        }
        Scheduler::main().runUntilIdle();
        EXPECT_TRUE(reports->take().empty());
        EXPECT_EQ(other->status(), KYAudioPlayerStatusStopped);
    }
}

// Releasing the player while its playback may still be queued on the engine checks that no report
// outlives it.
TEST_F(KYAudioPlayerTest, ReleasedWhileLoadingItHearsNothingMore) {
    audio->playWithURL(QUrl("http://127.0.0.1:1/media/voice-tip.m4a"));
    auto* playback = module.engine->last();
    reports->take();
    audio.reset();
    EXPECT_TRUE(reports->take().empty()) << "a released player tells no one";
    // The playback is touched only if the engine still lists it, since releasing the player may
    // have removed it, or none may have been made yet.
    if (playback
        && std::find(module.engine->playbacks.begin(), module.engine->playbacks.end(), playback)
               != module.engine->playbacks.end()) {
        playback->ready(5, true, false);
    }
    Scheduler::main().runUntilIdle();
    EXPECT_TRUE(reports->take().empty());
}

} // namespace

} // namespace ky_audio_player_test
