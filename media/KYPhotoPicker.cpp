/*
 * Picks photos, and in one mode videos, from the device library or the camera. It shows them in a
 * grid whose first item is a camera cell, with an album list that slides down from the title
 * button. Loading runs accessPhotoLibrary → library load → showAlbums → handleAlbum for each
 * collection → getPhotosFromModel, which fills assets_ and reloads the grid. Thumbnails are served
 * only from memory: topImages_ holds those near the top and assetImages_ is a cache bounded by
 * bytes. They are asked for in row-sized batches by cells that miss them and by prefetchThumbnails
 * as the grid scrolls, and thumbnailArrived stores each one and fills the cell still showing it.
 * Selected asset indexes live in selectedIndexArray_, checked by the selection rules and shared
 * with the preview controller; results reach the delegate through the clip editor or sendData.
 */
#include "media/KYPhotoPicker.h"

#include "media/KYPhotoPickerAlbumCell.h"
#include "media/KYPhotoPickerLook.h"
#include "media/KYPhotoPickerSendButton.h"
#include "media/KYPhotoPickerModel.h"
#include "media/KYPhotoPickerSelectionRules.h"

#include "kit/NSStringKYAdditions.h"
#include "kit/UIColorKYAdditions.h"
#include "kit/UIImageKYAdditions.h"
#include "kit/KYOutcome.h"
#include "platform/foundation/Scheduler.h"
#include "platform/services/ApplicationState.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Animator.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/gestures/TapGestureRecognizer.h"
#include "platform/toolkit/navigation/NavigationBar.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/navigation/NavigationItem.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"
#include "controls/KYAlertController.h"

#include <algorithm>

namespace Look = KYPhotoPickerLook;
namespace Rules = KYPhotoPickerSelectionRules;
using platform::Image;
using platform::PhotoAsset;
using platform::PhotoMediaType;
using UIColorKYAdditions::colorWithHex;

namespace {

// Three columns across the grid's width.
double gridItemSide(double gridWidth) {
    // Shares the width left after all gaps equally among the columns. The grid layout and the
    // prefetch row height both use it.
    return (gridWidth - Look::kGridTotalGaps) / Look::kGridColumns;
}

// The grid's thumbnails are asked for this many screens ahead of its
// movement and a row behind it: at a quick fling's pace the background has
// decoded them before their rows come in, even while its first pictures
// still take fresh memory and a busy machine gives it little time. Well
// within what the memory keeps (kThumbnailMemoryBytes).
constexpr double kPrefetchScreensAhead = 3;
// Rows further ahead than the next screen are asked for once this many of
// them are missing, while the background keeps up.
constexpr int kPrefetchRowsAtOnce = 4;

// Builds a custom bar button of the standard bar size and font; callers add colours and a target.
std::shared_ptr<platform::Button> barButton(const QString& title, platform::ContentHorizontalAlignment alignment) {
    auto button = platform::View::create<platform::Button>(platform::ButtonType::Custom);
    button->setFrame(QRectF(0, 0, Look::kBarButtonWidth, Look::kBarButtonHeight));
    button->setContentHorizontalAlignment(alignment);
    button->setTitle(title);
    button->titleLabel()->setFont(platform::Font::system(Look::kBarFontSize));
    return button;
}

} // namespace

// The default clip area is a square of kDefaultClipSide.
KYPhotoPicker::KYPhotoPicker() : KYPhotoPicker(QSizeF(Look::kDefaultClipSide, Look::kDefaultClipSide)) {}

KYPhotoPicker::KYPhotoPicker(const QSizeF& clipSize) : clipSize_(clipSize) {
    // The memory-warning observation is tied to the picker's lifetime, so it ends with the picker.
    lifetime().add(platform::ApplicationState::shared().observeMemoryWarning([this] { didReceiveMemoryWarning(); }));
}

KYPhotoPicker::~KYPhotoPicker() = default;

// The presenting step runs later on the main queue. The picker is held strongly until then, and
// the presenter weakly, so a presenter that is gone by then presents nothing. The picker becomes
// the root of a new navigation controller.
void KYPhotoPicker::presentInViewController(const std::shared_ptr<platform::ViewController>& presenter) {
    // The caller need not keep the picker: the hop holds it until it shows.
    auto self = std::static_pointer_cast<KYPhotoPicker>(shared_from_this());
    std::weak_ptr<platform::ViewController> weakPresenter = presenter;
    platform::Scheduler::main().async(platform::noOwner, [self, weakPresenter] {
        auto presenter = weakPresenter.lock();
        if (!presenter) {
            return;
        }
        auto navigation = std::make_shared<platform::NavigationController>(self);
        presenter->presentViewController(navigation, true);
    });
}

void KYPhotoPicker::show() {
    // Without a key window or a root controller, nothing is presented.
    auto* window = platform::Window::keyWindow();
    auto root = window ? window->rootViewController() : nullptr;
    if (root) {
        presentInViewController(root);
    }
}

// Calls collectionView(), so this builds the grid if it does not exist yet.
double KYPhotoPicker::itemSide() {
    return gridItemSide(collectionView()->bounds().width());
}

QSize KYPhotoPicker::thumbnailPixelSize() {
    // The item side × screen scale × kThumbnailPixelFactor, turned into whole pixels. The prepared
    // thumbnails and the requests use the same size, so the request hits what was prepared.
    const double side = itemSide() * UIImageKYAdditions::screenScaleOf(*view()) * Look::kThumbnailPixelFactor;
    return KYPhotoPickerModel::pixelSize(QSizeF(side, side));
}

bool KYPhotoPicker::isAlbumListOpen() const {
    // The open or closed state lives in the title button's tag, not in the table's position. It
    // reads false before the button exists.
    return titleButton_ && titleButton_->tag() == kTitleOpenTag;
}

// Views -------------------------------------------------------------------

