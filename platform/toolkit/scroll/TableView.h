#pragma once

#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/core/Color.h"
#include "platform/toolkit/scroll/IndexPath.h"
#include "platform/toolkit/scroll/ScrollView.h"
#include "platform/toolkit/scroll/TableViewCell.h"
#include "platform/toolkit/scroll/TableViewLayout.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace platform {

class TableView;
class TableSwipeActions;

enum class TableViewStyle {
    Plain,   // white; section headers float at the top while their rows scroll (footers do not)
    Grouped, // grey background; sections apart, headers scroll with them
};

enum class TableViewScrollPosition {
    None, // as little as makes the row fully visible
    Top,
    Middle,
    Bottom,
};

// How inserted and deleted rows come and go: Fade fades them in and out
// while the other rows slide into place. Automatic is Fade.
enum class TableViewRowAnimation { None, Fade, Automatic };

enum class TableViewCellSeparatorStyle { None, SingleLine };

// A button a row shows when swiped to the left.
struct TableViewRowAction {
    QString title;
    Color backgroundColor;
    std::function<void(const IndexPath&)> handler;
};

// What a table shows. The counts must always describe what the table was
// last told: change the data, then call reloadData or the matching
// insert/delete/reload.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;

    virtual int numberOfSections(TableView&) { return 1; }
    virtual int numberOfRowsInSection(TableView&, int section) = 0;
    // Usually a cell dequeued by identifier, set up for the row.
    virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath&) = 0;
    // A title makes a standard header (or footer) when the delegate gives
    // no view.
    virtual QString titleForHeaderInSection(TableView&, int section) { return {}; }
    virtual QString titleForFooterInSection(TableView&, int section) { return {}; }
    // A row that cannot be edited shows no swipe actions.
    virtual bool canEditRowAtIndexPath(TableView&, const IndexPath&) { return true; }
};

// How a table looks and what it tells. Also hears the scrolling, as the
// table's scroll view delegate. Every method has a default.
class TableViewDelegate : public ScrollViewDelegate {
public:
    // Heights: kAutomaticDimension (the default) takes the table's
    // rowHeight, sectionHeaderHeight or sectionFooterHeight. A row may be 0
    // high (hidden). For headers and footers 0 means the default too, and a
    // positive height below 1 (say 0.01) is laid out as that sliver: how a
    // section asks for no header.
    virtual double heightForRowAtIndexPath(TableView&, const IndexPath&);
    virtual double heightForHeaderInSection(TableView&, int section);
    virtual double heightForFooterInSection(TableView&, int section);
    // Asked whenever the header or footer comes into view (with
    // prefetching, while the list is still before that); its height is
    // the table's, its width the table's.
    virtual std::shared_ptr<View> viewForHeaderInSection(TableView&, int section) { return nullptr; }
    virtual std::shared_ptr<View> viewForFooterInSection(TableView&, int section) { return nullptr; }

    virtual void willDisplayCell(TableView&, TableViewCell&, const IndexPath&) {}
    virtual void didEndDisplayingCell(TableView&, TableViewCell&, const IndexPath&) {}
    // After a tap (not after selectRow/deselectRow from code).
    virtual void didSelectRowAtIndexPath(TableView&, const IndexPath&) {}
    virtual void didDeselectRowAtIndexPath(TableView&, const IndexPath&) {}

    // Swipe actions, the first at the right edge; none: the row does not
    // swipe.
    virtual std::vector<TableViewRowAction> editActionsForRowAtIndexPath(TableView&, const IndexPath&) { return {}; }
};

