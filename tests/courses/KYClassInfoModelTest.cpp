// The class detail, guide and finish-record models: read from fixtures of
// the service's answers, and loaded from the app's embedded service over
// the real HTTP client.

#include "api/KYEndpoints.h"
#include "courses/KYClassInfoModel.h"
#include "courses/KYStructureAudioModel.h"
#include "courses/KYStructureImageModel.h"
#include "courses/KYStructureImageView.h"
#include "courses/KYStructureTextModel.h"
#include "courses/KYStructureVideoModel.h"
#include "courses/KYStructureVideoView.h"
#include "courses/KYStructureView.h"
#include "kit/KYRequest.h"
#include "kit/KYUserInfo.h"
#include "kit/NSURLKYAdditions.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/TimeZone.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/ImageLoader.h"
#include "service/ServiceDays.h"
#include "tests/courses/LocalCourseService.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QTimeZone>

namespace ky_class_info_model_test {

using platform::Json;
using testing_support::waitUntil;

namespace {

Json parsed(const char* text) {
    // Bad JSON fails the test with the text shown, yet a null Json is still returned so the caller
    // goes on.
    auto json = Json::parse(QByteArray(text));
    EXPECT_TRUE(json.ok()) << text;
    return json.valueOr(Json());
}

std::shared_ptr<KYClassInfoModel> detailOf(const char* text) {
    return KYBaseModel::withJSON<KYClassInfoModel>(parsed(text));
}

// The kinds of a list of items, as "text", "link", "image", "voice", "video".
QStringList kindsOf(const KYStructureList& items) {
    QStringList kinds;
    // Each item is matched against the known model types in turn. Items of any other type add
    // nothing, so an unknown kind shows up as a shorter list.
    for (const auto& item : items) {
        if (const auto text = std::dynamic_pointer_cast<KYStructureTextModel>(item)) {
            // A text item counts as "link" when it carries a link, otherwise as "text".
            kinds << (text->isLink() ? "link" : "text");
        } else if (std::dynamic_pointer_cast<KYStructureImageModel>(item)) {
            kinds << "image";
        } else if (std::dynamic_pointer_cast<KYStructureAudioModel>(item)) {
            kinds << "voice";
        } else if (std::dynamic_pointer_cast<KYStructureVideoModel>(item)) {
            kinds << "video";
        }
    }
    return kinds;
}

class KYClassInfoModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The default zone is saved and set to a fixed UTC+8. This makes record dates format the
        // same on any machine. TearDown restores the saved zone and signs out.
        savedZone_ = platform::TimeZone::defaultZone();
        platform::TimeZone::setDefaultZone(platform::TimeZone::fixed(8 * 3600));
        // Sets the base that image URLs built from uuids start with.
        platform::Settings::shared().set("image_base_url", "https://img.kylum.example");
    }
    void TearDown() override {
        testing_support::resetSignedInApp();
        platform::TimeZone::setDefaultZone(savedZone_);
    }
    // The initial zone is only a placeholder; SetUp overwrites it before any test runs.
    platform::TimeZone savedZone_ = platform::TimeZone::fixed(0);
};

} // namespace