const std::shared_ptr<platform::CollectionView>& KYPhotoPicker::collectionView() {
    // Building the grid needs view() and shared_from_this(), so the picker must already be held by
    // a shared pointer. The picker serves as the grid's data source and delegate.
    if (!collectionView_) {
        // Made the size of the view, which the grid fills.
        const QRectF frame(QPointF(0, 0), view()->bounds().size());
        collectionView_ = platform::View::create<platform::CollectionView>(frame, gridLayout(frame.width()));
        collectionView_->setAlwaysBounceVertical(true);
        collectionView_->setBackgroundColor(colorWithHex(Look::kGridBackground));
        collectionView_->registerCellFactory(KYPhotoPickerCollectionCell::kReuseIdentifier,
                                             [] { return platform::View::create<KYPhotoPickerCollectionCell>(); });
        auto self = std::dynamic_pointer_cast<KYPhotoPicker>(shared_from_this());
        collectionView_->setDataSource(std::static_pointer_cast<platform::CollectionViewDataSource>(self));
        collectionView_->setDelegate(std::static_pointer_cast<platform::CollectionViewDelegate>(self));
    }
    return collectionView_;
}

platform::CollectionViewFlowLayout KYPhotoPicker::gridLayout(double gridWidth) {
    platform::CollectionViewFlowLayout layout;
    const double side = gridItemSide(gridWidth);
    layout.itemSize = QSizeF(side, side);
    layout.minimumInteritemSpacing = Look::kGridSpacing;
    layout.minimumLineSpacing = Look::kGridSpacing;
    // The insets match the gaps between items, so every edge and gap has the same spacing.
    layout.sectionInset = {Look::kGridSpacing, Look::kGridSpacing, Look::kGridSpacing, Look::kGridSpacing};
    return layout;
}

QRectF KYPhotoPicker::albumListFrame(const QSizeF& page, bool open) {
    // Closed, the list sits just above the top; open, it sits at 0. For example, a page 800 high
    // with a bottom room of 100 gives h = 700, closed at y −700. The height never goes below 0.
    const double h = std::max(0.0, page.height() - Look::kAlbumListBottomRoom);
    return QRectF(0, open ? 0 : -h, page.width(), h);
}

void KYPhotoPicker::viewDidLayoutSubviews() {
    KYViewController::viewDidLayoutSubviews();
    const QSizeF page = view()->bounds().size();
    const auto& grid = collectionView();
    const double oldWidth = grid->bounds().width();
    grid->setFrame(QRectF(QPointF(0, 0), page));
    // The item side depends only on the width, so the layout is rebuilt only when the width
    // changes.
    if (page.width() != oldWidth) {
        grid->setLayout(gridLayout(page.width()));
    }
    if (tableView_) {
        // Where an opening or closing slide under way ends already.
        tableView_->setFrame(albumListFrame(page, isAlbumListOpen()));
    }
    if (bgCoverView_) {
        bgCoverView_->setFrame(QRectF(QPointF(0, 0), page));
    }
    const QRectF title(0, 0, page.width() - Look::kTitleSideRoom, Look::kTitleHeight);
    // The title button is the bar's title view, so the bar lays out again when its frame changes.
    if (titleButton_ && titleButton_->frame() != title) {
        titleButton_->setFrame(title);
        if (const auto navigation = navigationController()) {
            navigation->navigationBar()->setNeedsLayout();
        }
    }
}

const std::shared_ptr<platform::TableView>& KYPhotoPicker::tableView() {
    if (!tableView_) {
        // Starts in the closed position above the page, so showList's first slide comes down from
        // there.
        tableView_ = platform::View::create<platform::TableView>(albumListFrame(view()->bounds().size(), false));
        tableView_->setBackgroundColor(platform::Color::white());
        tableView_->setSeparatorStyle(platform::TableViewCellSeparatorStyle::None);
        tableView_->setTableFooterView(platform::View::create());
        tableView_->setRowHeight(Look::kAlbumRowHeight);
        tableView_->registerCellFactory(kAlbumCellIdentifier,
                                        [] { return std::make_shared<KYPhotoPickerAlbumCell>(kAlbumCellIdentifier); });
        auto self = std::dynamic_pointer_cast<KYPhotoPicker>(shared_from_this());
        tableView_->setDataSource(std::static_pointer_cast<platform::TableViewDataSource>(self));
        tableView_->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(self));
    }
    return tableView_;
}

const std::shared_ptr<platform::Button>& KYPhotoPicker::titleButton() {
    if (!titleButton_) {
        titleButton_ = platform::View::create<platform::Button>(platform::ButtonType::Custom);
        titleButton_->setFrame(QRectF(0, 0, view()->bounds().width() - Look::kTitleSideRoom, Look::kTitleHeight));
        titleButton_->setTitleColor(platform::Color::black());
        titleButton_->titleLabel()->setFont(platform::Font::system(Look::kTitleFontSize));
        // A new button starts closed, with the down arrow.
        titleButton_->setTag(kTitleClosedTag);
        titleButton_->setImage(Image::named(Look::kIconPhotoDown));
        titleButton_->setAdjustsImageWhenHighlighted(false);
        titleButton_->addTarget(owner(), platform::ControlEvent::TouchUpInside,
                                [this](platform::Control&) { titleButtonClick(); });
    }
    return titleButton_;
}

const std::shared_ptr<platform::View>& KYPhotoPicker::bgCoverView() {
    if (!bgCoverView_) {
        bgCoverView_ = platform::View::create(QRectF(QPointF(0, 0), view()->bounds().size()));
        bgCoverView_->setBackgroundColor(UIColorKYAdditions::colorWithHex(Look::kAlbumListShade));
        // Starts invisible; showList fades it to kCoverOpenAlpha, and a tap on it closes the list.
        bgCoverView_->setAlpha(0);
        auto tap = std::make_shared<platform::TapGestureRecognizer>();
        tap->addTarget(owner(), [this](platform::GestureRecognizer& recognizer) {
            if (recognizer.state() == platform::GestureRecognizer::Recognized) {
                closeList();
            }
        });
        bgCoverView_->addGestureRecognizer(tap);
    }
    return bgCoverView_;
}