// A vertical list of rows in sections on a scroll view. Rows are laid out
// from their heights (asked of the delegate for every row when the data is
// loaded, then kept as prefix sums), but cells exist only for the rows in
// view (with prefetching, also for those near it): a cell that scrolls out
// (with prefetching, out of reach) goes to a pool by its reuse identifier
// and comes back for a row scrolling in.
//
// Data loads at the first layout (or query) after the data source is set
// or reloadData is called. The table's bounds origin is its content offset
// (as for any scroll view); cells are its subviews in content coordinates.
class TableView : public ScrollView {
public:
    static constexpr double kAutomaticDimension = -1;
    static constexpr double kDefaultRowHeight = 44;
    // Default header and footer heights: by default a plain table shows
    // them only for sections with a title (a delegate height shows any);
    // a grouped one always keeps sections apart.
    static constexpr double kPlainHeaderHeight = 22;
    static constexpr double kPlainFooterHeight = 22;
    static constexpr double kGroupedHeaderHeight = 18;
    static constexpr double kGroupedFooterHeight = 18;
    // A grouped section header with a title is at least this tall.
    static constexpr double kGroupedTitledHeaderHeight = 38;
    // A finger that rests this long on a row highlights it; a drag that
    // starts sooner never does.
    static constexpr double kHighlightDelay = 0.1;
    static constexpr double kRowAnimationDuration = 0.3;
    static Color groupedBackgroundColor();
    static Color defaultSeparatorColor();

    explicit TableView(const QRectF& frame = QRectF(), TableViewStyle style = TableViewStyle::Plain);
    ~TableView() override;

    TableViewStyle style() const { return style_; }

    // Both weak. Setting either reloads at the next layout.
    void setDataSource(std::weak_ptr<TableViewDataSource> dataSource);
    std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
    // Also the scroll view's delegate (set it here, not through the
    // ScrollView base, or the table hears nothing of it).
    void setDelegate(std::weak_ptr<TableViewDelegate> delegate);
    std::shared_ptr<TableViewDelegate> delegate() const { return delegate_.lock(); }

