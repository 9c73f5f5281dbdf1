/*
 * Shows a data source's rows in sections inside a scroll view, giving a cell only to the rows that
 * overlap the bounds. A reload or change marks the data. The next query or layout pass turns the
 * data source's counts and the delegate's heights into a TableViewLayout, then makes and places
 * cells and section views through layoutVisibleContent. Any data change bumps dataGeneration_, and
 * the code checks it after every call out to the delegate or data source, so a pass stops once the
 * data has moved under it. Each pass schedules idle work that renders pictures and prefetches
 * cells within one screen height above and below. The swipe-actions object is asked about its pan,
 * hit tests and touches, and it is closed on scrolls and data changes.
 */
#include "platform/toolkit/scroll/TableView.h"

#include "platform/foundation/Scheduler.h"
#include "platform/toolkit/core/Animator.h"
#include "platform/toolkit/core/Renderer.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/scroll/TableRowChanges.h"
#include "platform/toolkit/scroll/TableSectionTitleView.h"
#include "platform/toolkit/scroll/TableSwipeActions.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// How often a list that moves with its screen looks again for its turn.
constexpr double kMovingRecheckSeconds = 0.1;

// Takes the low three bytes as red, green and blue, each scaled to 0..1; for example, 0xFF8000
// gives (1, 128/255, 0).
Color rgbHex(unsigned hex) {
    return Color::rgb(((hex >> 16) & 0xFF) / 255.0, ((hex >> 8) & 0xFF) / 255.0, (hex & 0xFF) / 255.0);
}

// Rows keep taking touches while they move.
AnimationOptions rowAnimation() {
    // Duration is the table's own row animation duration, shared by the row moves and fades in
    // changeRows and the fade-in in makeCell.
    AnimationOptions options;
    options.duration = TableView::kRowAnimationDuration;
    options.allowUserInteraction = true;
    return options;
}

// Only the vertical extent counts, and edges that merely touch do not. A rect at 100 with height
// 44 against a visible area ending at 100 gives false, and so does any zero-height rect.
bool overlaps(const QRectF& rect, const QRectF& visible) {
    return rect.height() > 0 && rect.top() < visible.bottom() && rect.bottom() > visible.top();
}