const std::shared_ptr<platform::Button>& KYPhotoPicker::sendButton() {
    if (!sendButton_) {
        // The send button carries the count badge built by sendLabel().
        sendButton_ = KYPhotoPickerSendButton::make(sendLabel());
        sendButton_->addTarget(owner(), platform::ControlEvent::TouchUpInside,
                               [this](platform::Control&) { sendButtonClick(); });
    }
    return sendButton_;
}

const std::shared_ptr<platform::Label>& KYPhotoPicker::sendLabel() {
    if (!sendLabel_) {
        sendLabel_ = KYPhotoPickerSendButton::makeBadge();
    }
    return sendLabel_;
}

const std::shared_ptr<platform::BarButtonItem>& KYPhotoPicker::sendItem() {
    if (!sendItem_) {
        sendItem_ = platform::BarButtonItem::withCustomView(sendButton());
        // The item and its button start disabled; resetSendImageButton enables both once something
        // is selected.
        sendItem_->setEnabled(false);
        sendButton_->setEnabled(false);
    }
    return sendItem_;
}

void KYPhotoPicker::setupBar() {
    auto cancel = barButton(kCancelTitle, platform::ContentHorizontalAlignment::Left);
    cancel->setTitleColor(colorWithHex(KYPalette::kBodyText));
    cancel->setTitleColor(colorWithHex(KYPalette::kSecondaryText), platform::ControlState::Highlighted);
    cancel->addTarget(owner(), platform::ControlEvent::TouchUpInside, [this](platform::Control&) { cancelClick(); });
    cancelItem_ = platform::BarButtonItem::withCustomView(cancel);
    navigationItem().setLeftBarButtonItem(cancelItem_);
    // The way out of the picker: the desktop's ways back cancel it too.
    setBackArrow(cancel);
    // Clip mode has no send button: its right item is a skip button, and only when showSkip_ is
    // set. The other modes get the send item.
    if (pickerType_ == KYPhotoPickerTypeSingleImageClip) {
        if (showSkip_) {
            auto skipButton = barButton(kSkipTitle, platform::ContentHorizontalAlignment::Right);
            skipButton->setTitleColor(colorWithHex(KYPalette::kBodyText));
            skipButton->setTitleColor(colorWithHex(KYPalette::kSecondaryText), platform::ControlState::Highlighted);
            skipButton->addTarget(owner(), platform::ControlEvent::TouchUpInside,
                                  [this](platform::Control&) { skip(); });
            skipItem_ = platform::BarButtonItem::withCustomView(skipButton);
            navigationItem().setRightBarButtonItem(skipItem_);
        }
    } else {
        navigationItem().setRightBarButtonItem(sendItem());
    }
    navigationItem().setTitleView(titleButton());
}

void KYPhotoPicker::setTitleText(const QString& title) {
    titleButton()->setTitle(title);
    // The title width drives the image inset that puts the arrow after the title. For a title 60
    // wide, the image's right inset is −(2 × 60 + 4) = −124.
    titleWidth_ = NSStringKYAdditions::widthWithFont(title, platform::Font::system(Look::kTitleFontSize));
    titleButton_->setTitleEdgeInsets({0, -34, 0, 0});
    titleButton_->setImageEdgeInsets({0, 0, 0, -(2 * titleWidth_ + 4)});
}

// Start ---------------------------------------------------------------------

void KYPhotoPicker::viewDidLoad() {
    KYViewController::viewDidLoad();
    view()->setBackgroundColor(colorWithHex(Look::kGridBackground));
    // The bar and the grid exist before the library is read, so showAlbums and getPhotosFromModel
    // find their views.
    setupBar();
    view()->addSubview(collectionView());
    accessPhotoLibrary();
}

void KYPhotoPicker::viewWillAppear(bool animated) {
    KYViewController::viewWillAppear(animated);
    if (auto navigation = navigationController()) {
        navigation->setNavigationBarHidden(false, animated);
    }
}

void KYPhotoPicker::viewDidAppear(bool animated) {
    KYViewController::viewDidAppear(animated);
    const auto status = platform::PhotoLibrary::authorizationStatus();
    // albumInited_ doubles as a flag that the denied tip was shown, so the tip appears only on the
    // first appearance after refused access.
    if (!albumInited_
        && (status == platform::AuthorizationStatus::Restricted || status == platform::AuthorizationStatus::Denied)) {
        showAccessTip(kLibraryDeniedTip);
        albumInited_ = true;
    }
}

void KYPhotoPicker::accessPhotoLibrary() {
    // Only granted access reads the library. A refused or restricted status does nothing here;
    // viewDidAppear shows the tip for those.
    switch (platform::PhotoLibrary::authorizationStatus()) {
    case platform::AuthorizationStatus::Authorized:
        getPhotoAlbumArray();
        break;
    case platform::AuthorizationStatus::NotDetermined:
        platform::PhotoLibrary::requestAuthorization(owner(), [this](platform::AuthorizationStatus status) {
            if (status == platform::AuthorizationStatus::Authorized) {
                getPhotoAlbumArray();
            }
        });
        break;
    default:
        break;
    }
}

void KYPhotoPicker::showAccessTip(const QString& message) {
    auto alert = KYAlertController::alertControllerWithTitle(QString(), KYAlertControllerStyle::Alert);
    alert->setMessage(message);
    alert->addAction(KYAlertAction::actionWithTitle(kCancelTitle, KYAlertActionStyle::Cancel));
    // The settings action opens the system settings only when the platform allows it; the cancel
    // action just closes the alert.
    alert->addAction(KYAlertAction::actionWithTitle(kSettingsTitle, KYAlertActionStyle::Default, [](KYAlertAction&) {
        if (platform::PrivacyAccess::canOpenSettings()) {
            platform::PrivacyAccess::openSettings();
        }
    }));
    platform::ViewController::presentViewController(alert, true);
}

// Albums --------------------------------------------------------------------

