/*
 * Runs the picker's full-screen preview: horizontally paging `KYPhotoPickerPreviewCell` pages, a
 * checkbox for the page in view, and a send button with a count badge. The assets and the selected
 * indexes are read from the weak data source on first use and cached; the selection is then edited
 * in place and reported to the weak delegate. Scrolling moves `currentIndex_` and the checkbox,
 * and when a scroll decelerates to a stop the page in view loads its full picture or plays. Picks
 * go through `KYPhotoPickerSelectionRules`, which may refuse with a tip or replace the last pick.
 * Sending locks the send button.
 */
#include "media/KYPhotoPickerPreviewController.h"

#include "media/KYPhotoPicker.h"
#include "media/KYPhotoPickerLook.h"
#include "media/KYPhotoPickerPreviewCell.h"
#include "media/KYPhotoPickerSendButton.h"
#include "media/KYPhotoPickerSelectionRules.h"

#include "kit/UIColorKYAdditions.h"
#include "platform/foundation/Scheduler.h"
#include "platform/toolkit/controls/ActivityIndicatorView.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/core/Animator.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/navigation/NavigationItem.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"
#include "controls/KYAlertController.h"

#include <algorithm>

namespace Look = KYPhotoPickerLook;
namespace Rules = KYPhotoPickerSelectionRules;
using UIColorKYAdditions::colorWithHex;

namespace {

// Pages a gap wider than the screen, below the checkbox and above the
// bar along the bottom.
QRectF pagesFrame(const QSizeF& screen) {
    // On a 375x812 screen this gives (0, 52, 385, 708). The extra 10 points are the gap each cell
    // keeps at its right.
    return QRectF(0, Look::kPreviewTop, screen.width() + Look::kPageGap,
                  std::max(0.0, screen.height() - Look::kPreviewBottomRoom));
}

} // namespace

KYPhotoPickerPreviewController::KYPhotoPickerPreviewController() {
    setIsNeedLogin(false);
}

KYPhotoPickerPreviewController::~KYPhotoPickerPreviewController() = default;

const std::vector<platform::PhotoAsset>& KYPhotoPickerPreviewController::assets() {
    // Read once and never refreshed. Without a data source the list stays empty.
    if (!assets_) {
        auto source = dataSource_.lock();
        assets_ = source ? source->assetsForKYPhotoPickerPreviewController(*this) : std::vector<platform::PhotoAsset>{};
    }
    return *assets_;
}

const std::vector<qint64>& KYPhotoPickerPreviewController::selectedIndexArray() {
    if (!selectedIndexArray_) {
        auto source = dataSource_.lock();
        selectedIndexArray_ = source ? source->selectedIndexForKYImagePreviewController(*this) : std::vector<qint64>{};
    }
    return *selectedIndexArray_;
}

// Loads the selection first, so the writable reference always points at a cached vector.
std::vector<qint64>& KYPhotoPickerPreviewController::mutableSelection() {
    selectedIndexArray();
    return *selectedIndexArray_;
}

// Views ----------------------------------------------------------------------

const std::shared_ptr<platform::CollectionView>& KYPhotoPickerPreviewController::collectionView() {
    if (!collectionView_) {
        const QRectF frame = pagesFrame(view()->bounds().size());
        platform::CollectionViewFlowLayout layout;
        layout.scrollDirection = platform::CollectionViewScrollDirection::Horizontal;
        layout.minimumInteritemSpacing = 0;
        layout.minimumLineSpacing = 0;
        // Each page is as large as the collection view, which paging needs to stop exactly on a
        // page.
        layout.itemSize = frame.size();
        collectionView_ = platform::View::create<platform::CollectionView>(frame, layout);
        collectionView_->setPagingEnabled(true);
        collectionView_->setShowsHorizontalScrollIndicator(false);
        collectionView_->setShowsVerticalScrollIndicator(false);
        collectionView_->setBackgroundColor(colorWithHex(Look::kGridBackground));
        // The scroll callbacks act only for a scroll view with this tag.
        collectionView_->setTag(kPagesTag);
        collectionView_->registerCellFactory(kCellIdentifier,
                                             [] { return platform::View::create<KYPhotoPickerPreviewCell>(); });
        // `shared_from_this` requires the controller to be held by a `shared_ptr` when the pages
        // are first built.
        auto self = std::dynamic_pointer_cast<KYPhotoPickerPreviewController>(shared_from_this());
        collectionView_->setDataSource(std::static_pointer_cast<platform::CollectionViewDataSource>(self));
        collectionView_->setDelegate(std::static_pointer_cast<platform::CollectionViewDelegate>(self));
    }
    return collectionView_;
}