// Holds a flag up for a scope.
class FlagGuard {
public:
    // Sets the flag on construction and clears it to false on destruction, whatever the flag was
    // before, so it only suits a flag that is known to be down; layoutVisibleContent returns early
    // while it is up.
    explicit FlagGuard(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagGuard() { flag_ = false; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

private:
    bool& flag_;
};

} // namespace

// Delegate defaults

double TableViewDelegate::heightForRowAtIndexPath(TableView&, const IndexPath&) {
    // Header and footer defaults answer the same way. rowHeightAt uses rowHeight_ for any negative
    // answer, and resolveSupplementaryHeight falls back to the height worked out in
    // defaultHeaderHeight or defaultFooterHeight.
    return TableView::kAutomaticDimension;
}

double TableViewDelegate::heightForHeaderInSection(TableView&, int) {
    return TableView::kAutomaticDimension;
}

double TableViewDelegate::heightForFooterInSection(TableView&, int) {
    return TableView::kAutomaticDimension;
}

// Table

Color TableView::groupedBackgroundColor() {
    // Background of a grouped table; the constructor uses white for the plain style.
    return rgbHex(0xEFEFF4);
}

Color TableView::defaultSeparatorColor() {
    return rgbHex(0xC8C7CC);
}

// Header and footer heights start from the style's constants. The swipe actions are handed the
// table while it is still being constructed and attach their pan to it.
TableView::TableView(const QRectF& frame, TableViewStyle style)
    : ScrollView(frame), style_(style),
      sectionHeaderHeight_(style == TableViewStyle::Grouped ? kGroupedHeaderHeight : kPlainHeaderHeight),
      sectionFooterHeight_(style == TableViewStyle::Grouped ? kGroupedFooterHeight : kPlainFooterHeight),
      separatorColor_(defaultSeparatorColor()), swipe_(std::make_unique<TableSwipeActions>(*this)) {
    // Grouped tables get the grouped background colour and plain tables get white.
    setBackgroundColor(style == TableViewStyle::Grouped ? groupedBackgroundColor() : Color::white());
    // A list gives under the finger even when all its rows fit.
    setAlwaysBounceVertical(true);
}

TableView::~TableView() = default;

void TableView::setDataSource(std::weak_ptr<TableViewDataSource> dataSource) {
    // Nothing is asked of the new source yet: reloadData only marks the data, and the next query
    // or layout loads it.
    dataSource_ = std::move(dataSource);
    reloadData();
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate) {
    // The scroll view gets the same delegate for its own callbacks. The reload follows because
    // heights and section views come from the delegate.
    ScrollView::setDelegate(delegate);
    delegate_ = std::move(delegate);
    reloadData();
}

void TableView::setRowHeight(double height) {
    // A negative height clamps to zero. invalidateHeights makes the next layout measure every row
    // again at the current counts.
    rowHeight_ = std::max(0.0, height);
    invalidateHeights();
}

void TableView::setSectionHeaderHeight(double height) {
    sectionHeaderHeight_ = std::max(0.0, height);
    invalidateHeights();
}

void TableView::setSectionFooterHeight(double height) {
    sectionFooterHeight_ = std::max(0.0, height);
    invalidateHeights();
}

void TableView::setSeparatorStyle(TableViewCellSeparatorStyle style) {
    separatorStyle_ = style;
    setNeedsLayout();
}

void TableView::setSeparatorColor(const Color& color) {
    separatorColor_ = color;
    setNeedsLayout();
}

void TableView::setSeparatorInset(const EdgeInsets& inset) {
    separatorInset_ = inset;
    setNeedsLayout();
}

void TableView::setTableHeaderView(std::shared_ptr<View> view) {
    // The old view is only removed when it is a different one, so setting the same view again
    // keeps it attached.
    if (tableHeaderView_ && tableHeaderView_ != view) {
        tableHeaderView_->removeFromSuperview();
    }
    tableHeaderView_ = std::move(view);
    if (tableHeaderView_) {
        // Index 0 puts it below the cells and the section views.
        insertSubview(tableHeaderView_, 0);
    }
    // The height comes from the view's frame as it stands now, so resizing the view later takes
    // another call here or a rebuild.
    layout_.setTableHeaderHeight(tableHeaderView_ ? tableHeaderView_->frame().height() : 0);
    // The new view has not been prepared for any reach yet, so idle work must render it again.
    preparedReach_ = QRectF();
    updateContentSize();
    setNeedsLayout();
}

void TableView::setTableFooterView(std::shared_ptr<View> view) {
    if (tableFooterView_ && tableFooterView_ != view) {
        tableFooterView_->removeFromSuperview();
    }
    tableFooterView_ = std::move(view);
    if (tableFooterView_) {
        insertSubview(tableFooterView_, 0);
    }
    layout_.setTableFooterHeight(tableFooterView_ ? tableFooterView_->frame().height() : 0);
    preparedReach_ = QRectF();
    updateContentSize();
    setNeedsLayout();
}

void TableView::setAllowsSelection(bool allows) {
    allowsSelection_ = allows;
    // Turning selection off clears the selected row without telling the delegate.
    if (!allows && selectedRow_) {
        deselectRowAtIndexPath(*selectedRow_);
    }
}

// Loading

void TableView::setPrefetchesRows(bool prefetches) {
    prefetchesRows_ = prefetches;
    if (!prefetches) {
        // Prefetched cells go back to the reuse pool and their pictures are dropped.
        dropPrefetchedCells();
    }
    scheduleIdleWork();
}

void TableView::reloadData() {
    // The reload itself waits for the next query or layout. The generation bump makes any pass or
    // idle turn that is still running stop at its next check.
    needsReload_ = true;
    ++dataGeneration_;
    setNeedsLayout();
}

void TableView::invalidateHeights() {
    // A width of -1 never matches a real bounds width, so loadDataIfNeeded rebuilds.
    layoutWidth_ = -1; // asks every height again at the next layout
    setNeedsLayout();
}

// Every query calls this first, so its answers reflect a pending reload or a width change even
// before layout runs.
void TableView::loadDataIfNeeded() {
    if (needsReload_) {
        reloadDataNow();
    } else if (bounds().width() != layoutWidth_) {
        // Heights may depend on the width: ask again for the same rows.
        rebuildLayout(loadedRowCounts());
    }
}

void TableView::reloadDataNow() {
    // Keeps the table alive while the swipe close, recycling and delegate callouts run.
    auto keep = shared_from_this();
    // Cleared before the callouts, so a reloadData call made from inside one sets the flag again
    // and the next layout reloads once more.
    needsReload_ = false;
    swipe_->close(false);
    pendingHighlight_.reset();
    selectedRow_.reset();
    fadingInRows_.clear();
    recycleAllCells();
    dropSectionViews();
    rebuildLayout(dataSourceRowCounts());
}

std::vector<int> TableView::dataSourceRowCounts() {
    // With no data source the result is empty, which gives zero sections. Negative counts from the
    // source become 0.
    std::vector<int> counts;
    auto source = dataSource();
    if (!source) {
        return counts;
    }
    const int sections = std::max(0, source->numberOfSections(*this));
    counts.reserve(size_t(sections));
    for (int s = 0; s < sections; ++s) {
        counts.push_back(std::max(0, source->numberOfRowsInSection(*this, s)));
    }
    return counts;
}

std::vector<int> TableView::loadedRowCounts() const {
    std::vector<int> counts;
    for (int s = 0; s < layout_.numberOfSections(); ++s) {
        counts.push_back(layout_.numberOfRows(s));
    }
    return counts;
}

void TableView::rebuildLayout(const std::vector<int>& rowCounts) {
    // The width is recorded first, so loadDataIfNeeded knows these heights were measured at this
    // width.
    layoutWidth_ = bounds().width();
    std::vector<TableSectionMetrics> sections;
    sections.reserve(rowCounts.size());
    for (size_t s = 0; s < rowCounts.size(); ++s) {
        sections.push_back(measureSection(int(s), rowCounts[s]));
    }
    // Table header and footer heights are read from their views' current frames.
    layout_ = TableViewLayout(tableHeaderView_ ? tableHeaderView_->frame().height() : 0, std::move(sections),
                              tableFooterView_ ? tableFooterView_->frame().height() : 0);
    updateContentSize();
}

TableSectionMetrics TableView::measureSection(int section, int rows) {
    TableSectionMetrics metrics;
    auto d = delegate();
    // Delegate heights are resolved against the defaults, which depend on the style and on whether
    // the section has a title.
    metrics.headerHeight = TableViewLayout::resolveSupplementaryHeight(
        d ? d->heightForHeaderInSection(*this, section) : kAutomaticDimension, defaultHeaderHeight(section));
    metrics.footerHeight = TableViewLayout::resolveSupplementaryHeight(
        d ? d->heightForFooterInSection(*this, section) : kAutomaticDimension, defaultFooterHeight(section));
    metrics.rowHeights.reserve(size_t(rows));
    for (int r = 0; r < rows; ++r) {
        metrics.rowHeights.push_back(rowHeightAt(IndexPath{section, r}));
    }
    return metrics;
}

double TableView::rowHeightAt(const IndexPath& indexPath) {
    auto d = delegate();
    const double height = d ? d->heightForRowAtIndexPath(*this, indexPath) : kAutomaticDimension;
    // Any answer of 0 or more is kept, so 0 gives an empty row. A negative answer falls back to
    // rowHeight_.
    return height >= 0 ? height : rowHeight_;
}

double TableView::defaultHeaderHeight(int section) {
    auto source = dataSource();
    const bool titled = source && !source->titleForHeaderInSection(*this, section).isEmpty();
    // Grouped sections always get a header gap, raised to at least kGroupedTitledHeaderHeight when
    // titled. Plain sections get a header only when titled: an empty title gives 0.
    if (style_ == TableViewStyle::Grouped) {
        return titled ? std::max(sectionHeaderHeight_, kGroupedTitledHeaderHeight) : sectionHeaderHeight_;
    }
    return titled ? sectionHeaderHeight_ : 0;
}

double TableView::defaultFooterHeight(int section) {
    auto source = dataSource();
    const QString title = source ? source->titleForFooterInSection(*this, section) : QString();
    if (style_ == TableViewStyle::Grouped) {
        // A titled grouped footer is as tall as its text measured at the current width, so this
        // changes with width; that is why loadDataIfNeeded re-measures on a resize.
        return title.isEmpty() ? sectionFooterHeight_
                               : std::max(sectionFooterHeight_,
                                          TableSectionTitleView::groupedFooterHeight(title, bounds().width()));
    }
    return title.isEmpty() ? 0 : sectionFooterHeight_;
}

void TableView::updateContentSize() {
    // Content width tracks the bounds, so the table never scrolls sideways.
    setContentSize(QSizeF(bounds().width(), layout_.contentHeight()));
}

int TableView::numberOfSections() {
    // Counts come from the layout, so they match what is shown and not the data source's latest
    // answers.
    loadDataIfNeeded();
    return layout_.numberOfSections();
}

int TableView::numberOfRowsInSection(int section) {
    loadDataIfNeeded();
    return layout_.numberOfRows(section);
}

// Changes

void TableView::reloadSections(const std::set<int>& sections) {
    if (needsReload_) {
        return; // the pending reload asks for everything anyway
    }
    // Every section outside `sections` must keep its loaded row count, and the number of sections
    // must not change. For example, loaded {3,5} reloading section 1 with source counts {3,7}
    // passes, but {4,7} reloads everything.
    loadDataIfNeeded();
    const std::vector<int> counts = dataSourceRowCounts();
    bool addsUp = int(counts.size()) == layout_.numberOfSections();
    for (int s = 0; addsUp && s < int(counts.size()); ++s) {
        addsUp = sections.count(s) > 0 || counts[size_t(s)] == layout_.numberOfRows(s);
    }
    if (!addsUp) {
        qWarning("TableView: the data source's counts changed outside the reloaded sections; reloading all");
        reloadData();
        return;
    }
    // A generation bump stops any idle turn or layout pass still running.
    ++dataGeneration_;
    swipe_->close(false);
    // Cells are collected here and recycled only after the layout and content size are updated, so
    // didEndDisplayingCell callouts see the new layout.
    std::vector<std::pair<std::shared_ptr<TableViewCell>, IndexPath>> leaving;
    for (int s : sections) {
        if (s < 0 || s >= layout_.numberOfSections()) {
            continue;
        }
        layout_.replaceSection(s, measureSection(s, counts[size_t(s)]));
        // Relies on IndexPath order keeping each section's rows together: lower_bound at row 0
        // finds the section's first visible cell, and the loop stops at the next section.
        for (auto it = visibleCells_.lower_bound(IndexPath{s, 0});
             it != visibleCells_.end() && it->first.section == s;) {
            leaving.emplace_back(it->second, it->first);
            it = visibleCells_.erase(it);
        }
        // Header and footer entries are erased, including null ones, so the next layout asks the
        // delegate and data source again for these sections.
        for (auto* views : {&headerViews_, &footerViews_}) {
            if (auto it = views->find(s); it != views->end()) {
                if (it->second) {
                    it->second->removeFromSuperview();
                }
                views->erase(it);
            }
        }
        // The selection survives a section reload unless its row is past the new count. It is not
        // remapped.
        if (selectedRow_ && selectedRow_->section == s && selectedRow_->row >= counts[size_t(s)]) {
            selectedRow_.reset();
        }
    }
    updateContentSize();
    for (const auto& [cell, indexPath] : leaving) {
        recycleCell(cell, indexPath);
    }
    setNeedsLayout();
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths) {
    if (needsReload_) {
        return;
    }
    loadDataIfNeeded();
    // A row reload may not change any count; otherwise everything reloads.
    if (dataSourceRowCounts() != loadedRowCounts()) {
        qWarning("TableView: rows were added or removed without an insert or delete; reloading all");
        reloadData();
        return;
    }
    std::vector<std::pair<std::shared_ptr<TableViewCell>, IndexPath>> leaving;
    bool changed = false;
    for (const IndexPath& indexPath : indexPaths) {
        // Index paths outside the loaded layout are skipped.
        if (!layout_.contains(indexPath)) {
            continue; // a row that is gone by now: nothing to reload
        }
        changed = true;
        // Only the height is asked again; the cell is made afresh at the next layout.
        layout_.setRowHeight(indexPath, rowHeightAt(indexPath));
        if (swipe_->openRow() == indexPath) {
            swipe_->close(false);
        }
        if (auto it = visibleCells_.find(indexPath); it != visibleCells_.end()) {
            leaving.emplace_back(it->second, it->first);
            visibleCells_.erase(it);
        }
    }
    // When no given row exists, nothing is bumped or laid out.
    if (!changed) {
        return;
    }
    ++dataGeneration_;
    updateContentSize();
    for (const auto& [cell, indexPath] : leaving) {
        recycleCell(cell, indexPath);
    }
    setNeedsLayout();
}

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation) {
    changeRows({}, indexPaths, animation);
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation) {
    changeRows(indexPaths, {}, animation);
}

