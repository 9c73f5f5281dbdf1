/*
 * Serves a table from sections of KYProfileToolModel rows: counts and cells come from the stored
 * sections, and each cell is made by its row model with the list's cell identifier and the arrow
 * choice of arrowAt. A tap pushes the row's destination screen, or calls
 * didSelectRowWithoutDestination when the row has none.
 */
#include "accounts/KYProfileListController.h"

#include "platform/toolkit/scroll/TableView.h"

using namespace platform;

KYProfileListController::KYProfileListController(QString cellIdentifier) : cellIdentifier_(std::move(cellIdentifier)) {}

KYProfileListController::~KYProfileListController() = default;

void KYProfileListController::viewDidLoad() {
    KYTableViewController::viewDidLoad();
    tableView()->setRowHeight(KYProfileToolModel::kRowHeight);
}

int KYProfileListController::numberOfRowsInSection(TableView&, int section) {
    // at() throws on a section past the stored ones, so the table must be reloaded after
    // setSections.
    return int(sections_.at(section).size());
}

std::shared_ptr<TableViewCell> KYProfileListController::cellForRowAtIndexPath(TableView& table,
                                                                              const IndexPath& indexPath) {
    return sections_.at(indexPath.section).at(indexPath.row).cell(table, cellIdentifier_, arrowAt(indexPath));
}

void KYProfileListController::didSelectRowAtIndexPath(TableView&, const IndexPath& indexPath) {
    const KYProfileToolModel& row = sections_.at(indexPath.section).at(indexPath.row);
    if (!row.destination) {
        didSelectRowWithoutDestination(indexPath);
        return;
    }
    // A destination that returns null pushes nothing.
    if (auto screen = row.destination()) {
        pushViewController(screen);
    }
}
