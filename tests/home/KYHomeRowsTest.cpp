/*
 * Checks the home screen's row cells: the task row, the empty-day row and three course rows. Each
 * one is shown in a real table inside a window driven by UiDriver. RowsHost answers the table from
 * a list of rows, and each row builds its cell through the cell class's cellWithTableView.
 * Reloading the same table therefore hands out reused cells, which the reuse tests rely on. The
 * tests check the texts taken from the model and from the signed-in reader's role, frames measured
 * in each row's coordinates, that reused rows keep nothing of their last content, and snapshots
 * written to PNG files.
 */
#include "courses/KYHomeCollectClassCell.h"
#include "courses/KYHomeCollectImageCell.h"
#include "home/KYHomeExpertViewCell.h"
#include "home/KYHomeParentCell.h"
#include "home/KYHomeParentNoDataCell.h"

#include "kit/NSStringKYAdditions.h"
#include "platform/foundation/Json.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/scroll/TableView.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"
#include "tests/home/HomeViewsFixture.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace ky_home_rows_test {

using namespace platform;
using home_views::kReaderID;
using home_views::kSpouseID;
using home_views::Pictures;
using testing_support::UiDriver;

namespace {

// Every expected x position and width below is derived from this width.
constexpr double kWidth = 375; // the app's screen

// A table standing in for the home screen: each row is made by its own
// maker (through the row class's cellWithTableView) and is as high as
// given; selections are counted.
class RowsHost : public TableViewDataSource, public TableViewDelegate {
public:
    using Maker = std::function<std::shared_ptr<TableViewCell>(TableView&, const IndexPath&)>;
    // The height is handed to the table as it stands, and the maker builds or reuses the cell for
    // that row.
    struct Row {
        double height;
        Maker make;
    };

    // There is one section, whose row count is the size of `rows`.
    int numberOfRowsInSection(TableView&, int) override { return int(rows.size()); }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, const IndexPath& path) override {
        return rows[size_t(path.row)].make(table, path);
    }
    double heightForRowAtIndexPath(TableView&, const IndexPath& path) override { return rows[size_t(path.row)].height; }
    // Only rows the table lets the user select are recorded, which is how the empty-day test sees
    // that a past day's row takes no taps.
    void didSelectRowAtIndexPath(TableView&, const IndexPath& path) override { selected.push_back(path.row); }

    std::vector<Row> rows;
    std::vector<int> selected;
};

// Parses a task row model from JSON, the way the home list builds one.
std::shared_ptr<KYHomeParentsTaskModel> task(const platform::Json& json) {
    auto model = std::make_shared<KYHomeParentsTaskModel>();
    model->initWithJSON(json);
    return model;
}

// Parses a course model from JSON for the course rows.
std::shared_ptr<KYCourseModel> course(const platform::Json& json) {
    auto model = std::make_shared<KYCourseModel>();
    model->initWithJSON(json);
    return model;
}

// A task of series "亲子阅读", class "读绘本", handed from `by` to `to`.
platform::Json taskJSON(quint64 by, quint64 to, bool finished = false) {
    // The finished flag only chooses the value of "task_status".
    const platform::Json taskPart = platform::Json::object(
        {{"id", 41}, {"assigned_by", by}, {"assigned_to", to}, {"task_status", finished ? "finished" : "pending"}});
    // "square" is a picture id served through the Pictures fixture; once loaded, the tests see a
    // 200 by 200 bitmap.
    return platform::Json::object({{"id", 31},
                                   {"course_name", "读绘本"},
                                   {"suite_name", "亲子阅读"},
                                   {"share_picture_uuid", "square"},
                                   {"duration", 15},
                                   {"task", taskPart}});
}

// Compares the view's current image with the named image, so a placeholder and a loaded picture
// can be told apart.
bool shows(const ImageView& view, const char* name) {
    return view.image() == Image::named(name);
}

class KYHomeRowsTest : public ::testing::Test {
protected:
    void TearDown() override { testing_support::resetSignedInApp(); }