TEST_F(KYClassInfoModelTest, VideoIdDecidesTheKindAndEachKindReadsOnlyItsOwnKeys) {
    // Both kinds' keys are present in every case: the kind alone decides
    // which are read.
    struct Case {
        const char* name;
        const char* videoId;
        bool video;
    };
    // A positive number, or text holding digits, makes a video class. Zero, negatives, null,
    // booleans and text without digits do not.
    const Case cases[] = {
        {"zero", "0", false},
        {"number", "5", true},
        {"text", "\"5\"", true},
        {"negative", "-3", false},
        {"null", "null", false},
        {"wrong kind", "true", false},
        {"text without digits", "\"v5\"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cover has spaces around it, and the expected URL has them trimmed. single_key is a
        // string rather than a list, and single_purpose is absent. photo_albums holds one object
        // and one string, of which only the object becomes a photo. The second single_detail item
        // is tagged as an image.
        const QByteArray text = QStringLiteral(R"({"course_info": {"id": 201, "video_id": %1,
            "cover": " https://cdn.example/c.png ", "resource_url": "https://cdn.example/v.mp4",
            "single_tool": [{"content": "软垫"}], "single_key": "not a list",
            "photo_albums": [{"photo_uuid": "p1", "photo_desc": "动作一"}, "not an object"],
            "single_detail": [{"content": "a"}, {"content_type": "image", "content": "k"}, {"content": "c"}]}})")
                                    .arg(QString::fromLatin1(c.videoId))
                                    .toUtf8();
        const auto model = detailOf(text.constData());
        EXPECT_EQ(model->isVideoCourse(), c.video);
        if (c.video) {
            EXPECT_EQ(model->videoCoverURL(), QUrl("https://cdn.example/c.png"));
            EXPECT_EQ(model->videoURL(), QUrl("https://cdn.example/v.mp4"));
            ASSERT_TRUE(model->classTool() && model->classPurpose() && model->classPoint() && model->classExpert());
            // single_tool's one untagged item reads as text.
            EXPECT_EQ(kindsOf(*model->classTool()), QStringList{"text"});
            EXPECT_TRUE(model->classPurpose()->empty()) << "absent: an empty list";
            EXPECT_TRUE(model->classPoint()->empty()) << "not a list: an empty list";
            ASSERT_TRUE(model->classPicture());
            ASSERT_EQ(model->classPicture()->size(), 1u);
            // The photo's title comes from photo_desc, and the string entry in the album list is
            // skipped.
            EXPECT_EQ(model->classPicture()->front()->title(), "动作一");
            EXPECT_FALSE(model->structureData()) << "a video class has no body, even when one is sent";
        } else {
            // A class that is not a video reads single_detail as its body and leaves every
            // video-only list null rather than empty.
            ASSERT_TRUE(model->structureData());
            EXPECT_EQ(kindsOf(*model->structureData()), (QStringList{"text", "image", "text"}));
            EXPECT_TRUE(model->videoURL().isEmpty());
            EXPECT_TRUE(model->videoCoverURL().isEmpty());
            EXPECT_FALSE(model->classTool());
            EXPECT_FALSE(model->classPicture());
        }
    }
}