    // Sizes used where the delegate gives none. Changing one keeps the
    // rows and the selection and asks for every height again.
    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height);
    double sectionHeaderHeight() const { return sectionHeaderHeight_; }
    void setSectionHeaderHeight(double height);
    double sectionFooterHeight() const { return sectionFooterHeight_; }
    void setSectionFooterHeight(double height);

    // Separator lines between rows.
    TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(TableViewCellSeparatorStyle style);
    Color separatorColor() const { return separatorColor_; }
    void setSeparatorColor(const Color& color);
    // Only left and right count.
    EdgeInsets separatorInset() const { return separatorInset_; }
    void setSeparatorInset(const EdgeInsets& inset);

    // Above all sections and below them; their heights are their frames'
    // (set the view again after changing its height), their widths the
    // table's.
    const std::shared_ptr<View>& tableHeaderView() const { return tableHeaderView_; }
    void setTableHeaderView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& tableFooterView() const { return tableFooterView_; }
    void setTableFooterView(std::shared_ptr<View> view);

    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows);

    // Rows are drawn from pictures of themselves made while the list is
    // still, so a drag only moves them. With prefetching on, the list also
    // asks the data source, while it is still, for the rows within a
    // screen of those in view, lays them out and draws them, so that a drag
    // from there meets rows ready to show (the delegate hears of a row's
    // display only as it comes into view); a row that scrolls out within
    // that screen stays made, not asked for again while the data stays the
    // same. The table's header and footer views paint what they show there
    // ahead too (Renderer::prepare). Off by default.
    bool prefetchesRows() const { return prefetchesRows_; }
    void setPrefetchesRows(bool prefetches);

    // Data. Each call assumes the data source already shows the change.
    // Reloading everything drops the selection and asks every height again.
    void reloadData();
    // Sections or rows that do not exist are ignored.
    void reloadSections(const std::set<int>& sections);
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths);
    // Checked against the data source's new counts; when they do not add
    // up, the table warns and reloads everything.
    void insertRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths,
                                TableViewRowAnimation animation = TableViewRowAnimation::None);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths,
                                TableViewRowAnimation animation = TableViewRowAnimation::None);
    // What the table was last told.
    int numberOfSections();
    int numberOfRowsInSection(int section);

    // Cells. A reused cell gets prepareForReuse() before it is returned;
    // null when the pool has none of that identifier.
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const QString& identifier);
    // Makes cells for dequeueReusableCell(identifier, indexPath) when the
    // pool is empty.
    using CellFactory = std::function<std::shared_ptr<TableViewCell>()>;
    void registerCellFactory(const QString& identifier, CellFactory factory);
    // Always a cell: reused, or made by the registered factory (a blank
    // cell, with a warning, when there is none).
    std::shared_ptr<TableViewCell> dequeueReusableCell(const QString& identifier, const IndexPath& indexPath);

    // Visible rows only; null for any other row.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath& indexPath);
    std::vector<std::shared_ptr<TableViewCell>> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleRows();
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
    // A point in the table's (content) coordinates.
    std::optional<IndexPath> indexPathForRowAtPoint(const QPointF& point);
    // The header or footer view on show for a section, or null.
    std::shared_ptr<View> headerViewForSection(int section);
    std::shared_ptr<View> footerViewForSection(int section);

    // Geometry in content coordinates; empty rects for what does not exist.
    // A floating header's rect is where it lies, not where it floats.
    QRectF rectForRowAtIndexPath(const IndexPath& indexPath);
    QRectF rectForHeaderInSection(int section);
    QRectF rectForFooterInSection(int section);
    QRectF rectForSection(int section);

    // Scrolling to a row, within the scrollable range.
    void scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position);
    void animateScrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position);

    // Selection (one row at a time). From code, the delegate hears nothing.
    std::optional<IndexPath> indexPathForSelectedRow() const { return selectedRow_; }
    void selectRowAtIndexPath(const IndexPath& indexPath,
                              TableViewScrollPosition position = TableViewScrollPosition::None);
    void deselectRowAtIndexPath(const IndexPath& indexPath);
    // Fades the highlight out over TableViewCell::kSelectionFadeDuration.
    void animateDeselectRowAtIndexPath(const IndexPath& indexPath);

    // Swipe actions: the row showing its actions, if any, and closing it.
    std::optional<IndexPath> indexPathForSwipedRow() const;
    void closeSwipedRow();

    // View:
    void layoutSubviews() override;
    bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;
    // While a row shows its actions, a touch anywhere but on them lands on
    // the table itself, which closes the row.
    std::shared_ptr<View> hitTest(const QPointF& point, const TouchEvent* event) override;
    // Responder:
    void touchesBegan(const TouchSet& touches, const TouchEvent& event) override;

