/*
 * Tests KYBaseModel through a small subclass: reading a model from JSON where null counts as no
 * value, archiving to a JSON object and back, failed archives that give no model and leave the
 * target unchanged, and the text and integer readers for each JSON kind. The subclass's
 * archivedProperties list is what encodeWithCoder, debugDescription, unarchive and initWithCoder
 * all work from.
 */
#include "kit/KYBaseModel.h"

#include <gtest/gtest.h>

namespace ky_base_model_test {

using platform::Json;

namespace {

// Its initWithJSON reads only name and age, after the base class's own read; active and extra are
// filled only from an archive.
class KYSampleModel : public KYBaseModel {
public:
    QString name;
    qint64 age = 0;
    bool active = false;
    Json extra;

    void initWithJSON(const Json& json) override {
        KYBaseModel::initWithJSON(json);
        name = checkForNull(json["name"]).stringValue();
        age = json["age"].intValue();
    }
    std::vector<ArchivedProperty> archivedProperties() override {
        return {property("name", name), property("age", age), property("active", active), property("extra", extra)};
    }
};

TEST(KYBaseModelTest, NullReadsAsNoValue) {
    EXPECT_TRUE(KYBaseModel::checkForNull(Json::null()).isMissing());
    EXPECT_EQ(KYBaseModel::checkForNull(Json(0)), Json(0));
    // The null name reads as no value, and the text "12" still reads as age 12 through intValue.
    EXPECT_EQ(KYBaseModel::withJSON<KYSampleModel>(Json::object({{"name", nullptr}, {"age", "12"}}))->age, 12);
}

TEST(KYBaseModelTest, AnArchiveRoundTripsAndLeavesOutPropertiesWithoutValue) {
    KYSampleModel model;
    model.name = "Mum";
    model.age = 31;
    model.active = true;
    Json archive = Json::object();
    model.encodeWithCoder(archive);
    // extra was never set and so is missing: the archive leaves it out, while debugDescription
    // still lists it, as "nil".
    EXPECT_EQ(archive, Json::object({{"name", "Mum"}, {"age", 31}, {"active", true}}));
    EXPECT_EQ(model.debugDescription(), R"({"name":"Mum","age":31,"active":true,"extra":"nil"})");

    const auto copy = KYBaseModel::unarchive<KYSampleModel>(archive);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name, "Mum");
    EXPECT_EQ(copy->age, 31);
    EXPECT_TRUE(copy->active);
    EXPECT_TRUE(copy->extra.isMissing());
}

TEST(KYBaseModelTest, AnArchiveThatCannotBeDecodedGivesNoModelAndChangesNothing) {
    // An array is not an object, so there is nothing to decode and no model.
    EXPECT_EQ(KYBaseModel::unarchive<KYSampleModel>(Json::array({1})), nullptr);
    // "age" is decoded after "name" took its new value.
    const Json bad = Json::object({{"name", "Dad"}, {"age", "thirty"}, {"extra", 1}});
    EXPECT_EQ(KYBaseModel::unarchive<KYSampleModel>(bad), nullptr);

    KYSampleModel model;
    model.name = "Mum";
    // Although name is decoded first, the failed age leaves name at "Mum" and extra still missing:
    // the model is left as it was.
    EXPECT_FALSE(model.initWithCoder(bad));
    EXPECT_EQ(model.name, "Mum");
    EXPECT_TRUE(model.extra.isMissing());
}

TEST(KYBaseModelTest, KeysReadAsTextOrNumbersOnlyFromTheirOwnKinds) {
    struct Case {
        const char* json;
        QString text; // null: absent
        qint64 integer;
        quint64 unsignedInteger;
    };
    // Text comes only from JSON strings. The integers read leading digits from text ("12abc" gives
    // 12) and cut off fractions (42.9 gives 42). A negative number reads as 0 unsigned, and null,
    // booleans, arrays and objects read as 0.
    const Case cases[] = {
        {R"("12abc")", "12abc", 12, 12},  {R"("")", "", 0, 0},       {"42", QString(), 42, 42},
        {"42.9", QString(), 42, 42},      {"-7", QString(), -7, 0},  {R"("-7")", "-7", -7, 0},
        {"null", QString(), 0, 0},        {"true", QString(), 0, 0}, {"[1]", QString(), 0, 0},
        {R"({"a": 1})", QString(), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const Json value = Json::parse(QByteArray(c.json)).valueOr(Json());
        EXPECT_EQ(KYBaseModel::textForJSON(value), c.text);
        EXPECT_EQ(KYBaseModel::textForJSON(value).isNull(), c.text.isNull());
        EXPECT_EQ(KYBaseModel::integerForJSON(value), c.integer);
        EXPECT_EQ(KYBaseModel::unsignedForJSON(value), c.unsignedInteger);
    }
    // A missing value gives a null text, unlike "" above, which gives an empty text that is not
    // null.
    EXPECT_TRUE(KYBaseModel::textForJSON(Json()).isNull());
}

} // namespace

} // namespace ky_base_model_test
