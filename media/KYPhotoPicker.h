#pragma once

#include "media/KYPhotoPickerAlbumModel.h"
#include "media/KYPhotoPickerCollectionCell.h"
#include "media/KYPhotoPickerImageHandlerController.h"
#include "media/KYPhotoPickerPreviewController.h"
#include "media/KYPhotoPickerVideoModel.h"

#include "kit/KYViewController.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Lifetime.h"
#include "platform/foundation/LruCache.h"
#include "platform/photos/Camera.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/toolkit/scroll/CollectionView.h"
#include "platform/toolkit/scroll/TableView.h"

#include <QSizeF>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class KYPhotoPicker;

namespace platform {
class BarButtonItem;
class Button;
class Label;
} // namespace platform

enum KYPhotoPickerType : qint64 {
    KYPhotoPickerTypeSingleImageClip = 0, // one photo through the crop editor
    KYPhotoPickerTypeMultiplePhotos = 1,  // up to maxMultiSelectPhotos photos
    KYPhotoPickerTypePhotosOrVideo = 2,   // photos, or one short video as MPEG-4
};

// What the picker hands over, always after it has gone. Every method is
// optional.
class KYPhotoPickerDelegate {
public:
    virtual ~KYPhotoPickerDelegate() = default;
    // "跳过" (mode 0 with showSkip); the picker stays.
    virtual void KYPhotoPickerClickSkip(KYPhotoPicker&) {}
    virtual void KYPhotoPickerDidClipImage(KYPhotoPicker&, const platform::Image&) {}
    virtual void KYPhotoPickerDidSelectImages(KYPhotoPicker&, const std::vector<platform::Image>&) {}
    virtual void KYPhotoPickerDidSelectVideo(KYPhotoPicker&, const KYPhotoPickerVideoModel&) {}
};

