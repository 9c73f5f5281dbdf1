// The blocks the class pages are stacked from: the parents strip, the
// introduction of a video class and the finish-record rows, laid out from
// details as the service sends them.

#include "courses/KYClassFinishRecordCell.h"
#include "courses/KYClassInfoModel.h"
#include "courses/KYClassInfoParentsTryView.h"
#include "courses/KYClassIntroduceView.h"
#include "courses/KYStructureImageModel.h"
#include "courses/KYStructureTextModel.h"
#include "courses/KYStructureView.h"
#include "platform/foundation/AppInfo.h"
#include "platform/foundation/Settings.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/scroll/ScrollView.h"
#include "platform/toolkit/scroll/TableView.h"
#include "platform/toolkit/text/Label.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiDriver.h"
#include "tests/support/app/SignedInUser.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ky_class_page_blocks_test {

using platform::Json;

namespace {

// Builds class page blocks straight from JSON shaped like the service's class detail, then checks
// their frames, texts and visibility. videoClass() wraps the given "course_info" fields with fixed
// ids, can add a "task_history" list of records one day apart, and decodes the result through
// KYBaseModel::withJSON. texts() and avatars() build the content and face-key arrays that go
// inside it. The fixture sets the image base URL setting before each test and resets the signed-in
// app after it, and PhotoTaps acts as the introduction view's delegate to capture what a photo tap
// reports.
double screenWidth() {
    return platform::AppInfo::shared().screen().width;
}

// A video class's detail with these parts of "course_info" and, when
// given, a record list.
std::shared_ptr<KYClassInfoModel> videoClass(Json info, std::optional<int> records = std::nullopt) {
    // Both fields are set over whatever info already holds, so every detail built here has id 12
    // and video_id 3.
    info.set("id", 12);
    info.set("video_id", 3);
    Json answer = Json::object({{"course_info", info}});
    // Without records the "task_history" key is left out entirely; it is not sent as an empty
    // list.
    if (records) {
        Json history = Json::array();
        for (int i = 0; i < *records; ++i) {
            // Record i is scheduled 86400 seconds after record i-1 and uses 10+i minutes: the
            // first has id 1 and 10 minutes, the fourth id 4 and 13 minutes.
            history.append(Json::object({{"id", i + 1},
                                         {"schedule_date", 1756656000 + i * 86400},
                                         {"consumed_minutes", 10 + i},
                                         {"assigned_to", 7}}));
        }
        answer.set("task_history", history);
    }
    return KYBaseModel::withJSON<KYClassInfoModel>(answer);
}

Json texts(std::initializer_list<const char*> contents) {
    Json items = Json::array();
    for (const char* content : contents) {
        // fromUtf8 keeps the non-ASCII literals intact as they become QString content.
        items.append(Json::object({{"content_type", "text"}, {"content", QString::fromUtf8(content)}}));
    }
    return items;
}

Json avatars(int count) {
    Json keys = Json::array();
    for (int i = 0; i < count; ++i) {
        // The keys are face-0, face-1 and so on; only their number matters to the strip.
        keys.append(QStringLiteral("face-%1").arg(i));
    }
    return keys;
}

class KYClassPageBlocksTest : public ::testing::Test {
protected:
    void SetUp() override { platform::Settings::shared().set("image_base_url", "https://img.kylum.example"); }
    void TearDown() override { testing_support::resetSignedInApp(); }
};

// Records how a detail photo tap was reported.
class PhotoTaps : public KYClassIntroduceViewDelegate {
public:
    // Keeps a raw pointer to the tapped view, which stays valid only while the introduction view
    // keeps its photo views. The tapped photo's model and every photo's model and view are kept as
    // well.
    void KYClassIntroduceView(::KYClassIntroduceView&, platform::ImageView& tapped,
                              const std::shared_ptr<KYClassInfoDetailImageModel>& model,
                              const std::vector<std::shared_ptr<KYClassInfoDetailImageModel>>& models,
                              const std::vector<std::shared_ptr<platform::ImageView>>& views) override {
        tappedView = &tapped;
        this->model = model;
        this->models = models;
        this->views = views;
    }
    platform::ImageView* tappedView = nullptr;
    std::shared_ptr<KYClassInfoDetailImageModel> model;
    std::vector<std::shared_ptr<KYClassInfoDetailImageModel>> models;
    std::vector<std::shared_ptr<platform::ImageView>> views;
};

} // namespace

