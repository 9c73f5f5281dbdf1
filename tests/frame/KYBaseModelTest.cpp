/*
 * Checks the model base class through a small subclass: reading JSON with null checks, archiving
 * the properties the subclass lists, and unarchiving, which yields either a whole model or none.
 * KYSampleModel reads only name and age from JSON, but its archive list also covers active and
 * extra, so the tests can see how a Json property that was never set is treated.
 */
#include "frame/KYBaseModel.h"

#include <gtest/gtest.h>

using platform::Json;

namespace {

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

} // namespace

TEST(KYBaseModelTest, NullReadsAsNoValue) {
    EXPECT_TRUE(KYBaseModel::checkForNull(Json::null()).isMissing());
    EXPECT_EQ(KYBaseModel::checkForNull(Json(0)), Json(0));
    // A JSON null for name goes through checkForNull, and the string "12" still reads as age 12
    // through intValue.
    EXPECT_EQ(KYBaseModel::withJSON<KYSampleModel>(Json::object({{"name", nullptr}, {"age", "12"}}))->age, 12);
}

TEST(KYBaseModelTest, AnArchiveRoundTripsAndLeavesOutPropertiesWithoutValue) {
    KYSampleModel model;
    model.name = "Mum";
    model.age = 31;
    model.active = true;
    Json archive = Json::object();
    model.encodeWithCoder(archive);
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
    EXPECT_EQ(KYBaseModel::unarchive<KYSampleModel>(Json::array({1})), nullptr);
    // "age" is decoded after "name" took its new value.
    const Json bad = Json::object({{"name", "Dad"}, {"age", "thirty"}, {"extra", 1}});
    EXPECT_EQ(KYBaseModel::unarchive<KYSampleModel>(bad), nullptr);

    KYSampleModel model;
    model.name = "Mum";
    // Name is decoded before the failing age, yet the model keeps "Mum": a failed decode leaves
    // every field as it was.
    EXPECT_FALSE(model.initWithCoder(bad));
    EXPECT_EQ(model.name, "Mum");
    EXPECT_TRUE(model.extra.isMissing());
}