    // The rows in a real window, laid out.
    void show(std::vector<RowsHost::Row> rows) {
        // The table is created on the first call only. Later calls reload the same table, so its
        // cells are reused rather than built anew.
        host->rows = std::move(rows);
        if (!table) {
            table = View::create<TableView>(QRectF(0, 0, kWidth, driver.window().bounds().height()));
            table->setSeparatorStyle(TableViewCellSeparatorStyle::None);
            table->setDataSource(host);
            table->setDelegate(host);
            driver.setRootView(table);
        }
        // Layout runs right after the reload, so frames are final before the test reads them.
        table->reloadData();
        driver.window().layoutIfNeededNow();
    }
    template <class Cell>
    std::shared_ptr<Cell> row(int index) {
        // Gives null if the table has no cell at that row or the cell is of another class.
        return std::dynamic_pointer_cast<Cell>(table->cellForRowAtIndexPath(IndexPath::forRow(index, 0)));
    }
    // A row's part, in the row's coordinates.
    static QRectF frameIn(const TableViewCell& cell, const View& part) {
        // Converts the part's bounds into the cell's coordinates, so nesting inside content views
        // does not change the expected numbers.
        return part.convertRectTo(part.bounds(), &cell);
    }

    static RowsHost::Row taskRow(const std::shared_ptr<KYHomeParentsTaskModel>& model, bool lastOfDay = false) {
        // Task rows are 90 high. `lastOfDay` hides the bottom rule, as the home list does for a
        // day's final row.
        return {90, [model, lastOfDay](TableView& table, const IndexPath& path) {
                    auto cell = KYHomeParentCell::cellWithTableView(table, path);
                    cell->setModel(model);
                    if (lastOfDay) {
                        cell->setHideBorderBottom(true);
                    }
                    return cell;
                }};
    }
    static RowsHost::Row emptyDayRow(bool pass) {
        // `pass` marks a day already past.
        return {90, [pass](TableView& table, const IndexPath& path) {
                    auto cell = KYHomeParentNoDataCell::cellWithTableView(table, path);
                    cell->setPass(pass);
                    return cell;
                }};
    }
    template <class Cell>
    static RowsHost::Row courseRow(const std::shared_ptr<KYCourseModel>& model, double height) {
        // One helper serves all three course cell classes, which share cellWithTableView and
        // setModel.
        return {height, [model](TableView& table, const IndexPath& path) {
                    auto cell = Cell::cellWithTableView(table, path);
                    cell->setModel(model);
                    return cell;
                }};
    }

    Pictures pictures;
    UiDriver driver;
    // Shared so that the table can hold it as its data source and delegate.
    std::shared_ptr<RowsHost> host = std::make_shared<RowsHost>();
    std::shared_ptr<TableView> table;
};

// MARK: - Task rows

