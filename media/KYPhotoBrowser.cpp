/*
 * Implements the paged media browser and the controller that animates it in and out. The makers
 * set the browser as its own transitioning delegate, so presenting and dismissing ask it for a
 * controller of style 0 or 1. viewDidLoad chooses the transtion_ mode, builds the horizontally
 * paged collection view on first use and scrolls to currentIndex_. As data source and delegate of
 * that view, the browser gives each cell its model, mode and delegate and preloads the
 * neighbouring pictures. Scrolling keeps currentIndex_ and the title in step, and the page cells
 * call back to show the title, lock paging, restore the status bar and close the browser.
 */
#include "media/KYPhotoBrowser.h"

#include "media/KYPhotoBrowserDownloader.h"

#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Animator.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/layout/Constraints.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/text/Label.h"

#include <algorithm>
#include <cmath>

// Presenting and dismissing

void KYPhotoBrowserAnimationController::animateTransition(const std::shared_ptr<platform::TransitionContext>& context) {
    const auto container = context->containerView();
    // In from the right edge, and out to it.
    const double W = container->bounds().width();
    // Style 0 presents and any other style dismisses.
    if (animationStyle == 0) {
        const auto browser = std::dynamic_pointer_cast<KYPhotoBrowser>(context->toViewController());
        const auto view = browser->view();
        view->setFrame(container->bounds());
        container->addSubview(view);
        // Only Slide animates on the way in. The view starts one container width to the right with
        // touches off and slides to x 0. A weak pointer keeps the completion from holding the
        // browser; the completion turns touches back on and hides the status bar.
        if (browser->transtion() == KYPhotoBrowserTransitionSlide) {
            QRectF frame = view->frame();
            frame.moveLeft(W);
            view->setFrame(frame);
            view->setUserInteractionEnabled(false);
            const std::weak_ptr<KYPhotoBrowser> weak = browser;
            platform::Animator::animate(
                kDuration, [&] { view->setFrame(QRectF(QPointF(0, frame.y()), frame.size())); },
                [weak, context](bool) {
                    if (auto browser = weak.lock()) {
                        browser->view()->setUserInteractionEnabled(true);
                        browser->setHideStatusBar(true);
                    }
                    context->completeTransition(true);
                });
            return;
        }
        // The first page grows out of its source view by itself.
        browser->setHideStatusBar(true);
        context->completeTransition(true);
        return;
    }
    // Dismissing: the browser is the controller being dismissed.
    const auto browser = std::dynamic_pointer_cast<KYPhotoBrowser>(context->fromViewController());
    const auto view = browser->view();
    // Slide out moves the view one container width to the right with touches off, then completes.
    if (browser->transtion() == KYPhotoBrowserTransitionSlide) {
        view->setUserInteractionEnabled(false);
        QRectF frame = view->frame();
        frame.moveLeft(W);
        platform::Animator::animate(
            kDuration, [&] { view->setFrame(frame); }, [context](bool) { context->completeTransition(true); });
        return;
    }
    // The page has already shrunk back or faded.
    view->setAlpha(0);
    context->completeTransition(true);
}

// The browser

std::shared_ptr<KYPhotoBrowser> KYPhotoBrowser::initWithModel(std::shared_ptr<KYPhotoBrowserModel> model) {
    return initWithModelArray({std::move(model)}, 0);
}

std::shared_ptr<KYPhotoBrowser>
KYPhotoBrowser::initWithModelArray(std::vector<std::shared_ptr<KYPhotoBrowserModel>> medias, quint64 selectedIndex) {
    auto browser = std::make_shared<KYPhotoBrowser>(std::move(medias), selectedIndex);
    // This needs a shared_ptr to the browser, which cannot exist inside the constructor, so it is
    // done here; a custom presentation then uses the controllers made below.
    browser->setTransitioningDelegate(std::static_pointer_cast<platform::ViewControllerTransitioning>(browser));
    return browser;
}

// Clamps the selected index (three media with index 7 select 2), records the key window's status
// bar state for restoring later, and asks for a custom presentation that controls the status bar.
KYPhotoBrowser::KYPhotoBrowser(std::vector<std::shared_ptr<KYPhotoBrowserModel>> medias, quint64 selectedIndex)
    : medias_(std::move(medias)) {
    // No wrap below zero for an empty array: nothing is selected then.
    currentIndex_ = medias_.empty() ? 0 : std::min<quint64>(medias_.size() - 1, selectedIndex);
    const platform::Window* window = platform::Window::keyWindow();
    // With no key window, the status bar counts as shown.
    lastStatusBarHidden_ = window && window->prefersStatusBarHidden();
    hideStatusBar_ = lastStatusBarHidden_;
    setModalPresentationStyle(platform::ModalPresentationStyle::Custom);
    setModalPresentationCapturesStatusBarAppearance(true);
}

