/*
 * Checks KYShareModel on its own: the defaults a new model starts with, how setContent cuts long
 * text to the cap, and how setUrl appends the _from=lum marker. It also checks how
 * KYBaseModel::withJSON reads a service record, turning an image key into an address through
 * NSURLKYAdditions and keeping a full address as it is. The picture is read through the small
 * helper below, which gives an empty text whenever the model holds no address.
 */
#include "kit/KYShareModel.h"

#include "kit/NSURLKYAdditions.h"
#include "platform/foundation/Settings.h"

#include <gtest/gtest.h>

namespace ky_share_model_test {

using platform::Json;

namespace {

// The picture's address; empty when the model has none (or only pixels).
QString imageAddress(const KYShareModel& model) {
    // image() is a variant, and get_if gives null when it holds pixels rather than a text; the
    // empty QString is returned then.
    const QString* address = std::get_if<QString>(&model.image());
    return address ? *address : QString();
}

} // namespace

TEST(KYShareModelTest, TheSettersApplyTheDefaultsTheCapAndTheMarker) {
    KYShareModel model;
    EXPECT_EQ(model.title(), KYShareModel::kDefaultTitle);
    EXPECT_EQ(model.content(), KYShareModel::kDefaultContent);
    // The cap applies only inside setContent: the default constant is longer than kContentLimit
    // and is still what a fresh model reports.
    EXPECT_GT(KYShareModel::kDefaultContent.size(), KYShareModel::kContentLimit) << "the default is stored uncut";
    EXPECT_TRUE(model.url().isEmpty());
    EXPECT_EQ(model.platform(), 0);

    model.setTitle(QString());
    EXPECT_EQ(model.title(), KYShareModel::kDefaultTitle);
    // 101 characters in, the first 100 kept.
    model.setContent(QString(101, QChar(u'字')));
    EXPECT_EQ(model.content(), QString(100, QChar(u'字')));
    model.setContent(QStringLiteral("短"));
    EXPECT_EQ(model.content(), "短");

    struct Case {
        const char* given;
        const char* stored;
    };
    // Each address is set on the same model in turn. Only an exact _from=lum pair counts as the
    // marker, so _from=web gets a second _from pair, and an empty address stays empty.
    const Case cases[] = {
        {"", ""},
        {"https://s.example/a", "https://s.example/a?_from=lum"},
        {"https://s.example/a?x=1", "https://s.example/a?x=1&_from=lum"},
        {"https://s.example/a?_from=lum", "https://s.example/a?_from=lum"},
        {"https://s.example/a?_from=web", "https://s.example/a?_from=web&_from=lum"},
    };
    for (const Case& c : cases) {
        model.setUrl(QString::fromLatin1(c.given));
        EXPECT_EQ(model.url(), QString::fromLatin1(c.stored)) << c.given;
    }
}

TEST(KYShareModelTest, ReadsTheServicesShareInfoWithItsPictureAsASmallAddress) {
    // The image key is expanded against this base address, so the expected value is built with the
    // same helper once the setting is in place.
    platform::Settings::shared().set("image_base_url", "https://img.kylum.example");
    const auto model = KYBaseModel::withJSON<KYShareModel>(
        Json::object({{"title", "亲子共读"}, {"content", nullptr}, {"url", "https://s.example/c"}, {"image", "key1"}}));
    EXPECT_EQ(model->title(), "亲子共读");
    EXPECT_EQ(model->content(), KYShareModel::kDefaultContent) << "null counts as absent";
    EXPECT_EQ(model->url(), "https://s.example/c?_from=lum");
    EXPECT_EQ(imageAddress(*model), NSURLKYAdditions::imageURLWithUUID(Json("key1"), 0).toString());

    const auto full = KYBaseModel::withJSON<KYShareModel>(Json::object({{"image", "https://cdn.example/p.png"}}));
    EXPECT_EQ(imageAddress(*full), "https://cdn.example/p.png");
    // An empty text, a number and null all leave the model without a picture.
    for (const Json& image : {Json(""), Json(5), Json::null()}) {
        EXPECT_FALSE(KYBaseModel::withJSON<KYShareModel>(Json::object({{"image", image}}))->hasImage());
    }
    // A missing record still yields a model carrying the defaults.
    const auto none = KYBaseModel::withJSON<KYShareModel>(Json());
    EXPECT_EQ(none->title(), KYShareModel::kDefaultTitle);
    EXPECT_TRUE(none->url().isEmpty());
}

} // namespace ky_share_model_test