TEST_F(KYClassInfoModelTest, ReadsTheClassTheSeriesAndTheFamilysRecords) {
    testing_support::LocalSignIn me;
    me.userID = 10087;
    me.gender = QStringLiteral("male");
    // The signed-in user is male with id 10087; this decides how each record is worded below.
    testing_support::signInLocally(me);
    ASSERT_EQ(KYUserInfo::sharedUserInfo().gender(), KYGenderMale);
    // Midnight of 14 July 2026 in UTC+8 is still the 13th in UTC.
    const qint64 july14 = QDateTime(QDate(2026, 7, 14), QTime(0, 0), QTimeZone(8 * 3600)).toSecsSinceEpoch();
    // The answer sends the class id and the rank as text and the second record's fields as text,
    // to check that text is read as numbers. The third record holds only nulls.
    const QByteArray answer = QStringLiteral(R"({"code": 0, "msg": "ok", "has_collected": true,
        "course_info": {"id": "12", "suite_id": 3, "player_role": "female", "course_name": "捏豆豆",
            "duration": "15分钟", "studied_num": 120,
            "studied_avatar": ["a1", null, "", 5, "https://cdn.example/a2.png"],
            "video_id": 0, "single_detail": []},
        "rank_info": {"amount": 4, "rank": "2"},
        "share_info": {"title": "捏豆豆", "content": "精细动作", "url": "https://share.example/c?id=12", "image": "s1"},
        "task_history": [
            {"id": 77, "schedule_date": %1, "consumed_minutes": 20, "assigned_to": 10087},
            {"id": "0", "schedule_date": "%2", "consumed_minutes": "-5", "assigned_to": 10086},
            {"id": null, "schedule_date": null, "consumed_minutes": null, "assigned_to": null}]})")
                                  .arg(july14)
                                  .arg(july14 - 86400)
                                  .toUtf8();
    const auto model = detailOf(answer.constData());
    EXPECT_EQ(model->courseID(), 12u);
    EXPECT_EQ(model->suiteID(), 3u);
    EXPECT_EQ(model->taskRole(), KYGenderFemale);
    EXPECT_EQ(model->title(), "捏豆豆");
    // The duration text is wrapped into the accompany-time phrase, with "约" added for a class.
    EXPECT_EQ(model->accompanyTime(), "陪伴时长约15分钟");
    EXPECT_TRUE(model->isCollection());
    EXPECT_EQ(model->classCount(), 4);
    EXPECT_EQ(model->currentClass(), 2);
    // learnCount stays 120 even though only two faces survive.
    EXPECT_EQ(model->learnCount(), 120u) << "stored as sent, whatever the number of faces";
    // Of the five avatars, null, the empty string and the number 5 are dropped. "a1" is read as a
    // uuid; the full URL is kept as given.
    ASSERT_EQ(model->learners().size(), 2u) << "faces without a key are left out";
    EXPECT_EQ(model->learners()[0], NSURLKYAdditions::imageURLWithUUID(Json("a1"), 0));
    EXPECT_EQ(model->learners()[1], QUrl("https://cdn.example/a2.png"));
    EXPECT_EQ(model->shareData()->title(), "捏豆豆");
    // The share URL already has a query, so "_from=lum" is joined with "&". With no query, "?" is
    // used, as in the guide test below.
    EXPECT_EQ(model->shareData()->url(), "https://share.example/c?id=12&_from=lum");
    EXPECT_EQ(model->shareData()->image(),
              KYShareModel::Image(NSURLKYAdditions::imageURLWithUUID(Json("s1"), 0).toString()));

    ASSERT_TRUE(model->records());
    ASSERT_EQ(model->records()->size(), 3u);
    const auto& records = *model->records();
    EXPECT_EQ(records[0]->taskID(), 77u);
    // Dates are shown as MM/dd in the fixture's UTC+8 zone.
    EXPECT_EQ(records[0]->date(), "07/14");
    EXPECT_EQ(records[0]->accompanyTime(), "陪伴时长20分钟");
    EXPECT_EQ(records[0]->parentsTask(), "爸爸完成") << "done by the father himself";
    EXPECT_EQ(records[1]->taskID(), 0u);
    EXPECT_EQ(records[1]->date(), "07/13");
    // "-5" minutes is shown as 0, not as a wrapped unsigned value.
    EXPECT_EQ(records[1]->accompanyTime(), "陪伴时长0分钟") << "negative minutes never wrap";
    EXPECT_EQ(records[1]->parentsTask(), "妈妈完成") << "done by his spouse";
    // A null date reads as second 0, which is already 01/01 in UTC+8. A null assignee is not the
    // user's own id, so the male user reads it as the mother's.
    EXPECT_EQ(records[2]->date(), "01/01");
    EXPECT_EQ(records[2]->parentsTask(), "妈妈完成");
}

TEST_F(KYClassInfoModelTest, ARecordIsWordedFromTheUsersOwnRole) {
    struct Case {
        const char* gender; // nullptr: not given
        quint64 doneBy;
        const char* expected;
    };
    // With user id 7: a male user reads his own records as the father's and others as the
    // mother's, and a female user the reverse. With no gender given, the wording matches a female
    // user.
    const Case cases[] = {
        {"male", 7, "爸爸完成"},   {"male", 8, "妈妈完成"},  {"female", 7, "妈妈完成"},
        {"female", 8, "爸爸完成"}, {nullptr, 7, "妈妈完成"}, {nullptr, 8, "爸爸完成"},
    };
    for (const Case& c : cases) {
        testing_support::LocalSignIn me;
        me.userID = 7;
        if (c.gender) {
            me.gender = QString::fromLatin1(c.gender);
        }
        // Each case signs in afresh and resets at its end, so no gender leaks into the next case.
        testing_support::signInLocally(me);
        const auto record = KYBaseModel::withJSON<KYClassInfoRecordModel>(
            Json::object({{"id", 1}, {"schedule_date", 0}, {"consumed_minutes", 1}, {"assigned_to", c.doneBy}}));
        EXPECT_EQ(record->parentsTask(), QString::fromUtf8(c.expected))
            << (c.gender ? c.gender : "no gender") << " done by " << c.doneBy;
        testing_support::resetSignedInApp();
    }
}