// The app's own picker of photos and videos from the photo library and the
// camera: a drop-down list of albums as the title, a three-column grid of
// the album's assets headed by a camera tile, and the result handed to the
// delegate once the picker has dismissed itself. A screen makes it, sets
// itself as delegate and calls presentInViewController.
//
// Sending (images, the video export and its size question) is in
// KYPhotoPickerSending.cpp.
class KYPhotoPicker : public KYViewController,
                      public platform::CollectionViewDataSource,
                      public platform::CollectionViewDelegate,
                      public platform::TableViewDataSource,
                      public platform::TableViewDelegate,
                      public KYPhotoPickerCollectionCellDelegate,
                      public KYPhotoPickerImageHandlerControllerDelegate,
                      public KYPhotoPickerPreviewControllerDelegate,
                      public KYPhotoPickerPreviewControllerDataSource {
public:
    static constexpr double kDefaultQuality = 0.8;
    static constexpr quint64 kDefaultMaxWidth = 1242;
    static constexpr quint64 kDefaultMaxPhotos = 8;
    static constexpr int kLockIndicatorTag = 200;
    static constexpr int kLockCoverTag = 201;
    static constexpr int kTitleClosedTag = 1;
    static constexpr int kTitleOpenTag = 2;
    // What the grid's decoded thumbnails may take: some fifteen screens of
    // them at scale 2, seven at scale 3.
    static constexpr qint64 kThumbnailMemoryBytes = 32LL * 1024 * 1024;
    // Screens of thumbnails at the album's top kept in memory besides:
    // the grid opens there, and a jump to the top lands there.
    static constexpr double kKeptTopScreens = 2;

    // Texts.
    static inline const QString kCancelTitle = QStringLiteral("取消");
    static inline const QString kSkipTitle = QStringLiteral("跳过");
    static inline const QString kSendTitle = QStringLiteral("发送");
    static inline const QString kSettingsTitle = QStringLiteral("去设置");
    static inline const QString kLibraryDeniedTip = QStringLiteral("请在\"设置-隐私-照片\"中，允许彩云梯使用您的照片");
    static inline const QString kCameraDeniedTip = QStringLiteral("请在\"设置-隐私-相机\"中，允许彩云梯使用您的相机");
    static inline const QString kCameraFailed = QStringLiteral("相机初始化失败");
    static inline const QString kVideoFailed = QStringLiteral("视频转换失败");
    static inline const QString kPhotoFailed = QStringLiteral("图片读取失败");
    static inline const QString kSizeQuestion = QStringLiteral("视频压缩后文件大小为%1，确定要发送吗？");
    static inline const QString kAlbumRowFormat = QStringLiteral("%1（%2）");
    static inline const QString kAlbumCellIdentifier = QStringLiteral("PhotoAlbumDataCell");

    // A square clip (KYPhotoPickerLook::kDefaultClipSide).
    KYPhotoPicker();
    explicit KYPhotoPicker(const QSizeF& clipSize);
    ~KYPhotoPicker() override;

    std::shared_ptr<KYPhotoPickerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KYPhotoPickerDelegate> delegate) { delegate_ = std::move(delegate); }
    KYPhotoPickerType pickerType() const { return pickerType_; }
    void setPickerType(KYPhotoPickerType type) { pickerType_ = type; }
    double quality() const { return quality_; }
    // Above 1 reads as 1.
    void setQuality(double quality) { quality_ = quality > 1.0 ? 1.0 : quality; }
    quint64 maxWidth() const { return maxWidth_; }
    void setMaxWidth(quint64 width) { maxWidth_ = width; }
    quint64 maxMultiSelectPhotos() const { return maxMultiSelectPhotos_; }
    void setMaxMultiSelectPhotos(quint64 count) { maxMultiSelectPhotos_ = count; }
    bool showSkip() const { return showSkip_; }
    void setShowSkip(bool show) { showSkip_ = show; }
    QSizeF clipSize() const { return clipSize_; }
    void setClipSize(const QSizeF& size) { clipSize_ = size; }
    // Where exports go: the video tools' own folder unless set.
    QString videoOutputFolder() const { return videoOutputFolder_; }
    void setVideoOutputFolder(const QString& folder) { videoOutputFolder_ = folder; }

    // Wraps the picker in a navigation controller and presents that from
    // `presenter`, on the next turn of the main queue.
    void presentInViewController(const std::shared_ptr<platform::ViewController>& presenter);
    // The same from the key window's root screen.
    void show();

    // State.
    const std::vector<KYPhotoPickerAlbumModel>& albums() const { return albums_; }
    const std::optional<KYPhotoPickerAlbumModel>& currentAlbum() const { return currentAlbum_; }
    const std::vector<platform::PhotoAsset>& assets() const { return assets_; }
    const std::vector<qint64>& selectedIndexArray() const { return selectedIndexArray_; }
    bool albumInited() const { return albumInited_; }
    bool isLocked() const { return locked_; }
    bool isAlbumListOpen() const;
    // The grid's thumbnail size in pixels (made ahead by the library).
    QSize thumbnailPixelSize();

    // Views.
    const std::shared_ptr<platform::CollectionView>& collectionView();
    const std::shared_ptr<platform::TableView>& tableView();
    const std::shared_ptr<platform::Button>& titleButton();
    const std::shared_ptr<platform::View>& bgCoverView();
    const std::shared_ptr<platform::BarButtonItem>& sendItem();
    const std::shared_ptr<platform::Button>& sendButton();
    const std::shared_ptr<platform::Label>& sendLabel();

    // Actions.
    void cancelClick();
    void skip();
    void sendButtonClick();
    void titleButtonClick();
    void loadFromCamera();
    // Shows album `row` of the list as a tap on its row does.
    void selectAlbumRow(int row);
    // Drops the thumbnails (a memory warning).
    void didReceiveMemoryWarning();
    // Tests: what the grid's thumbnails below its top may take.
    void setThumbnailMemoryBytesForTesting(qint64 bytes) {
        assetImages_ = platform::LruCache<qint64, platform::Image>(bytes);
    }

    // Sending (KYPhotoPickerSending.cpp).
    void sendData();
    // At most maxWidth wide; below quality 1 re-encoded as JPEG.
    platform::Image compressImageWithSourceImage(const platform::Image& image, double quality) const;
    using VideoHandler = std::function<void(const QString& path, quint64 kilobytes, const platform::Error* error)>;
    // `cameraRecording`: the source is saved to the library once sent.
    void compressVideoWithURL(const QString& source, bool cameraRecording, VideoHandler handler);
    static quint64 getFileSize(const QString& path);
    // "1023K", "1.00M".
    static QString sizeText(quint64 kilobytes);
    void setLock(bool lock);
    void unlockPreviewController();

    // ViewController:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    // CollectionViewDataSource:
    int numberOfItemsInSection(platform::CollectionView&, int section) override;
    std::shared_ptr<platform::CollectionViewCell> cellForItemAtIndexPath(platform::CollectionView&,
                                                                         const platform::IndexPath&) override;
    // ScrollViewDelegate (the grid):
    void scrollViewDidScroll(platform::ScrollView& scrollView) override;
    // TableViewDataSource:
    int numberOfRowsInSection(platform::TableView&, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView&,
                                                                   const platform::IndexPath&) override;
    // TableViewDelegate:
    void didSelectRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override;
    // KYPhotoPickerCollectionCellDelegate:
    bool KYPhotoPickerCollectionCellShouldSelectItemAtIndex(KYPhotoPickerCollectionCell&, qint64 index) override;
    void KYPhotoPickerCollectionCellCouldNotSelectItemAtIndex(KYPhotoPickerCollectionCell&, qint64 index) override;
    void KYPhotoPickerCollectionCellDidSelectItemAtIndex(KYPhotoPickerCollectionCell&, qint64 index,
                                                         bool selected) override;
    void KYPhotoPickerCollectionCellWasTapped(KYPhotoPickerCollectionCell&, qint64 index) override;
    // KYPhotoPickerImageHandlerControllerDelegate:
    void KYPhotoPickerImageHandlerControllerDidSelectImage(KYPhotoPickerImageHandlerController&,
                                                           const platform::Image& image) override;
    // KYPhotoPickerPreviewControllerDataSource:
    std::vector<platform::PhotoAsset> assetsForKYPhotoPickerPreviewController(KYPhotoPickerPreviewController&) override;
    std::vector<qint64> selectedIndexForKYImagePreviewController(KYPhotoPickerPreviewController&) override;
    quint64 maxSelectNumberForKYImagePreviewController(KYPhotoPickerPreviewController&) override;
    std::optional<quint64> maxVideoDurationForKYPhotoPickerPreviewController(KYPhotoPickerPreviewController&) override;
    // KYPhotoPickerPreviewControllerDelegate:
    void KYPhotoPickerPreviewControllerSelectedIndexDidChange(KYPhotoPickerPreviewController&,
                                                              const std::vector<qint64>& selection) override;
    void KYPhotoPickerPreviewControllerSendButtonDidClick(KYPhotoPickerPreviewController&,
                                                          const std::vector<qint64>& selection) override;

