#pragma once

#include "platform/photos/PhotoLibrary.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/navigation/NavigationController.h"

#include <QString>

#include <memory>
#include <vector>

namespace platform {

enum class ImagePickerSourceType { PhotoLibrary, Camera };

// What the picker hands back: the picture as it is and, when editing was
// allowed, the square the user kept (the centred one).
struct ImagePickerResult {
    QString mediaType;
    Image originalImage;
    Image editedImage; // null unless editing was allowed
};

class ImagePickerController;

class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    virtual void imagePickerDidFinishPicking(ImagePickerController&, const ImagePickerResult&) {}
    virtual void imagePickerDidCancel(ImagePickerController&) {}
};

// The system's image picker: over the photo library, a plain grid of the
// camera roll's pictures (newest first) under "取消"; a tap picks one.
// Over the camera, the stand-in capture, taken once the picker shows.
// With editing allowed the picked picture is also cut to its centred
// square. The picker never dismisses itself: its delegate does.
class ImagePickerController : public NavigationController {
public:
    static inline const QString kMediaTypeImage = QStringLiteral("public.image");
    static inline const QString kMediaTypeMovie = QStringLiteral("public.movie");
    static inline const QString kTitle = QStringLiteral("相机胶卷");
    static inline const QString kCancelTitle = QStringLiteral("取消");
    static constexpr int kColumns = 4;
    static constexpr double kSpacing = 2;

    static std::shared_ptr<ImagePickerController> create(ImagePickerSourceType source);
    explicit ImagePickerController(ImagePickerSourceType source);
    ~ImagePickerController() override;

    static bool isSourceTypeAvailable(ImagePickerSourceType source);
    static std::vector<QString> availableMediaTypes(ImagePickerSourceType source);
    // The centred square of a picture, as wide as its shorter side.
    static QImage centredSquare(const QImage& image);

    ImagePickerSourceType sourceType() const { return source_; }
    void setMediaTypes(std::vector<QString> types) { mediaTypes_ = std::move(types); }
    bool allowsEditing() const { return allowsEditing_; }
    void setAllowsEditing(bool allows) { allowsEditing_ = allows; }
    void setDelegate(std::weak_ptr<ImagePickerControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    // The pictures the grid shows: none until the library has been read.
    const std::vector<PhotoAsset>& assets();
    // What a tap on the grid's item does: the picture is read off the main
    // thread, then handed over.
    void pickAsset(int index);
    void cancel();

    // ViewController:
    void viewDidAppear(bool animated) override;

private:
    class Grid;
    void finish(const QImage& picture);

    ImagePickerSourceType source_;
    std::vector<QString> mediaTypes_{kMediaTypeImage};
    bool allowsEditing_ = false;
    std::weak_ptr<ImagePickerControllerDelegate> delegate_;
    std::optional<std::vector<PhotoAsset>> assets_;
    bool captured_ = false;
    Subscription picking_;
    // Last, so it ends first.
    Lifetime lifetime_;
};

} // namespace platform
