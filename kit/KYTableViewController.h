#pragma once

#include "kit/KYViewController.h"
#include "platform/toolkit/scroll/TableView.h"

#include <QtGlobal>

#include <memory>

// The base of list screens: a KYViewController with one table filling its
// view, the screen being the table's data source and delegate. List
// screens override the row count and the cells.
class KYTableViewController : public KYViewController,
                              public platform::TableViewDataSource,
                              public platform::TableViewDelegate {
public:
    static constexpr quint32 kTableSeparatorColor = KYPalette::kRule;
    static constexpr quint32 kTableBackgroundColor = KYPalette::kPageBackground;

    // The table is made here; it joins the view, filling it (and takes
    // this screen as data source and delegate), when the view loads.
    explicit KYTableViewController(platform::TableViewStyle style = platform::TableViewStyle::Grouped);
    ~KYTableViewController() override;

    const std::shared_ptr<platform::TableView>& tableView() const { return tableView_; }

    // ViewController:
    void loadView() override;

    // TableViewDataSource:
    int numberOfRowsInSection(platform::TableView& tableView, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& tableView,
                                                                   const platform::IndexPath& indexPath) override;

private:
    std::shared_ptr<platform::TableView> tableView_;
};
