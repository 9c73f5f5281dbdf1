// The plan-list and series models: read from fixtures of the service's
// answers, and paged and loaded from the app's embedded service over the
// real HTTP client.

#include "api/KYEndpoints.h"
#include "courses/KYClassListModel.h"
#include "courses/KYSeriesCourseModel.h"
#include "kit/KYRequest.h"
#include "tests/courses/LocalCourseService.h"

#include <gtest/gtest.h>

#include <set>

namespace ky_series_course_model_test {

using platform::Json;
using testing_support::waitUntil;

namespace {

// Parses fixture text. A parse failure is reported with the offending text, and an empty Json is
// returned so the test goes on and fails on its own expectations instead of stopping here.
Json parsed(const char* text) {
    auto json = Json::parse(QByteArray(text));
    EXPECT_TRUE(json.ok()) << text;
    return json.valueOr(Json());
}

// The rows as "guide:<id>" and "class:<id>".
QStringList rowsOf(const KYSeriesRows& rows) {
    QStringList found;
    for (const auto& row : rows) {
        // Guide rows are tried before class rows, so a row that passes both casts is reported as a
        // guide.
        if (const auto guide = std::dynamic_pointer_cast<KYGuideCourseListItemModel>(row)) {
            found << QStringLiteral("guide:%1").arg(guide->courseID());
        } else if (const auto item = std::dynamic_pointer_cast<KYCourseListItemModel>(row)) {
            found << QStringLiteral("class:%1").arg(item->courseID());
        } else {
            // A row of any other type is kept as "?" rather than dropped, so an unexpected row
            // type shows up in the compared list.
            found << QStringLiteral("?");
        }
    }
    return found;
}

// The fixture mixes well-formed and broken entries: a null and a bare number inside suite_brief, a
// numeric display_value and a bare string in tags, a sub-course id given as text, a null
// sub-course, and a negative video_id and duration. The first test checks what each of them
// becomes.
const char* const kSeriesAnswer = R"({"code": 0, "msg": "ok",
  "course_info": {"course_type": "suite", "id": 11, "course_name": "动起来", "picture_uuid": "p",
    "suite_brief": [{"content": "第一段"}, {"content_type": "image", "content": "picKey"}, {"content": null}, 7,
                    {"content_type": "voice", "content": "第三段"}]},
  "has_collected": true,
  "tags": [{"display_value": "视频课"}, {"display_value": 5}, "x", {"display_value": "运动"}],
  "guide_course": {"id": 911, "guide_course_name": "导读"},
  "sub_courses": [{"id": 201, "video_id": 1, "course_name": "热身", "course_pre": "第1课", "duration": "10",
                   "player_role": "male"},
                  {"id": "202", "video_id": 0, "player_role": "female"}, null,
                  {"id": 203, "video_id": -2, "duration": -4}],
  "share_info": {"title": "动起来", "url": "https://share.example/s?_from=lum"}})";

} // namespace

// Tags keep only the two text display_values. The summary joins the three text contents with
// newlines in their order, skipping the null and the bare number. The rows are the guide followed
// by the classes.
TEST(KYSeriesCourseModelTest, ReadsTheSeriesItsRowsInOrderTagsAndSummary) {
    const auto series = KYBaseModel::withJSON<KYSeriesCourseModel>(parsed(kSeriesAnswer));
    EXPECT_EQ(series->courseType(), KYCourseTypeSeries);
    EXPECT_EQ(series->courseID(), 11u);
    EXPECT_EQ(series->title(), "动起来");
    EXPECT_TRUE(series->collected());
    ASSERT_TRUE(series->tags());
    EXPECT_EQ(*series->tags(), (QStringList{"视频课", "运动"})) << "elements without a text are skipped";
    EXPECT_EQ(series->summary(), "第一段\npicKey\n第三段") << "every item reads as text, whatever its kind";
    // There are four sub_courses entries, one of them null, so three class rows follow the guide.
    // "202" is read from text.
    EXPECT_EQ(rowsOf(series->subCourses()), (QStringList{"guide:911", "class:201", "class:202", "class:203"}));
    const auto first = std::dynamic_pointer_cast<KYCourseListItemModel>(series->subCourses()[1]);
    EXPECT_TRUE(first->isVideoCourse());
    EXPECT_EQ(first->title(), "热身");
    EXPECT_EQ(first->section(), "第1课");
    // The duration arrives as the text "10" and still reads as 10 minutes.
    EXPECT_EQ(first->duration(), 10u);
    EXPECT_EQ(first->taskRole(), KYGenderMale);
    const auto second = std::dynamic_pointer_cast<KYCourseListItemModel>(series->subCourses()[2]);
    // A video_id of 0 marks a class that is not a video.
    EXPECT_FALSE(second->isVideoCourse());
    EXPECT_EQ(second->taskRole(), KYGenderFemale);
    EXPECT_TRUE(second->title().isNull());
    const auto third = std::dynamic_pointer_cast<KYCourseListItemModel>(series->subCourses()[3]);
    EXPECT_FALSE(third->isVideoCourse()) << "a negative id is no video";
    EXPECT_EQ(third->duration(), 0u) << "negative minutes never wrap";
    const auto guide = std::dynamic_pointer_cast<KYGuideCourseListItemModel>(series->subCourses()[0]);
    EXPECT_EQ(guide->title(), "导读");
    // The share address is expected back exactly as the answer gave it.
    EXPECT_EQ(series->shareData()->url(), "https://share.example/s?_from=lum") << "marked once";
    // share_info carries no content, so the model's default content is expected.
    EXPECT_EQ(series->shareData()->content(), KYShareModel::kDefaultContent);
}