TEST_F(KYClassInfoModelTest, WhatTheAnswerLacksStaysAbsent) {
    // No class object: the answer's other keys are still read.
    const auto bare = detailOf(R"({"course_info": "x", "has_collected": 1, "rank_info": {"amount": 3},
                                  "task_history": []})");
    EXPECT_EQ(bare->courseID(), 0u);
    EXPECT_TRUE(bare->title().isNull());
    EXPECT_TRUE(bare->accompanyTime().isNull());
    EXPECT_FALSE(bare->structureData());
    EXPECT_FALSE(bare->classTool());
    EXPECT_TRUE(bare->isCollection());
    EXPECT_EQ(bare->classCount(), 3);
    EXPECT_EQ(bare->currentClass(), 0);
    ASSERT_TRUE(bare->records());
    // An empty history gives an empty list, whereas a null history below gives no list at all.
    EXPECT_TRUE(bare->records()->empty()) << "an empty history is an empty list";
    EXPECT_EQ(bare->shareData()->title(), KYShareModel::kDefaultTitle) << "no share info: the defaults";

    const auto none = detailOf(R"({"course_info": {"id": 5, "studied_avatar": "a1"}, "task_history": null})");
    EXPECT_FALSE(none->records()) << "no history: no list";
    // studied_avatar as a lone string rather than a list gives no learners.
    EXPECT_TRUE(none->learners().empty());
    // A missing duration still builds the phrase, with 0 minutes.
    EXPECT_EQ(none->accompanyTime(), "陪伴时长约0分钟");

    // A record the mark-done form announces goes on top, also of no list.
    const auto record = KYBaseModel::withJSON<KYClassInfoRecordModel>(Json::object({{"id", 9}}));
    // insertRecord creates the list when there was none, then puts the record first.
    none->insertRecord(record);
    ASSERT_TRUE(none->records());
    EXPECT_EQ(none->records()->front(), record);
}

TEST_F(KYClassInfoModelTest, TheGuideReadsItsBodyAndShareContent) {
    // The id comes as text. The third body item is a number and is skipped, so two kinds remain. A
    // null share content falls back to the default text.
    const auto guide = KYBaseModel::withJSON<KYClassInfoGuideModel>(parsed(R"({
        "course_info": {"id": "911", "guide_course_name": "导读",
            "guide_course_detail": [{"content": "t"}, {"content_type": "voice", "content": "https://m/a.m4a"}, 3]},
        "share_info": {"title": "导读", "content": null}})"));
    EXPECT_EQ(guide->courseID(), 911u);
    EXPECT_EQ(guide->title(), "导读");
    EXPECT_EQ(kindsOf(guide->structureData()), (QStringList{"text", "voice"}));
    EXPECT_EQ(guide->shareData()->title(), "导读");
    EXPECT_EQ(guide->shareData()->content(), KYShareModel::kDefaultContent) << "null: the default, uncut";
    // A top-level array gives id 0 and an empty body, yet a share model with defaults is still
    // made.
    const auto empty = KYBaseModel::withJSON<KYClassInfoGuideModel>(Json::array());
    EXPECT_EQ(empty->courseID(), 0u);
    EXPECT_TRUE(empty->structureData().empty());
    EXPECT_TRUE(empty->shareData());
}

namespace {

class KYClassInfoRequestTest : public LocalCourseServiceTest {
protected:
    std::shared_ptr<KYClassInfoModel> detail(quint64 courseID, quint64 suiteID) {
        // Waits for the request's success or failure callback. A failure gives nullptr, so tests
        // assert on the pointer.
        return await<std::shared_ptr<KYClassInfoModel>>([&](auto success, auto failure) {
                   return KYClassInfoModel::queryWithCourseID(courseID, suiteID, success, failure);
               })
            .value_or(nullptr);
    }
    // The embedded service's base URL, used to build the URLs the answers are expected to hold.
    QString base() const { return service.baseUrl(); }
};

} // namespace