const std::shared_ptr<platform::Button>& KYPhotoPickerPreviewController::checkbox() {
    if (!checkbox_) {
        checkbox_ = platform::View::create<platform::Button>(platform::ButtonType::Custom);
        checkbox_->setFrame(checkboxFrame(view()->bounds().width()));
        checkbox_->setImage(platform::Image::named(Look::kIconUnselect), platform::ControlState::Normal);
        checkbox_->setImage(platform::Image::named(Look::kIconSelected), platform::ControlState::Selected);
        checkbox_->setAdjustsImageWhenHighlighted(false);
        checkbox_->addTarget(owner(), platform::ControlEvent::TouchUpInside,
                             [this](platform::Control&) { selectItem(); });
    }
    return checkbox_;
}

const std::shared_ptr<platform::Label>& KYPhotoPickerPreviewController::sendLabel() {
    if (!sendLabel_) {
        sendLabel_ = KYPhotoPickerSendButton::makeBadge();
    }
    return sendLabel_;
}

const std::shared_ptr<platform::Button>& KYPhotoPickerPreviewController::sendButton() {
    if (!sendButton_) {
        // The badge label is made first so the button is built around it.
        sendButton_ = KYPhotoPickerSendButton::make(sendLabel());
        sendButton_->addTarget(owner(), platform::ControlEvent::TouchUpInside,
                               [this](platform::Control&) { sendButtonClick(); });
    }
    return sendButton_;
}

const std::shared_ptr<platform::BarButtonItem>& KYPhotoPickerPreviewController::sendItem() {
    if (!sendItem_) {
        sendItem_ = platform::BarButtonItem::withCustomView(sendButton());
    }
    return sendItem_;
}

// Screen ---------------------------------------------------------------------

void KYPhotoPickerPreviewController::viewDidLoad() {
    KYViewController::viewDidLoad();
    setTitle(kTitle);
    view()->setBackgroundColor(colorWithHex(Look::kGridBackground));
    // Without a data source, the limits keep their member defaults.
    if (auto source = dataSource_.lock()) {
        maxMultiSelectPhotos_ = source->maxSelectNumberForKYImagePreviewController(*this);
        maxVideoDuration_ =
            source->maxVideoDurationForKYPhotoPickerPreviewController(*this).value_or(kDefaultMaxVideoDuration);
    }
    navigationItem().setRightBarButtonItem(sendItem());
    view()->addSubview(checkbox());
    view()->addSubview(collectionView());
    updateCheckbox();
    resetSendImageButton();
    // Layout first gives the pages their real width before the offset for `currentIndex_` is
    // computed.
    collectionView_->layoutIfNeeded();
    collectionView_->setContentOffset(QPointF(double(currentIndex_) * collectionView_->bounds().width(), 0));
    // Deferred to a later turn of the main queue. If no cell for the page exists by then, nothing
    // loads.
    platform::Scheduler::main().async(owner(), [this] { loadCurrentElement(); });
}

QRectF KYPhotoPickerPreviewController::checkboxFrame(double screenWidth) {
    // On a 375-wide screen the checkbox sits at (334, 11), 30 points square.
    return QRectF(screenWidth - 41, 11, Look::kCheckboxSide, Look::kCheckboxSide);
}

void KYPhotoPickerPreviewController::viewDidLayoutSubviews() {
    KYViewController::viewDidLayoutSubviews();
    const QSizeF screen = view()->bounds().size();
    checkbox()->setFrame(checkboxFrame(screen.width()));
    const auto& pages = collectionView();
    const double oldWidth = pages->bounds().width();
    pages->setFrame(pagesFrame(screen));
    if (pages->bounds().width() != oldWidth) {
        // Pages of a new width: the page shown stays in view.
        pages->setContentOffset(QPointF(double(currentIndex_) * pages->bounds().width(), 0));
    }
}