platform::PhotoFetchOptions KYPhotoPicker::albumFetchOptions() const {
    platform::PhotoFetchOptions options;
    // Images are always listed, and videos only in photos-or-video mode. Newest first makes the
    // front asset of each fetch the newest.
    options.mediaTypes = {PhotoMediaType::Image};
    if (pickerType_ == KYPhotoPickerTypePhotosOrVideo) {
        options.mediaTypes.push_back(PhotoMediaType::Video);
    }
    options.newestFirst = true;
    return options;
}

void KYPhotoPicker::getPhotoAlbumArray() {
    // The library reads its folder off the main thread; the albums and the
    // grid appear once it has.
    libraryPending_ = true;
    platform::PhotoLibrary::shared().load(owner(), [this] { showAlbums(); });
}

void KYPhotoPicker::showAlbums() {
    // Rebuilds the albums from scratch. Clearing coverRequests_ drops the previous pass's cover
    // requests.
    libraryPending_ = false;
    albums_.clear();
    currentAlbum_.reset();
    coverRequests_.clear();
    auto& library = platform::PhotoLibrary::shared();
    for (const auto& collection : library.smartAlbums()) {
        handleAlbum(collection);
    }
    for (const auto& collection : library.userAlbums()) {
        handleAlbum(collection);
    }
    if (currentAlbum_) {
        // The user library album (all items) leads the list and is the first one opened.
        albums_.insert(albums_.begin(), *currentAlbum_);
    }
    if (!albums_.empty()) {
        getPhotosFromModel(albums_.front());
    }
    // Set after loading too, so viewDidAppear no longer shows the denied tip.
    albumInited_ = true;
}

void KYPhotoPicker::handleAlbum(const platform::PhotoCollection& collection) {
    using Subtype = platform::PhotoCollectionSubtype;
    // Hidden and recently deleted albums are never listed, and neither is any album with no items
    // of the listed media types.
    if (collection.subtype == Subtype::SmartAlbumAllHidden
        || collection.subtype == Subtype::SmartAlbumRecentlyDeleted) {
        return;
    }
    auto& library = platform::PhotoLibrary::shared();
    const auto assets = library.fetchAssets(collection, albumFetchOptions());
    if (assets.empty()) {
        return;
    }
    KYPhotoPickerAlbumModel album;
    album.collection = collection;
    album.title = collection.localizedTitle;
    album.count = assets.size();
    // The cover is the album's newest asset among those the mode lists (a
    // video never stands for an album of photos), as the grid shows first.
    const double side = Look::kAlbumCoverSide * UIImageKYAdditions::screenScaleOf(*view());
    // The cover callback finds its album by collection, not by row, because rows can change before
    // it arrives.
    coverRequests_.push_back(library.requestImage(
        assets.front(), KYPhotoPickerModel::pixelSize(QSizeF(side, side)), platform::PhotoContentMode::AspectFill,
        owner(), [this, collection](QImage cover) { setAlbumCover(collection, std::move(cover)); }));
    if (collection.subtype == Subtype::SmartAlbumUserLibrary) {
        // The user library is held aside here and put at the front by showAlbums.
        currentAlbum_ = album;
        return;
    }
    albums_.push_back(std::move(album));
}

void KYPhotoPicker::setAlbumCover(const platform::PhotoCollection& collection, QImage cover) {
    // A cover that could not be made is ignored, so the album keeps no cover.
    if (cover.isNull()) {
        return;
    }
    const Image image(std::move(cover), 1);
    // currentAlbum_ holds a copy of an album, so it is updated apart from albums_.
    if (currentAlbum_ && currentAlbum_->collection == collection) {
        currentAlbum_->cover = image;
    }
    for (size_t row = 0; row < albums_.size(); ++row) {
        if (albums_[row].collection != collection) {
            continue;
        }
        albums_[row].cover = image;
        // Cells are refreshed only while the list is on screen; a hidden list gets the cover from
        // albums_ when it reloads.
        if (!tableView_ || !tableView_->superview()) {
            continue;
        }
        const platform::IndexPath path{0, int(row)};
        if (auto cell = std::dynamic_pointer_cast<KYPhotoPickerAlbumCell>(tableView_->cellForRowAtIndexPath(path))) {
            cell->setAlbum(albums_[row]);
        }
    }
}

void KYPhotoPicker::getPhotosFromModel(const KYPhotoPickerAlbumModel& album) {
    // assets_ is replaced, so every per-index store and request from the previous album is
    // cleared. Grid indexes now point at different assets.
    currentAlbum_ = album;
    setTitleText(album.title);
    assets_ = platform::PhotoLibrary::shared().fetchAssets(album.collection, albumFetchOptions());
    assetImages_.clear();
    topImages_.clear();
    thumbnailRequests_.clear();
    // Thumbnails are made ahead, so that a cell's request is a cache read.
    platform::PhotoLibrary::shared().prepareThumbnails(assets_, thumbnailPixelSize(),
                                                       platform::PhotoContentMode::AspectFill);
    closeList();
    collectionView()->reloadData();
    // Scroll tracking restarts as if moving down, so the first prefetch looks below the top
    // screen.
    lastGridOffset_ = collectionView_->contentOffset().y();
    gridMovingDown_ = true;
    prefetchThumbnails();
}

void KYPhotoPicker::titleButtonClick() {
    // The tag, not the table's position, decides whether a tap opens or closes the list.
    if (titleButton()->tag() == kTitleClosedTag) {
        showList();
    } else {
        closeList();
    }
}

void KYPhotoPicker::showList() {
    view()->addSubview(bgCoverView());
    view()->addSubview(tableView());
    tableView_->reloadData();
    titleButton()->setImage(Image::named(Look::kIconPhotoUp));
    // The open tag is set before the slide, so a close that started earlier sees it and keeps the
    // views.
    titleButton_->setTag(kTitleOpenTag);
    platform::Animator::animate(Look::kListAnimationDuration, [this] {
        bgCoverView_->setAlpha(Look::kCoverOpenAlpha);
        tableView_->setFrame(albumListFrame(view()->bounds().size(), true));
    });
}

