/*
 * Declares the photo browser, its delegate and the controller that animates it in and out. The
 * browser is at once a view controller, its own transitioning delegate, the data source and
 * delegate of its paged collection view, and the delegate of every page cell, so most of its work
 * runs in callbacks. It must come from the initWith makers and live in a shared_ptr, because the
 * collection view setup and cell creation call shared_from_this. The animation controller is a
 * friend so it can set hideStatusBar_, which prefersStatusBarHidden reports.
 */
#pragma once

#include "media/KYPhotoBrowserCell.h"
#include "media/KYPhotoBrowserModel.h"

#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/navigation/ViewController.h"
#include "platform/toolkit/navigation/ViewControllerTransitioning.h"
#include "platform/toolkit/scroll/CollectionView.h"

#include <QtGlobal>

#include <memory>
#include <vector>

class KYPhotoBrowser;

namespace platform {
class ImageView;
class Label;
} // namespace platform

// Hears the browser come and go; both optional.
class KYPhotoBrowserDelegate {
public:
    virtual ~KYPhotoBrowserDelegate() = default;
    virtual void KYPhotoBrowserAppear(KYPhotoBrowser& browser) {}
    virtual void KYPhotoBrowserDisappear(KYPhotoBrowser& browser) {}
};

// Presents (style 0) or dismisses (style 1) the browser.
class KYPhotoBrowserAnimationController : public platform::AnimatedTransitioning {
public:
    // Serves as both the reported transition duration and the length of the slide animations.
    static constexpr double kDuration = 0.3;
    explicit KYPhotoBrowserAnimationController(qint64 animationStyle) : animationStyle(animationStyle) {}
    // animateTransition tests only for 0, so every other value dismisses.
    qint64 animationStyle = 0;

    // AnimatedTransitioning:
    double transitionDuration(const platform::TransitionContext&) const override { return kDuration; }
    void animateTransition(const std::shared_ptr<platform::TransitionContext>& context) override;
};

