/*
 * These tests check how KYStructureModel::dataWithArray turns a class body, a Json list, into item
 * models chosen by content_type. They also check how each text, image, voice and video model reads
 * its fields when values are missing, null or of the wrong kind. Numbers may arrive as text or
 * with trailing characters; the expectations read their leading digits, drop fractions and turn
 * negatives into zero. The fixture sets image_base_url before every test, because picture and
 * cover addresses are built from keys through NSURLKYAdditions::imageURLWithUUID, which the
 * expected values also call.
 */
#include "courses/KYStructureAudioModel.h"
#include "courses/KYStructureImageModel.h"
#include "courses/KYStructureModel.h"
#include "courses/KYStructureTextModel.h"
#include "courses/KYStructureVideoModel.h"

#include "kit/NSURLKYAdditions.h"
#include "platform/foundation/Settings.h"

#include <gtest/gtest.h>

namespace ky_structure_model_test {

using platform::Json;

namespace {

// Parses fixture text, reporting the text on failure and returning an empty Json so the test can
// go on.
Json parsed(const char* text) {
    auto json = Json::parse(QByteArray(text));
    EXPECT_TRUE(json.ok()) << text;
    return json.valueOr(Json());
}

class KYStructureModelTest : public ::testing::Test {
protected:
    // Runs before each test, so every image address built from a key starts with this base.
    void SetUp() override { platform::Settings::shared().set("image_base_url", "https://img.kylum.example"); }
};

// A class body as the service sends it: one item of every kind.
const char* const kBody = R"([
  {"content_type": "text", "content": "宝宝今天学会了翻身。", "hyperlink": ""},
  {"content_type": "image", "content": "FjQ2pic", "pic_width": 750, "pic_height": "500"},
  {"content_type": "voice", "content": "https://media.kylum.example/a.m4a", "duration": 95,
   "resource_name": "睡前故事"},
  {"content_type": "video", "content": "https://media.kylum.example/v.mp4", "duration": "30", "cover": "Fcover"},
  {"content_type": "text", "content": "看看专家怎么说", "hyperlink": "kylum://course_detail?id=3&sid=9"}
])";

// Items keep the body's order, and each kind gets its own model subclass. typeString keeps the raw
// content_type, and structureContent keeps the raw content.
TEST_F(KYStructureModelTest, EachElementBecomesTheModelOfItsKindInOrder) {
    const auto items = KYStructureModel::dataWithArray(parsed(kBody));
    ASSERT_EQ(items.size(), 5u);
    EXPECT_TRUE(std::dynamic_pointer_cast<KYStructureTextModel>(items[0]));
    EXPECT_TRUE(std::dynamic_pointer_cast<KYStructureImageModel>(items[1]));
    EXPECT_TRUE(std::dynamic_pointer_cast<KYStructureAudioModel>(items[2]));
    EXPECT_TRUE(std::dynamic_pointer_cast<KYStructureVideoModel>(items[3]));
    EXPECT_TRUE(std::dynamic_pointer_cast<KYStructureTextModel>(items[4]));
    const KYStructureType types[] = {KYStructureType::Text, KYStructureType::Image, KYStructureType::Voice,
                                     KYStructureType::Video, KYStructureType::Text};
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i]->type(), types[i]) << i;
    }
    EXPECT_EQ(items[1]->typeString(), "image");
    EXPECT_EQ(items[1]->structureContent(), "FjQ2pic");
}

// Only the exact lowercase "image", "voice" and "video" pick their kinds. "Video", an empty or
// null value, a number or a missing key all fall back to a text item.
TEST_F(KYStructureModelTest, TheKindFollowsContentTypeAndAnythingElseIsText) {
    struct Case {
        const char* element;
        KYStructureType type;
    };
    const Case cases[] = {
        {R"({"content_type": "image"})", KYStructureType::Image},
        {R"({"content_type": "voice"})", KYStructureType::Voice},
        {R"({"content_type": "video"})", KYStructureType::Video},
        {R"({"content_type": "Video"})", KYStructureType::Text},
        {R"({"content_type": "gif"})", KYStructureType::Text},
        {R"({"content_type": ""})", KYStructureType::Text},
        {R"({"content_type": null})", KYStructureType::Text},
        {R"({"content_type": 3})", KYStructureType::Text},
        {R"({"content": "no kind"})", KYStructureType::Text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        // The single element is wrapped in a list, because dataWithArray only reads lists.
        const auto items = KYStructureModel::dataWithArray(Json::array({parsed(c.element)}));
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0]->type(), c.type);
        EXPECT_EQ(bool(std::dynamic_pointer_cast<KYStructureTextModel>(items[0])), c.type == KYStructureType::Text);
    }
}

// setTypeString uses the same mapping, so an unknown string resets the type to Text.
TEST_F(KYStructureModelTest, SettingTheTypeStringSetsTheType) {
    KYStructureModel model;
    model.setTypeString("voice");
    EXPECT_EQ(model.type(), KYStructureType::Voice);
    model.setTypeString("other");
    EXPECT_EQ(model.type(), KYStructureType::Text);
}

