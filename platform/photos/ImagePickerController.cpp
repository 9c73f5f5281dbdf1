/*
 * Shows the system image picker as a navigation stack. For the photo library, the Grid lists the
 * pictures that assets() fetches and calls pickAsset() when a cell is tapped; pickAsset() reads
 * the full picture off the main thread and passes it to finish(). For the camera, the picker takes
 * one synchronous capture from Camera the first time it appears, and passes the result to finish()
 * as well. finish() reports to the weakly held delegate: a null picture counts as a cancel, and
 * otherwise the delegate gets the picture, plus its centred square when editing is allowed.
 */
#include "platform/photos/ImagePickerController.h"

#include "platform/photos/Camera.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/gestures/TapGestureRecognizer.h"
#include "platform/toolkit/navigation/NavigationItem.h"
#include "platform/toolkit/scroll/CollectionView.h"
#include "platform/toolkit/scroll/CollectionViewCell.h"

#include <algorithm>
#include <map>
#include <cmath>

namespace platform {

namespace {

// The cell factory and cellForItemAtIndexPath share this identifier and tag, so a reused cell's
// image view can be found again with viewWithTag.
const QString kCellIdentifier = QStringLiteral("asset");
constexpr int kImageViewTag = 1;

} // namespace

// The grid of the library's pictures.
class ImagePickerController::Grid : public ViewController,
                                    public CollectionViewDataSource,
                                    public CollectionViewDelegate {
public:
    // The picker owns the grid through its view controllers, so the grid holds it only weakly;
    // every callback checks that the picker is still alive.
    explicit Grid(std::weak_ptr<ImagePickerController> picker) : picker_(std::move(picker)) {}

    void viewDidLoad() override {
        setTitle(kTitle);
        // The cancel button holds the picker weakly, so tapping it after the picker is gone does
        // nothing.
        navigationItem().setLeftBarButtonItem(BarButtonItem::withTitle(kCancelTitle, [weak = picker_](BarButtonItem&) {
            if (auto picker = weak.lock()) {
                picker->cancel();
            }
        }));
        collection_ = View::create<CollectionView>(view()->bounds());
        collection_->registerCellFactory(kCellIdentifier, [] {
            auto cell = View::create<CollectionViewCell>();
            auto image = View::create<ImageView>();
            image->setTag(kImageViewTag);
            image->setContentMode(ContentMode::ScaleAspectFill);
            image->setClipsToBounds(true);
            cell->contentView()->addSubview(image);
            return cell;
        });
        // The aliasing constructor points at the grid's data-source and delegate bases while
        // sharing ownership with the grid itself.
        collection_->setDataSource(std::shared_ptr<CollectionViewDataSource>(shared_from_this(), this));
        collection_->setDelegate(std::shared_ptr<CollectionViewDelegate>(shared_from_this(), this));
        view()->addSubview(collection_);
        // The library reads its folder off the main thread; the grid fills
        // once it has.
        PhotoLibrary::shared().load(lifetime_.owner(), [this] { collection_->reloadData(); });
    }

    void viewDidLayoutSubviews() override {
        collection_->setFrame(view()->bounds());
        CollectionViewFlowLayout layout;
        // Three spacings separate four columns. For example, a width of 375 gives floor((375 - 6)
        // / 4) = 92, so each square cell is 92 by 92.
        const double side = std::floor((view()->bounds().width() - (kColumns - 1) * kSpacing) / kColumns);
        layout.itemSize = QSizeF(side, side);
        layout.minimumInteritemSpacing = kSpacing;
        layout.minimumLineSpacing = kSpacing;
        collection_->setLayout(layout);
    }

    // CollectionViewDataSource:
    int numberOfItemsInSection(CollectionView&, int) override {
        auto picker = picker_.lock();
        // This is zero until the library is loaded, because assets() returns an empty list before
        // then, and also once the picker is gone.
        return picker ? int(picker->assets().size()) : 0;
    }
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView& view,
                                                               const IndexPath& indexPath) override {
        auto cell = view.dequeueReusableCell(kCellIdentifier, indexPath);
        auto picker = picker_.lock();
        auto image = std::dynamic_pointer_cast<ImageView>(cell->contentView()->viewWithTag(kImageViewTag));
        // A cell is returned bare when its image view or the picker is missing, or when the row
        // lies past the current asset list.
        if (!picker || !image || indexPath.row >= int(picker->assets().size())) {
            return cell;
        }
        const QSizeF size = view.layout().itemSize;
        image->setFrame(QRectF(QPointF(), size));
        // The reused cell is cleared first, so it does not show its previous asset while the new
        // picture loads.
        image->setImage(Image());
        // Pixels are requested at twice the cell's size, and the Image is tagged with the same
        // scale, so a 92-point cell asks for 184 by 184 pixels.
        const double scale = 2;
        const PhotoAsset& asset = picker->assets()[indexPath.row];
        // Read off the main thread, and shown only if the cell still shows
        // that asset when it comes; a reused cell's earlier request ends.
        requests_[cell.get()] = PhotoLibrary::shared().requestImage(
            asset, QSize(int(size.width() * scale), int(size.height() * scale)), PhotoContentMode::AspectFill,
            lifetime_.owner(),
            [this, weakCell = std::weak_ptr<CollectionViewCell>(cell), weakImage = std::weak_ptr<ImageView>(image),
             identifier = asset.localIdentifier, scale](QImage picture) {
                auto shown = weakCell.lock();
                auto imageView = weakImage.lock();
                auto picker = picker_.lock();
                if (!shown || !imageView || !picker) {
                    return;
                }
                // An answered request drops its entry; replacing an entry, as the assignment above
                // does for a reused cell, also ends the earlier request.
                requests_.erase(shown.get());
                const auto path = collection_->indexPathForCell(*shown);
                // The identifier check stops a late answer from filling a cell that has since been
                // reused for another row.
                if (path && path->row < int(picker->assets().size())
                    && picker->assets()[size_t(path->row)].localIdentifier == identifier) {
                    imageView->setImage(Image(std::move(picture), scale));
                }
            });
        // One tap recognizer per cell, asking at tap time which item it shows.
        if (cell->gestureRecognizers().empty()) {
            auto tap = std::make_shared<TapGestureRecognizer>();
            tap->addTarget(cell, [weak = std::weak_ptr<CollectionView>(collection_),
                                  cellWeak = std::weak_ptr<CollectionViewCell>(cell),
                                  pickerWeak = picker_](GestureRecognizer&) {
                auto collection = weak.lock();
                auto tapped = cellWeak.lock();
                auto picker = pickerWeak.lock();
                if (!collection || !tapped || !picker) {
                    return;
                }
                if (const auto path = collection->indexPathForCell(*tapped)) {
                    // The row is looked up at tap time, so a reused cell picks whatever asset it
                    // shows now.
                    picker->pickAsset(path->row);
                }
            });
            cell->addGestureRecognizer(tap);
        }
        return cell;
    }

private:
    std::weak_ptr<ImagePickerController> picker_;
    std::shared_ptr<CollectionView> collection_;
    // One picture request per cell.
    std::map<const CollectionViewCell*, Subscription> requests_;
    // Last, so it ends first.
    Lifetime lifetime_;
};