void TableView::changeRows(const std::vector<IndexPath>& deleted, const std::vector<IndexPath>& inserted,
                           TableViewRowAnimation animation) {
    if (needsReload_) {
        return; // the pending reload asks for everything anyway
    }
    loadDataIfNeeded();
    // make checks the loaded counts, the deletions and the insertions against the data source's
    // new counts. An empty result means they do not add up.
    const auto changes = TableRowChanges::make(loadedRowCounts(), deleted, inserted, dataSourceRowCounts());
    if (!changes) {
        qWarning("TableView: inserted or deleted rows do not match the data source's counts; reloading all");
        reloadData();
        return;
    }
    // Keeps the table alive through the swipe close, the height callouts and the animation setup,
    // and supplies the weak pointer for the completion.
    auto keep = shared_from_this();
    ++dataGeneration_;
    swipe_->close(false);
    for (int s = 0; s < layout_.numberOfSections(); ++s) {
        if (changes->changesSection(s)) {
            // Each changed section's metrics are rebuilt by apply. Heights for the rows it asks
            // about come through rowHeightAt.
            layout_.replaceSection(
                s, changes->apply(s, layout_.sectionMetrics(s), [&](const IndexPath& p) { return rowHeightAt(p); }));
        }
    }

    std::map<IndexPath, std::shared_ptr<TableViewCell>> kept;
    std::vector<std::pair<std::shared_ptr<TableViewCell>, IndexPath>> leaving;
    // Visible cells whose rows survive are re-keyed to their new index paths; for example,
    // deleting {0,1} moves the cell at {0,3} to {0,2}. Cells of deleted rows leave.
    for (const auto& [indexPath, cell] : visibleCells_) {
        if (auto to = changes->moved(indexPath)) {
            kept.emplace(*to, cell);
        } else {
            leaving.emplace_back(cell, indexPath);
        }
    }
    visibleCells_ = std::move(kept);
    if (selectedRow_) {
        // The selection follows its row. If the row was deleted, moved yields no path and the
        // selection is cleared.
        selectedRow_ = changes->moved(*selectedRow_);
    }
    updateContentSize();

    // With no animation, or off screen, leaving cells are recycled at once and the next layout
    // places the rest.
    if (animation == TableViewRowAnimation::None || !window()) {
        for (const auto& [cell, indexPath] : leaving) {
            recycleCell(cell, indexPath);
        }
        setNeedsLayout();
        return;
    }
    // makeCell starts these rows at alpha 0 and fades them in. The set is cleared at the end of
    // the next layout pass, so only rows made in that pass fade.
    fadingInRows_.insert(inserted.begin(), inserted.end());
    Animator::animate(
        rowAnimation(),
        [&] {
            // Surviving cells animate to their new frames while the leaving cells fade out, still
            // attached.
            for (const auto& [indexPath, cell] : visibleCells_) {
                cell->setFrame(rectForSpan(layout_.row(indexPath)));
            }
            for (const auto& [cell, indexPath] : leaving) {
                cell->setAlpha(0);
            }
        },
        [weak = std::weak_ptr<TableView>(std::static_pointer_cast<TableView>(keep)), leaving](bool) {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            for (const auto& [cell, indexPath] : leaving) {
                auto& departing = self->departingCells_;
                const auto& leavingCell = cell;
                const auto it = std::find_if(departing.begin(), departing.end(),
                                             [&](const auto& entry) { return entry.first == leavingCell; });
                if (it == departing.end()) {
                    continue; // already recycled (a reload came first)
                }
                departing.erase(it);
                self->recycleCell(cell, indexPath);
            }
        });
    // Leaving cells stay subviews while they fade. This list is how a reload or makeCell finds
    // them first.
    departingCells_.insert(departingCells_.end(), leaving.begin(), leaving.end());
    // Lays out right away, so rows newly in view get cells in this same turn, the inserted ones
    // fading in.
    layoutVisibleContent();
}