// A subclass built directly keeps its own kind whatever content_type says, while typeString still
// reports the raw "image".
TEST_F(KYStructureModelTest, AnItemModelKeepsItsOwnKindWhateverContentTypeSaid) {
    const Json element = parsed(R"({"content_type": "image", "content": "x"})");
    EXPECT_EQ(KYBaseModel::withJSON<KYStructureTextModel>(element)->type(), KYStructureType::Text);
    EXPECT_EQ(KYBaseModel::withJSON<KYStructureVideoModel>(element)->type(), KYStructureType::Video);
    EXPECT_EQ(KYBaseModel::withJSON<KYStructureTextModel>(element)->typeString(), "image");
}

// An object, a string, null, a number and an empty Json all give no items. Inside a list, numbers,
// strings, nulls and nested lists are skipped, which leaves only the one object.
TEST_F(KYStructureModelTest, AnythingButAListGivesNoItemsAndNonObjectsAreSkipped) {
    for (const char* value : {R"({"content": "a"})", R"("text")", "null", "12"}) {
        EXPECT_TRUE(KYStructureModel::dataWithArray(parsed(value)).empty()) << value;
    }
    EXPECT_TRUE(KYStructureModel::dataWithArray(Json()).empty());
    const auto items = KYStructureModel::dataWithArray(parsed(R"([1, "a", null, [], {"content": "kept"}])"));
    ASSERT_EQ(items.size(), 1u);
    // A static cast is enough here: an object without content_type becomes a text item.
    EXPECT_EQ(std::static_pointer_cast<KYStructureTextModel>(items[0])->content(), "kept");
}