int KYPhotoPickerPreviewController::numberOfItemsInSection(platform::CollectionView&, int) {
    return int(assets().size());
}

std::shared_ptr<platform::CollectionViewCell>
KYPhotoPickerPreviewController::cellForItemAtIndexPath(platform::CollectionView& pages,
                                                       const platform::IndexPath& indexPath) {
    auto cell =
        std::static_pointer_cast<KYPhotoPickerPreviewCell>(pages.dequeueReusableCell(kCellIdentifier, indexPath));
    // `at` throws if the row is outside the cached assets.
    cell->setAsset(assets().at(size_t(indexPath.row)));
    return cell;
}

std::optional<QSizeF> KYPhotoPickerPreviewController::sizeForItemAtIndexPath(platform::CollectionView& pages,
                                                                             const platform::IndexPath&) {
    // Pages take the collection view's current bounds, gap included, so they follow width changes.
    return pages.bounds().size();
}

void KYPhotoPickerPreviewController::didEndDisplayingCell(platform::CollectionView&, platform::CollectionViewCell& cell,
                                                          const platform::IndexPath&) {
    if (auto* page = dynamic_cast<KYPhotoPickerPreviewCell*>(&cell)) {
        // A page leaving the screen stops its video.
        page->removePlayer();
    }
}

void KYPhotoPickerPreviewController::scrollViewDidScroll(platform::ScrollView& scrollView) {
    if (scrollView.tag() != kPagesTag) {
        return;
    }
    const double page = scrollView.bounds().width();
    if (page <= 0) {
        return;
    }
    // The page changes halfway through a swipe. With 385-wide pages and offset 600, (600 + 192.5)
    // / 385 = 2.06 gives index 2.
    const double position = (scrollView.contentOffset().x() + page / 2) / page;
    const quint64 index = position > 0 ? quint64(position) : 0;
    // An index past the last asset, as when overscrolling, is ignored.
    if (index != currentIndex_ && index < assets().size()) {
        currentIndex_ = index;
        updateCheckbox();
    }
}

void KYPhotoPickerPreviewController::scrollViewDidEndDecelerating(platform::ScrollView& scrollView) {
    if (scrollView.tag() == kPagesTag) {
        // The page that has settled loads its full picture or starts its video.
        loadCurrentElement();
    }
}

void KYPhotoPickerPreviewController::loadCurrentElement() {
    auto cell = collectionView()->cellForItemAtIndexPath(platform::IndexPath{0, int(currentIndex_)});
    // Nothing happens when no preview cell is returned for the index.
    if (auto page = std::dynamic_pointer_cast<KYPhotoPickerPreviewCell>(cell)) {
        page->loadElement();
    }
}

// Selection -----------------------------------------------------------------

void KYPhotoPickerPreviewController::updateCheckbox() {
    const auto& selection = selectedIndexArray();
    checkbox()->setSelected(std::find(selection.begin(), selection.end(), qint64(currentIndex_)) != selection.end());
}

bool KYPhotoPickerPreviewController::canSelect() {
    // Checks the rules for the asset in view against the last pick. This may pop that pick when
    // the rules say the new one replaces it.
    const auto& all = assets();
    if (currentIndex_ >= all.size()) {
        return false;
    }
    const auto& asset = all[currentIndex_];
    auto& selection = mutableSelection();
    std::optional<Rules::Item> last;
    // The last pick counts only if its index is within the assets.
    if (!selection.empty() && size_t(selection.back()) < all.size()) {
        const auto& previous = all[size_t(selection.back())];
        last = Rules::Item{previous.mediaType == platform::PhotoMediaType::Video, previous.duration};
    }
    const auto verdict = Rules::check({asset.mediaType == platform::PhotoMediaType::Video, asset.duration}, last,
                                      selection.size(), maxMultiSelectPhotos_, maxVideoDuration_);
    if (!verdict.allowed) {
        showTips(verdict.tip);
        return false;
    }
    if (verdict.replacesLast) {
        selection.pop_back();
    }
    return true;
}