TEST_F(KYClassInfoRequestTest, AVideoClassComesWithItsVideoSectionsAndDetailPhotos) {
    // Class 201 in series 11 is a video class on the embedded service.
    const auto model = detail(201, 11);
    ASSERT_TRUE(model);
    EXPECT_TRUE(model->isVideoCourse());
    EXPECT_EQ(model->title(), "热身小游戏");
    EXPECT_EQ(model->videoURL(), QUrl(base() + "/media/video-warmup.mp4"));
    // Only the folder is checked, because the cover's file name is not fixed here.
    EXPECT_TRUE(model->videoCoverURL().toString().startsWith(base() + CourseEndpoints::kPicturesFolder + "/"));
    EXPECT_EQ(model->accompanyTime(), "陪伴时长约10分钟");
    EXPECT_EQ(model->currentClass(), 1);
    EXPECT_EQ(model->classCount(), 4);
    EXPECT_FALSE(model->structureData());
    ASSERT_TRUE(model->classTool() && model->classPurpose() && model->classPoint() && model->classExpert());
    EXPECT_EQ(kindsOf(*model->classTool()), (QStringList{"text", "image"}));
    EXPECT_EQ(kindsOf(*model->classPurpose()), QStringList{"text"});
    EXPECT_EQ(kindsOf(*model->classPoint()), (QStringList{"text", "link", "voice"}));
    EXPECT_EQ(kindsOf(*model->classExpert()), (QStringList{"text", "image"}));
    const auto voice = std::dynamic_pointer_cast<KYStructureAudioModel>(model->classPoint()->at(2));
    ASSERT_TRUE(voice);
    EXPECT_EQ(voice->url(), QUrl(base() + "/media/voice-tip.m4a"));
    // The voice tip reports its length as 5 seconds.
    EXPECT_EQ(voice->second(), 5u);
    ASSERT_TRUE(model->classPicture());
    ASSERT_EQ(model->classPicture()->size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const auto& photo = model->classPicture()->at(i);
        EXPECT_EQ(photo->title(), QStringLiteral("动作分解 %1").arg(i + 1));
        // Detail photos use the uuid image URL with size argument 1, where the avatars above used
        // 0.
        EXPECT_EQ(photo->imageURL(), NSURLKYAdditions::imageURLWithUUID(Json(photo->UUID()), 1));
    }
    // The service sends id mod 4 faces: 201 % 4 = 1.
    EXPECT_EQ(model->learners().size(), 201u % 4);
}

TEST_F(KYClassInfoRequestTest, AnImageAndTextClassComesWithItsBodyOfEveryKind) {
    // Class 203 in series 11 carries a body with items of every kind.
    const auto model = detail(203, 11);
    ASSERT_TRUE(model);
    EXPECT_FALSE(model->isVideoCourse());
    EXPECT_TRUE(model->videoURL().isEmpty());
    EXPECT_FALSE(model->classPicture());
    ASSERT_TRUE(model->structureData());
    const KYStructureList& body = *model->structureData();
    EXPECT_EQ(kindsOf(body),
              (QStringList{"text", "link", "image", "text", "image", "image", "voice", "video", "link", "image"}));
    const auto appLink = std::dynamic_pointer_cast<KYStructureTextModel>(body[1]);
    const auto webLink = std::dynamic_pointer_cast<KYStructureTextModel>(body[8]);
    // The second item links into the app through its own scheme, the ninth to a web page. Both
    // count as openable.
    EXPECT_TRUE(NSURLKYAdditions::isKYScheme(appLink->link())) << appLink->link().toStdString();
    EXPECT_TRUE(webLink->link().startsWith("https://"));
    EXPECT_TRUE(appLink->hasOpenableLink() && webLink->hasOpenableLink());
    // Pictures of several sizes, one without its size.
    QStringList sizes;
    for (const auto& item : body) {
        if (const auto image = std::dynamic_pointer_cast<KYStructureImageModel>(item)) {
            sizes << QStringLiteral("%1x%2").arg(image->width()).arg(image->height());
        }
    }
    // The third picture was sent without a size and reads as 0x0.
    EXPECT_EQ(sizes, (QStringList{"750x500", "200x100", "0x0", "100x60"}));
    const auto video = std::dynamic_pointer_cast<KYStructureVideoModel>(body[7]);
    EXPECT_EQ(video->url(), QUrl(base() + "/media/clip-play.mp4"));
    EXPECT_FALSE(video->cover().isEmpty());
}