KYPhotoBrowser::~KYPhotoBrowser() {
    // Runs only when setCancelDownloadOnExit was set, and cancels everything on the default
    // loader.
    if (cancelDownloadOnExit_) {
        KYPhotoBrowserDownloader::defaultLoader().cancelAll();
    }
}

std::shared_ptr<platform::AnimatedTransitioning>
KYPhotoBrowser::animationControllerForPresented(platform::ViewController&, platform::ViewController&) {
    return std::make_shared<KYPhotoBrowserAnimationController>(0);
}

std::shared_ptr<platform::AnimatedTransitioning>
KYPhotoBrowser::animationControllerForDismissed(platform::ViewController&) {
    return std::make_shared<KYPhotoBrowserAnimationController>(1);
}

const std::shared_ptr<platform::CollectionView>& KYPhotoBrowser::collectionView() {
    // Built on first call from view()'s bounds and registered with this browser through
    // shared_from_this, so the browser must already be held by a shared_ptr. Zero spacing makes
    // each page exactly one frame wide, so paging stops on page edges.
    if (!collectionView_) {
        platform::CollectionViewFlowLayout layout;
        layout.scrollDirection = platform::CollectionViewScrollDirection::Horizontal;
        layout.minimumInteritemSpacing = 0;
        layout.minimumLineSpacing = 0;
        collectionView_ = platform::View::create<platform::CollectionView>(pagesFrame(view()->bounds()), layout);
        collectionView_->setPagingEnabled(true);
        collectionView_->setShowsHorizontalScrollIndicator(false);
        collectionView_->setShowsVerticalScrollIndicator(false);
        collectionView_->setBackgroundColor(platform::Color::black());
        // The tag lets the scroll callbacks tell the pages apart from any other scroll view.
        collectionView_->setTag(kCollectionViewTag);
        collectionView_->registerCellFactory(kCellIdentifier,
                                             [] { return platform::View::create<KYPhotoBrowserCell>(); });
        const auto self = std::static_pointer_cast<KYPhotoBrowser>(shared_from_this());
        collectionView_->setDataSource(std::static_pointer_cast<platform::CollectionViewDataSource>(self));
        collectionView_->setDelegate(std::static_pointer_cast<platform::CollectionViewDelegate>(self));
    }
    return collectionView_;
}

const std::shared_ptr<platform::ImageView>& KYPhotoBrowser::titleView() {
    // Built on first call but not added to the view here; KYPhotoBrowserCellUserInteractionEnabled
    // adds it. The label's tag is how pageLabel finds it again.
    if (!titleView_) {
        titleView_ = platform::View::create<platform::ImageView>(platform::Image::named(kTitleBackground));
        titleView_->setFrame(QRectF(0, 0, view()->bounds().width(), kTitleHeight));
        titleView_->setContentMode(platform::ContentMode::ScaleAspectFill);
        auto label = platform::View::create<platform::Label>(QRectF(QPointF(), titleView_->bounds().size()));
        label->setTag(kPageLabelTag);
        label->setTextAlignment(platform::TextAlignment::Center);
        label->setFont(platform::Font::boldSystem(kTitleFontSize));
        label->setTextColor(platform::Color::white());
        titleView_->addSubview(label);
        platform::Constraints::make(label, [](platform::ConstraintMaker& make) { make.edges().equalToSuperview(); });
    }
    return titleView_;
}

std::shared_ptr<platform::Label> KYPhotoBrowser::pageLabel() {
    return std::dynamic_pointer_cast<platform::Label>(titleView()->viewWithTag(kPageLabelTag));
}

// With bounds 375 wide and a gap g, the frame starts at x −g and is 375 + g wide.
QRectF KYPhotoBrowser::pagesFrame(const QRectF& bounds) {
    // Pages a gap wider than the screen, the gap off its left edge: a page
    // swiped in keeps its distance from the one going out.
    return QRectF(-KYPhotoBrowserCell::kPageGap, 0, bounds.width() + KYPhotoBrowserCell::kPageGap, bounds.height());
}

