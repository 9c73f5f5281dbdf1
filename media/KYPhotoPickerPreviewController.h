#pragma once

#include "kit/KYViewController.h"
#include "platform/foundation/Lifetime.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/toolkit/scroll/CollectionView.h"

#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <vector>

class KYPhotoPickerPreviewController;

namespace platform {
class BarButtonItem;
class Button;
class Label;
} // namespace platform

// Where the preview's pages and limits come from (the picker).
class KYPhotoPickerPreviewControllerDataSource {
public:
    virtual ~KYPhotoPickerPreviewControllerDataSource() = default;
    virtual std::vector<platform::PhotoAsset>
    assetsForKYPhotoPickerPreviewController(KYPhotoPickerPreviewController&) = 0;
    virtual std::vector<qint64> selectedIndexForKYImagePreviewController(KYPhotoPickerPreviewController&) = 0;
    virtual quint64 maxSelectNumberForKYImagePreviewController(KYPhotoPickerPreviewController&) = 0;
    // None: 60 seconds.
    virtual std::optional<quint64> maxVideoDurationForKYPhotoPickerPreviewController(KYPhotoPickerPreviewController&) {
        return std::nullopt;
    }
};

// Hears the preview's selection and its send button. Both optional.
class KYPhotoPickerPreviewControllerDelegate {
public:
    virtual ~KYPhotoPickerPreviewControllerDelegate() = default;
    virtual void KYPhotoPickerPreviewControllerSelectedIndexDidChange(KYPhotoPickerPreviewController&,
                                                                      const std::vector<qint64>& selection) {}
    virtual void KYPhotoPickerPreviewControllerSendButtonDidClick(KYPhotoPickerPreviewController&,
                                                                  const std::vector<qint64>& selection) {}
};

// The picker's full-screen preview: one page per asset of the album,
// swiped sideways, a checkbox that marks the asset on screen under the
// grid's rules, and a send button with the count. Photos show a quick
// rendition first and the full picture once their page has settled; a
// video plays in place.
class KYPhotoPickerPreviewController : public KYViewController,
                                       public platform::CollectionViewDataSource,
                                       public platform::CollectionViewDelegate {
public:
    static constexpr quint64 kDefaultMaxVideoDuration = 60;
    static constexpr int kPagesTag = 1;
    static inline const QString kTitle = QStringLiteral("预览");
    static inline const QString kCellIdentifier = QStringLiteral("cell");

    KYPhotoPickerPreviewController();
    ~KYPhotoPickerPreviewController() override;

    quint64 currentIndex() const { return currentIndex_; }
    void setCurrentIndex(quint64 index) { currentIndex_ = index; }
    std::shared_ptr<KYPhotoPickerPreviewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KYPhotoPickerPreviewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    std::shared_ptr<KYPhotoPickerPreviewControllerDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<KYPhotoPickerPreviewControllerDataSource> dataSource) {
        dataSource_ = std::move(dataSource);
    }

    const std::vector<platform::PhotoAsset>& assets();
    const std::vector<qint64>& selectedIndexArray();
    quint64 maxMultiSelectPhotos() const { return maxMultiSelectPhotos_; }
    quint64 maxVideoDuration() const { return maxVideoDuration_; }
    bool isLocked() const { return locked_; }

    const std::shared_ptr<platform::CollectionView>& collectionView();
    const std::shared_ptr<platform::Button>& checkbox();
    const std::shared_ptr<platform::BarButtonItem>& sendItem();
    const std::shared_ptr<platform::Button>& sendButton();
    const std::shared_ptr<platform::Label>& sendLabel();

    // Actions.
    void selectItem();
    void sendButtonClick();
    void setLock(bool lock);
    void unlock() { setLock(false); }
    // The current page gets its full content.
    void loadCurrentElement();

    // ViewController:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    // CollectionViewDataSource:
    int numberOfItemsInSection(platform::CollectionView&, int section) override;
    std::shared_ptr<platform::CollectionViewCell> cellForItemAtIndexPath(platform::CollectionView&,
                                                                         const platform::IndexPath&) override;
    // CollectionViewDelegate:
    std::optional<QSizeF> sizeForItemAtIndexPath(platform::CollectionView&, const platform::IndexPath&) override;
    void didEndDisplayingCell(platform::CollectionView&, platform::CollectionViewCell&,
                              const platform::IndexPath&) override;
    // ScrollViewDelegate:
    void scrollViewDidScroll(platform::ScrollView&) override;
    void scrollViewDidEndDecelerating(platform::ScrollView&) override;

private:
    // The checkbox near the top right of a screen that wide.
    static QRectF checkboxFrame(double screenWidth);
    // The preview's own copy, taken from the data source on first use.
    std::vector<qint64>& mutableSelection();
    void updateCheckbox();
    bool canSelect();
    void resetSendImageButton();
    void showTips(const QString& tip);

    quint64 currentIndex_ = 0;
    std::weak_ptr<KYPhotoPickerPreviewControllerDelegate> delegate_;
    std::weak_ptr<KYPhotoPickerPreviewControllerDataSource> dataSource_;
    std::optional<std::vector<platform::PhotoAsset>> assets_;
    std::optional<std::vector<qint64>> selectedIndexArray_;
    quint64 maxMultiSelectPhotos_ = 0;
    quint64 maxVideoDuration_ = kDefaultMaxVideoDuration;
    bool locked_ = false;

    std::shared_ptr<platform::CollectionView> collectionView_;
    std::shared_ptr<platform::Button> checkbox_;
    std::shared_ptr<platform::BarButtonItem> sendItem_;
    std::shared_ptr<platform::Button> sendButton_;
    std::shared_ptr<platform::Label> sendLabel_;
};