void KYPhotoPicker::closeList() {
    // The button goes back to closed even when the list was never shown; only the slide and the
    // removal need the table.
    titleButton()->setImage(Image::named(Look::kIconPhotoDown));
    titleButton_->setTag(kTitleClosedTag);
    if (!tableView_ || !tableView_->superview()) {
        return;
    }
    platform::Animator::animate(
        Look::kListAnimationDuration,
        [this] {
            bgCoverView_->setAlpha(0);
            tableView_->setFrame(albumListFrame(view()->bounds().size(), false));
        },
        platform::guarded(owner(), [this](bool) {
            // Opened again meanwhile: it stays.
            if (isAlbumListOpen()) {
                return;
            }
            // Removed only after the slide out, and only if no open happened during it.
            tableView_->removeFromSuperview();
            bgCoverView_->removeFromSuperview();
        }));
}

int KYPhotoPicker::numberOfRowsInSection(platform::TableView&, int) {
    return int(albums_.size());
}

std::shared_ptr<platform::TableViewCell> KYPhotoPicker::cellForRowAtIndexPath(platform::TableView& table,
                                                                              const platform::IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<KYPhotoPickerAlbumCell>(
        table.dequeueReusableCellWithIdentifier(kAlbumCellIdentifier));
    if (!cell) {
        cell = std::make_shared<KYPhotoPickerAlbumCell>(kAlbumCellIdentifier);
    }
    cell->setAlbum(albums_.at(size_t(indexPath.row)));
    return cell;
}

void KYPhotoPicker::didSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& indexPath) {
    table.animateDeselectRowAtIndexPath(indexPath);
    selectAlbumRow(indexPath.row);
}

void KYPhotoPicker::selectAlbumRow(int row) {
    // Ignores rows outside the current album list.
    if (row < 0 || size_t(row) >= albums_.size()) {
        return;
    }
    const KYPhotoPickerAlbumModel album = albums_[size_t(row)];
    getPhotosFromModel(album);
    // Selected indexes point into the old album's assets, so multi-select modes start over. Clip
    // mode keeps no selection.
    if (pickerType_ != KYPhotoPickerTypeSingleImageClip) {
        selectedIndexArray_.clear();
        resetSendImageButton();
    }
    collectionView()->setContentOffset(QPointF(0, 0));
}

void KYPhotoPicker::didReceiveMemoryWarning() {
    // Only stored thumbnails are dropped. Requests still running stay, and their results fill the
    // stores again.
    assetImages_.clear();
    topImages_.clear();
}

// Grid ----------------------------------------------------------------------

int KYPhotoPicker::numberOfItemsInSection(platform::CollectionView&, int) {
    if (libraryPending_) {
        return 0; // the grid appears whole once the library has been read
    }
    // The extra item is the camera cell at item 0, so asset i is grid item i + 1.
    return int(assets_.size()) + 1;
}

Image KYPhotoPicker::thumbnailForIndex(qint64 index) {
    // Only ever from memory: the grid draws while it scrolls, and a file
    // read or a decode here would hold up the frame. A row whose picture
    // is not in yet shows its empty square and gets the picture later.
    if (const Image* kept = keptThumbnail(index)) {
        return *kept;
    }
    // requestThumbnails skips indexes already in flight, so redrawing the same cell asks only
    // once.
    requestThumbnails({index});
    return {};
}

const Image* KYPhotoPicker::keptThumbnail(qint64 index) {
    // Looks in the top store first, then in the bounded cache. The pointer is valid only until
    // either store changes.
    if (auto top = topImages_.find(index); top != topImages_.end()) {
        return &top->second;
    }
    return assetImages_.find(index);
}

bool KYPhotoPicker::isNearTheTop(qint64 index) {
    const auto& grid = *collectionView();
    // The area runs from the top of the content, not from the visible area, and is kKeptTopScreens
    // screens high.
    const QRectF top(0, 0, grid.bounds().width(), grid.bounds().height() * kKeptTopScreens);
    const std::vector<int> items = grid.layout().itemsIn(top);
    // Grid item i shows asset i - 1 (the camera comes first).
    return !items.empty() && index < items.back();
}

void KYPhotoPicker::requestThumbnails(const std::vector<qint64>& indexes) {
    std::vector<qint64> asked;
    for (const qint64 index : indexes) {
        if (!thumbnailRequests_.count(index)) {
            asked.push_back(index);
        }
    }
    // A row's worth a piece: a pass that asks for many at once (the first
    // screens, a turn, a jump, the rows further ahead) has the rows it asked
    // for first back while the others are still being read, on as many
    // threads as are free, instead of every row waiting for the pass's last
    // picture.
    for (size_t from = 0; from < asked.size(); from += Look::kGridColumns) {
        const std::vector<qint64> piece(asked.begin() + qsizetype(from),
                                        asked.begin() + qsizetype(std::min(asked.size(), from + Look::kGridColumns)));
        std::vector<PhotoAsset> assets;
        std::vector<QString> identifiers;
        for (const qint64 index : piece) {
            assets.push_back(assets_.at(size_t(index)));
            identifiers.push_back(assets.back().localIdentifier);
        }
        std::vector<platform::Subscription> requests = platform::PhotoLibrary::shared().requestImages(
            std::move(assets), thumbnailPixelSize(), platform::PhotoContentMode::AspectFill, owner(),
            [this, piece, identifiers = std::move(identifiers)](std::vector<std::optional<QImage>> thumbnails) {
                for (size_t i = 0; i < piece.size(); ++i) {
                    if (thumbnails[i]) { // else given up since
                        thumbnailArrived(piece[i], identifiers[i], std::move(*thumbnails[i]));
                    }
                }
            });
        for (size_t i = 0; i < piece.size(); ++i) {
            thumbnailRequests_[piece[i]] = std::move(requests[i]);
        }
    }
}