// A null summary means absent, while an empty one comes from an empty suite_brief list. That is
// why both the text and its nullness are compared. In "guide null", sub_courses is an object
// rather than a list, so it gives no rows, yet an empty tags list still counts as tags being
// present.
TEST(KYSeriesCourseModelTest, MissingPartsGiveNoRowsNoTagsAndNoSummary) {
    struct Case {
        const char* name;
        const char* answer;
        QStringList rows;
        bool tags;
        QString summary; // null: absent
    };
    const Case cases[] = {
        {"no guide",
         R"({"sub_courses": [{"id": 1}, {"id": 2}, {"id": 3}], "course_info": {"suite_brief": []}})",
         {"class:1", "class:2", "class:3"},
         false,
         QStringLiteral("")},
        {"guide a text", R"({"guide_course": "911", "sub_courses": [{"id": 1}]})", {"class:1"}, false, QString()},
        {"guide null", R"({"guide_course": null, "sub_courses": {"id": 1}, "tags": []})", {}, true, QString()},
        {"nothing", R"({})", {}, false, QString()},
        {"not an object", R"([1, 2])", {}, false, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto series = KYBaseModel::withJSON<KYSeriesCourseModel>(parsed(c.answer));
        EXPECT_EQ(rowsOf(series->subCourses()), c.rows);
        EXPECT_EQ(series->tags().has_value(), c.tags);
        EXPECT_EQ(series->summary(), c.summary);
        EXPECT_EQ(series->summary().isNull(), c.summary.isNull());
        EXPECT_FALSE(series->collected());
        // Share data exists even without share_info, and it carries the default title.
        ASSERT_TRUE(series->shareData());
        EXPECT_EQ(series->shareData()->title(), KYShareModel::kDefaultTitle);
    }
    // The catalogue's answer gives the same rows as the series' answer.
    EXPECT_EQ(rowsOf(KYSeriesRowsForAnswer(parsed(kSeriesAnswer))),
              rowsOf(KYBaseModel::withJSON<KYSeriesCourseModel>(parsed(kSeriesAnswer))->subCourses()));
}

// The bare string is skipped, so four elements give three models. has_collected counts as true for
// true and for 1, but not for the text "1". tags must be a list: null and an object both give no
// tags. The id "105" is read from text.
TEST(KYClassListModelTest, AnEntryIsACourseWithItsCollectedFlagAndTags) {
    const auto list = KYClassListModel::listWithArray(parsed(R"([
        {"course_type": "suite", "id": 3, "has_collected": true, "tags": [{"display_value": "阅读"}]},
        {"id": "105", "suite_id": 2, "has_collected": "1", "tags": null},
        "not an object",
        {"id": 7, "has_collected": 1, "tags": {"display_value": "x"}}])"));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->courseType(), KYCourseTypeSeries);
    EXPECT_TRUE(list[0]->collected());
    EXPECT_EQ(list[0]->tags(), QStringList{"阅读"});
    EXPECT_EQ(list[1]->courseID(), 105u);
    EXPECT_EQ(list[1]->suiteID(), 2u);
    EXPECT_FALSE(list[1]->collected()) << "a text is no flag";
    EXPECT_FALSE(list[1]->tags());
    EXPECT_TRUE(list[2]->collected());
    EXPECT_FALSE(list[2]->tags()) << "an object is no list";
    // A value that is not a list gives no models at all.
    EXPECT_TRUE(KYClassListModel::listWithArray(Json("x")).empty());
}

namespace {

// Each helper turns one callback-style query into a direct result through the base fixture's
// await. That result is a std::optional, which the tests check before use.
class KYPlanListRequestTest : public LocalCourseServiceTest {
protected:
    struct CoursePage {
        KYClassListModel::List recommend;
        KYClassListModel::List other;
        bool hasMore = false;
    };
    struct CollectionPage {
        KYClassListModel::List collection;
        bool hasMore = false;
    };
    // The success callback delivers three values. They are packed into one CoursePage so that
    // await can hand back a single value.
    std::optional<CoursePage> coursePage(quint64 page) {
        return await<CoursePage>([&](auto success, auto failure) {
            return KYClassListModel::queryCourseWithPage(
                page,
                [success](KYClassListModel::List recommend, KYClassListModel::List other, bool hasMore) {
                    success(CoursePage{std::move(recommend), std::move(other), hasMore});
                },
                failure);
        });
    }
    std::optional<CollectionPage> collectionPage(quint64 page) {
        return await<CollectionPage>([&](auto success, auto failure) {
            return KYClassListModel::queryCollectionWithPage(
                page,
                [success](KYClassListModel::List collection, bool hasMore) {
                    success(CollectionPage{std::move(collection), hasMore});
                },
                failure);
        });
    }
    // An empty await result becomes nullptr, so tests can assert on the pointer itself.
    std::shared_ptr<KYSeriesCourseModel> series(quint64 id) {
        return await<std::shared_ptr<KYSeriesCourseModel>>([&](auto success, auto failure) {
                   return KYSeriesCourseModel::querySeriesCourseWithID(id, success, failure);
               })
            .value_or(nullptr);
    }
    // Marks the course as collected (the first argument is true), then blocks until either
    // callback has run. If the wait runs out, done stays empty and the helper returns false.
    bool collect(quint64 courseID) {
        std::optional<bool> done;
        auto task = KYCourseModel::courseWithCollected(
            true, courseID, 0, [&] { done = true; }, [&](const std::optional<QString>&) { done = false; });
        EXPECT_TRUE(waitUntil([&] { return done.has_value(); }));
        return done.value_or(false);
    }
};

} // namespace

// Pages run until hasMore turns false, with a cap of five pages. page is incremented after the
// last fetch, so page - 1 is the number of pages fetched. With ten plans a page, the 14 others
// split as 10 on the first page and 4 on the second, and all four picks come on the first page.
TEST_F(KYPlanListRequestTest, AllPlansArePagedToTheEndWithThePicksOnTheFirstPage) {
    std::vector<quint64> picks;
    std::vector<quint64> others;
    quint64 page = 1;
    for (bool more = true; more; ++page) {
        ASSERT_LE(page, 5u) << "the pages never end";
        const auto answer = coursePage(page);
        ASSERT_TRUE(answer);
        for (const auto& course : answer->recommend) {
            picks.push_back(course->courseID());
        }
        for (const auto& course : answer->other) {
            EXPECT_EQ(course->courseType(), KYCourseTypeSeries);
            EXPECT_TRUE(course->tags().has_value());
            others.push_back(course->courseID());
        }
        if (page == 1) {
            EXPECT_EQ(answer->other.size(), size_t(KYClassListModel::kPageSize));
        } else {
            EXPECT_TRUE(answer->recommend.empty()) << "the picks head the first page only";
        }
        more = answer->hasMore;
    }
    EXPECT_EQ(page - 1, 2u) << "two pages";
    EXPECT_EQ(picks, (std::vector<quint64>{1, 2, 3, 4}));
    EXPECT_EQ(others.size(), 14u);
    std::set<quint64> all(picks.begin(), picks.end());
    all.insert(others.begin(), others.end());
    // The set is as large as both lists together only if no id appears twice across picks and
    // others.
    EXPECT_EQ(all.size(), picks.size() + others.size()) << "no plan twice";
    // Each request names its tab, its page and ten a page.
    const auto requests = service.requestsTo(KYRequest::path(api::courseList));
    // One request is made per page; the second one must ask for tab "more", page 2 and ten plans.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1]->formField("tab"), "more");
    EXPECT_EQ(requests[1]->formField("page"), "2");
    EXPECT_EQ(requests[1]->formField("page_size"), "10");
}

// Six collected plans are seeded and five more are collected here, giving 11, which spills onto a
// second page. The last one collected (16) must come first, and every entry must carry the
// collected flag.
TEST_F(KYPlanListRequestTest, TheCollectionIsPagedToTheEndAndHoldsWhatWasCollected) {
    // The seeded mother keeps six; five more plans make a second page.
    for (quint64 id : {12, 13, 14, 15, 16}) {
        ASSERT_TRUE(collect(id));
    }
    std::vector<std::shared_ptr<KYClassListModel>> found;
    quint64 page = 1;
    for (bool more = true; more; ++page) {
        ASSERT_LE(page, 5u) << "the pages never end";
        const auto answer = collectionPage(page);
        ASSERT_TRUE(answer);
        found.insert(found.end(), answer->collection.begin(), answer->collection.end());
        more = answer->hasMore;
    }
    EXPECT_EQ(page - 1, 2u);
    ASSERT_EQ(found.size(), 11u);
    EXPECT_EQ(found.front()->courseID(), 16u) << "newest first";
    for (const auto& course : found) {
        EXPECT_TRUE(course->collected()) << course->courseID();
    }
    // Collection pages use the same list path as the plan list, told apart by the tab field.
    EXPECT_EQ(service.requestsTo(KYRequest::path(api::courseList)).back()->formField("tab"), "collection");
}

// Series 11 comes from the local service: guide 911 first, then four classes, of which only the
// first two are videos. Collecting it and reading it again must show the flag. The catalogue
// query, sent with suite_id 11, must return the same rows.
TEST_F(KYPlanListRequestTest, ASeriesListsItsGuideThenItsClassesWithTagsAndTheCollectedFlag) {
    auto model = series(11);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->courseID(), 11u);
    EXPECT_EQ(model->title(), "动起来！亲子运动示范课");
    EXPECT_EQ(model->guideCourseID(), 911u);
    EXPECT_FALSE(model->picture().isEmpty());
    ASSERT_TRUE(model->tags());
    EXPECT_EQ(*model->tags(), (QStringList{"视频课", "运动"}));
    EXPECT_TRUE(model->summary().startsWith("跟着视频做，每个动作都有示范。\n"));
    EXPECT_TRUE(model->summary().endsWith("\n安全第一，量力而行。"));
    EXPECT_EQ(rowsOf(model->subCourses()),
              (QStringList{"guide:911", "class:201", "class:202", "class:203", "class:204"}));
    QStringList sections;
    std::vector<bool> videos;
    // Starts at 1 to skip the guide row at index 0.
    for (size_t i = 1; i < model->subCourses().size(); ++i) {
        const auto row = std::dynamic_pointer_cast<KYCourseListItemModel>(model->subCourses()[i]);
        sections << row->section();
        videos.push_back(row->isVideoCourse());
    }
    EXPECT_EQ(sections, (QStringList{"第1课", "第2课", "第3课", "第4课"}));
    EXPECT_EQ(videos, (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(model->shareData()->title(), model->title());
    EXPECT_FALSE(model->collected());

    ASSERT_TRUE(collect(11));
    model = series(11);
    ASSERT_TRUE(model);
    EXPECT_TRUE(model->collected()) << "the collect is kept by the service";

    // The catalogue asks for the same rows.
    const auto rows = await<KYSeriesRows>(
        [&](auto success, auto failure) { return KYClassSectionModel::queryWithSuiteID(11, success, failure); });
    ASSERT_TRUE(rows);
    EXPECT_EQ(rowsOf(*rows), rowsOf(model->subCourses()));
    EXPECT_EQ(service.requestsTo(KYRequest::path(api::seriesClasses)).back()->formField("suite_id"), "11");
}

// 201 is a class id, not a series, so the service refuses it. The outer optional records that some
// callback ran; the inner one holds the message. A wrong success still ends the wait, and then it
// fails the comparison with an empty text.
TEST_F(KYPlanListRequestTest, AnUnknownSeriesIsRefusedWithTheServicesMessage) {
    std::optional<std::optional<QString>> failure;
    auto task = KYSeriesCourseModel::querySeriesCourseWithID(
        201, [&](std::shared_ptr<KYSeriesCourseModel>) { failure = std::optional<QString>(); },
        [&](const std::optional<QString>& message) { failure = message; });
    ASSERT_TRUE(waitUntil([&] { return failure.has_value(); }));
    EXPECT_EQ(failure->value_or(QString()), "课程不存在") << "a class is no series";
}

} // namespace ky_series_course_model_test