void KYPhotoBrowser::viewDidLayoutSubviews() {
    platform::ViewController::viewDidLayoutSubviews();
    const auto& pages = collectionView();
    const double oldWidth = pages->bounds().width();
    pages->setFrame(pagesFrame(view()->bounds()));
    // Only a change of width moves the offset, to index × width: page 2 at width 400 goes to 800.
    if (pages->bounds().width() != oldWidth) {
        // Pages of a new width: the page shown stays in view.
        pages->setContentOffset(QPointF(double(currentIndex_) * pages->bounds().width(), 0));
    }
    if (titleView_) {
        titleView_->setFrame(QRectF(0, 0, view()->bounds().width(), kTitleHeight));
    }
}

void KYPhotoBrowser::viewDidLoad() {
    platform::ViewController::viewDidLoad();
    view()->setBackgroundColor(platform::Color::clear());
    view()->setClipsToBounds(true);
    // No presenter means the browser was pushed, so the navigation bar is hidden at once. A
    // presented browser zooms when the current medium's container view still has a superview, and
    // slides otherwise.
    if (!presentingViewController()) {
        transtion_ = KYPhotoBrowserTransitionPush;
        if (auto navigation = navigationController()) {
            navigation->setNavigationBarHidden(true, false);
        }
    } else {
        const auto container = medias_.empty() ? nullptr : medias_[currentIndex_]->containerView();
        transtion_ = container && container->superview() ? KYPhotoBrowserTransitionZoom : KYPhotoBrowserTransitionSlide;
    }
    view()->addSubview(collectionView());
    // Opens on the selected page, at index × page width.
    collectionView()->setContentOffset(QPointF(double(currentIndex_) * collectionView()->frame().width(), 0));
}

void KYPhotoBrowser::viewWillAppear(bool animated) {
    platform::ViewController::viewWillAppear(animated);
    if (auto d = delegate()) {
        d->KYPhotoBrowserAppear(*this);
    }
    // A pushed browser hides the status bar and the navigation bar here, because no animation
    // controller runs for a push.
    if (transtion_ == KYPhotoBrowserTransitionPush) {
        hideStatusBar_ = true;
        if (auto navigation = navigationController()) {
            navigation->setNavigationBarHidden(true, animated);
        }
    }
}

void KYPhotoBrowser::viewWillDisappear(bool animated) {
    platform::ViewController::viewWillDisappear(animated);
    // Restores the status bar state recorded in the constructor.
    hideStatusBar_ = lastStatusBarHidden_;
    if (transtion_ == KYPhotoBrowserTransitionPush) {
        if (auto navigation = navigationController()) {
            navigation->setNavigationBarHidden(false, animated);
        }
    }
}

void KYPhotoBrowser::viewDidDisappear(bool animated) {
    platform::ViewController::viewDidDisappear(animated);
    if (auto d = delegate()) {
        d->KYPhotoBrowserDisappear(*this);
    }
}

int KYPhotoBrowser::numberOfItemsInSection(platform::CollectionView&, int) {
    return int(medias_.size());
}

std::shared_ptr<platform::CollectionViewCell>
KYPhotoBrowser::cellForItemAtIndexPath(platform::CollectionView& view, const platform::IndexPath& indexPath) {
    auto cell = std::static_pointer_cast<KYPhotoBrowserCell>(view.dequeueReusableCell(kCellIdentifier, indexPath));
    // Each cell gets this browser as delegate and the transition mode. setIsFirst is true only for
    // the first cell this browser builds, because inited_ becomes true right after.
    cell->setDelegate(std::static_pointer_cast<KYPhotoBrowserCellDelegate>(
        std::static_pointer_cast<KYPhotoBrowser>(shared_from_this())));
    cell->setTransition(transtion_);
    cell->setIsFirst(!inited_);
    cell->setModel(medias_[size_t(indexPath.row)]);
    inited_ = true;
    // Neighbours outside the array are ignored by preloadImage.
    preloadImage(indexPath.row - 1);
    preloadImage(indexPath.row + 1);
    return cell;
}

std::optional<QSizeF> KYPhotoBrowser::sizeForItemAtIndexPath(platform::CollectionView& view,
                                                             const platform::IndexPath&) {
    // Each page fills the collection view's frame.
    return view.frame().size();
}

void KYPhotoBrowser::didEndDisplayingCell(platform::CollectionView&, platform::CollectionViewCell& cell,
                                          const platform::IndexPath&) {
    if (auto* page = dynamic_cast<KYPhotoBrowserCell*>(&cell)) {
        // A page leaving the screen has its player reset.
        page->resetPlayer();
    }
}

