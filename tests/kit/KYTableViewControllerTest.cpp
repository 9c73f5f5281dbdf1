/*
 * Checks that a KYTableViewController subclass, pushed on a navigation stack, puts a grouped table
 * over its whole view with its own background and no separators. The controller must serve as the
 * table's data source and delegate and be freed once popped with no other owner. A
 * RecordingAnalytics is installed for the test and removed at its end.
 */
#include "kit/KYTableViewController.h"

#include "kit/UIColorKYAdditions.h"
#include "platform/services/Analytics.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/core/Window.h"
#include "tests/support/UiDriver.h"
#include "platform/testing/RecordingAnalytics.h"

#include <gtest/gtest.h>

namespace ky_table_view_controller_test {

using platform::NavigationController;
using UIColorKYAdditions::colorWithHex;

namespace {

// An empty subclass, so only the base class's setup is tested.
class KYSampleListController : public KYTableViewController {};

} // namespace

TEST(KYTableViewControllerTest, TheTableFillsTheScreenWhichFeedsItAndPoppingDestroysBoth) {
    platform::Analytics::setShared(std::make_shared<platform::RecordingAnalytics>());
    testing_support::UiDriver driver;
    auto nav = std::make_shared<NavigationController>(std::make_shared<KYViewController>());
    driver.window().setRootViewController(nav);
    auto list = std::make_shared<KYSampleListController>();
    nav->push(list, false);
    driver.window().layoutIfNeededNow();

    const auto table = list->tableView();
    EXPECT_EQ(table->style(), platform::TableViewStyle::Grouped);
    EXPECT_EQ(table->superview(), list->view());
    EXPECT_EQ(table->frame(), list->view()->bounds());
    EXPECT_EQ(table->separatorStyle(), platform::TableViewCellSeparatorStyle::None);
    EXPECT_EQ(table->backgroundColor(), colorWithHex(0xF3F3F3));
    // The controller serves as both; each is compared through its base-class pointer.
    EXPECT_EQ(table->dataSource().get(), static_cast<platform::TableViewDataSource*>(list.get()));
    EXPECT_EQ(table->delegate().get(), static_cast<platform::TableViewDelegate*>(list.get()));

    std::weak_ptr<KYSampleListController> weakList = list;
    // The test drops its own reference before the pop, so expiry shows that neither the navigation
    // controller nor the table keeps it alive.
    list.reset();
    nav->pop(false);
    EXPECT_TRUE(weakList.expired());
    platform::Analytics::setShared(nullptr);
}

} // namespace ky_table_view_controller_test