void KYPhotoPicker::thumbnailArrived(qint64 index, const QString& identifier, QImage picture) {
    // The request ends first, so the index can be asked for again later, even when this result is
    // then dropped.
    thumbnailRequests_.erase(index);
    if (index < 0 || size_t(index) >= assets_.size() || assets_[size_t(index)].localIdentifier != identifier) {
        return; // another album since
    }
    // A picture that cannot be made is kept as none, so it is not asked
    // for again at every pass of its row.
    const Image thumbnail = picture.isNull() ? Image() : Image(std::move(picture), 1);
    if (isNearTheTop(index)) {
        topImages_[index] = thumbnail;
    } else {
        // The thumbnails the memory lets go of are not freed here: the
        // library reads the next ones into their memory.
        std::vector<Image> letGo;
        // The cache counts the bitmap's bytes, and eviction may push out older thumbnails into
        // letGo.
        assetImages_.insert(index, thumbnail, thumbnail.bitmap().sizeInBytes(), &letGo);
        for (const Image& gone : letGo) {
            platform::PhotoLibrary::shared().recycle(gone.bitmap());
        }
    }
    // The cell that asked may show another asset by now.
    auto cell = std::dynamic_pointer_cast<KYPhotoPickerCollectionCell>(
        collectionView()->cellForItemAtIndexPath(platform::IndexPath{0, int(index) + 1}));
    if (cell && cell->model().index == index) {
        cell->setThumbnail(thumbnail);
    }
}

void KYPhotoPicker::prefetchThumbnails() {
    auto& grid = *collectionView();
    if (grid.numberOfItemsInSection(0) <= 1) { // lays the grid out if it was reloaded
        return;
    }
    const QRectF shown = grid.bounds();
    // For a view 800 high moving down with rows 125 apart, this asks for y − 125 through y + 800 +
    // 2400.
    const double ahead = shown.height() * kPrefetchScreensAhead;
    const double behind = gridItemSide(grid.bounds().width()) + Look::kGridSpacing;
    const QRectF wanted = gridMovingDown_ ? shown.adjusted(0, -behind, 0, ahead) : shown.adjusted(0, -ahead, 0, behind);
    std::vector<int> items = grid.layout().itemsIn(wanted);
    // Grid item i shows asset i - 1 (the camera comes first).
    const qint64 first = items.empty() ? 0 : items.front() - 1;
    const qint64 last = items.empty() ? -1 : items.back() - 1;
    // Rows a fling went past are not waited for: their requests end (one
    // being decoded already finishes unheard).
    std::erase_if(thumbnailRequests_,
                  [&](const auto& request) { return request.first < first || request.first > last; });
    // In the direction of travel, so those needed first are asked first:
    // the background takes them in that order.
    if (!gridMovingDown_) {
        std::reverse(items.begin(), items.end());
    }
    // The rows on screen and a screen ahead are asked for at once. While
    // the background keeps up, those further ahead wait until several rows
    // of them are missing: a drag then hands the background work every few
    // rows instead of at every row, and each time costs the interface
    // thread wake-ups of other threads, which may take its core for a
    // moment. Behind (rows that come in soon still being read, as when the
    // pictures are made from the photos themselves), they are asked for at
    // once.
    const QRectF soon =
        gridMovingDown_ ? shown.adjusted(0, -behind, 0, shown.height()) : shown.adjusted(0, -shown.height(), 0, behind);
    const std::vector<int> soonItems = grid.layout().itemsIn(soon);
    const auto isSoon = [&](int item) {
        return !soonItems.empty() && item >= soonItems.front() && item <= soonItems.back();
    };
    // Finds the first request still running at or after the first asset of the soon area. If it
    // lies within that area, soon rows are still waiting, so the background is behind.
    const auto firstAsked =
        soonItems.empty() ? thumbnailRequests_.end() : thumbnailRequests_.lower_bound(qint64(soonItems.front()) - 1);
    const bool keepingUp = firstAsked == thumbnailRequests_.end() || !isSoon(int(firstAsked->first) + 1);
    std::vector<qint64> missingSoon;
    std::vector<qint64> missingLater;
    for (int item : items) {
        const qint64 index = item - 1;
        // Skips the camera item, indexes past the album, thumbnails already stored and those
        // already requested.
        if (index >= 0 && size_t(index) < assets_.size() && !topImages_.count(index) && !assetImages_.contains(index)
            && !thumbnailRequests_.count(index)) {
            (isSoon(item) ? missingSoon : missingLater).push_back(index);
        }
    }
    requestThumbnails(missingSoon);
    // Later rows wait until kPrefetchRowsAtOnce rows of them are missing (four rows of
    // kGridColumns), unless the background is behind.
    if (!keepingUp || missingLater.size() >= size_t(Look::kGridColumns * kPrefetchRowsAtOnce)) {
        requestThumbnails(missingLater);
    }
}

std::shared_ptr<platform::CollectionViewCell>
KYPhotoPicker::cellForItemAtIndexPath(platform::CollectionView& grid, const platform::IndexPath& indexPath) {
    auto cell = std::static_pointer_cast<KYPhotoPickerCollectionCell>(
        grid.dequeueReusableCell(KYPhotoPickerCollectionCell::kReuseIdentifier, indexPath));
    KYPhotoPickerCollectionCellModel model;
    if (indexPath.row == 0) {
        model.index = -1;
        // The camera cell shows the video icon in the videos album, and carries index −1 so a tap
        // on it means the camera.
        const bool videos =
            currentAlbum_ && currentAlbum_->collection.subtype == platform::PhotoCollectionSubtype::SmartAlbumVideos;
        model.image = Image::named(videos ? Look::kIconVideo : Look::kIconCamera);
        model.multiSelect = false;
    } else {
        const qint64 index = indexPath.row - 1;
        const PhotoAsset& asset = assets_.at(size_t(index));
        model.index = index;
        model.image = thumbnailForIndex(index);
        // Only the non-clip modes show selection marks.
        model.multiSelect = pickerType_ != KYPhotoPickerTypeSingleImageClip;
        model.imageSelected =
            std::find(selectedIndexArray_.begin(), selectedIndexArray_.end(), index) != selectedIndexArray_.end();
        model.isVideo = asset.mediaType == PhotoMediaType::Video;
        if (model.isVideo) {
            // A video's duration is shown rounded to whole seconds.
            model.videoDuration = Rules::roundedSeconds(asset.duration);
        }
    }
    cell->setModel(std::move(model));
    // The select delegate is set again each time, because reused cells come from the shared pool.
    cell->setSelectDelegate(std::dynamic_pointer_cast<KYPhotoPickerCollectionCellDelegate>(shared_from_this()));
    return cell;
}