// Cells

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const QString& identifier) {
    // Last in, first out from the identifier's pool, reset with prepareForReuse before being
    // handed out. It returns null when the pool is empty.
    auto it = reusePool_.find(identifier);
    if (it == reusePool_.end() || it->second.empty()) {
        return nullptr;
    }
    auto cell = std::move(it->second.back());
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

void TableView::registerCellFactory(const QString& identifier, CellFactory factory) {
    cellFactories_[identifier] = std::move(factory);
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const QString& identifier, const IndexPath&) {
    // Tries the pool first, then a registered factory. As a last resort it warns and returns a
    // default cell, so the caller never gets null.
    if (auto cell = dequeueReusableCellWithIdentifier(identifier)) {
        return cell;
    }
    if (auto it = cellFactories_.find(identifier); it != cellFactories_.end() && it->second) {
        if (auto cell = it->second()) {
            // A factory cell with no identifier takes this one, so recycleCell can pool it later.
            if (cell->reuseIdentifier().isEmpty()) {
                cell->reuseIdentifier_ = identifier;
            }
            return cell;
        }
    }
    qWarning("TableView: no cell factory registered for \"%s\"", qPrintable(identifier));
    return View::create<TableViewCell>(TableViewCellStyle::Default, identifier);
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& indexPath) {
    // Lays out first, so the answer matches the current bounds. Rows off screen give null even
    // when a prefetched cell exists for them.
    layoutVisibleContent();
    auto it = visibleCells_.find(indexPath);
    return it == visibleCells_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() {
    layoutVisibleContent();
    std::vector<std::shared_ptr<TableViewCell>> cells;
    cells.reserve(visibleCells_.size());
    for (const auto& [indexPath, cell] : visibleCells_) {
        cells.push_back(cell);
    }
    return cells;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() {
    layoutVisibleContent();
    std::vector<IndexPath> rows;
    rows.reserve(visibleCells_.size());
    for (const auto& [indexPath, cell] : visibleCells_) {
        rows.push_back(indexPath);
    }
    return rows;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const {
    // A linear search over visible cells only; prefetched and departing cells give no index path.
    for (const auto& [indexPath, visible] : visibleCells_) {
        if (visible.get() == &cell) {
            return indexPath;
        }
    }
    return std::nullopt;
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(const QPointF& point) {
    loadDataIfNeeded();
    // Only the point's y is used, in content coordinates.
    return layout_.rowAt(point.y());
}

std::shared_ptr<View> TableView::headerViewForSection(int section) {
    layoutVisibleContent();
    auto it = headerViews_.find(section);
    return it == headerViews_.end() ? nullptr : it->second;
}

std::shared_ptr<View> TableView::footerViewForSection(int section) {
    layoutVisibleContent();
    auto it = footerViews_.find(section);
    return it == footerViews_.end() ? nullptr : it->second;
}

// Geometry

QRectF TableView::rectForSpan(const TableViewLayout::Span& span) const {
    // Spans cover the whole table width.
    return QRectF(0, span.top, bounds().width(), span.height);
}

QRectF TableView::rectForRowAtIndexPath(const IndexPath& indexPath) {
    loadDataIfNeeded();
    // Unknown rows and sections give an empty rect.
    return layout_.contains(indexPath) ? rectForSpan(layout_.row(indexPath)) : QRectF();
}

QRectF TableView::rectForHeaderInSection(int section) {
    loadDataIfNeeded();
    return section >= 0 && section < layout_.numberOfSections() ? rectForSpan(layout_.header(section)) : QRectF();
}

QRectF TableView::rectForFooterInSection(int section) {
    loadDataIfNeeded();
    return section >= 0 && section < layout_.numberOfSections() ? rectForSpan(layout_.footer(section)) : QRectF();
}

QRectF TableView::rectForSection(int section) {
    loadDataIfNeeded();
    return section >= 0 && section < layout_.numberOfSections() ? rectForSpan(layout_.section(section)) : QRectF();
}

QRectF TableView::floatingHeaderRect(int section, const QRectF& visible) const {
    const TableViewLayout::Span header = layout_.header(section);
    QRectF rect = rectForSpan(header);
    if (style_ != TableViewStyle::Plain) {
        return rect;
    }
    // Pinned under the top inset while the section's rows pass beneath,
    // then pushed up by the section's end.
    const double pinned = visible.top() + contentInset().top;
    const double limit = layout_.footer(section).top - header.height;
    // For example, with header top 200 and height 28, footer top 600 and inset 0: visible top 350
    // gives 350; 580 is capped at 572; 100 stays at 200. A section shorter than its header still
    // keeps the header at its own top.
    rect.moveTop(std::max(header.top, std::min(std::max(header.top, pinned), limit)));
    return rect;
}

QPointF TableView::offsetForRow(const IndexPath& indexPath, TableViewScrollPosition position) {
    const QRectF row = rectForSpan(layout_.row(indexPath));
    const EdgeInsets inset = contentInset();
    const double height = bounds().height();
    // A floating header covers the top of the visible area.
    const double covered = style_ == TableViewStyle::Plain ? layout_.header(indexPath.section).height : 0;
    const double current = contentOffset().y();
    if (position == TableViewScrollPosition::None) {
        const double visibleTop = current + inset.top + covered;
        const double visibleBottom = current + height - inset.bottom;
        // A row that is fully visible below any covered area leaves the offset unchanged.
        // Otherwise the nearer edge is chosen: a row above aligns to the top, a row below to the
        // bottom.
        if (row.top() >= visibleTop && row.bottom() <= visibleBottom) {
            return contentOffset();
        }
        position = row.top() < visibleTop ? TableViewScrollPosition::Top : TableViewScrollPosition::Bottom;
    }
    double y = current;
    switch (position) {
    case TableViewScrollPosition::Top:
        y = row.top() - covered - inset.top;
        break;
    case TableViewScrollPosition::Middle:
        y = row.center().y() - (height - inset.top - inset.bottom) / 2 - inset.top;
        break;
    case TableViewScrollPosition::Bottom:
        // For example, with a height of 500, no insets and a row spanning 600 to 644, the offset
        // becomes 144, putting the row's bottom at the visible bottom.
        y = row.bottom() - height + inset.bottom;
        break;
    case TableViewScrollPosition::None:
        break;
    }
    // Clamped to the scrollable range, so rows near either end cannot scroll past the content.
    y = std::clamp(y, minimumContentOffset().y(), maximumContentOffset().y());
    return QPointF(contentOffset().x(), y);
}

void TableView::scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position) {
    loadDataIfNeeded();
    // Unknown rows are ignored rather than scrolling anywhere.
    if (layout_.contains(indexPath)) {
        setContentOffset(offsetForRow(indexPath, position));
    }
}

void TableView::animateScrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position) {
    loadDataIfNeeded();
    if (layout_.contains(indexPath)) {
        animateContentOffset(offsetForRow(indexPath, position));
    }
}

// Selection

void TableView::selectRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position) {
    loadDataIfNeeded();
    // Programmatic selection tells the delegate nothing, and it is ignored when selection is off.
    if (!layout_.contains(indexPath) || !allowsSelection_) {
        return;
    }
    if (selectedRow_ && *selectedRow_ != indexPath) {
        deselectRowAtIndexPath(*selectedRow_);
    }
    selectedRow_ = indexPath;
    if (auto it = visibleCells_.find(indexPath); it != visibleCells_.end()) {
        it->second->setSelected(true);
    }
    if (position != TableViewScrollPosition::None) {
        scrollToRowAtIndexPath(indexPath, position);
    }
}

void TableView::deselectRowAtIndexPath(const IndexPath& indexPath) {
    // Only clears the selection when it names this row. The visible cell is updated either way.
    if (selectedRow_ == indexPath) {
        selectedRow_.reset();
    }
    if (auto it = visibleCells_.find(indexPath); it != visibleCells_.end()) {
        it->second->setSelected(false);
    }
}

void TableView::animateDeselectRowAtIndexPath(const IndexPath& indexPath) {
    if (selectedRow_ == indexPath) {
        selectedRow_.reset();
    }
    if (auto it = visibleCells_.find(indexPath); it != visibleCells_.end()) {
        it->second->animateSelected(false);
    }
}

void TableView::cellPressBegan(TableViewCell& cell) {
    if (!allowsSelection_) {
        return;
    }
    // The cell is held weakly through pressedCell_, so a recycled cell can be recognized and
    // cleared in recycleCell.
    auto shared = std::static_pointer_cast<TableViewCell>(cell.shared_from_this());
    pressedCell_ = shared;
    // Highlighting waits kHighlightDelay, so a touch that turns into a scroll gives no flash. The
    // task holds the cell weakly and does nothing once the cell is gone.
    pendingHighlight_ = Scheduler::main().scheduleAfter(kHighlightDelay, [weak = std::weak_ptr(shared)] {
        if (auto pressed = weak.lock()) {
            pressed->setHighlighted(true);
        }
    });
}

void TableView::cellPressCancelled(TableViewCell& cell) {
    pendingHighlight_.reset();
    pressedCell_.reset();
    cell.setHighlighted(false);
}

void TableView::cellTapped(TableViewCell& cell) {
    pendingHighlight_.reset();
    pressedCell_.reset();
    cell.setHighlighted(false);
    // With a reload pending, the cell's index path may no longer name its data, so the tap selects
    // nothing.
    if (!allowsSelection_ || needsReload_) {
        return;
    }
    if (auto indexPath = indexPathForCell(cell)) {
        selectRowFromTap(*indexPath);
    }
}

void TableView::selectRowFromTap(const IndexPath& indexPath) {
    // The delegate callouts may release or change the table, so it is kept alive until the end.
    auto keep = shared_from_this();
    auto d = delegate();
    const unsigned generation = dataGeneration_;
    if (selectedRow_ && *selectedRow_ != indexPath) {
        const IndexPath previous = *selectedRow_;
        deselectRowAtIndexPath(previous);
        if (d) {
            d->didDeselectRowAtIndexPath(*this, previous);
        }
        // If the delegate changed the data while hearing the deselect, indexPath may name another
        // row, so the tap stops there.
        if (generation != dataGeneration_) {
            return;
        }
    }
    selectedRow_ = indexPath;
    if (auto it = visibleCells_.find(indexPath); it != visibleCells_.end()) {
        it->second->setSelected(true);
    }
    if (d) {
        d->didSelectRowAtIndexPath(*this, indexPath);
    }
}

// Swipe actions

std::optional<IndexPath> TableView::indexPathForSwipedRow() const {
    return swipe_->openRow();
}

void TableView::closeSwipedRow() {
    swipe_->close(true);
}

// Visible content

void TableView::layoutSubviews() {
    ScrollView::layoutSubviews();
    // Each layout places cells and section views for the new bounds after the scroll view's own
    // layout.
    layoutVisibleContent();
}

void TableView::layoutVisibleContent() {
    if (layingOut_) {
        // A delegate or data source call made during a pass would otherwise start a nested pass
        // over maps the outer pass is still walking.
        return; // a callout from this pass asked; it sees the pass so far
    }
    auto keep = shared_from_this();
    const FlagGuard guard(layingOut_);
    loadDataIfNeeded();
    const unsigned generation = dataGeneration_;
    // Any scroll since the last pass closes the open swipe row.
    if (contentOffset() != lastLaidOutOffset_) {
        lastLaidOutOffset_ = contentOffset();
        swipe_->close(true);
    }

    dropStalePrefetchedCells();
    const QRectF visible = bounds();
    // Bounds are in content coordinates, so these are the rows under the current offset, in
    // IndexPath order for the binary searches below.
    const std::vector<IndexPath> rows = layout_.rowsIn(visible.top(), visible.bottom());
    std::vector<std::pair<std::shared_ptr<TableViewCell>, IndexPath>> leaving;
    for (auto it = visibleCells_.begin(); it != visibleCells_.end();) {
        if (std::binary_search(rows.begin(), rows.end(), it->first)) {
            ++it;
            continue;
        }
        leaving.emplace_back(it->second, it->first);
        it = visibleCells_.erase(it);
    }
    // With prefetching, a row that scrolls out but stays within reach is
    // kept made, picture and all, rather than pooled: the rest after the
    // drag would only make it again.
    std::vector<IndexPath> reached;
    // The reach is worked out only when some cell is leaving, and prefetched cells outside it are
    // dropped first.
    if (prefetchesRows_ && !leaving.empty()) {
        const QRectF reach = prefetchReach();
        reached = layout_.rowsIn(reach.top(), reach.bottom());
        dropPrefetchedCellsOutside(reached);
    }
    for (const auto& [cell, indexPath] : leaving) {
        // Only while the data is what the rows were made for: the delegate
        // may change it as it hears a row go.
        recycleCell(cell, indexPath,
                    generation == dataGeneration_ && std::binary_search(reached.begin(), reached.end(), indexPath));
    }
    // The whole pass stops, leaving the rest to a fresh layout against the new data.
    if (generation != dataGeneration_) {
        setNeedsLayout(); // the delegate changed the data: start over
        return;
    }
    for (const IndexPath& indexPath : rows) {
        if (visibleCells_.count(indexPath)) {
            continue;
        }
        // makeCell may call the delegate, which can change the data; the check after it ends the
        // pass.
        makeCell(indexPath);
        if (generation != dataGeneration_) {
            setNeedsLayout();
            return;
        }
    }
    // Every row visible now has a cell, so the fade marks from changeRows are spent.
    fadingInRows_.clear();
    for (const auto& [indexPath, cell] : visibleCells_) {
        // Frames and separators are set for every visible cell, since layout changes move rows
        // that were already shown.
        cell->setFrame(rectForSpan(layout_.row(indexPath)));
        configureSeparators(*cell, indexPath);
    }

    layoutSectionViews(visible);
    const double width = visible.width();
    if (tableHeaderView_) {
        tableHeaderView_->setFrame(QRectF(0, 0, width, layout_.tableHeader().height));
    }
    if (tableFooterView_) {
        tableFooterView_->setFrame(QRectF(0, layout_.tableFooter().top, width, layout_.tableFooter().height));
    }
    // Action buttons follow their cell's new frame.
    swipe_->layoutActions();
    scheduleIdleWork();
}

void TableView::scheduleIdleWork(double seconds) {
    Window* shown = window();
    // Only one task is pending at a time, and a table outside a window schedules none.
    if (idleWorkScheduled_ || !shown) {
        return;
    }
    idleWorkScheduled_ = true;
    if (shown->awaitsFirstFrame()) {
        // Rows made ready ahead are no use before there is a frame at all.
        idleWork_ = shown->afterFirstFrame([this] {
            idleWorkScheduled_ = false;
            scheduleIdleWork();
        });
        return;
    }
    // Default mode: it waits while a finger drags the list or it coasts.
    idleWork_ = Scheduler::main().scheduleAfter(
        seconds,
        [this] {
            idleWorkScheduled_ = false;
            // The flag drops before the work, so doIdleWork can schedule the next turn.
            doIdleWork();
        },
        RunLoopMode::Default);
}

void TableView::doIdleWork() {
    Window* shown = window();
    // Still means still: an animated scroll runs no slower for it either.
    if (!shown || needsReload_ || layingOut_ || needsLayout() || restingContentOffset() != contentOffset()) {
        return; // the next layout pass asks again
    }
    if (Animator::isMoving(*this)) {
        // Sliding in with its screen, say: what it would make now lands
        // in the slide's frames, at places it will not stay.
        scheduleIdleWork(kMovingRecheckSeconds);
        return;
    }
    auto keep = shared_from_this();
    // Pictures are rendered for the window's screen scale.
    const double scale = shown->screen().scale;
    // A turn does a few rows, so the list answers a touch in between.
    constexpr int kRowsPerTurn = 4;
    int left = kRowsPerTurn;
    // For where a view's top-left falls in a device pixel while the list
    // moves by whole pixels. Only a picture made counts against the turn:
    // a view that gets none is not tried again until it changes.
    const auto picture = [&](View& view, const QRectF& frame) {
        // The view's top-left in window coordinates times the scale. For example, a point at
        // (10.25, 3) at scale 2 gives (20.5, 6).
        const QPointF phase = convertPointTo(frame.topLeft(), nullptr) * scale;
        if (left > 0 && Renderer::keepsPicture(view) && !Renderer::hasPicture(view, scale, phase)) {
            view.layoutIfNeeded();
            if (Renderer::preparePicture(view, scale, phase)) {
                --left;
            }
        }
    };
    // Visible cells come first, then visible section views, and only then prefetching with
    // whatever is left of the turn.
    for (const auto& [indexPath, cell] : visibleCells_) {
        picture(*cell, cell->frame());
    }
    for (const auto* views : {&headerViews_, &footerViews_}) {
        for (const auto& [section, view] : *views) {
            if (view) {
                picture(*view, view->frame());
            }
        }
    }
    if (prefetchesRows_) {
        dropStalePrefetchedCells();
        const QRectF visible = bounds();
        const QRectF reached = prefetchReach();
        const std::vector<IndexPath> wanted = layout_.rowsIn(reached.top(), reached.bottom());
        dropPrefetchedCellsOutside(wanted);
        // Nearest the rows on show first, on both sides.
        std::vector<IndexPath> order;
        const std::vector<IndexPath> inView = layout_.rowsIn(visible.top(), visible.bottom());
        // For example, with wanted rows r0 to r9 and r3 to r5 in view, the order is r6, r2, r7,
        // r1, r8, r0, r9. With nothing in view, the rows go in plain order.
        const auto split =
            inView.empty() ? wanted.begin() : std::lower_bound(wanted.begin(), wanted.end(), inView.front());
        auto below = inView.empty() ? wanted.begin() : std::upper_bound(split, wanted.end(), inView.back());
        for (auto above = std::make_reverse_iterator(split); above != wanted.rend() || below != wanted.end();) {
            if (below != wanted.end()) {
                order.push_back(*below++);
            }
            if (above != wanted.rend()) {
                order.push_back(*above++);
            }
        }
        auto source = dataSource();
        const unsigned generation = dataGeneration_;
        for (const IndexPath& indexPath : order) {
            if (left <= 0 || !source) {
                break;
            }
            if (visibleCells_.count(indexPath)) {
                continue;
            }
            auto found = prefetchedCells_.find(indexPath);
            if (found == prefetchedCells_.end()) {
                // The data source is asked directly, not through makeCell, so the cell stays
                // detached until the row comes into view.
                std::shared_ptr<TableViewCell> cell = source->cellForRowAtIndexPath(*this, indexPath);
                if (generation != dataGeneration_ || needsReload_) {
                    return; // the data changed under the call: the next layout starts over
                }
                // A cell the source already shows or has placed elsewhere is not held here.
                if (!cell || cell->superview() || indexPathForCell(*cell)) {
                    continue; // shown as it comes into view, by the usual path
                }
                Renderer::setKeepsPicture(*cell, true);
                // The frame is set outside any running animation block, so it does not animate in
                // from elsewhere.
                Animator::performWithoutAnimation([&] { cell->setFrame(rectForSpan(layout_.row(indexPath))); });
                configureSeparators(*cell, indexPath);
                // The stamps let dropStalePrefetchedCells spot cells made for older data or
                // another width.
                prefetchedGeneration_ = dataGeneration_;
                prefetchedWidth_ = layoutWidth_;
                found = prefetchedCells_.emplace(indexPath, std::move(cell)).first;
                // Making a cell uses a unit of the turn, and so does its picture below if one is
                // rendered.
                --left;
            }
            picture(*found->second, found->second->frame());
        }
        // Headers and footers the same way, for the sections in reach.
        const auto [first, last] = layout_.sectionsIn(reached.top(), reached.bottom());
        for (const bool header : {true, false}) {
            auto& ready = header ? prefetchedHeaders_ : prefetchedFooters_;
            const auto& placed = header ? headerViews_ : footerViews_;
            const auto rectOf = [&](int section) {
                return rectForSpan(header ? layout_.header(section) : layout_.footer(section));
            };
            for (auto it = ready.begin(); it != ready.end();) {
                // Ready section views whose rects left the reach are dropped.
                it = overlaps(rectOf(it->first), reached) ? std::next(it) : ready.erase(it);
            }
            for (int section = first; section <= last && left > 0; ++section) {
                const QRectF rect = rectOf(section);
                if (!overlaps(rect, reached) || placed.count(section)) {
                    continue;
                }
                auto found = ready.find(section);
                if (found == ready.end()) {
                    // Left detached: layoutSectionViews attaches it when the section comes into
                    // view.
                    std::shared_ptr<View> view = makeSectionView(section, header, /*attach=*/false);
                    if (generation != dataGeneration_ || needsReload_) {
                        return;
                    }
                    if (view) {
                        Animator::performWithoutAnimation([&] { view->setFrame(rect); });
                        // Only a real view counts against the turn, but a null answer is stored
                        // too, so the section is asked only once.
                        --left;
                    }
                    prefetchedGeneration_ = dataGeneration_;
                    prefetchedWidth_ = layoutWidth_;
                    found = ready.emplace(section, std::move(view)).first;
                }
                if (found->second) {
                    picture(*found->second, rect);
                }
            }
        }
        // The views above and below the sections (a page's whole content,
        // say) are no rows: what painting their part within reach makes on
        // the way (texts' pictures, layers) is made, once for each place.
        if (left > 0 && !preparedReach_.contains(reached)) {
            for (const auto* view : {&tableHeaderView_, &tableFooterView_}) {
                if (*view) {
                    // Only the reach's part of each view, converted into the view's coordinates
                    // and clipped to its bounds, is prepared.
                    Renderer::prepare(**view, (*view)->convertRectFrom(reached, this) & (*view)->bounds());
                }
            }
            preparedReach_ = reached;
            prefetchedGeneration_ = dataGeneration_;
            prefetchedWidth_ = layoutWidth_;
            left = 0;
        }
    }
    // A used-up turn may leave work behind, so another is scheduled. Otherwise idle work waits
    // until the next layout schedules it.
    if (left <= 0) {
        scheduleIdleWork(); // more in the next turn
    }
}

QRectF TableView::prefetchReach() const {
    const QRectF visible = bounds();
    // One bounds height above and below; for example, visible 0 to 600 reaches from -600 to 1200.
    return visible.adjusted(0, -visible.height(), 0, visible.height());
}

void TableView::dropPrefetchedCellsOutside(const std::vector<IndexPath>& wanted) {
    for (auto it = prefetchedCells_.begin(); it != prefetchedCells_.end();) {
        if (std::binary_search(wanted.begin(), wanted.end(), it->first)) {
            ++it;
            continue;
        }
        // Cells without a reuse identifier are simply released.
        Renderer::dropPicture(*it->second);
        if (!it->second->reuseIdentifier().isEmpty()) {
            reusePool_[it->second->reuseIdentifier()].push_back(it->second);
        }
        it = prefetchedCells_.erase(it);
    }
}

void TableView::dropStalePrefetchedCells() {
    // Any reload, data change or width change since the prefetch makes every ready view stale.
    if (prefetchedGeneration_ != dataGeneration_ || prefetchedWidth_ != layoutWidth_ || needsReload_) {
        dropPrefetchedCells();
    }
}

void TableView::dropPrefetchedCells() {
    // The map is emptied before the loop, so nothing else can reach these cells while they are
    // pooled.
    for (const auto& [indexPath, cell] : std::exchange(prefetchedCells_, {})) {
        Renderer::dropPicture(*cell);
        if (!cell->reuseIdentifier().isEmpty()) {
            reusePool_[cell->reuseIdentifier()].push_back(cell);
        }
    }
    prefetchedHeaders_.clear();
    prefetchedFooters_.clear();
    preparedReach_ = QRectF();
}

std::shared_ptr<TableViewCell> TableView::makeCell(const IndexPath& indexPath) {
    const unsigned generation = dataGeneration_;
    std::shared_ptr<TableViewCell> cell;
    // A prefetched cell is used as it is, picture and all, without asking the data source again.
    if (auto ready = prefetchedCells_.find(indexPath); ready != prefetchedCells_.end()) {
        cell = std::move(ready->second);
        prefetchedCells_.erase(ready);
    } else {
        auto source = dataSource();
        cell = source ? source->cellForRowAtIndexPath(*this, indexPath) : nullptr;
    }
    // The data changed during the data source call, so indexPath may be wrong; the caller's check
    // ends the pass.
    if (generation != dataGeneration_) {
        return nullptr;
    }
    // Its fade is stopped, its alpha is restored and it is detached, so the check below accepts it
    // and the fade completion skips it.
    if (cell && cell->superview().get() == this) {
        // A kept cell (one the data source holds for its row) coming back
        // while it still fades out from a deletion.
        const auto it = std::find_if(departingCells_.begin(), departingCells_.end(),
                                     [&](const auto& entry) { return entry.first == cell; });
        if (it != departingCells_.end()) {
            departingCells_.erase(it);
            Animator::removeAllAnimations(*cell);
            Animator::performWithoutAnimation([&] { cell->setAlpha(1); });
            cell->removeFromSuperview();
        }
    }
    // Null cells, cells already shown at another row and cells attached elsewhere are replaced
    // with a blank default cell and a warning.
    if (!cell || indexPathForCell(*cell) || cell->superview()) {
        qWarning("TableView: no usable cell for row %d of section %d", indexPath.row, indexPath.section);
        cell = View::create<TableViewCell>();
    }
    Renderer::setKeepsPicture(*cell, true);
    const bool fadeIn = fadingInRows_.count(indexPath) > 0;
    Animator::performWithoutAnimation([&] {
        cell->setFrame(rectForSpan(layout_.row(indexPath)));
        if (fadeIn) {
            cell->setAlpha(0);
        }
    });
    // The selected state is reapplied, since a reused cell may carry another row's state.
    cell->setSelected(selectedRow_ == indexPath);
    configureSeparators(*cell, indexPath);
    // Index 0 keeps cells below section views, which go on top through addSubview.
    insertSubview(cell, 0);
    visibleCells_[indexPath] = cell;
    if (auto d = delegate()) {
        // The delegate hears of the cell only after it is in place and recorded.
        d->willDisplayCell(*this, *cell, indexPath);
    }
    if (fadeIn) {
        Animator::animate(rowAnimation(), [&] { cell->setAlpha(1); });
    }
    return cell;
}

void TableView::configureSeparators(TableViewCell& cell, const IndexPath& indexPath) {
    TableViewCell::SeparatorLook look;
    look.bottom = separatorStyle_ == TableViewCellSeparatorStyle::SingleLine;
    if (look.bottom) {
        look.color = separatorColor_;
        look.inset = separatorInset_;
        if (style_ == TableViewStyle::Grouped) {
            look.top = indexPath.row == 0;
            // For example, in a grouped section of 3 rows, row 0 gets a top line and row 2 a
            // full-width bottom line.
            look.fullWidth = indexPath.row == layout_.numberOfRows(indexPath.section) - 1;
        }
    }
    cell.setSeparatorLook(look);
}

void TableView::recycleCell(const std::shared_ptr<TableViewCell>& cell, const IndexPath& indexPath, bool keepReady) {
    // A pending highlight for this cell is dropped, so it cannot light a cell that is no longer
    // shown.
    if (pressedCell_.lock() == cell) {
        pendingHighlight_.reset();
        pressedCell_.reset();
    }
    // The swipe reset, animation removal and alpha restore put the cell back at rest before it is
    // pooled or kept.
    cell->forgetPress();
    swipe_->cellWillLeave(*cell);
    Animator::removeAllAnimations(*cell);
    Animator::performWithoutAnimation([&] { cell->setAlpha(1); });
    cell->removeFromSuperview();
    // A kept cell is stamped like a prefetched one, so a later data or width change drops it.
    if (keepReady) {
        prefetchedGeneration_ = dataGeneration_;
        prefetchedWidth_ = layoutWidth_;
        prefetchedCells_[indexPath] = cell;
    } else {
        // Its next row looks different: the picture would only hold memory.
        Renderer::dropPicture(*cell);
        if (!cell->reuseIdentifier().isEmpty()) {
            reusePool_[cell->reuseIdentifier()].push_back(cell);
        }
    }
    if (auto d = delegate()) {
        // The delegate hears last, after the cell is detached and stored.
        d->didEndDisplayingCell(*this, *cell, indexPath);
    }
}

void TableView::recycleAllCells() {
    // Cells still fading out are included, and the list is emptied, so their pending completions
    // skip them. The explicit clear is needed because a moved-from vector's contents are
    // unspecified.
    std::vector<std::pair<std::shared_ptr<TableViewCell>, IndexPath>> leaving = std::move(departingCells_);
    departingCells_.clear();
    for (const auto& [indexPath, cell] : visibleCells_) {
        leaving.emplace_back(cell, indexPath);
    }
    visibleCells_.clear();
    for (const auto& [cell, indexPath] : leaving) {
        recycleCell(cell, indexPath);
    }
}

void TableView::layoutSectionViews(const QRectF& visible) {
    const auto [first, last] = layout_.sectionsIn(visible.top(), visible.bottom());
    std::map<int, QRectF> headers;
    std::map<int, QRectF> footers;
    for (int s = first; s <= last; ++s) {
        // Plain-style headers use their pinned positions, so a pinned header stays wanted while
        // its section's rows pass under it.
        if (const QRectF rect = floatingHeaderRect(s, visible); overlaps(rect, visible)) {
            headers.emplace(s, rect);
        }
        if (const QRectF rect = rectForSpan(layout_.footer(s)); overlaps(rect, visible)) {
            footers.emplace(s, rect);
        }
    }
    auto place = [&](std::map<int, std::shared_ptr<View>>& views, const std::map<int, QRectF>& wanted, bool header) {
        // Views no longer wanted are detached and forgotten, null entries included, so the section
        // is asked again when it returns.
        for (auto it = views.begin(); it != views.end();) {
            if (wanted.count(it->first)) {
                ++it;
                continue;
            }
            if (it->second) {
                it->second->removeFromSuperview();
            }
            it = views.erase(it);
        }
        for (const auto& [section, rect] : wanted) {
            auto it = views.find(section);
            if (it == views.end()) {
                auto& ready = header ? prefetchedHeaders_ : prefetchedFooters_;
                std::shared_ptr<View> view;
                if (auto found = ready.find(section); found != ready.end()) {
                    view = std::move(found->second);
                    ready.erase(found);
                    if (view) {
                        // A prefetched view is attached with addSubview, above the cells, like one
                        // made here.
                        addSubview(view);
                    }
                } else {
                    view = makeSectionView(section, header);
                }
                // Kept even when null, so a section without a view is asked once.
                it = views.emplace(section, std::move(view)).first;
            }
            if (it->second) {
                const QRectF& frame = rect;
                // Pinned headers move as the offset changes, and without the no-animation wrapper
                // would trail the scroll.
                Animator::performWithoutAnimation([&] { it->second->setFrame(frame); });
            }
        }
    };
    place(headerViews_, headers, true);
    place(footerViews_, footers, false);
}

std::shared_ptr<View> TableView::makeSectionView(int section, bool header, bool attach) {
    std::shared_ptr<View> view;
    if (auto d = delegate()) {
        // The delegate's view wins. The data source's title is only used when the delegate gives
        // none.
        view = header ? d->viewForHeaderInSection(*this, section) : d->viewForFooterInSection(*this, section);
    }
    if (!view) {
        auto source = dataSource();
        QString title;
        if (source) {
            title = header ? source->titleForHeaderInSection(*this, section)
                           : source->titleForFooterInSection(*this, section);
        }
        // No view and no title gives null, meaning the section shows nothing.
        if (!title.isEmpty()) {
            view = View::create<TableSectionTitleView>(style_ == TableViewStyle::Grouped, header, title);
        }
    }
    if (view) {
        // Section views keep their pictures, like cells do.
        Renderer::setKeepsPicture(*view, true);
    }
    if (view && attach) {
        // Above the cells, so a floating header covers the rows under it.
        addSubview(view);
    }
    return view;
}

void TableView::dropSectionViews() {
    for (auto* views : {&headerViews_, &footerViews_}) {
        for (const auto& [section, view] : *views) {
            if (view) {
                view->removeFromSuperview();
            }
        }
        views->clear();
    }
}

// View

bool TableView::gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
    if (swipe_->owns(recognizer)) {
        // The swipe pan's start is decided by the swipe actions; every other recognizer gets the
        // scroll view's answer.
        return swipe_->shouldBegin();
    }
    return ScrollView::gestureRecognizerShouldBegin(recognizer);
}

std::shared_ptr<View> TableView::hitTest(const QPointF& point, const TouchEvent* event) {
    auto hit = ScrollView::hitTest(point, event);
    // While a row is open, a touch anywhere except its action buttons lands on the table itself,
    // so no cell or control inside gets it; touchesBegan then closes the row.
    if (hit && swipe_->isOpen() && !swipe_->isActionView(*hit)) {
        return shared_from_this();
    }
    return hit;
}

void TableView::touchesBegan(const TouchSet& touches, const TouchEvent& event) {
    // Any touch that reaches the table closes an open row before the scroll view handles it.
    swipe_->close(true);
    ScrollView::touchesBegan(touches, event);
}

} // namespace platform
