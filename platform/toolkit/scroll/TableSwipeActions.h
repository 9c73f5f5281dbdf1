#pragma once

#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/scroll/IndexPath.h"
#include "platform/toolkit/scroll/TableView.h"

#include <memory>
#include <optional>
#include <vector>

namespace platform {

class GestureRecognizer;
class PanGestureRecognizer;

// A table's swipe-to-reveal row actions. A mostly sideways drag to the left
// on a row with actions slides the row's content left and uncovers the
// action buttons at its right edge; let go past half of them (or flicked)
// the row stays open. Tapping a button runs its handler and closes the
// row; a touch elsewhere, a scroll or a change of the data closes it too.
// One row at a time.
//
// Its pan sits on the table beside the scroll view's own: the scroll pan
// takes vertical drags (and fails sideways ones, as the table cannot
// scroll sideways), this one only begins for sideways ones.
class TableSwipeActions {
public:
    static constexpr double kButtonPadding = 15;
    static constexpr double kMinimumButtonWidth = 60;
    static constexpr double kButtonFontSize = 15;
    static constexpr double kSlideDuration = 0.25;
    // Released faster than this (points per second), the row goes the way
    // it was flicked, however far it was pulled.
    static constexpr double kFlickSpeed = 300;

    // Puts its pan on the table, after the scroll view's own.
    explicit TableSwipeActions(TableView& table);
    ~TableSwipeActions();
    TableSwipeActions(const TableSwipeActions&) = delete;
    TableSwipeActions& operator=(const TableSwipeActions&) = delete;

    bool owns(const GestureRecognizer& recognizer) const;
    // The table's answer for the pan: sideways, and to the left unless the
    // row is the open one, on a row with actions.
    bool shouldBegin();

    // The row showing (or sliding to show) its actions.
    std::optional<IndexPath> openRow() const { return row_; }
    bool isOpen() const { return row_.has_value(); }
    // Whether `view` is one of the open row's buttons (or inside one).
    bool isActionView(const View& view) const;
    void close(bool animated);
    // The table takes a cell off screen: it goes back to rest at once.
    void cellWillLeave(TableViewCell& cell);
    // Keeps the buttons at the cell's right edge as the cell resizes.
    void layoutActions();

private:
    class ActionsView;

    void panChanged(PanGestureRecognizer& pan);
    void begin(PanGestureRecognizer& pan);
    void settle(bool open);
    void slide(TableViewCell& cell, double offset, bool animated);
    void showActions(TableViewCell& cell, std::vector<TableViewRowAction> actions);
    void layoutActionsView(TableViewCell& cell);
    void actionTapped(const ActionsView* view, size_t index);
    std::vector<TableViewRowAction> actionsForRow(const IndexPath& indexPath);

    TableView& table_;
    std::shared_ptr<PanGestureRecognizer> pan_;
    // The row a pan may open, found when it asked to begin.
    std::optional<IndexPath> candidate_;
    std::vector<TableViewRowAction> candidateActions_;
    std::optional<IndexPath> row_;
    std::weak_ptr<TableViewCell> cell_;
    std::shared_ptr<ActionsView> actionsView_;
    double startOffset_ = 0;
    Lifetime lifetime_;
};

} // namespace platform