void KYPhotoPicker::scrollViewDidScroll(platform::ScrollView& scrollView) {
    // The picker is also the album table's delegate, so scrolls of that table are ignored here.
    if (&scrollView != collectionView_.get()) {
        return;
    }
    const double offset = scrollView.contentOffset().y();
    // An offset that did not change keeps the last direction.
    if (offset != lastGridOffset_) {
        gridMovingDown_ = offset > lastGridOffset_;
        lastGridOffset_ = offset;
    }
    prefetchThumbnails();
}

void KYPhotoPicker::KYPhotoPickerCollectionCellWasTapped(KYPhotoPickerCollectionCell&, qint64 index) {
    if (locked_) {
        return;
    }
    // A negative index is the camera cell.
    if (index < 0) {
        loadFromCamera();
        return;
    }
    if (pickerType_ == KYPhotoPickerTypeSingleImageClip) {
        goClipImageWithIndex(index);
        return;
    }
    // The preview gets the picker as both data source and delegate, so it reads the same assets
    // and selection as the grid.
    auto preview = std::make_shared<KYPhotoPickerPreviewController>();
    preview->setCurrentIndex(quint64(index));
    auto self = std::dynamic_pointer_cast<KYPhotoPicker>(shared_from_this());
    preview->setDelegate(std::static_pointer_cast<KYPhotoPickerPreviewControllerDelegate>(self));
    preview->setDataSource(std::static_pointer_cast<KYPhotoPickerPreviewControllerDataSource>(self));
    if (auto navigation = navigationController()) {
        navigation->push(preview, true);
    }
}

bool KYPhotoPicker::isVideo(qint64 index) const {
    // An index outside the current assets counts as a photo, with duration 0.
    return index >= 0 && size_t(index) < assets_.size() && assets_[size_t(index)].mediaType == PhotoMediaType::Video;
}

double KYPhotoPicker::durationOf(qint64 index) const {
    return index >= 0 && size_t(index) < assets_.size() ? assets_[size_t(index)].duration : 0;
}

bool KYPhotoPicker::KYPhotoPickerCollectionCellShouldSelectItemAtIndex(KYPhotoPickerCollectionCell&, qint64 index) {
    // The rules judge the new item against the most recently selected one.
    std::optional<Rules::Item> last;
    if (!selectedIndexArray_.empty()) {
        last = Rules::Item{isVideo(selectedIndexArray_.back()), durationOf(selectedIndexArray_.back())};
    }
    const auto verdict = Rules::check({isVideo(index), durationOf(index)}, last, selectedIndexArray_.size(),
                                      maxMultiSelectPhotos_, Rules::kMaxVideoDuration);
    if (verdict.replacesLast) {
        // The rules can replace the last selection; it is removed here, and DidSelect then adds
        // the new one.
        selectedIndexArray_.pop_back();
    }
    // A full selection is refused silently here; the cell then asks for
    // the limit's tip, which shows only when no other tip is up.
    if (!verdict.allowed && verdict.tip != Rules::fullTip(maxMultiSelectPhotos_)) {
        showTips(verdict.tip);
    }
    return verdict.allowed;
}

void KYPhotoPicker::KYPhotoPickerCollectionCellCouldNotSelectItemAtIndex(KYPhotoPickerCollectionCell&, qint64) {
    showTips(Rules::fullTip(maxMultiSelectPhotos_));
}

void KYPhotoPicker::KYPhotoPickerCollectionCellDidSelectItemAtIndex(KYPhotoPickerCollectionCell&, qint64 index,
                                                                    bool selected) {
    // Removing before adding keeps each index once, and selecting it again moves it to the end.
    selectedIndexArray_.erase(std::remove(selectedIndexArray_.begin(), selectedIndexArray_.end(), index),
                              selectedIndexArray_.end());
    if (selected) {
        selectedIndexArray_.push_back(index);
    }
    // The whole grid reloads so that every visible cell's selection mark matches the array.
    collectionView()->reloadData();
    resetSendImageButton();
}

void KYPhotoPicker::resetSendImageButton() {
    auto label = sendLabel();
    // With nothing selected, the badge hides and sending is disabled.
    if (selectedIndexArray_.empty()) {
        label->setHidden(true);
        sendItem()->setEnabled(false);
        sendButton()->setEnabled(false);
        return;
    }
    label->setHidden(false);
    label->setText(QString::number(selectedIndexArray_.size()));
    sendItem()->setEnabled(true);
    sendButton()->setEnabled(true);
    // The badge jumps to kBadgePopScale without animation, then shrinks back to normal size over
    // kBadgePopDuration.
    platform::Animator::performWithoutAnimation(
        [&] { label->setTransform(QTransform::fromScale(Look::kBadgePopScale, Look::kBadgePopScale)); });
    platform::Animator::animate(Look::kBadgePopDuration, [label] { label->setTransform(QTransform()); });
}

bool KYPhotoPicker::isAlertShowing() const {
    auto navigation = navigationController();
    // Looks at what the navigation controller presents, or the picker itself when it has none; any
    // presented controller counts as an alert.
    const platform::ViewController* base = navigation ? static_cast<const platform::ViewController*>(navigation.get())
                                                      : static_cast<const platform::ViewController*>(this);
    return base->presentedViewController() != nullptr;
}

void KYPhotoPicker::showTips(const QString& tip) {
    // An empty tip, or any controller already presented, shows nothing, so tips never stack.
    if (tip.isEmpty() || isAlertShowing()) {
        return;
    }
    auto alert = KYAlertController::alertControllerWithTitle(QString(), KYAlertControllerStyle::Alert);
    alert->setMessage(tip);
    platform::ViewController::presentViewController(alert, true);
}

// Preview -------------------------------------------------------------------