TEST_F(KYClassInfoRequestTest, TheFamilysFinishRecordsOfAClassComeNewestFirst) {
    // A class the seeded family has done: the first finished task of last
    // week.
    const qint64 weekStart = service_days::weekStart(service.now());
    quint64 classID = 0;
    quint64 suiteID = 0;
    // Scans last week's tasks and keeps the first finished one. The classID == 0 check stops later
    // matches from overwriting it.
    for (const PlanStore::Task& task : courses->store()->plan().tasks(1, weekStart - 7 * 86400, weekStart)) {
        if (classID == 0 && task.finished) {
            classID = task.classId;
            suiteID = task.suiteId;
        }
    }
    // The seeded data must hold at least one finished task last week, or there is nothing to
    // check.
    ASSERT_NE(classID, 0u);
    const auto model = detail(classID, suiteID);
    ASSERT_TRUE(model);
    ASSERT_TRUE(model->records());
    ASSERT_FALSE(model->records()->empty());
    QStringList dates;
    for (const auto& record : *model->records()) {
        // Records from the service always carry a real task id, unlike the locally announced ones,
        // which use 0.
        EXPECT_NE(record->taskID(), 0u);
        EXPECT_TRUE(record->parentsTask() == "妈妈完成" || record->parentsTask() == "爸爸完成");
        EXPECT_TRUE(record->accompanyTime().startsWith("陪伴时长"));
        dates << record->date();
    }
    QStringList sorted = dates;
    // Dates are compared as their MM/dd text, sorted in descending order.
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    EXPECT_EQ(dates, sorted) << "newest first";
}

TEST_F(KYClassInfoRequestTest, TheGuideClassOfASeries) {
    const auto guide = await<std::shared_ptr<KYClassInfoGuideModel>>([&](auto success, auto failure) {
                           return KYClassInfoGuideModel::queryWithCourseID(911, 11, success, failure);
                       }).value_or(nullptr);
    ASSERT_TRUE(guide);
    EXPECT_EQ(guide->courseID(), 911u);
    EXPECT_EQ(guide->title(), "动起来！亲子运动示范课 · 导读");
    EXPECT_EQ(kindsOf(guide->structureData()), (QStringList{"text", "link", "image", "voice", "video"}));
    // A share URL without a query gets "?_from=lum".
    EXPECT_EQ(guide->shareData()->url(), "https://example.com/kylum/series/11?_from=lum");
    const auto request = service.requestsTo(KYRequest::path(api::guideDetail));
    ASSERT_EQ(request.size(), 1u);
    // Both ids are sent as form text.
    EXPECT_EQ(request[0]->formField("id"), "911");
    EXPECT_EQ(request[0]->formField("suite_id"), "11");
}

TEST_F(KYClassInfoRequestTest, AClassOutsideAnySeriesSendsSeriesZeroAndAWrongSeriesIsRefused) {
    // Series 0 is allowed for a class outside any series, and such a class reports no class count.
    const auto single = detail(141, 0);
    ASSERT_TRUE(single);
    EXPECT_EQ(single->title(), "认识颜色");
    EXPECT_EQ(single->classCount(), 0);
    EXPECT_EQ(service.requestsTo(KYRequest::path(api::classDetail)).back()->formField("suite_id"), "0");

    // The outer optional tells whether the failure callback ran. The inner one tells whether it
    // carried a message.
    std::optional<std::optional<QString>> failure;
    bool succeeded = false;
    // The handle the query returns is held in a local until the wait below ends.
    auto task = KYClassInfoModel::queryWithCourseID(
        201, 3, [&](std::shared_ptr<KYClassInfoModel>) { succeeded = true; },
        [&](const std::optional<QString>& message) { failure = message; });
    ASSERT_TRUE(waitUntil([&] { return failure.has_value() || succeeded; }));
    ASSERT_TRUE(failure.has_value());
    // Class 201 does not belong to series 3, so the service refuses it with its own message.
    EXPECT_EQ(failure->value_or(QString()), "课程不存在");
}

