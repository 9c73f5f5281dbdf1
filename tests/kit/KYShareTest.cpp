/*
 * Tests the share path end to end: KYShareModel and KYShare::parseShareData turn page data into
 * models, KYShare::shareWithData hands each model to the shared ShareClient, and
 * KYShareResultModel carries the outcome back to the model's completion. The KYShareTest fixture
 * serves a picture from a local service, empties the local client's outbox and installs a
 * LocalShareClient that reads its installed-app flags from the fixture's own Settings. Each share
 * can then be checked as a JSON entry and a picture file in the outbox. KYShareRecordedTest swaps
 * in a RecordingShareClient, which holds each share until the test finishes it, to check message
 * kinds and how failed and unanswered shares are reported.
 */
#include "kit/KYShare.h"
#include "kit/KYShareModel.h"
#include "kit/KYShareResultModel.h"
#include "kit/NSURLKYAdditions.h"

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Settings.h"
#include "platform/services/ShareClient.h"
#include "platform/testing/RecordingShareClient.h"
#include "platform/toolkit/controls/HeadsUpView.h"
#include "platform/toolkit/navigation/ViewController.h"
#include "service/server/LocalService.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <vector>

namespace ky_share_test {

using namespace platform;
using testing_support::UiDriver;

namespace {

const QString& kDefaultContent = KYShareModel::kDefaultContent;

// Permission bits of a file, or -1 when stat fails, so a missing file never matches an expected
// mode.
int modeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

// value() is taken without a check, so the text must be valid JSON.
Json js(const char* text) {
    return Json::parse(text).value();
}

// Encodes a solid blue picture of the given size as PNG bytes; the local service serves these as
// the cover picture.
QByteArray pngOf(int width, int height) {
    QImage pixels(width, height, QImage::Format_ARGB32);
    pixels.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    pixels.save(&buffer, "PNG");
    return png;
}

QString repeat(const QString& unit, int times) {
    QString text;
    for (int i = 0; i < times; ++i) {
        text += unit;
    }
    return text;
}

TEST(KYShareModelTest, SettersApplyTheDefaultsTheCapAndTheMarker) {
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two UTF-16 units
    struct Case {
        const char* name;
        QString title, content, url;
        QString wantTitle, wantContent, wantUrl;
    };
    const QString a100 = repeat("a", 100);
    // In the two surrogate cases, 99 units before the face put its pair at units 100 and 101, so a
    // cut at 100 would split it and the whole pair goes, leaving 99 units. With 98 units before
    // it, the pair ends exactly at unit 100 and is kept. The marker goes before any fragment, and
    // a '?' inside a fragment is not taken as the query.
    const Case cases[] = {
        {"empty title and content", "", "", "", "彩云梯", kDefaultContent, ""},
        {"content of exactly 100", "t", a100, "", "t", a100, ""},
        {"content of 101 is cut to 100", "t", a100 + "b", "", "t", a100, ""},
        {"a pair whose first half is the 100th unit goes whole", "t", repeat("a", 99) + face + "b", "", "t",
         repeat("a", 99), ""},
        {"a pair that ends at the 100th unit stays", "t", repeat("a", 98) + face + "b", "", "t", repeat("a", 98) + face,
         ""},
        {"address without a query", "t", "c", "https://m.example.com/p", "t", "c", "https://m.example.com/p?_from=lum"},
        {"address with a query", "t", "c", "https://m.example.com/p?id=3", "t", "c",
         "https://m.example.com/p?id=3&_from=lum"},
        {"address already marked", "t", "c", "https://m.example.com/p?_from=lum&id=3", "t", "c",
         "https://m.example.com/p?_from=lum&id=3"},
        {"another _from keeps its pair", "t", "c", "https://m.example.com/p?_from=web", "t", "c",
         "https://m.example.com/p?_from=web&_from=lum"},
        {"the marker goes before a fragment", "t", "c", "https://m.example.com/p#top", "t", "c",
         "https://m.example.com/p?_from=lum#top"},
        {"query and fragment", "t", "c", "https://m.example.com/p?id=3#a?b", "t", "c",
         "https://m.example.com/p?id=3&_from=lum#a?b"},
        {"marked, with a fragment", "t", "c", "https://m.example.com/p?_from=lum#top", "t", "c",
         "https://m.example.com/p?_from=lum#top"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KYShareModel model;
        model.setTitle(c.title);
        model.setContent(c.content);
        model.setUrl(c.url);
        EXPECT_EQ(model.title(), c.wantTitle);
        EXPECT_EQ(model.content(), c.wantContent);
        EXPECT_EQ(model.url(), c.wantUrl);
        // Through the setters again (a copy per platform): the marker stays single.
        KYShareModel copy;
        copy.setUrl(model.url());
        EXPECT_EQ(copy.url(), c.wantUrl);
    }
    // 136 units against a cap of 100: the default is stored uncut, as the first case shows.
    EXPECT_EQ(kDefaultContent.size(), 136) << "the default is longer than the cap and is never cut";
}

TEST(KYShareModelTest, JSONReadsNullAsMissingAndTurnsAnImageKeyIntoAnAddress) {
    // A null title falls back to the default; a full image address is kept as it is.
    auto model = KYBaseModel::withJSON<KYShareModel>(
        js(R"({"title": null, "content": "看看这个", "url": "https://m.example.com/a",)"
           R"( "image": "https://img.example.com/x.png"})"));
    EXPECT_EQ(model->platform(), 0);
    EXPECT_EQ(model->title(), QStringLiteral("彩云梯"));
    EXPECT_EQ(model->content(), QStringLiteral("看看这个"));
    EXPECT_EQ(model->url(), QStringLiteral("https://m.example.com/a?_from=lum"));
    ASSERT_TRUE(std::holds_alternative<QString>(model->image()));
    EXPECT_EQ(std::get<QString>(model->image()), QStringLiteral("https://img.example.com/x.png"));

    // A bare key is expanded by imageURLWithUUID with size code 0, so the stored text differs from
    // the key.
    auto keyed = KYBaseModel::withJSON<KYShareModel>(js(R"({"image": "abc123"})"));
    ASSERT_TRUE(std::holds_alternative<QString>(keyed->image()));
    EXPECT_EQ(std::get<QString>(keyed->image()), NSURLKYAdditions::imageURLWithUUID(Json("abc123"), 0).toString());
    EXPECT_NE(std::get<QString>(keyed->image()), QStringLiteral("abc123"));

    auto none = KYBaseModel::withJSON<KYShareModel>(js(R"({"image": ""})"));
    EXPECT_FALSE(none->hasImage());
}

TEST(KYShareModelTest, PlatformsAliasesAndTheAnswerForPages) {
    // Code 3 has an alias but is not in the supported list; codes 0 and 6 have no alias and give
    // an empty string.
    EXPECT_EQ(KYShareModel::supportedPlatforms(), (std::vector<KYSharePlatform>{1, 2, 4, 5}));
    const char* aliases[] = {nullptr, "wechatSession", "wechatTimeline", "weibo", "qq", "qzone", nullptr};
    for (int code = 0; code <= 6; ++code) {
        EXPECT_EQ(KYShareModel::platformAlias(code), aliases[code] ? QString(aliases[code]) : QString()) << code;
    }
    // The dictionary carries the alias and the code as a string. On success the code is "0" and
    // the message is empty; on error the message is the code in brackets followed by the fixed
    // failure text.
    EXPECT_EQ(KYShareResultModel(4, std::nullopt).dictionary(),
              js(R"({"platform": "qq", "type": "success", "code": "0", "message": ""})"));
    EXPECT_EQ(KYShareResultModel(2, Error{"share", -2, "cancelled"}).dictionary(),
              js(R"({"platform": "wechatTimeline", "type": "error", "code": "-2", "message": "[-2] 分享失败"})"));
}

TEST(KYShareModelTest, PageShareDataGivesOneModelPerKeyInItsOrder) {
    // Models come out in the object's key order, and a key that is no known alias gives platform
    // 2. Here an image key is kept unexpanded, unlike in withJSON.
    const auto models = KYShare::parseShareData(js(R"({
        "qq": {"title": "Q", "content": "内容", "url": "https://m.example.com/q", "image": "pic-key"},
        "weibo": {"title": "W"},
        "wechatSesion": {"title": "typo"},
        "qzone": {"title": null}
    })"));
    ASSERT_EQ(models.size(), 4u);
    EXPECT_EQ(models[0]->platform(), 4);
    EXPECT_EQ(models[0]->url(), QStringLiteral("https://m.example.com/q?_from=lum"));
    EXPECT_EQ(std::get<QString>(models[0]->image()), QStringLiteral("pic-key")) << "taken as it is";
    EXPECT_EQ(models[1]->platform(), 3);
    EXPECT_EQ(models[2]->platform(), 2) << "an unknown alias shares to moments";
    EXPECT_EQ(models[3]->platform(), 5);
    EXPECT_EQ(models[3]->title(), QStringLiteral("彩云梯"));
    EXPECT_EQ(models[3]->content(), kDefaultContent);
    // With a null title the model still holds an empty text as its image rather than pixels.
    ASSERT_TRUE(std::holds_alternative<QString>(models[3]->image()));
    EXPECT_EQ(std::get<QString>(models[3]->image()), QString());
    // Anything but an object yields no models.
    EXPECT_TRUE(KYShare::parseShareData(Json::array({1})).empty());
}

// Shares from a screen in a window, through the local share client with
// the apps set as installed or not.
class KYShareTest : public ::testing::Test {
protected:
    // Served at the address every fixture model uses as its picture. The outbox is emptied so each
    // test sees only its own entries.
    KYShareTest() {
        service.route("/pics/cover.png", [](const LocalService::Request&) {
            LocalService::Answer answer;
            answer.contentType = "image/png";
            answer.body = pngOf(5, 4);
            return answer;
        });
        QDir(LocalShareClient::outboxDir()).removeRecursively();
        driver.window().setRootViewController(screen);
        driver.window().layoutIfNeededNow();
        // Every share made through KYShare goes to this client until the destructor clears it.
        ShareClient::setShared(client);
    }
    ~KYShareTest() override { ShareClient::setShared(nullptr); }

    // Written to the fixture's own Settings, which the client was built with.
    void setInstalled(bool weChat, bool qq) {
        settings.set(LocalShareClient::kWeChatInstalledSetting, weChat);
        settings.set(LocalShareClient::kQQInstalledSetting, qq);
    }
    // JSON entries only, sorted by name; the fetched pictures sit beside them under other names.
    QStringList outbox() const {
        return QDir(LocalShareClient::outboxDir()).entryList({"*.json"}, QDir::Files, QDir::Name);
    }
    Json entry(const QString& name) const {
        return Json::parse(files::read(LocalShareClient::outboxDir() + "/" + name).value()).value();
    }
    // A web-page model for the given platform. Its completion appends each result to the caller's
    // vector, which must outlive the share.
    std::shared_ptr<KYShareModel> model(KYSharePlatform platform,
                                        std::vector<std::shared_ptr<KYShareResultModel>>* results) {
        auto model = std::make_shared<KYShareModel>();
        model->setPlatform(platform);
        model->setTitle(QStringLiteral("周末去郊游"));
        model->setContent(QStringLiteral("和孩子一起郊游"));
        model->setUrl(QStringLiteral("https://m.example.com/story?id=9"));
        model->setImage(service.baseUrl() + "/pics/cover.png");
        model->setCompletion(
            [results](const std::shared_ptr<KYShareResultModel>& result) { results->push_back(result); });
        return model;
    }

    LocalService service;
    UiDriver driver;
    std::shared_ptr<ViewController> screen = std::make_shared<ViewController>();
    // Declared before client, so it is built first and destroyed after it.
    Settings settings;
    std::shared_ptr<LocalShareClient> client = std::make_shared<LocalShareClient>(settings);
};

TEST_F(KYShareTest, WithBothAppsInstalledEachPlatformGoesToTheOutboxAndReportsSuccess) {
    setInstalled(true, true);
    for (KYSharePlatform platform : KYShareModel::supportedPlatforms()) {
        SCOPED_TRACE(platform);
        // Cleared for each platform so exactly one entry belongs to this share.
        QDir(LocalShareClient::outboxDir()).removeRecursively();
        std::vector<std::shared_ptr<KYShareResultModel>> results;
        KYShare::shareWithData(model(platform, &results), screen);
        EXPECT_TRUE(results.empty()) << "the answer comes later, never from inside the call";
        // The result arrives on a later turn; the short advance after it lets the success notice
        // show.
        ASSERT_TRUE(testing_support::waitUntil([&] { return !results.empty(); }));
        driver.advance(0.01);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0]->platform(), platform);
        EXPECT_FALSE(results[0]->error());
        EXPECT_EQ(driver.headsUpTexts(), std::vector<QString>{QStringLiteral("分享成功")});

        const QStringList files = outbox();
        ASSERT_EQ(files.size(), 1);
        const Json sent = entry(files[0]);
        EXPECT_EQ(sent["platform"].intValue(), platform);
        EXPECT_EQ(sent["kind"].stringValue(), QStringLiteral("webpage"));
        EXPECT_EQ(sent["title"].stringValue(), QStringLiteral("周末去郊游"));
        EXPECT_EQ(sent["content"].stringValue(), QStringLiteral("和孩子一起郊游"));
        EXPECT_EQ(sent["url"].stringValue(), QStringLiteral("https://m.example.com/story?id=9&_from=lum"));
        EXPECT_EQ(sent["image"].stringValue(), service.baseUrl() + "/pics/cover.png");
        // imageFile names the copy the client fetched from the local service.
        EXPECT_EQ(QImage(LocalShareClient::outboxDir() + "/" + sent["imageFile"].stringValue()).size(), QSize(5, 4))
            << "the picture, fetched and saved beside";
        EXPECT_EQ(modeOf(LocalShareClient::outboxDir() + "/" + sent["imageFile"].stringValue()), 0600);
        EXPECT_EQ(modeOf(LocalShareClient::outboxDir() + "/" + files[0]), 0600);
        driver.advance(3); // the notice goes
    }
}

TEST_F(KYShareTest, APictureWithoutAnAddressIsSavedBesideItsEntry) {
    // Only the first app is set installed, which is enough for the timeline platform.
    setInstalled(true, false);
    QImage pixels(8, 6, QImage::Format_ARGB32);
    pixels.fill(Qt::red);
    auto shared = std::make_shared<KYShareModel>();
    shared->setPlatform(KYSharePlatforms::WechatTimeline);
    // Pixels rather than an address, so the entry is of kind image and the picture is written from
    // memory.
    shared->setImage(Image(pixels));
    KYShare::shareWithData(shared, screen);
    // Encoded and written off the main thread.
    ASSERT_TRUE(testing_support::waitUntil([&] { return outbox().size() == 1; }));
    const QStringList files = outbox();
    const Json sent = entry(files[0]);
    EXPECT_EQ(sent["kind"].stringValue(), QStringLiteral("image"));
    const QString picture = LocalShareClient::outboxDir() + "/" + sent["imageFile"].stringValue();
    const QImage saved(picture);
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), QSize(8, 6));
    EXPECT_EQ(modeOf(picture), 0600);
}

TEST_F(KYShareTest, APictureThatCannotBeFetchedLeavesTheEntryWithoutAFile) {
    // Only the second app is installed, which lets QZone share; its picture is then pointed at a
    // route the service does not serve.
    setInstalled(false, true);
    std::vector<std::shared_ptr<KYShareResultModel>> results;
    auto shared = model(KYSharePlatforms::QZone, &results);
    shared->setImage(service.baseUrl() + "/pics/missing.png");
    KYShare::shareWithData(shared, screen);
    ASSERT_TRUE(testing_support::waitUntil([&] { return !results.empty(); }));
    EXPECT_FALSE(results[0]->error()) << "the page is shared without its picture";
    // All files, not only JSON, so a partial picture would show up as a second file.
    const QStringList files = QDir(LocalShareClient::outboxDir()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1) << "no partial picture beside the entry";
    const Json sent = entry(files[0]);
    EXPECT_EQ(sent["image"].stringValue(), service.baseUrl() + "/pics/missing.png");
    EXPECT_TRUE(sent["imageFile"].isMissing());
}

TEST_F(KYShareTest, WithoutTheAppTheToastNamesItAndNothingIsShared) {
    struct Case {
        bool weChat, qq;
        KYSharePlatform platform;
        QString toast;
    };
    // Platforms 1 and 2 need the first flag, and 4 and 5 need the second, each with its own
    // notice. Codes 3, 0 and 6, none of them in the supported list, get the general notice even
    // with both flags set.
    const Case cases[] = {
        {false, false, 1, "尚未安装微信客户端"}, {false, false, 2, "尚未安装微信客户端"},
        {false, false, 4, "尚未安装QQ客户端"},   {false, false, 5, "尚未安装QQ空间客户端"},
        {true, false, 4, "尚未安装QQ客户端"},    {false, true, 1, "尚未安装微信客户端"},
        {true, true, 3, "尚未安装客户端"},       {true, true, 0, "尚未安装客户端"},
        {true, true, 6, "尚未安装客户端"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.platform);
        setInstalled(c.weChat, c.qq);
        std::vector<std::shared_ptr<KYShareResultModel>> results;
        KYShare::shareWithData(model(c.platform, &results), screen);
        // The notice shows on a later turn; advance(3) at the end of each case lets it go before
        // the next case.
        driver.advance(0.01);
        EXPECT_EQ(driver.headsUpTexts(), std::vector<QString>{c.toast});
        EXPECT_TRUE(results.empty()) << "the caller hears nothing";
        EXPECT_TRUE(outbox().isEmpty());
        driver.advance(3);
    }
}

TEST_F(KYShareTest, TheClientItselfRefusesAnAppThatIsNotInstalled) {
    setInstalled(false, false);
    // The outer optional is set when the callback has run, the inner one when it gave an error.
    std::optional<std::optional<Error>> outcome;
    // Sent straight to the client, bypassing KYShare, so the refusal comes from the client itself.
    client->share(1, ShareMessage::withText("x"), screen, [&](const std::optional<Error>& error) { outcome = error; });
    driver.advance(0.01);
    ASSERT_TRUE(outcome && *outcome);
    EXPECT_EQ((*outcome)->code, ShareClient::kNotInstalled);
    EXPECT_TRUE(outbox().isEmpty());
}

// The recording client decides what becomes of a share.
class KYShareRecordedTest : public KYShareTest {
protected:
    // Runs after the base constructor and replaces the local client as the shared one; the base
    // destructor clears it again.
    KYShareRecordedTest() {
        recording->setInstalled(true, true);
        ShareClient::setShared(recording);
    }
    std::shared_ptr<RecordingShareClient> recording = std::make_shared<RecordingShareClient>();
};

TEST_F(KYShareRecordedTest, TheMessageIsAPageAPictureOrAText) {
    auto page = std::make_shared<KYShareModel>();
    page->setPlatform(1);
    page->setUrl("https://m.example.com/x");
    auto picture = std::make_shared<KYShareModel>();
    picture->setPlatform(1);
    picture->setImage(QString()); // an empty address still counts as a picture
    auto text = std::make_shared<KYShareModel>();
    text->setPlatform(1);
    text->setContent("只有文字");
    // The recording client keeps shares in call order, so index 0 is the page, 1 the picture and 2
    // the text.
    for (const auto& m : {page, picture, text}) {
        KYShare::shareWithData(m, screen);
    }
    ASSERT_EQ(recording->shares().size(), 3u);
    EXPECT_EQ(recording->shares()[0].message.kind, ShareMessage::Kind::WebPage);
    EXPECT_EQ(recording->shares()[0].message.webpageUrl, QStringLiteral("https://m.example.com/x?_from=lum"));
    EXPECT_EQ(recording->shares()[1].message.kind, ShareMessage::Kind::Image);
    EXPECT_EQ(recording->shares()[2].message.kind, ShareMessage::Kind::Text);
    EXPECT_EQ(recording->shares()[2].message.text, QStringLiteral("只有文字"));
    // The presenter is held weakly; lock() gives back the screen while the fixture still owns it.
    EXPECT_EQ(recording->shares()[2].presenter.lock(), screen);
}

TEST_F(KYShareRecordedTest, AFailedShareReportsItsErrorWithoutANoticeAndAnUnansweredOneNothing) {
    std::vector<std::shared_ptr<KYShareResultModel>> failed;
    std::vector<std::shared_ptr<KYShareResultModel>> silent;
    // In the recording client's order, share 0 is the platform 4 share and share 1 the platform 5
    // share.
    KYShare::shareWithData(model(4, &failed), screen);
    KYShare::shareWithData(model(5, &silent), screen);
    // Finishes share 0 with an error, whose code shows up as text in the result's dictionary.
    recording->finishShare(0, Error{"share", 2009, "cancelled"});
    recording->finishShare(0); // a second report of the same share is dropped
    // Time for any notice to appear; none does, and share 1 is still unfinished.
    driver.advance(3);
    ASSERT_EQ(failed.size(), 1u);
    ASSERT_TRUE(failed[0]->error());
    EXPECT_EQ(failed[0]->dictionary(),
              js(R"({"platform": "qq", "type": "error", "code": "2009", "message": "[2009] 分享失败"})"));
    EXPECT_TRUE(silent.empty()) << "a share the other app never answers is never reported";
    EXPECT_TRUE(driver.headsUpTexts().empty());
}

} // namespace

} // namespace ky_share_test