TEST_F(KYHomeRowsTest, ATaskRowNamesItsOwnerAndWhoHandedItOverFromTheReadersRole) {
    struct Case {
        const char* name;
        std::optional<QString> gender;
        quint64 reader;
        quint64 by;
        quint64 to;
        QString owner;
        QString assigner;
        const char* icon; // none when null
    };
    // The owner and assigner texts name fixed roles, not "me" and "you": the same task reads the
    // same for either parent, as cases two and three show. When the same person assigned and
    // received the task, the assigner text is empty and no icon is shown. With no gender given,
    // the reader is treated as the mother.
    const Case cases[] = {
        {"a father's own task", "male", kReaderID, kReaderID, kReaderID, "爸爸任务", "", nullptr},
        {"a father's task from the mother", "male", kReaderID, kSpouseID, kReaderID, "爸爸任务", "由妈妈分配",
         "icon_mum"},
        {"the mother reads the same task", "female", kSpouseID, kSpouseID, kReaderID, "爸爸任务", "由妈妈分配",
         "icon_mum"},
        {"a mother's task from the father", "female", kReaderID, kSpouseID, kReaderID, "妈妈任务", "由爸爸分配",
         "icon_dad"},
        {"a father hands a task to the mother", "male", kReaderID, kReaderID, kSpouseID, "妈妈任务", "由爸爸分配",
         "icon_dad"},
        {"no role given reads as the mother", std::nullopt, kReaderID, kSpouseID, kReaderID, "妈妈任务", "由爸爸分配",
         "icon_dad"},
        {"no role given, the other parent's own task", std::nullopt, kReaderID, kSpouseID, kSpouseID, "爸爸任务", "",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::LocalSignIn reader;
        reader.userID = c.reader;
        // The gender is set only when the case gives one, so the last two cases save a record
        // without it.
        platform::Json record = testing_support::localSignInRecord(reader);
        if (c.gender) {
            record.set("gender", *c.gender);
        }
        // Saving replaces the shared user for each case, so each cell reads the role of that
        // case's reader.
        KYUserInfo::sharedUserInfo().saveUserInfo(record);

        // The cell is built outside any table; setModel alone fills its texts.
        auto cell = View::create<KYHomeParentCell>();
        cell->setModel(task(taskJSON(c.by, c.to)));
        EXPECT_EQ(cell->rightTopLabel()->text(), c.owner);
        EXPECT_EQ(cell->rightLabel()->text(), c.assigner);
        if (c.icon) {
            EXPECT_TRUE(shows(*cell->rightIcon(), c.icon));
        } else {
            EXPECT_TRUE(cell->rightIcon()->image().isNull());
        }
        EXPECT_EQ(cell->title()->text(), "亲子阅读");
        EXPECT_EQ(cell->describeTitle()->text(), "读绘本");
    }
}

TEST_F(KYHomeRowsTest, ATaskRowLaysItsTextsOutAsABlockBesideThePictureAndMarksADoneTask) {
    home_views::signInAsReader("male", true);
    // Row 0 is a finished task handed over by the spouse. Row 1 is the reader's own pending task,
    // with no assigner.
    show({taskRow(task(taskJSON(kSpouseID, kReaderID, true))), taskRow(task(taskJSON(kReaderID, kReaderID)))});
    const auto done = row<KYHomeParentCell>(0);
    const auto pending = row<KYHomeParentCell>(1);
    ASSERT_TRUE(done && pending);

    for (const auto& cell : {done, pending}) {
        EXPECT_EQ(cell->frame().size(), QSizeF(kWidth, 90));
        // The 50 by 50 picture is centred vertically in the 90 high row: 20 above and 20 below.
        EXPECT_EQ(frameIn(*cell, *cell->icon()), QRectF(10, 20, 50, 50));
        EXPECT_EQ(cell->icon()->contentMode(), ContentMode::ScaleAspectFill);
        EXPECT_TRUE(cell->icon()->clipsToBounds());
        // The series name and the class name stand centred on the row as a block.
        const QRectF title = frameIn(*cell, *cell->title());
        const QRectF detail = frameIn(*cell, *cell->describeTitle());
        EXPECT_EQ(title.left(), 70);
        // The block is 15 plus a gap of 10 plus 12, 37 high. Centred on 45, the series name starts
        // at 26.5 and the class name at 51.5.
        EXPECT_EQ(title.height(), 15);
        EXPECT_EQ(detail.left(), 70);
        EXPECT_EQ(detail.top() - title.bottom(), 10);
        EXPECT_EQ(detail.height(), 12);
        EXPECT_DOUBLE_EQ((title.top() + detail.bottom()) / 2, 45);
        // Whose task: its text's width plus one, at the right edge, level with the series name.
        const QRectF owner = frameIn(*cell, *cell->rightTopLabel());
        // The owner label is as wide as its text at system 15 plus one point, and it ends 10 in
        // from the right edge.
        const double ownerWidth =
            NSStringKYAdditions::widthWithFont(cell->rightTopLabel()->text(), Font::system(15)) + 1;
        EXPECT_DOUBLE_EQ(owner.width(), ownerWidth);
        EXPECT_EQ(owner.right(), kWidth - 10);
        EXPECT_EQ(owner.top(), title.top());
        // The series name is cut off 10 before the owner label, so its width follows the owner
        // text.
        EXPECT_DOUBLE_EQ(owner.left() - title.right(), 10);
        // The rule is 0.5 high at the row's last point, from x 10 to the right edge.
        EXPECT_EQ(frameIn(*cell, *cell->lineView()), QRectF(10, 89, kWidth - 10, 0.5));
        EXPECT_FALSE(cell->lineView()->isHidden());
    }

    // Handed over: the assigner's text at the right edge, its icon 7 before it.
    const QRectF assigner = frameIn(*done, *done->rightLabel());
    const QRectF icon = frameIn(*done, *done->rightIcon());
    EXPECT_EQ(done->rightLabel()->text(), "由妈妈分配");
    EXPECT_GT(assigner.width(), 0);
    // The assigner label takes exactly its intrinsic width and is centred with the class name.
    EXPECT_DOUBLE_EQ(assigner.width(), done->rightLabel()->intrinsicContentSize().width());
    EXPECT_EQ(assigner.right(), kWidth - 10);
    EXPECT_DOUBLE_EQ(assigner.center().y(), frameIn(*done, *done->describeTitle()).center().y());
    // The icon's right edge sits 7 before the label and shares its centre line.
    EXPECT_DOUBLE_EQ(assigner.left() - icon.right(), 7);
    EXPECT_EQ(icon.size(), Image::named("icon_mum").size());
    EXPECT_DOUBLE_EQ(icon.center().y(), assigner.center().y());

    // The done badge covers the picture: dark, with its icon over "已完成".
    const auto& badge = done->finishView();
    EXPECT_FALSE(badge->isHidden());
    EXPECT_TRUE(pending->finishView()->isHidden());
    EXPECT_EQ(frameIn(*done, *badge), QRectF(10, 20, 50, 50));
    // The badge is black at 0.3 alpha over the picture.
    EXPECT_EQ(badge->backgroundColor().qcolor(), QColor::fromRgbF(0, 0, 0, 0.3));
    ASSERT_EQ(badge->subviews().size(), 2u);
    const auto badgeIcon = std::dynamic_pointer_cast<ImageView>(badge->subviews()[0]);
    const auto badgeText = std::dynamic_pointer_cast<Label>(badge->subviews()[1]);
    ASSERT_TRUE(badgeIcon && badgeText);
    EXPECT_TRUE(shows(*badgeIcon, "icon_finish"));
    const QSizeF iconSize = Image::named("icon_finish").size();
    // The badge's icon and its 10 high text, with 3 between them, form a stack of the icon's
    // height plus 13 that is centred in the 50 point badge.
    EXPECT_EQ(badgeIcon->frame(), QRectF((50 - iconSize.width()) / 2, (50 - (iconSize.height() + 13)) / 2,
                                         iconSize.width(), iconSize.height()));
    EXPECT_EQ(badgeText->text(), "已完成");
    EXPECT_EQ(badgeText->frame(), QRectF(0, badgeIcon->frame().bottom() + 3, 50, 10));

    // The picture arrives over its placeholder.
    EXPECT_TRUE(testing_support::waitUntilWithBackground([&] { return !done->icon()->isLoadingImage(); }));
    EXPECT_EQ(done->icon()->image().bitmap().size(), QSize(200, 200));
}

TEST_F(KYHomeRowsTest, AReusedTaskRowShowsNothingOfItsPreviousTask) {
    home_views::signInAsReader("female", true);
    // A done task handed over, with a series and a picture; the day's last row.
    show({taskRow(task(taskJSON(kSpouseID, kReaderID, true)), true)});
    auto first = row<KYHomeParentCell>(0);
    ASSERT_TRUE(first);
    EXPECT_TRUE(testing_support::waitUntilWithBackground([&] { return !first->icon()->isLoadingImage(); }));
    // The loaded picture has replaced the placeholder, so the reuse below has something to clear.
    ASSERT_FALSE(shows(*first->icon(), "image_placeholder"));
    EXPECT_TRUE(first->lineView()->isHidden());

    // The next day: the user's own pending task with no series and no picture.
    const platform::Json ownTask =
        platform::Json::object({{"id", 42}, {"assigned_by", kReaderID}, {"assigned_to", kReaderID}});
    // No "suite_name" and no picture. Assigner and assignee are both the reader, a mother, so the
    // owner is the mother's text and no assigner shows.
    show({taskRow(task(platform::Json::object({{"id", 32}, {"course_name", "搭积木"}, {"task", ownTask}})))});
    const auto reused = row<KYHomeParentCell>(0);
    // The same pointer proves the table handed out the earlier cell instead of a new one.
    ASSERT_EQ(reused, first) << "the table hands the same row out again";
    EXPECT_TRUE(shows(*reused->icon(), "image_placeholder"));
    EXPECT_EQ(reused->title()->text(), "");
    EXPECT_EQ(reused->describeTitle()->text(), "搭积木");
    EXPECT_EQ(reused->rightTopLabel()->text(), "妈妈任务");
    EXPECT_EQ(reused->rightLabel()->text(), "");
    EXPECT_TRUE(reused->rightIcon()->image().isNull());
    EXPECT_TRUE(reused->finishView()->isHidden());
    EXPECT_FALSE(reused->lineView()->isHidden()) << "the rule is back";
    // An empty series name still leaves the class name where the block puts it.
    EXPECT_EQ(frameIn(*reused, *reused->describeTitle()).top(), 51.5);
    // The old picture never comes back late.
    EXPECT_TRUE(testing_support::waitUntilWithBackground([] { return true; }));
    EXPECT_TRUE(shows(*reused->icon(), "image_placeholder"));

    // And back to a handed-over task: the assigner's text takes its width again.
    show({taskRow(task(taskJSON(kReaderID, kSpouseID)))});
    ASSERT_EQ(row<KYHomeParentCell>(0), first);
    EXPECT_EQ(first->rightLabel()->text(), "由妈妈分配");
    EXPECT_EQ(first->rightTopLabel()->text(), "爸爸任务");
    const QRectF assigner = frameIn(*first, *first->rightLabel());
    EXPECT_GT(assigner.width(), 0);
    EXPECT_DOUBLE_EQ(assigner.width(), first->rightLabel()->intrinsicContentSize().width());
    // The icon is placed again from the label's new width, 7 before it.
    EXPECT_DOUBLE_EQ(frameIn(*first, *first->rightIcon()).right(), assigner.left() - 7);
}

TEST_F(KYHomeRowsTest, TheEmptyDayRowInvitesTodayAndLaterAndOnlyStatesAPastDay) {
    home_views::signInAsReader("male", false);
    // Row 0 is a past day and row 1 is today.
    show({emptyDayRow(true), emptyDayRow(false)});
    const auto past = row<KYHomeParentNoDataCell>(0);
    const auto today = row<KYHomeParentNoDataCell>(1);
    ASSERT_TRUE(past && today);
    const QSizeF plus = Image::named("icon_plus").size();

    EXPECT_TRUE(past->iconView()->isHidden());
    EXPECT_EQ(past->label()->text(), "无陪伴任务");
    EXPECT_EQ(past->label()->frame(), QRectF(0, 40, kWidth, 14));

    EXPECT_FALSE(today->iconView()->isHidden());
    EXPECT_TRUE(shows(*today->iconView(), "icon_plus"));
    // Today's plus icon is centred horizontally at y 22, and the label starts 10 below it.
    EXPECT_EQ(today->iconView()->frame(), QRectF((kWidth - plus.width()) / 2, 22, plus.width(), plus.height()));
    EXPECT_EQ(today->label()->text(), "暂无任务，来添加一个吧~");
    EXPECT_EQ(today->label()->frame(), QRectF(0, 22 + plus.height() + 10, kWidth, 14));

    // The tap goes through the window, so whether it selects the row depends on the cell's own
    // settings.
    driver.tap(*past);
    EXPECT_TRUE(host->selected.empty()) << "a past day's row takes no taps";
    driver.tap(*today);
    EXPECT_EQ(host->selected, std::vector<int>{1});

    // The rows swap days: each reused row follows its new day.
    show({emptyDayRow(false), emptyDayRow(true)});
    const auto first = row<KYHomeParentNoDataCell>(0);
    const auto second = row<KYHomeParentNoDataCell>(1);
    EXPECT_FALSE(first->iconView()->isHidden());
    EXPECT_EQ(first->label()->text(), "暂无任务，来添加一个吧~");
    EXPECT_TRUE(second->iconView()->isHidden());
    EXPECT_EQ(second->label()->frame(), QRectF(0, 40, kWidth, 14));
    host->selected.clear();
    // Both rows are tapped, but only row 0, now today, is recorded.
    driver.tap(*second);
    driver.tap(*first);
    EXPECT_EQ(host->selected, std::vector<int>{0});
}

// MARK: - Course rows

TEST_F(KYHomeRowsTest, CourseRowsShowThePictureNamesAndMinutesOfTheirCourse) {
    // A single class with both names, a square picture and 15 minutes.
    const auto single = course(platform::Json::object({{"id", 5},
                                                       {"course_name", "读绘本"},
                                                       {"suite_name", "亲子阅读"},
                                                       {"share_picture_uuid", "square"},
                                                       {"duration", 15}}));
    const auto series =
        course(platform::Json::object({{"id", 6}, {"course_type", "suite"}, {"list_picture_uuid", "banner"}}));
    // For a width of 375 this is 365 × 180 / 710 + 10, about 102.5: the banner's 710 by 180 ratio
    // plus a band of 10.
    const double bannerHeight = (kWidth - 10) * 180 / 710 + 10;
    show({courseRow<KYHomeExpertViewCell>(single, 90), courseRow<KYHomeCollectImageCell>(series, bannerHeight),
          courseRow<KYHomeCollectClassCell>(single, 72)});
    const auto expert = row<KYHomeExpertViewCell>(0);
    const auto banner = row<KYHomeCollectImageCell>(1);
    const auto card = row<KYHomeCollectClassCell>(2);
    ASSERT_TRUE(expert && banner && card);

    // The expert pick: picture, names centred on it, minutes at the right.
    EXPECT_EQ(expert->title()->text(), "亲子阅读");
    EXPECT_EQ(expert->detailTitle()->text(), "读绘本");
    EXPECT_EQ(expert->timeLabel()->text(), "15分钟");
    EXPECT_EQ(frameIn(*expert, *expert->icon()), QRectF(10, 20, 50, 50));
    const QRectF title = frameIn(*expert, *expert->title());
    const QRectF detail = frameIn(*expert, *expert->detailTitle());
    const QRectF minutes = frameIn(*expert, *expert->timeLabel());
    EXPECT_EQ(title.left(), 70);
    // The expert title's centre sits 11 above the row's middle, at 34.
    EXPECT_DOUBLE_EQ(title.center().y(), 45 - 11);
    EXPECT_DOUBLE_EQ(title.width(), expert->title()->intrinsicContentSize().width());
    EXPECT_EQ(detail.left(), 70);
    EXPECT_EQ(detail.top(), title.bottom() + 10);
    EXPECT_EQ(detail.height(), 12);
    EXPECT_EQ(minutes.right(), kWidth - 10);
    // The minutes are right-aligned 10 in from the edge and centred with the class name.
    EXPECT_DOUBLE_EQ(minutes.center().y(), detail.center().y());
    EXPECT_EQ(frameIn(*expert, *expert->lineView()), QRectF(10, 89, kWidth - 10, 0.5));

    // The banner: 10 in from each side, the band of 10 below it empty.
    EXPECT_EQ(frameIn(*banner, *banner->pictureView()), QRectF(10, 0, kWidth - 20, bannerHeight - 10));
    EXPECT_EQ(banner->pictureView()->contentMode(), ContentMode::ScaleAspectFill);

    // The card: grey, the series name over the clock line, the pair centred on it.
    EXPECT_EQ(frameIn(*card, *card->backView()), QRectF(10, 0, kWidth - 20, 62));
    EXPECT_EQ(card->title()->text(), "亲子阅读");
    EXPECT_EQ(card->detailTitle()->text(), "读绘本");
    EXPECT_EQ(card->timeLabel()->text(), "约15分钟");
    EXPECT_TRUE(shows(*card->icon(), "icon_clock"));
    const QRectF cardTitle = frameIn(*card, *card->title());
    const QRectF clock = frameIn(*card, *card->icon());
    const QRectF cardDetail = frameIn(*card, *card->detailTitle());
    const QRectF cardMinutes = frameIn(*card, *card->timeLabel());
    EXPECT_EQ(cardTitle.left(), 20);
    // The title is centred at 21.5 on the card.
    EXPECT_DOUBLE_EQ(cardTitle.center().y(), 36 - 14.5);
    EXPECT_EQ(clock.topLeft(), QPointF(20, cardTitle.bottom() + 7));
    EXPECT_EQ(clock.size(), Image::named("icon_clock").size());
    // The title and the clock line together are centred on the card's middle, 31, which is half of
    // 62.
    EXPECT_DOUBLE_EQ((cardTitle.top() + clock.bottom()) / 2, 31) << "centred on the card";
    // The clock line runs clock, gap of 7, class name, gap of 7, minutes, and the minutes end 20
    // in from the right.
    EXPECT_EQ(cardDetail.left(), clock.right() + 7);
    EXPECT_DOUBLE_EQ(cardDetail.center().y(), clock.center().y());
    EXPECT_EQ(cardMinutes.left(), cardDetail.right() + 7);
    EXPECT_EQ(cardMinutes.right(), kWidth - 20);
    EXPECT_DOUBLE_EQ(cardMinutes.center().y(), clock.center().y());

    // The pictures arrive: the class's square one, the series' banner.
    EXPECT_TRUE(testing_support::waitUntilWithBackground(
        [&] { return !expert->icon()->isLoadingImage() && !banner->pictureView()->isLoadingImage(); }));
    // The square picture loads at 200 by 200 and the banner at 710 by 180.
    EXPECT_EQ(expert->icon()->image().bitmap().size(), QSize(200, 200));
    EXPECT_EQ(banner->pictureView()->image().bitmap().size(), QSize(710, 180));
}

TEST_F(KYHomeRowsTest, AReusedCourseRowShowsOnlyTheNewCourse) {
    const auto full = course(platform::Json::object({{"course_name", "一起画画"},
                                                     {"suite_name", "艺术启蒙"},
                                                     {"share_picture_uuid", "square"},
                                                     {"list_picture_uuid", "banner"},
                                                     {"duration", 20}}));
    // No pictures, no series name, no minutes.
    const auto bare = course(platform::Json::object({{"course_name", "听音乐"}}));
    show({courseRow<KYHomeExpertViewCell>(full, 90), courseRow<KYHomeCollectImageCell>(full, 100),
          courseRow<KYHomeCollectClassCell>(full, 72)});
    const auto expert = row<KYHomeExpertViewCell>(0);
    const auto banner = row<KYHomeCollectImageCell>(1);
    const auto card = row<KYHomeCollectClassCell>(2);
    ASSERT_TRUE(testing_support::waitUntilWithBackground(
        [&] { return !expert->icon()->isLoadingImage() && !banner->pictureView()->isLoadingImage(); }));
    // The clock's place is recorded while the series name is filled, to compare once it is empty.
    const QRectF clockBefore = frameIn(*card, *card->icon());

    show({courseRow<KYHomeExpertViewCell>(bare, 90), courseRow<KYHomeCollectImageCell>(bare, 100),
          courseRow<KYHomeCollectClassCell>(bare, 72)});
    ASSERT_EQ(row<KYHomeExpertViewCell>(0), expert);
    ASSERT_EQ(row<KYHomeCollectImageCell>(1), banner);
    ASSERT_EQ(row<KYHomeCollectClassCell>(2), card);
    // The expert row and the banner use different placeholders.
    EXPECT_TRUE(shows(*expert->icon(), "placeholder"));
    EXPECT_EQ(expert->title()->text(), "");
    EXPECT_EQ(expert->detailTitle()->text(), "听音乐");
    // A missing duration reads as 0 minutes.
    EXPECT_EQ(expert->timeLabel()->text(), "0分钟");
    EXPECT_TRUE(shows(*banner->pictureView(), "image_placeholder_710_180"));
    EXPECT_EQ(card->title()->text(), "");
    EXPECT_EQ(card->detailTitle()->text(), "听音乐");
    EXPECT_EQ(card->timeLabel()->text(), "约0分钟");
    // An empty series name does not move the clock line.
    EXPECT_EQ(frameIn(*card, *card->icon()), clockBefore) << "the clock line keeps its place";
    EXPECT_EQ(frameIn(*card, *card->timeLabel()).left(), frameIn(*card, *card->detailTitle()).right() + 7);
    // Lets pending background work run; a late load of the earlier pictures would show up in the
    // checks after it.
    EXPECT_TRUE(testing_support::waitUntilWithBackground([] { return true; }));
    EXPECT_TRUE(shows(*expert->icon(), "placeholder"));
    EXPECT_TRUE(shows(*banner->pictureView(), "image_placeholder_710_180"));
}

TEST_F(KYHomeRowsTest, LongNamesEndBeforeTheirNeighbours) {
    home_views::signInAsReader("male", true);
    const QString longName = QStringLiteral("宝宝的第一次户外探险：和爸爸妈妈一起认识公园里的花草树木和小动物");
    const auto longCourse =
        course(platform::Json::object({{"course_name", longName}, {"suite_name", longName}, {"duration", 25}}));
    auto longTask = task(taskJSON(kSpouseID, kReaderID));
    // These setters replace the parsed names after setModel would read them, so the row shows the
    // long texts.
    longTask->setTitle(longName);
    longTask->setSeriesCourseName(longName);
    show({taskRow(longTask), courseRow<KYHomeExpertViewCell>(longCourse, 90),
          courseRow<KYHomeCollectClassCell>(longCourse, 72)});
    const auto taskCell = row<KYHomeParentCell>(0);
    const auto expert = row<KYHomeExpertViewCell>(1);
    const auto card = row<KYHomeCollectClassCell>(2);

    // The series name is cut off exactly 10 before the owner label.
    EXPECT_DOUBLE_EQ(
        frameIn(*taskCell, *taskCell->rightTopLabel()).left() - frameIn(*taskCell, *taskCell->title()).right(), 10);
    // The class name ends at least 10 before the assigner's icon.
    EXPECT_LE(frameIn(*taskCell, *taskCell->describeTitle()).right(),
              frameIn(*taskCell, *taskCell->rightIcon()).left() - 10);
    EXPECT_LE(frameIn(*expert, *expert->title()).right(), kWidth - 10);
    EXPECT_LE(frameIn(*expert, *expert->detailTitle()).right(), frameIn(*expert, *expert->timeLabel()).left() - 10);
    // The minutes keep their full intrinsic width while the names are cut off.
    EXPECT_DOUBLE_EQ(frameIn(*expert, *expert->timeLabel()).width(),
                     expert->timeLabel()->intrinsicContentSize().width())
        << "the minutes stay whole";
    EXPECT_LE(frameIn(*card, *card->title()).right(), kWidth - 20);
    EXPECT_EQ(frameIn(*card, *card->timeLabel()).right(), kWidth - 20);
    // The card's minutes keep at least their intrinsic width and stay flush with the right inset.
    EXPECT_GE(frameIn(*card, *card->timeLabel()).width(), card->timeLabel()->intrinsicContentSize().width());
    // Writes the laid-out window to this file for people to look at.
    driver.snapshotPng(QStringLiteral("KYHomeRows-long-names.png"));
}

// Every row kind in one list, for a person to look at.
TEST_F(KYHomeRowsTest, Snapshot) {
    home_views::signInAsReader("male", true);
    const auto single = course(platform::Json::object(
        {{"course_name", "读绘本"}, {"suite_name", "亲子阅读"}, {"share_picture_uuid", "square"}, {"duration", 15}}));
    const auto series = course(platform::Json::object({{"course_type", "suite"}, {"list_picture_uuid", "banner"}}));
    // A series with no banner picture, so its row shows the placeholder.
    const auto waiting = course(platform::Json::object({{"course_type", "suite"}}));
    show({taskRow(task(taskJSON(kSpouseID, kReaderID, true))), taskRow(task(taskJSON(kReaderID, kSpouseID))),
          taskRow(task(taskJSON(kReaderID, kReaderID)), true), emptyDayRow(false), emptyDayRow(true),
          courseRow<KYHomeExpertViewCell>(single, 90),
          courseRow<KYHomeCollectImageCell>(series, (kWidth - 10) * 180 / 710 + 10),
          courseRow<KYHomeCollectImageCell>(waiting, (kWidth - 10) * 180 / 710 + 10),
          courseRow<KYHomeCollectClassCell>(single, 72)});
    // Waits until no image view in the window is still loading, so the snapshot shows final
    // pictures.
    EXPECT_TRUE(testing_support::waitUntilWithBackground([&] {
        for (const auto& view : driver.findAllByType<ImageView>()) {
            if (view->isLoadingImage()) {
                return false;
            }
        }
        return true;
    }));
    // Lays out again in case the loaded pictures changed any layout.
    driver.window().layoutIfNeededNow();
    driver.snapshotPng(QStringLiteral("KYHomeRows.png"));
    // The rest of the list.
    table->setContentOffset(QPointF(0, table->contentSize().height() - table->bounds().height()));
    driver.window().layoutIfNeededNow();
    EXPECT_TRUE(testing_support::waitUntilWithBackground([&] {
        for (const auto& view : driver.findAllByType<ImageView>()) {
            if (view->isLoadingImage()) {
                return false;
            }
        }
        return true;
    }));
    driver.window().layoutIfNeededNow();
    driver.snapshotPng(QStringLiteral("KYHomeRows-end.png"));
}

} // namespace

} // namespace ky_home_rows_test