void KYPhotoPickerPreviewController::selectItem() {
    auto& selection = mutableSelection();
    const qint64 index = qint64(currentIndex_);
    if (checkbox()->isSelected()) {
        // Removes every copy of the index.
        selection.erase(std::remove(selection.begin(), selection.end(), index), selection.end());
        checkbox_->setSelected(false);
    } else {
        if (!canSelect()) {
            return;
        }
        // Removes any earlier copy so the index is held once, at the end, as the most recent pick.
        selection.erase(std::remove(selection.begin(), selection.end(), index), selection.end());
        checkbox_->setSelected(true);
        selection.push_back(index);
    }
    resetSendImageButton();
    // After each change the delegate receives the whole selection.
    if (auto delegate = delegate_.lock()) {
        delegate->KYPhotoPickerPreviewControllerSelectedIndexDidChange(*this, selection);
    }
}

void KYPhotoPickerPreviewController::resetSendImageButton() {
    auto label = sendLabel();
    const auto& selection = selectedIndexArray();
    if (selection.empty()) {
        label->setHidden(true);
        return;
    }
    label->setHidden(false);
    label->setText(QString::number(selection.size()));
    // The badge jumps to half size at once, then animates back to full size over 0.2 seconds.
    platform::Animator::performWithoutAnimation(
        [&] { label->setTransform(QTransform::fromScale(Look::kBadgePopScale, Look::kBadgePopScale)); });
    platform::Animator::animate(Look::kBadgePopDuration, [label] { label->setTransform(QTransform()); });
}

void KYPhotoPickerPreviewController::showTips(const QString& tip) {
    // An empty tip shows nothing.
    if (tip.isEmpty()) {
        return;
    }
    auto navigation = navigationController();
    const platform::ViewController* base = navigation ? static_cast<const platform::ViewController*>(navigation.get())
                                                      : static_cast<const platform::ViewController*>(this);
    // Shows at most one alert: nothing is shown while anything is already presented from the
    // navigation controller, or from this controller when there is none.
    if (base->presentedViewController()) {
        return;
    }
    auto alert = KYAlertController::alertControllerWithTitle(QString(), KYAlertControllerStyle::Alert);
    alert->setMessage(tip);
    platform::ViewController::presentViewController(alert, true);
}

void KYPhotoPickerPreviewController::sendButtonClick() {
    if (locked_) {
        return;
    }
    // Locked first, so taps during the delegate calls are ignored.
    setLock(true);
    auto weak = weak_from_this();
    auto& selection = mutableSelection();
    auto delegate = delegate_.lock();
    // With nothing selected, the asset in view goes instead, passing through the same rules as a
    // tap on its checkbox.
    if (selection.empty()) {
        // The asset on screen goes as if its checkbox had been tapped: a
        // video too long for sending is refused with the same tip.
        if (!canSelect()) {
            setLock(false);
            return;
        }
        selection.push_back(qint64(currentIndex_));
        updateCheckbox();
        resetSendImageButton();
        if (delegate) {
            delegate->KYPhotoPickerPreviewControllerSelectedIndexDidChange(*this, selection);
        }
        // The delegate call may have released the last owner of this controller; then it must not
        // be touched again.
        if (weak.expired()) {
            return;
        }
    }
    if (delegate) {
        // The delegate receives a copy, so its edits do not reach the cached selection.
        delegate->KYPhotoPickerPreviewControllerSendButtonDidClick(*this, std::vector<qint64>(selection));
    }
}

void KYPhotoPickerPreviewController::setLock(bool lock) {
    locked_ = lock;
    // The bar item and its button are enabled together, and `showLock` shows the lock state on the
    // badge.
    sendItem()->setEnabled(!lock);
    sendButton()->setEnabled(!lock);
    KYPhotoPickerSendButton::showLock(*view(), *sendLabel(), lock);
    if (!lock) {
        // Unlocking redraws the badge from the current selection.
        resetSendImageButton();
    }
}
