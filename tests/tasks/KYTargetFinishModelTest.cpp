/*
 * Checks how a target-finish model reads a service answer and builds the parameters of a save.
 * completeRate turns finish_rate into a whole percent held between 0 and 100, absent keys leave
 * zeros and null text, and a course URL yields a QR image unless it is too long to encode.
 * saveParameters picks one key set when a task id is given and another, built around the class and
 * its series, when the task id is 0.
 */
#include "tasks/KYTargetFinishModel.h"

#include "platform/foundation/Date.h"

#include <gtest/gtest.h>

namespace ky_target_finish_model_test {

using platform::Json;

TEST(KYTargetFinishModel, TheRateIsAWholePercentCutTowardZeroAndHeldToItsRange) {
    struct Case {
        Json rate;
        quint64 percent;
    };
    const Case cases[] = {
        {Json(0.29), 29}, {Json(0.57), 57},  {Json(0.999), 99}, {Json(1), 100}, {Json(1.5), 100},
        {Json(-0.2), 0},  {Json("0.5"), 50}, {Json("abc"), 0},  {Json(), 0},    {Json(1e300), 100},
    };
    for (const Case& c : cases) {
        // The dumped rate names the failing case in the test output.
        SCOPED_TRACE(c.rate.dump().toStdString());
        Json answer = Json::object();
        // A missing Json leaves finish_rate out of the answer altogether, so that case checks an
        // absent key rather than a null value.
        if (!c.rate.isMissing()) {
            answer.set(QStringLiteral("finish_rate"), c.rate);
        }
        EXPECT_EQ(KYBaseModel::withJSON<KYTargetFinishModel>(answer)->completeRate(), c.percent);
    }
}

TEST(KYTargetFinishModel, AnAnswerWithoutKeysIsAllZerosWithNoCode) {
    const auto empty = KYBaseModel::withJSON<KYTargetFinishModel>(Json::object());
    EXPECT_EQ(empty->weekAccompanyTime(), 0u);
    EXPECT_EQ(empty->completeRate(), 0u);
    EXPECT_EQ(empty->peacetime(), 0u);
    EXPECT_TRUE(empty->courseName().isNull());
    EXPECT_TRUE(empty->qrcode().isNull());
    EXPECT_TRUE(empty->pictureURL().isEmpty());

    // Minutes come as text ("75") in one key and as a number (300) in the other, and both must
    // read as whole numbers.
    const auto full =
        KYBaseModel::withJSON<KYTargetFinishModel>(Json::object({{"course_name", "亲子阅读"},
                                                                 {"consumed_minutes", "75"},
                                                                 {"equivalence_consumed_minutes", 300},
                                                                 {"course_url", "https://kylum.example/course/103"}}));
    EXPECT_EQ(full->courseName(), QStringLiteral("亲子阅读"));
    EXPECT_EQ(full->weekAccompanyTime(), 75u);
    EXPECT_EQ(full->peacetime(), 300u);
    EXPECT_FALSE(full->qrcode().isNull());
    // An address no QR code can hold gives none rather than a broken one.
    const auto tooLong = KYBaseModel::withJSON<KYTargetFinishModel>(
        Json::object({{"course_url", "https://kylum.example/" + QString(8000, QLatin1Char('x'))}}));
    // The 8000 extra characters are more than any QR code can hold, so the model gives a null
    // image instead of a truncated one.
    EXPECT_TRUE(tooLong->qrcode().isNull());
}

// The task case passes a non-zero task id and gets accompany_task_id, image_log and text_log with
// no course_id. The class cases pass task 0 with an empty text and key and get course_id and
// suite_course_id with no log keys.
TEST(KYTargetFinishModel, ATaskIsNamedByItsIdAloneAndAClassWithItsSeries) {
    const platform::Date day = platform::Date::fromTimeIntervalSince1970(1'797'442'200);
    struct Case {
        const char* name;
        quint64 task, course, suite;
        QString content, key;
        std::vector<QString> keys;
    };
    const Case cases[] = {
        {"a planned task",
         7,
         103,
         1,
         "开心",
         "k1",
         {"accompany_task_id", "consumed_minutes", "image_log", "schedule_date", "text_log"}},
        {"a class in a series",
         0,
         103,
         1,
         "",
         "",
         {"consumed_minutes", "course_id", "schedule_date", "suite_course_id"}},
        {"a class outside any series",
         0,
         103,
         0,
         "",
         "",
         {"consumed_minutes", "course_id", "schedule_date", "suite_course_id"}},
    };
    // Every case shares the same day and 30 minutes, so only the ids, text and key change the key
    // set.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json parameters =
            KYTargetFinishModel::saveParameters(c.task, c.course, c.suite, day, 30, c.content, c.key);
        std::vector<QString> keys;
        for (const auto& [key, value] : parameters.members()) {
            keys.push_back(key);
        }
        // Keys are sorted because the test does not depend on the order members() yields them in.
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(parameters["consumed_minutes"].intValue(), 30);
        // A class outside any series still sends suite_course_id, with the value 0, so this checks
        // that the series id is passed through as given.
        if (c.task == 0) {
            EXPECT_EQ(parameters["suite_course_id"].uint64Value(), c.suite);
        }
    }
}

} // namespace ky_target_finish_model_test