// The full-screen, horizontally paged viewer a screen opens over itself
// when the user taps a picture: one page per medium, the title "2 / 3",
// the neighbours preloaded, the status bar hidden while it shows. It comes
// in by growing out of the tapped view, by sliding in from the right edge,
// or by being pushed on a navigation stack.
class KYPhotoBrowser : public platform::ViewController,
                       public platform::ViewControllerTransitioning,
                       public platform::CollectionViewDataSource,
                       public platform::CollectionViewDelegate,
                       public KYPhotoBrowserCellDelegate {
public:
    static constexpr double kTitleHeight = 40;
    static constexpr double kTitleFontSize = 16;
    // The tags pick out the pages' scroll view in the scroll callbacks and find the page label
    // inside the title view.
    static constexpr int kCollectionViewTag = 1;
    static constexpr int kPageLabelTag = 2;
    // Pairs the registered cell factory with dequeueReusableCell.
    static inline const QString kCellIdentifier = QStringLiteral("cell");
    // Image name of the title bar's backdrop.
    static inline const QString kTitleBackground = QStringLiteral("image_photoBrowser_back");

    static std::shared_ptr<KYPhotoBrowser> initWithModel(std::shared_ptr<KYPhotoBrowserModel> model);
    // An index past the end selects the last medium.
    static std::shared_ptr<KYPhotoBrowser> initWithModelArray(std::vector<std::shared_ptr<KYPhotoBrowserModel>> medias,
                                                              quint64 selectedIndex);

    // Use the initWith... makers.
    KYPhotoBrowser(std::vector<std::shared_ptr<KYPhotoBrowserModel>> medias, quint64 selectedIndex);
    ~KYPhotoBrowser() override;

    // Held weakly, so the browser does not keep its delegate alive.
    std::shared_ptr<KYPhotoBrowserDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KYPhotoBrowserDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::vector<std::shared_ptr<KYPhotoBrowserModel>>& medias() const { return medias_; }
    quint64 currentIndex() const { return currentIndex_; }
    bool cancelDownloadOnExit() const { return cancelDownloadOnExit_; }
    // When set, destroying the browser calls cancelAll on the default downloader.
    void setCancelDownloadOnExit(bool cancel) { cancelDownloadOnExit_ = cancel; }
    // The status bar state at construction, restored whenever the browser leaves or starts
    // dismissing.
    bool lastStatusBarHidden() const { return lastStatusBarHidden_; }
    // Chosen in viewDidLoad; Zoom until then.
    KYPhotoBrowserTransition transtion() const { return transtion_; }

    // Built on first call.
    const std::shared_ptr<platform::CollectionView>& collectionView();
    const std::shared_ptr<platform::ImageView>& titleView();
    // Looked up by tag inside titleView, which this builds if needed.
    std::shared_ptr<platform::Label> pageLabel();

    void updatePage();
    // Indexes outside the array, non-image media and pictures already cached are ignored.
    void preloadImage(qint64 index);

    // ViewController:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    // hideStatusBar_ is set by the appearance callbacks, the dismissal callback and the animation
    // controller.
    bool prefersStatusBarHidden() const override { return hideStatusBar_; }
    // ViewControllerTransitioning:
    std::shared_ptr<platform::AnimatedTransitioning>
    animationControllerForPresented(platform::ViewController& presented, platform::ViewController& presenting) override;
    std::shared_ptr<platform::AnimatedTransitioning>
    animationControllerForDismissed(platform::ViewController& dismissed) override;
    // CollectionViewDataSource:
    int numberOfItemsInSection(platform::CollectionView&, int section) override;
    std::shared_ptr<platform::CollectionViewCell> cellForItemAtIndexPath(platform::CollectionView& view,
                                                                         const platform::IndexPath& indexPath) override;
    // CollectionViewDelegate:
    std::optional<QSizeF> sizeForItemAtIndexPath(platform::CollectionView& view, const platform::IndexPath&) override;
    void didEndDisplayingCell(platform::CollectionView&, platform::CollectionViewCell& cell,
                              const platform::IndexPath&) override;
    void scrollViewDidScroll(platform::ScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(platform::ScrollView& scrollView) override;
    // KYPhotoBrowserCellDelegate:
    void KYPhotoBrowserCellDidDismiss(KYPhotoBrowserCell& cell) override;
    void KYPhotoBrowserCellUserInteractionEnabled(KYPhotoBrowserCell& cell) override;
    void KYPhotoBrowserCellWillTransitionDismiss(KYPhotoBrowserCell& cell) override;
    void KYPhotoBrowserCellMoviePlayerControlPanelTouchChange(KYPhotoBrowserCell& cell, bool enabled) override;

private:
    // Where the pages go in a view of those bounds.
    static QRectF pagesFrame(const QRectF& bounds);
    friend class KYPhotoBrowserAnimationController;
    // Used by the animation controller once a slide-in completes or a zoom presentation begins.
    void setHideStatusBar(bool hidden) { hideStatusBar_ = hidden; }

    std::weak_ptr<KYPhotoBrowserDelegate> delegate_;
    std::vector<std::shared_ptr<KYPhotoBrowserModel>> medias_;
    // Zero-based page on screen, kept up to date by scrollViewDidScroll.
    quint64 currentIndex_ = 0;
    bool cancelDownloadOnExit_ = false;
    bool lastStatusBarHidden_ = false;
    bool hideStatusBar_ = false;
    KYPhotoBrowserTransition transtion_ = KYPhotoBrowserTransitionZoom;
    // False until the first cell is built; feeds setIsFirst.
    bool inited_ = false;
    std::shared_ptr<platform::CollectionView> collectionView_;
    std::shared_ptr<platform::ImageView> titleView_;
    // Pictures being preloaded into the image loader's cache.
    std::vector<std::shared_ptr<platform::ImageView>> preloads_;
};