// The photo library source gets the grid as its root. The camera source gets an empty root view
// controller, because its capture happens in viewDidAppear.
std::shared_ptr<ImagePickerController> ImagePickerController::create(ImagePickerSourceType source) {
    auto picker = std::make_shared<ImagePickerController>(source);
    if (source == ImagePickerSourceType::PhotoLibrary) {
        picker->setViewControllers({std::make_shared<Grid>(picker)}, false);
    } else {
        picker->setViewControllers({std::make_shared<ViewController>()}, false);
    }
    return picker;
}

ImagePickerController::ImagePickerController(ImagePickerSourceType source) : source_(source) {}

ImagePickerController::~ImagePickerController() = default;

bool ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType source) {
    // The photo library is always reported available; the camera depends on
    // Camera::isAvailableNow().
    return source == ImagePickerSourceType::PhotoLibrary || Camera::isAvailableNow();
}

std::vector<QString> ImagePickerController::availableMediaTypes(ImagePickerSourceType source) {
    if (!isSourceTypeAvailable(source)) {
        return {};
    }
    // Either source offers both media types, although finish() hands back only images.
    return {kMediaTypeImage, kMediaTypeMovie};
}

// For a 400 by 300 picture, side is 300 and the copy starts at (50, 0).
QImage ImagePickerController::centredSquare(const QImage& image) {
    const int side = std::min(image.width(), image.height());
    return image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
}

const std::vector<PhotoAsset>& ImagePickerController::assets() {
    // The empty list is static, so the returned reference stays valid after the call.
    static const std::vector<PhotoAsset> none;
    PhotoLibrary& library = PhotoLibrary::shared();
    if (!library.isLoaded()) {
        return none;
    }
    // The list is fetched once, on the first call after the library has loaded; later calls return
    // the same cached list.
    if (!assets_) {
        PhotoFetchOptions options;
        options.mediaTypes = {PhotoMediaType::Image};
        assets_.emplace();
        // Only the camera-roll smart album fills the list, with images only. Without that album
        // the list stays empty.
        for (const PhotoCollection& album : library.smartAlbums()) {
            if (album.subtype == PhotoCollectionSubtype::SmartAlbumUserLibrary) {
                *assets_ = library.fetchAssets(album, options);
            }
        }
    }
    return *assets_;
}

void ImagePickerController::pickAsset(int index) {
    const auto& all = assets();
    if (index < 0 || index >= int(all.size())) {
        return;
    }
    // While a pick is still being read, further taps are ignored.
    if (picking_.active()) {
        return; // one pick at a time
    }
    // The picture is read whole (AspectFit at the library's maximum size). picking_ is released
    // before finish() runs, so a later tap can start another pick.
    picking_ = PhotoLibrary::shared().requestImage(all[index], PhotoLibrary::kMaximumSize, PhotoContentMode::AspectFit,
                                                   lifetime_.owner(), [this](QImage picture) {
                                                       picking_.release();
                                                       finish(picture);
                                                   });
}

void ImagePickerController::finish(const QImage& picture) {
    auto delegate = delegate_.lock();
    if (!delegate) {
        return;
    }
    // An unreadable library picture or a failed camera capture arrives here as a null image and is
    // reported as a cancel.
    if (picture.isNull()) {
        delegate->imagePickerDidCancel(*this);
        return;
    }
    ImagePickerResult result;
    result.mediaType = kMediaTypeImage;
    result.originalImage = Image(picture);
    if (allowsEditing_) {
        result.editedImage = Image(centredSquare(picture));
    }
    delegate->imagePickerDidFinishPicking(*this, result);
}

void ImagePickerController::cancel() {
    if (auto delegate = delegate_.lock()) {
        delegate->imagePickerDidCancel(*this);
    }
}

void ImagePickerController::viewDidAppear(bool animated) {
    NavigationController::viewDidAppear(animated);
    // Only the camera source captures, and only once, because viewDidAppear runs again each time
    // the picker reappears.
    if (source_ != ImagePickerSourceType::Camera || captured_) {
        return;
    }
    captured_ = true;
    const Result<CameraCapture> capture = Camera::capture(CameraMode::Photo);
    // A failed capture or a refused video becomes a null image, which finish() reports as a
    // cancel.
    finish(capture ? capture->image : QImage());
}

} // namespace platform