TEST_F(KYClassInfoRequestTest, TheFinishNotificationCarriesARecordBuiltAsTheMarkDoneFormBuildsIt) {
    const auto model = detail(203, 11);
    ASSERT_TRUE(model);
    const size_t before = model->records() ? model->records()->size() : 0;
    // What a class page does with the announcement.
    auto observer = KYClassInfoRecordModel::taskFinishNotification().observe(
        [&](const KYClassInfoRecordModel::Pointer& record) { model->insertRecord(record); });
    const qint64 today = service_days::dayStart(service.now());
    // Built the way the mark-done form builds it: id 0, today's start in service time, and the
    // signed-in user as assignee.
    const auto record = KYBaseModel::withJSON<KYClassInfoRecordModel>(
        Json::object({{"id", 0},
                      {"schedule_date", today},
                      {"consumed_minutes", 25},
                      {"assigned_to", KYUserInfo::sharedUserInfo().userID()}}));
    KYClassInfoRecordModel::taskFinishNotification().post(record);
    ASSERT_TRUE(model->records());
    ASSERT_EQ(model->records()->size(), before + 1);
    const auto& top = model->records()->front();
    EXPECT_EQ(top, record);
    EXPECT_EQ(top->taskID(), 0u);
    EXPECT_EQ(top->accompanyTime(), "陪伴时长25分钟");
    // The local service signs in the mother, so a record assigned to herself reads as the
    // mother's.
    EXPECT_EQ(top->parentsTask(), "妈妈完成") << "the signed-in mother did it herself";
    // The expected date is formatted in UTC+8 as MM/dd, like the record's own date.
    EXPECT_EQ(top->date(), QDateTime::fromSecsSinceEpoch(today, QTimeZone(8 * 3600)).toString("MM/dd"));
    EXPECT_EQ(KYClassInfoRecordModel::taskFinishNotification().name(), "TaskFinishNotification");
}

TEST_F(KYClassInfoRequestTest, ALessonBodyFromTheServiceKeepsItsHeightOnceItsPicturesArrive) {
    // Emptying both image caches forces every picture to come from the service during this test.
    platform::ImageLoader::shared().purgeMemory();
    platform::ImageLoader::shared().clearDisk();
    const auto model = detail(203, 11);
    ASSERT_TRUE(model && model->structureData());
    // The body is laid out at a fixed width of 355. Its height comes from setData alone, before
    // any picture has loaded.
    auto content = platform::View::create<KYStructureView>(QRectF(10, 10, 355, 0));
    content->setData(*model->structureData());
    // Row frames before loading, compared below once the pictures are in.
    std::vector<QRectF> before;
    for (const auto& item : content->subviews()) {
        before.push_back(item->frame());
    }
    const double height = content->frame().height();
    ASSERT_GT(height, 0);

    // Background work is drained first so image loads that have finished can mark themselves done
    // before the check.
    const auto arrived = [&] {
        platform::Scheduler::main().waitForBackground();
        for (const auto& image : content->imageViews()) {
            if (image->imageView()->isLoadingImage()) {
                return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(waitUntil(arrived));
    // Four picture views, matching the four sizes read in the body test above.
    ASSERT_EQ(content->imageViews().size(), 4u);
    for (const auto& image : content->imageViews()) {
        EXPECT_FALSE(image->imageView()->image().isNull()) << "every picture is served";
    }
    // Height and every row frame stay as first laid out, so arriving pictures do not move the
    // rows.
    EXPECT_EQ(content->frame().height(), height);
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(content->subviews()[i]->frame(), before[i]) << i;
    }

    // A 375 by 667 page hosts the body, so the driver can snapshot it as it sits on a screen.
    testing_support::UiDriver driver;
    auto page = platform::View::create(QRectF(0, 0, 375, 667));
    page->setBackgroundColor(platform::Color::white());
    page->addSubview(content);
    driver.setRootView(page);
    // The video row's cover, too, comes from the service.
    ASSERT_TRUE(waitUntil([&] {
        platform::Scheduler::main().waitForBackground();
        for (const auto& row : content->subviews()) {
            if (const auto video = std::dynamic_pointer_cast<KYStructureVideoView>(row)) {
                return !video->imageView()->image().isNull();
            }
        }
        return false;
    }));
    driver.snapshotPng("KYClassInfoLessonBody.png");
    // The whole body, below the screen's end too.
    QString folder = qEnvironmentVariable("KYLUM_UI_SNAPSHOTS");
    if (folder.isEmpty()) {
        folder = testing_support::makeTestFolder("snapshots");
    }
    QDir().mkpath(folder);
    // A view as tall as the body's bottom plus 10 points, so rows past the screen's end are
    // captured too.
    auto whole = platform::View::create(QRectF(0, 0, 375, content->frame().bottom() + 10));
    whole->setBackgroundColor(platform::Color::white());
    whole->addSubview(content);
    whole->layoutIfNeeded();
    // Renders at scale 2 and checks that the PNG was written.
    EXPECT_TRUE(whole->snapshot(2).save(folder + "/KYClassInfoLessonBodyWhole.png", "PNG"));
}

} // namespace ky_class_info_model_test