// A text item is a link only when hyperlink is a non-empty string. An empty hyperlink stays "" and
// non-null but is not a link. A missing, null or wrongly typed value gives a null link. A
// non-string content gives null content.
TEST_F(KYStructureModelTest, TextItemsArePlainOrLinksByTheirHyperlink) {
    struct Case {
        const char* element;
        QString content;
        QString link; // null: absent
        bool isLink;
    };
    const Case cases[] = {
        {R"({"content": "段落", "hyperlink": "https://kylum.example/a"})", "段落", "https://kylum.example/a", true},
        {R"({"content": "段落", "hyperlink": ""})", "段落", "", false},
        {R"({"content": "段落"})", "段落", QString(), false},
        {R"({"content": "段落", "hyperlink": null})", "段落", QString(), false},
        // Wrong types count as absent.
        {R"({"content": 12, "hyperlink": 7})", QString(), QString(), false},
        {R"({"content": ["a"], "hyperlink": {"u": 1}})", QString(), QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        const auto item = KYBaseModel::withJSON<KYStructureTextModel>(parsed(c.element));
        EXPECT_EQ(item->content(), c.content);
        EXPECT_EQ(item->content().isNull(), c.content.isNull());
        EXPECT_EQ(item->link(), c.link);
        EXPECT_EQ(item->link().isNull(), c.link.isNull());
        EXPECT_EQ(item->isLink(), c.isLink);
    }
}

// Sizes read from numbers or from text with leading digits, so "640px" gives 640 and 480.9 gives
// 480. Negatives, booleans, lists, null and non-numeric text give 0. The address depends only on
// the key, so one expected address serves every case.
TEST_F(KYStructureModelTest, ImageItemsReadTheirKeyAddressAndPixelSize) {
    struct Case {
        const char* element;
        quint64 width;
        quint64 height;
    };
    const Case cases[] = {
        {R"({"content_type": "image", "content": "FjQ2", "pic_width": 750, "pic_height": "500"})", 750, 500},
        {R"({"content_type": "image", "content": "FjQ2"})", 0, 0},
        {R"({"content_type": "image", "content": "FjQ2", "pic_width": null, "pic_height": "abc"})", 0, 0},
        {R"({"content_type": "image", "content": "FjQ2", "pic_width": "640px", "pic_height": 480.9})", 640, 480},
        // Unsigned sizes never wrap a negative into a huge number.
        {R"({"content_type": "image", "content": "FjQ2", "pic_width": -750, "pic_height": "-5"})", 0, 0},
        {R"({"content_type": "image", "content": "FjQ2", "pic_width": true, "pic_height": [500]})", 0, 0},
    };
    const QUrl address = NSURLKYAdditions::imageURLWithUUID(Json("FjQ2"), 2);
    // Confirms that the expected address is built on the base set in SetUp before the cases
    // compare against it.
    ASSERT_TRUE(address.toString().startsWith("https://img.kylum.example/FjQ2?imageView2/2/w/"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        const auto items = KYStructureModel::dataWithArray(Json::array({parsed(c.element)}));
        ASSERT_EQ(items.size(), 1u);
        const auto image = std::dynamic_pointer_cast<KYStructureImageModel>(items[0]);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->UUID(), "FjQ2");
        EXPECT_EQ(image->imageURL(), address);
        EXPECT_EQ(image->width(), c.width);
        EXPECT_EQ(image->height(), c.height);
    }
}

// A missing, null, empty or numeric key gives an empty address.
TEST_F(KYStructureModelTest, AnImageWithoutAKeyHasNoAddress) {
    for (const char* element :
         {R"({"content_type": "image"})", R"({"content_type": "image", "content": null})",
          R"({"content_type": "image", "content": ""})", R"({"content_type": "image", "content": 7})"}) {
        const auto image = KYBaseModel::withJSON<KYStructureImageModel>(parsed(element));
        EXPECT_TRUE(image->imageURL().isEmpty()) << element;
    }
}

// Content that is already an http(s) address is used as it is, not treated as a key.
TEST_F(KYStructureModelTest, AnImageGivenAsAFullAddressKeepsIt) {
    const auto image = KYBaseModel::withJSON<KYStructureImageModel>(
        parsed(R"({"content_type": "image", "content": "https://cdn.kylum.example/p/1.jpg"})"));
    EXPECT_EQ(image->imageURL(), QUrl("https://cdn.kylum.example/p/1.jpg"));
}

// The voice address is taken unchanged; the space in it is accepted in tolerant mode. A duration
// of "-3" gives 0, and a non-string resource_name gives null.
TEST_F(KYStructureModelTest, VoiceItemsTakeTheirAddressUnchangedWithLengthAndTitle) {
    const auto voice = KYBaseModel::withJSON<KYStructureAudioModel>(
        parsed(R"({"content_type": "voice", "content": "https://media.kylum.example/a b.m4a", "duration": 95,)"
               R"( "resource_name": "睡前故事"})"));
    EXPECT_EQ(voice->type(), KYStructureType::Voice);
    EXPECT_EQ(voice->url(), QUrl("https://media.kylum.example/a b.m4a", QUrl::TolerantMode));
    EXPECT_EQ(voice->second(), 95u);
    EXPECT_EQ(voice->resourceName(), "睡前故事");

    const auto bare = KYBaseModel::withJSON<KYStructureAudioModel>(
        parsed(R"({"content_type": "voice", "content": null, "duration": "-3", "resource_name": 5})"));
    EXPECT_TRUE(bare->url().isEmpty());
    EXPECT_EQ(bare->second(), 0u);
    EXPECT_TRUE(bare->resourceName().isNull());
}

// A cover key becomes a built image address. A cover that is already an address is expected
// trimmed and used as given, even with an uppercase scheme. Both addresses are compared fully
// encoded. "30s" reads as 30 seconds.
TEST_F(KYStructureModelTest, VideoCoversGetTheResizedAddressUnlessAlreadyFull) {
    struct Case {
        const char* element;
        QUrl cover;
    };
    const Case cases[] = {
        {R"({"content_type": "video", "content": "https://m.kylum.example/v.mp4", "duration": "30s",)"
         R"( "cover": "Fcover"})",
         NSURLKYAdditions::imageURLWithUUID(Json("Fcover"), 2)},
        {R"({"content_type": "video", "content": "https://m.kylum.example/v.mp4", "duration": "30s",)"
         R"( "cover": " HTTPS://cdn.kylum.example/c.jpg "})",
         QUrl("https://cdn.kylum.example/c.jpg")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        const auto video = KYBaseModel::withJSON<KYStructureVideoModel>(parsed(c.element));
        EXPECT_EQ(video->type(), KYStructureType::Video);
        EXPECT_EQ(video->url(), QUrl("https://m.kylum.example/v.mp4"));
        EXPECT_EQ(video->second(), 30u);
        EXPECT_EQ(video->cover().toString(QUrl::FullyEncoded), c.cover.toString(QUrl::FullyEncoded));
    }
}

// A missing cover gives an empty address. When every field has the wrong type, the url is empty,
// the seconds are 0, the title is null and the cover is empty.
TEST_F(KYStructureModelTest, VideoItemsReadTheirTitleAndStayEmptyWithoutTheirKeys) {
    const auto video = KYBaseModel::withJSON<KYStructureVideoModel>(
        parsed(R"({"content_type": "video", "content": "https://m.kylum.example/v.mp4", "resource_name": "示范"})"));
    EXPECT_EQ(video->resourceName(), "示范");
    EXPECT_TRUE(video->cover().isEmpty()) << "no cover key: no address";
    const auto bare = KYBaseModel::withJSON<KYStructureVideoModel>(
        parsed(R"({"content_type": "video", "content": 5, "duration": null, "resource_name": null, "cover": 3})"));
    EXPECT_TRUE(bare->url().isEmpty());
    EXPECT_EQ(bare->second(), 0u);
    EXPECT_TRUE(bare->resourceName().isNull());
    EXPECT_TRUE(bare->cover().isEmpty()) << "a cover of the wrong kind counts as absent";
}

} // namespace

} // namespace ky_structure_model_test