void KYPhotoBrowser::scrollViewDidScroll(platform::ScrollView& scrollView) {
    if (scrollView.tag() != kCollectionViewTag) {
        return;
    }
    const double width = scrollView.frame().width();
    if (width <= 0) {
        return;
    }
    // Rounds to the nearest page. At width 400, offset 650 gives (650 + 200) / 400 = 2.125, which
    // is page 2; an offset of −300 from bouncing gives −0.25, which clamps to 0.
    const double nearest = std::trunc((scrollView.contentOffset().x() + width * 0.5) / width);
    const auto index = quint64(std::max(nearest, 0.0));
    if (index != currentIndex_) {
        currentIndex_ = index;
        updatePage();
    }
}

void KYPhotoBrowser::scrollViewDidEndDecelerating(platform::ScrollView& scrollView) {
    if (scrollView.tag() != kCollectionViewTag) {
        return;
    }
    if (auto cell = std::dynamic_pointer_cast<KYPhotoBrowserCell>(
            collectionView()->cellForItemAtIndexPath(platform::IndexPath{0, int(currentIndex_)}))) {
        cell->initVideo();
    }
}

void KYPhotoBrowser::updatePage() {
    // A single medium has no title.
    if (medias_.size() < 2) {
        return;
    }
    // currentIndex_ counts from zero, so index 1 of 3 reads "2 / 3".
    pageLabel()->setText(QStringLiteral("%1 / %2").arg(currentIndex_ + 1).arg(medias_.size()));
}

void KYPhotoBrowser::preloadImage(qint64 index) {
    if (index < 0 || index >= qint64(medias_.size())) {
        return;
    }
    const auto& media = medias_[size_t(index)];
    // Only image media with an address are preloaded, and the check below skips pictures already
    // in the cache.
    if (media->mediaType() != KYPhotoBrowserMediaTypeImage || media->imageUrl().isEmpty()) {
        return;
    }
    const QUrl url(media->imageUrl());
    if (KYPhotoBrowserModel::cachedImageForURL(url)) {
        return;
    }
    // The picture lands in the image loader's cache, where its page finds it.
    auto preload = platform::View::create<platform::ImageView>();
    // The loading view stays in the hierarchy and in preloads_ until its load finishes. The
    // callback first checks that the owner is still alive before touching this, then removes the
    // view and erases it.
    view()->addSubview(preload);
    preloads_.push_back(preload);
    const std::weak_ptr<platform::ImageView> weak = preload;
    preload->setImageURL(url, {}, [this, weak, alive = owner()](const platform::Result<platform::Image>&) {
        if (alive.expired()) {
            return;
        }
        if (auto done = weak.lock()) {
            done->removeFromSuperview();
            std::erase(preloads_, done);
        }
    });
}

void KYPhotoBrowser::KYPhotoBrowserCellDidDismiss(KYPhotoBrowserCell&) {
    // A pushed browser pops off its navigation stack; a presented one dismisses, which uses
    // animationControllerForDismissed.
    if (transtion_ == KYPhotoBrowserTransitionPush) {
        if (auto navigation = navigationController()) {
            navigation->pop(true);
        }
        return;
    }
    dismissViewController(true);
}

void KYPhotoBrowser::KYPhotoBrowserCellUserInteractionEnabled(KYPhotoBrowserCell&) {
    // The title appears only for two or more media, once a cell reports that interaction is on.
    if (medias_.size() < 2) {
        return;
    }
    view()->addSubview(titleView());
    updatePage();
}

void KYPhotoBrowser::KYPhotoBrowserCellWillTransitionDismiss(KYPhotoBrowserCell&) {
    // Touches stop and the title hides during the dismissal, and the status bar goes back to its
    // state before the browser opened.
    view()->setUserInteractionEnabled(false);
    titleView()->setHidden(true);
    hideStatusBar_ = lastStatusBarHidden_;
    // The opening screen shows through while the page shrinks back.
    collectionView()->setBackgroundColor(platform::Color::clear());
}

void KYPhotoBrowser::KYPhotoBrowserCellMoviePlayerControlPanelTouchChange(KYPhotoBrowserCell&, bool enabled) {
    // Paging follows the flag the cell passes while its movie control panel is touched.
    collectionView()->setScrollEnabled(enabled);
}
