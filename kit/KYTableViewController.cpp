/*
 * Builds a list screen whose single table fills its view. The constructor makes and styles the
 * table; loadView wires it to the screen and pins it to the view's edges. Subclasses replace the
 * two data-source methods, whose defaults show no rows.
 */
#include "kit/KYTableViewController.h"

#include "kit/UIColorKYAdditions.h"
#include "platform/toolkit/layout/Constraints.h"

using UIColorKYAdditions::colorWithHex;

KYTableViewController::KYTableViewController(platform::TableViewStyle style) {
    tableView_ = std::make_shared<platform::TableView>(QRectF(), style);
    tableView_->setSeparatorStyle(platform::TableViewCellSeparatorStyle::None);
    tableView_->setSeparatorColor(colorWithHex(kTableSeparatorColor));
    tableView_->setBackgroundColor(colorWithHex(kTableBackgroundColor));
}

KYTableViewController::~KYTableViewController() = default;

// ViewController:

void KYTableViewController::loadView() {
    KYViewController::loadView();
    // The links are weak, so they need the shared screen, which a
    // constructor does not have yet.
    if (auto self = std::static_pointer_cast<KYTableViewController>(weak_from_this().lock())) {
        tableView_->setDataSource(self);
        tableView_->setDelegate(self);
    }
    // The frame comes from the bounds first, so the table has a size before the constraints take
    // over.
    tableView_->setFrame(view()->bounds());
    view()->addSubview(tableView_);
    platform::Constraints::make(tableView_, [](platform::ConstraintMaker& make) { make.edges().equalToSuperview(); });
}

// TableViewDataSource:

int KYTableViewController::numberOfRowsInSection(platform::TableView&, int) {
    // No rows, so the fallback cell below is asked for only when a subclass changes the count.
    return 0;
}

std::shared_ptr<platform::TableViewCell> KYTableViewController::cellForRowAtIndexPath(platform::TableView&,
                                                                                      const platform::IndexPath&) {
    return std::make_shared<platform::TableViewCell>();
}
