#pragma once

#include "courses/KYClassContentPlayers.h"
#include "courses/KYClassInfoPageController.h"
#include "courses/KYStructureView.h"
#include "media/KYPhotoBrowser.h"

#include <memory>

class KYClassInfoImageTitleView;
class KYClassInfoParentsTryView;

// The page of an image-and-text class, inside the class container: its own
// white bar with a back button, then the centred title block, the class
// body (paragraphs, links, pictures, voice and video items), the collect
// and share buttons, the parents strip and the finish records. One voice
// plays at a time and one video (see KYClassContentPlayers); leaving the
// page stops the voice and pauses the videos, and coming back resumes
// nothing. Its first visit is guided by the join and mark-done overlays.
class KYClassInfoImageController : public KYClassInfoPageController,
                                   public KYStructureViewDelegate,
                                   public KYPhotoBrowserDelegate {
public:
    explicit KYClassInfoImageController(std::shared_ptr<KYClassInfoModel> model);
    ~KYClassInfoImageController() override;

    std::shared_ptr<platform::View> headView() override;
    std::shared_ptr<platform::Button> collectButton() override { return collectionButton(); }
    const std::shared_ptr<KYClassInfoImageTitleView>& titleView();
    const std::shared_ptr<::KYStructureView>& structureView();
    const std::shared_ptr<KYClassInfoParentsTryView>& parentsView();
    const std::shared_ptr<platform::View>& navgationView();
    const std::shared_ptr<platform::Button>& backButton();
    const std::shared_ptr<platform::Button>& collectionButton();
    const std::shared_ptr<platform::Button>& shareButton();
    const std::shared_ptr<KYClassContentPlayers>& players() const { return players_; }

    void clickBackButton();

    // ViewController:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewDidDisappear(bool animated) override;

    // KYStructureViewDelegate:
    void KYStructureView(::KYStructureView& view, ::KYStructureLinkView& linkDidClick,
                         const std::shared_ptr<KYStructureTextModel>& model) override;
    void KYStructureView(::KYStructureView& view, ::KYStructureImageView& imageDidClick,
                         const std::vector<std::shared_ptr<KYPhotoBrowserModel>>& models,
                         quint64 selectedIndex) override;
    void KYStructureView(::KYStructureView& view, ::KYStructureAudioView& audioDidClick,
                         const std::shared_ptr<KYStructureAudioModel>& model) override;
    void KYStructureView(::KYStructureView& view, ::KYStructureVideoView& videoDidClick,
                         const std::shared_ptr<KYStructureVideoModel>& model) override;
    // KYPhotoBrowserDelegate:
    void KYPhotoBrowserAppear(KYPhotoBrowser& browser) override;

private:
    void handleuserGuideView();

    std::shared_ptr<platform::View> headView_;
    double headViewHeight_ = 0;
    std::shared_ptr<KYClassInfoImageTitleView> titleView_;
    std::shared_ptr<::KYStructureView> structureView_;
    std::shared_ptr<platform::View> collectAndShareView_;
    std::shared_ptr<platform::View> buttonsRule_;
    std::shared_ptr<KYClassInfoParentsTryView> parentsView_;
    std::shared_ptr<platform::View> navgationView_;
    std::shared_ptr<platform::Button> backButton_;
    std::shared_ptr<platform::Button> collectionButton_;
    std::shared_ptr<platform::Button> shareButton_;
    std::shared_ptr<KYClassContentPlayers> players_ = KYClassContentPlayers::make();
};