private:
    friend class TableViewCell;
    friend class TableSwipeActions;

    // Loading data and geometry.
    void loadDataIfNeeded();
    void reloadDataNow();
    // The same rows, every height asked again at the next layout.
    void invalidateHeights();
    // Asks every height again for the current counts.
    void rebuildLayout(const std::vector<int>& rowCounts);
    TableSectionMetrics measureSection(int section, int rows);
    double rowHeightAt(const IndexPath& indexPath);
    double defaultHeaderHeight(int section);
    double defaultFooterHeight(int section);
    std::vector<int> dataSourceRowCounts();
    // What the table was last told.
    std::vector<int> loadedRowCounts() const;
    void updateContentSize();
    // Inserts and deletes rows (old index paths for deletions, new ones for
    // insertions), or reloads all when they do not add up.
    void changeRows(const std::vector<IndexPath>& deleted, const std::vector<IndexPath>& inserted,
                    TableViewRowAnimation animation);

    // Visible content.
    void layoutVisibleContent();
    // While the list is still: pictures of the rows on show, and with
    // prefetching the rows around them made ready, a few per turn; after
    // `seconds`, to look again.
    void scheduleIdleWork(double seconds = 0);
    void doIdleWork();
    // Where prefetching makes rows ready: a screen above and below those
    // in view.
    QRectF prefetchReach() const;
    // Rows made ready that are not among `wanted` (sorted), for another
    // width or before the data changed go back to the pool.
    void dropPrefetchedCellsOutside(const std::vector<IndexPath>& wanted);
    void dropStalePrefetchedCells();
    void dropPrefetchedCells();
    std::shared_ptr<TableViewCell> makeCell(const IndexPath& indexPath);
    void configureSeparators(TableViewCell& cell, const IndexPath& indexPath);
    // Takes a cell off the table into the pool, telling the delegate; or,
    // kept ready, among the rows made ahead (for the current data and width).
    void recycleCell(const std::shared_ptr<TableViewCell>& cell, const IndexPath& indexPath, bool keepReady = false);
    void recycleAllCells();
    void layoutSectionViews(const QRectF& visible);
    void dropSectionViews();
    // Added to the table unless it is made ahead of coming into view.
    std::shared_ptr<View> makeSectionView(int section, bool header, bool attach = true);
    QRectF floatingHeaderRect(int section, const QRectF& visible) const;
    QRectF rectForSpan(const TableViewLayout::Span& span) const;
    QPointF offsetForRow(const IndexPath& indexPath, TableViewScrollPosition position);

    // Touches on cells.
    void cellPressBegan(TableViewCell& cell);
    void cellPressCancelled(TableViewCell& cell);
    void cellTapped(TableViewCell& cell);
    void selectRowFromTap(const IndexPath& indexPath);

    TableViewStyle style_;
    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> delegate_;
    double rowHeight_ = kDefaultRowHeight;
    double sectionHeaderHeight_;
    double sectionFooterHeight_;
    TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
    Color separatorColor_;
    EdgeInsets separatorInset_{0, TableViewCell::kMargin, 0, 0};
    std::shared_ptr<View> tableHeaderView_;
    std::shared_ptr<View> tableFooterView_;
    bool allowsSelection_ = true;

    TableViewLayout layout_;
    bool needsReload_ = true;
    double layoutWidth_ = -1; // the width heights were last asked at
    // Counts every reload, so a pass that called out can tell the data
    // changed under it.
    unsigned dataGeneration_ = 0;
    bool layingOut_ = false;

    std::map<IndexPath, std::shared_ptr<TableViewCell>> visibleCells_;
    std::map<int, std::shared_ptr<View>> headerViews_;
    std::map<int, std::shared_ptr<View>> footerViews_;
    std::map<QString, std::vector<std::shared_ptr<TableViewCell>>> reusePool_;
    std::map<QString, CellFactory> cellFactories_;
    // Rows inserted with a fade: their cells fade in when they are made.
    std::set<IndexPath> fadingInRows_;
    // Deleted cells fading out (with the rows they had); they join the
    // pool when the fade ends.
    std::vector<std::pair<std::shared_ptr<TableViewCell>, IndexPath>> departingCells_;

    std::optional<IndexPath> selectedRow_;
    std::weak_ptr<TableViewCell> pressedCell_;
    Subscription pendingHighlight_;

    std::unique_ptr<TableSwipeActions> swipe_;
    QPointF lastLaidOutOffset_;

    bool prefetchesRows_ = false;
    // Rows made ready out of view, for the data and width they were made at.
    std::map<IndexPath, std::shared_ptr<TableViewCell>> prefetchedCells_;
    // Kept even when null, as headerViews_ and footerViews_ are.
    std::map<int, std::shared_ptr<View>> prefetchedHeaders_;
    std::map<int, std::shared_ptr<View>> prefetchedFooters_;
    unsigned prefetchedGeneration_ = 0;
    double prefetchedWidth_ = -1;
    // Where the table's header and footer views were last made ready, in
    // the table's coordinates.
    QRectF preparedReach_;
    Subscription idleWork_;
    bool idleWorkScheduled_ = false;
};

} // namespace platform