private:
    // The grid's item size and spacing at a width.
    static platform::CollectionViewFlowLayout gridLayout(double gridWidth);
    // The album list over the top of the page, or just above it when closed.
    static QRectF albumListFrame(const QSizeF& page, bool open);
    double itemSide();
    void setupBar();
    void accessPhotoLibrary();
    void getPhotoAlbumArray();
    void showAlbums();
    void handleAlbum(const platform::PhotoCollection& collection);
    void setAlbumCover(const platform::PhotoCollection& collection, QImage cover);
    platform::PhotoFetchOptions albumFetchOptions() const;
    void getPhotosFromModel(const KYPhotoPickerAlbumModel& album);
    void setTitleText(const QString& title);
    void showList();
    void closeList();
    // The grid's thumbnail when it is in memory; else null (the cell shows
    // its empty square) and it is asked of the background.
    platform::Image thumbnailForIndex(qint64 index);
    // The thumbnail in memory, if any (now the most recently used).
    const platform::Image* keptThumbnail(qint64 index);
    // Whether the asset's thumbnail is kept with the album's top.
    bool isNearTheTop(qint64 index);
    // Asks the background for those of the thumbnails not asked for yet,
    // in pieces of a row, each read and handed back at once.
    void requestThumbnails(const std::vector<qint64>& indexes);
    void thumbnailArrived(qint64 index, const QString& identifier, QImage thumbnail);
    // Asks for the thumbnails of the rows on screen and of those about to
    // come in, in the direction the grid moves (those further ahead a few
    // rows at a time); gives up the requests for rows left far behind.
    void prefetchThumbnails();
    void resetSendImageButton();
    // One tip at a time: none while another alert is up.
    void showTips(const QString& tip);
    bool isAlertShowing() const;
    void showAccessTip(const QString& message);
    void openCamera();
    void cameraDidCapture(const platform::CameraCapture& capture);
    void goClipImageWithIndex(qint64 index);
    void goClipImage(const platform::Image& image);
    void sendImages(std::vector<platform::Image> images);
    void sendCameraPhoto(const platform::Image& photo);
    void sendVideo(KYPhotoPickerVideoModel video);
    void sendLibraryVideo(const platform::PhotoAsset& asset);
    void sendCameraMovie(const QString& file);
    bool isVideo(qint64 index) const;
    double durationOf(qint64 index) const;

    std::weak_ptr<KYPhotoPickerDelegate> delegate_;
    KYPhotoPickerType pickerType_ = KYPhotoPickerTypeSingleImageClip;
    double quality_ = kDefaultQuality;
    quint64 maxWidth_ = kDefaultMaxWidth;
    quint64 maxMultiSelectPhotos_ = kDefaultMaxPhotos;
    bool showSkip_ = false;
    QSizeF clipSize_;
    QString videoOutputFolder_;

    std::vector<KYPhotoPickerAlbumModel> albums_;
    std::optional<KYPhotoPickerAlbumModel> currentAlbum_;
    std::vector<platform::PhotoAsset> assets_;
    // The grid's thumbnails by asset index, decoded: what the grid draws
    // from. Filled off the main thread, bounded, the least recently shown
    // going first.
    platform::LruCache<qint64, platform::Image> assetImages_{kThumbnailMemoryBytes};
    // Those of the album's top (kKeptTopScreens), out of the memory's turn.
    std::map<qint64, platform::Image> topImages_;
    // The thumbnails and covers on their way, by the grid's index.
    std::map<qint64, platform::Subscription> thumbnailRequests_;
    // Where the grid was at the last scroll, and whether it moved down.
    double lastGridOffset_ = 0;
    bool gridMovingDown_ = true;
    std::vector<platform::Subscription> coverRequests_;
    std::vector<qint64> selectedIndexArray_;
    bool albumInited_ = false;
    // The library is being read for the picker.
    bool libraryPending_ = false;
    bool locked_ = false;
    double titleWidth_ = 0;

    std::shared_ptr<platform::CollectionView> collectionView_;
    std::shared_ptr<platform::TableView> tableView_;
    std::shared_ptr<platform::Button> titleButton_;
    std::shared_ptr<platform::View> bgCoverView_;
    std::shared_ptr<platform::BarButtonItem> cancelItem_;
    std::shared_ptr<platform::BarButtonItem> skipItem_;
    std::shared_ptr<platform::BarButtonItem> sendItem_;
    std::shared_ptr<platform::Button> sendButton_;
    std::shared_ptr<platform::Label> sendLabel_;
    // Vouches for the picker in its callbacks. Last, so it ends first.
};