TEST_F(KYClassPageBlocksTest, TheParentsStripShowsOneAvatarPerLearnerOrShrinksToItsBand) {
    struct Case {
        const char* name;
        int learnCount;
        int faces;
        double height;
    };
    // Twelve learners with three faces keep the starting height 103 and place faces at x 10, 44
    // and 78, 34 apart. With no faces the strip shrinks to 10 and its underline hides. The title
    // count follows studied_num, even when it is zero.
    const Case cases[] = {
        {"twelve parents, three faces", 12, 3, 103},
        {"parents without faces", 12, 0, 10},
        {"nobody", 0, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto model =
            videoClass(Json::object({{"studied_num", c.learnCount}, {"studied_avatar", avatars(c.faces)}}));
        // The strip starts at y 50 with height 103; setModel may only change the height, so origin
        // and width are checked as well.
        auto strip = platform::View::create<KYClassInfoParentsTryView>(QRectF(0, 50, screenWidth(), 103));
        // The host reads the frame right after: twice the same model changes nothing.
        for (int round = 0; round < 2; ++round) {
            strip->setModel(model);
            EXPECT_EQ(strip->frame(), QRectF(0, 50, screenWidth(), c.height));
            EXPECT_EQ(strip->titleLabel()->text(), QStringLiteral("已有%1位爸妈学过").arg(c.learnCount));
            EXPECT_EQ(strip->underLine()->isHidden(), c.faces == 0);
            strip->layoutIfNeeded();
            std::vector<double> xs;
            int shown = 0;
            for (const auto& view : strip->subviews()) {
                // Avatar views are told apart from the strip's other subviews by a tag of at least
                // 100.
                if (view->tag() >= 100) {
                    ++shown;
                    xs.push_back(view->frame().x());
                }
            }
            EXPECT_EQ(shown, c.faces);
            if (c.faces == 3) {
                EXPECT_EQ(xs, (std::vector<double>{10, 44, 78}));
            }
            // The under view's bottom matches the strip's height in every case, so the band closes
            // the strip both when it is full and when it shrinks.
            EXPECT_DOUBLE_EQ(strip->underView()->frame().bottom(), c.height);
        }
    }
}

TEST_F(KYClassPageBlocksTest, TheIntroductionHasASectionPerListInItsOrderAndABand) {
    const double w = screenWidth();
    // What the height comes to for materials alone: heading, items, band.
    const auto materialsHeight = [&](const KYClassIntroduceView& view) {
        // Item labels are picked out by a width of the view's width minus 30. The height is a
        // 44-point heading, the items with 8-point gaps between them, and a 30-point band: three
        // 20-point items give 44 + 60 + 16 + 30 = 150.
        double items = 0;
        int count = 0;
        for (const auto& sub : view.subviews()) {
            const auto* label = dynamic_cast<const platform::Label*>(sub.get());
            if (label && label->frame().width() == w - 30) {
                items += label->frame().height();
                ++count;
            }
        }
        return 44 + items + 8 * (count - 1) + 30;
    };
    {
        SCOPED_TRACE("materials only");
        auto view = platform::View::create<KYClassIntroduceView>(
            videoClass(
                Json::object({{"single_tool", texts({"一张大白纸。", "几支蜡笔，颜色越多越好。", "一块湿毛巾。"})}})),
            QRectF(0, 0, w, 0));
        view->layoutIfNeeded();
        EXPECT_DOUBLE_EQ(view->viewHeight(), materialsHeight(*view));
        // An underline exists when there is something to introduce, and no expert structure view
        // is made without expert content.
        EXPECT_TRUE(view->underLine());
        EXPECT_FALSE(view->expertStructureView());
    }
    {
        SCOPED_TRACE("nothing to introduce");
        // Even built without a frame, an empty introduction ends with height 0 and no underline.
        auto view = platform::View::create<KYClassIntroduceView>(videoClass(Json::object()));
        EXPECT_DOUBLE_EQ(view->viewHeight(), 0);
        EXPECT_DOUBLE_EQ(view->frame().height(), 0);
        EXPECT_FALSE(view->underLine());
    }
    {
        SCOPED_TRACE("an expert's text, voice and picture");
        Json expert = texts({"许老师"});
        expert.append(Json::object({{"content_type", "voice"}, {"content", "/media/voice-tip.m4a"}, {"duration", 5}}));
        expert.append(
            Json::object({{"content_type", "image"}, {"content", "pic"}, {"pic_width", 256}, {"pic_height", 256}}));
        auto view = platform::View::create<KYClassIntroduceView>(videoClass(Json::object({{"single_expert", expert}})),
                                                                 QRectF(0, 0, w, 0));
        view->layoutIfNeeded();
        ASSERT_TRUE(view->expertStructureView());
        const auto& shown = view->expertStructureView()->data();
        // The voice item is not among the structure view's data: only the text and then the
        // picture remain.
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_TRUE(std::dynamic_pointer_cast<KYStructureTextModel>(shown[0]));
        EXPECT_TRUE(std::dynamic_pointer_cast<KYStructureImageModel>(shown[1]));
        // The structure view sits 15 in from the left, directly below the 44-point heading.
        EXPECT_EQ(view->expertStructureView()->frame().topLeft(), QPointF(15, 44));
    }
}

TEST_F(KYClassPageBlocksTest, DetailPhotosStandInAStripAndATapReportsThePhotoAllPhotosAndTheirViews) {
    Json photos = Json::array();
    // The middle caption is long enough to wrap onto two lines.
    for (const char* caption : {"一", "第二步：把积木一块一块搭高，搭到宝宝够得着的地方，再一起数一数", "三"}) {
        // The running array size numbers the uuids photo-0, photo-1 and photo-2.
        photos.append(Json::object({{"photo_uuid", QStringLiteral("photo-%1").arg(photos.size())},
                                    {"photo_desc", QString::fromUtf8(caption)}}));
    }
    auto view = platform::View::create<KYClassIntroduceView>(videoClass(Json::object({{"photo_albums", photos}})),
                                                             QRectF(0, 0, screenWidth(), 0));
    view->layoutIfNeeded();
    platform::ScrollView* strip = nullptr;
    for (const auto& sub : view->subviews()) {
        if (auto* scroll = dynamic_cast<platform::ScrollView*>(sub.get())) {
            strip = scroll;
        }
    }
    ASSERT_TRUE(strip);
    // Three photos give the strip a content width of 500.
    EXPECT_DOUBLE_EQ(strip->contentSize().width(), 500);
    // The two-line caption makes the strip taller for every photo alike.
    EXPECT_GT(strip->frame().height(), 98 + 15);
    // Frame height equal to content height means the strip scrolls only sideways.
    EXPECT_DOUBLE_EQ(strip->frame().height(), strip->contentSize().height());
    ASSERT_EQ(view->photoViews().size(), 3u);

    auto taps = std::make_shared<PhotoTaps>();
    view->setDelegate(taps);
    testing_support::UiDriver driver;
    // The view gets a frame as tall as its content before going into the driver's window, so the
    // tapped photo lies inside it and receives the touch.
    view->setFrame(QRectF(0, 0, screenWidth(), view->viewHeight()));
    driver.setRootView(view);
    driver.tap(*view->photoViews()[1]);
    // The report must name the tapped view itself, its photo-1 model, all three models, and the
    // same views, in the same order, as photoViews().
    ASSERT_EQ(taps->tappedView, view->photoViews()[1].get());
    EXPECT_EQ(taps->model->UUID(), "photo-1");
    EXPECT_EQ(taps->models.size(), 3u);
    EXPECT_EQ(taps->views, view->photoViews());
}

TEST_F(KYClassPageBlocksTest, RecordRowsCountDownFromTheNewestAndTheLineRunsBetweenTheBadges) {
    for (const int count : {4, 1}) {
        SCOPED_TRACE(count);
        const auto model = videoClass(Json::object(), count);
        auto table = platform::View::create<platform::TableView>(QRectF(0, 0, screenWidth(), 400));
        for (int row = 0; row < count; ++row) {
            // Every row gets the total count so its title can count down. With 4 records, rows 0
            // to 3 read 4, 3, 2 and 1.
            auto cell = KYClassFinishRecordCell::cellWithTableView(*table, platform::IndexPath::forRow(row, 0));
            cell->setCount(quint64(count));
            cell->setModel((*model->records())[size_t(row)]);
            cell->setFrame(QRectF(0, 0, screenWidth(), 73));
            cell->layoutIfNeeded();
            EXPECT_EQ(cell->titleLabel()->text(), QStringLiteral("第%1次").arg(count - row));
            // The top line hides on the first row and both lower lines on the last. With a single
            // record all three hide, so lines run only between badges.
            EXPECT_EQ(cell->topLine()->isHidden(), row == 0);
            EXPECT_EQ(cell->underLine()->isHidden(), row == count - 1);
            EXPECT_EQ(cell->line()->isHidden(), row == count - 1);
            // The right label ends 10 in from the right edge on every row.
            EXPECT_EQ(cell->rightLabel()->frame().right(), screenWidth() - 10);
        }
    }
}

} // namespace ky_class_page_blocks_test