std::vector<PhotoAsset> KYPhotoPicker::assetsForKYPhotoPickerPreviewController(KYPhotoPickerPreviewController&) {
    // The preview gets a copy of the asset list; its indexes match the grid's asset indexes.
    return assets_;
}

std::vector<qint64> KYPhotoPicker::selectedIndexForKYImagePreviewController(KYPhotoPickerPreviewController&) {
    return selectedIndexArray_;
}

quint64 KYPhotoPicker::maxSelectNumberForKYImagePreviewController(KYPhotoPickerPreviewController&) {
    return maxMultiSelectPhotos_;
}

std::optional<quint64>
KYPhotoPicker::maxVideoDurationForKYPhotoPickerPreviewController(KYPhotoPickerPreviewController&) {
    // The preview uses the same video length limit as the grid's selection rules.
    return Rules::kMaxVideoDuration;
}

void KYPhotoPicker::KYPhotoPickerPreviewControllerSelectedIndexDidChange(KYPhotoPickerPreviewController&,
                                                                         const std::vector<qint64>& selection) {
    // The preview's selection replaces the picker's whole, order included.
    selectedIndexArray_ = selection;
    collectionView()->reloadData();
    resetSendImageButton();
}

void KYPhotoPicker::KYPhotoPickerPreviewControllerSendButtonDidClick(KYPhotoPickerPreviewController&,
                                                                     const std::vector<qint64>&) {
    sendData();
}

// Camera --------------------------------------------------------------------

void KYPhotoPicker::loadFromCamera() {
    // Availability is checked first. A missing camera reports kCameraFailed; otherwise
    // authorization decides between the tip, asking for access, and opening the camera.
    platform::Camera::checkAvailable(owner(), [this](bool available) {
        if (!available) {
            KYOutcome::error(kCameraFailed).show(*this);
            return;
        }
        switch (platform::Camera::authorizationStatus()) {
        case platform::AuthorizationStatus::Restricted:
        case platform::AuthorizationStatus::Denied:
            showAccessTip(kCameraDeniedTip);
            break;
        case platform::AuthorizationStatus::NotDetermined:
            platform::Camera::requestAccess(owner(), [this](platform::AuthorizationStatus status) {
                if (status == platform::AuthorizationStatus::Authorized) {
                    openCamera();
                }
            });
            break;
        case platform::AuthorizationStatus::Authorized:
            openCamera();
            break;
        }
    });
}

void KYPhotoPicker::openCamera() {
    platform::CameraMode mode = platform::CameraMode::Photo;
    // The camera records video only in photos-or-video mode while the videos album is open;
    // otherwise it takes photos.
    if (pickerType_ == KYPhotoPickerTypePhotosOrVideo && currentAlbum_
        && currentAlbum_->collection.subtype == platform::PhotoCollectionSubtype::SmartAlbumVideos) {
        mode = platform::CameraMode::Video;
    }
    auto capture = platform::Camera::capture(mode);
    // A failed capture reports kCameraFailed and does nothing else.
    if (!capture.ok()) {
        KYOutcome::error(kCameraFailed).show(*this);
        return;
    }
    cameraDidCapture(capture.value());
}

void KYPhotoPicker::cameraDidCapture(const platform::CameraCapture& capture) {
    if (capture.kind == platform::CameraCapture::Kind::Movie) {
        // A movie is dropped unless the mode takes videos.
        if (pickerType_ == KYPhotoPickerTypePhotosOrVideo) {
            sendCameraMovie(capture.movieFile);
        }
        return;
    }
    // A photo goes to the clip editor in clip mode and is sent straight away in the other modes.
    const Image photo(capture.image, 1);
    if (pickerType_ == KYPhotoPickerTypeSingleImageClip) {
        goClipImage(photo);
        return;
    }
    sendCameraPhoto(photo);
}

// Editor --------------------------------------------------------------------

void KYPhotoPicker::goClipImageWithIndex(qint64 index) {
    // The editor gets the clip size and maximum width, and the library asset to load.
    auto editor = std::make_shared<KYPhotoPickerImageHandlerController>(clipSize_);
    editor->setDelegate(std::dynamic_pointer_cast<KYPhotoPickerImageHandlerControllerDelegate>(shared_from_this()));
    editor->setMaxWidth(maxWidth_);
    editor->setImageAsset(assets_.at(size_t(index)));
    if (auto navigation = navigationController()) {
        navigation->push(editor, true);
    }
}

void KYPhotoPicker::goClipImage(const Image& image) {
    auto editor = std::make_shared<KYPhotoPickerImageHandlerController>(clipSize_);
    editor->setDelegate(std::dynamic_pointer_cast<KYPhotoPickerImageHandlerControllerDelegate>(shared_from_this()));
    editor->setMaxWidth(maxWidth_);
    editor->setImage(image);
    if (auto navigation = navigationController()) {
        navigation->push(editor, true);
    }
}

void KYPhotoPicker::KYPhotoPickerImageHandlerControllerDidSelectImage(KYPhotoPickerImageHandlerController&,
                                                                      const Image& image) {
    // Without a delegate, the picker stays open and the edited picture goes nowhere.
    if (!delegate_.lock()) {
        return;
    }
    auto self = std::static_pointer_cast<KYPhotoPicker>(shared_from_this());
    // The picker is held until the dismissal finishes; the delegate hears of the picture only
    // then, if it still exists.
    dismissViewController(true, [self, image] {
        if (auto delegate = self->delegate_.lock()) {
            delegate->KYPhotoPickerDidClipImage(*self, image);
        }
    });
}

// Bar actions ---------------------------------------------------------------

void KYPhotoPicker::cancelClick() {
    // Cancelling only dismisses; the delegate is not told.
    dismissViewController(true);
}

void KYPhotoPicker::skip() {
    // Skipping tells the delegate and leaves dismissing the picker to it.
    if (auto delegate = delegate_.lock()) {
        delegate->KYPhotoPickerClickSkip(*this);
    }
}

void KYPhotoPicker::sendButtonClick() {
    sendData();
}
