#pragma once

#include "courses/KYClassInfoPageController.h"
#include "courses/KYClassIntroduceView.h"
#include "courses/KYStructureView.h"
#include "media/KYPhotoBrowser.h"

#include <memory>

namespace platform {
class ImageView;
}

class KYClassInfoParentsTryView;
class KYClassInfoTitleView;
class KYPlayerController;

// The page of a video class, inside the class container: a 16:9 cover on
// top that turns into the embedded player when tapped, and below it the
// title block, the parents strip, the introduction and the finish records.
// The status bar is hidden while it shows. Leaving it pauses the video;
// coming back resumes it only if it was playing. Its first visit is guided
// by up to three overlays (catalogue, join, mark done), each once.
class KYClassInfoVideoController : public KYClassInfoPageController,
                                   public KYClassIntroduceViewDelegate,
                                   public KYStructureViewDelegate,
                                   public KYPhotoBrowserDelegate {
public:
    explicit KYClassInfoVideoController(std::shared_ptr<KYClassInfoModel> model);
    ~KYClassInfoVideoController() override;

    // The cover's height: 9/16 of the page's width.
    static double coverHeight(double pageWidth);

    bool statusBarHidden() const { return statusBarHidden_; }
    bool videoPlaying() const { return videoPlaying_; }

    // Made on first use and kept.
    std::shared_ptr<platform::View> headView() override;
    std::shared_ptr<platform::Button> collectButton() override;
    const std::shared_ptr<KYClassInfoTitleView>& titleView();
    const std::shared_ptr<KYClassInfoParentsTryView>& parentsTryView();
    const std::shared_ptr<::KYClassIntroduceView>& introduceView();
    const std::shared_ptr<platform::Button>& backButton();
    const std::shared_ptr<platform::ImageView>& videoCover();
    // The embedded player, once the cover was tapped.
    const std::shared_ptr<KYPlayerController>& playController() const { return playController_; }

    void addMediaController();
    void stopVideo();
    void resumeVideo();
    void clickBackButton();

    // ViewController:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool prefersStatusBarHidden() const override { return statusBarHidden_; }

    // KYClassIntroduceViewDelegate:
    void KYClassIntroduceView(::KYClassIntroduceView& view, platform::ImageView& imageViewDidClick,
                              const std::shared_ptr<KYClassInfoDetailImageModel>& model,
                              const std::vector<std::shared_ptr<KYClassInfoDetailImageModel>>& models,
                              const std::vector<std::shared_ptr<platform::ImageView>>& imageViews) override;
    // KYStructureViewDelegate:
    void KYStructureView(::KYStructureView& view, ::KYStructureLinkView& linkDidClick,
                         const std::shared_ptr<KYStructureTextModel>& model) override;
    void KYStructureView(::KYStructureView& view, ::KYStructureImageView& imageDidClick,
                         const std::vector<std::shared_ptr<KYPhotoBrowserModel>>& models,
                         quint64 selectedIndex) override;
    // KYPhotoBrowserDelegate:
    void KYPhotoBrowserAppear(KYPhotoBrowser& browser) override;
    void KYPhotoBrowserDisappear(KYPhotoBrowser& browser) override;

protected:
    void placeCatalogueOverlay(KYMaskView& mask) override;

private:
    void handleUserGuideView();
    void presentBrowser(std::vector<std::shared_ptr<KYPhotoBrowserModel>> models, quint64 index);

    bool statusBarHidden_ = true;
    bool videoPlaying_ = false;
    std::shared_ptr<platform::View> headView_;
    std::shared_ptr<KYClassInfoTitleView> titleView_;
    std::shared_ptr<KYClassInfoParentsTryView> parentsTryView_;
    std::shared_ptr<::KYClassIntroduceView> introduceView_;
    std::shared_ptr<platform::Button> backButton_;
    std::shared_ptr<platform::ImageView> videoCover_;
    std::shared_ptr<KYPlayerController> playController_;
};
