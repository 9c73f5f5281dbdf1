#pragma once

#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/View.h"

#include <QString>

#include <memory>

// The app's loading overlay: one transparent view for the whole process that
// covers a screen, a scroll view or the window, swallows every touch over
// what it covers, and shows an animated picture on a white rounded card in
// the middle of what is on screen. It has no text.
//
// Over a scroll view it covers the whole content (or the view, when that is
// taller) and switches scrolling off until it is hidden; its tag records
// whether the view could scroll before (1) or not (0). Showing it on
// another host gives the first host its scrolling back; showing it again on
// the same host keeps what was recorded first, so hiding always restores
// the scrolling the host had before any overlay.
class KYLoading : public platform::View {
public:
    static constexpr QSizeF kCardSize{100, 75};
    static constexpr double kCardAlpha = 0.9;
    static constexpr double kCardCornerRadius = 10;
    static constexpr QSizeF kPictureSize{50, 20};
    // The card sits this much above the middle of a host that is not a
    // window, to allow for the navigation bar above the screen.
    static constexpr double kCardLift = 32;
    static constexpr const char* kPictureName = "animation_loading";

    // The overlay, made on first use.
    static const std::shared_ptr<KYLoading>& sharedInstance();
    // Covers `host` (`text` is ignored), moving the overlay from any earlier host.
    static void showLoading(const QString& text, const std::shared_ptr<platform::View>& host);
    // Covers the key window.
    static void showLoadingInWindow(const QString& text);
    // Gives a scroll view host its scrolling back as recorded, then takes
    // the overlay away. Nothing happens when it is not shown.
    static void hideLoading();

    KYLoading();
    ~KYLoading() override;

    const std::shared_ptr<platform::View>& wrapperView() const { return wrapperView_; }
    const std::shared_ptr<platform::ImageView>& imageView() const { return imageView_; }

    // View:
    bool gestureRecognizerShouldBegin(platform::GestureRecognizer& recognizer) override;
    void touchesBegan(const platform::TouchSet& touches, const platform::TouchEvent& event) override {}
    void touchesMoved(const platform::TouchSet& touches, const platform::TouchEvent& event) override {}
    void touchesEnded(const platform::TouchSet& touches, const platform::TouchEvent& event) override {}
    void touchesCancelled(const platform::TouchSet& touches, const platform::TouchEvent& event) override {}

private:
    void cover(const std::shared_ptr<platform::View>& host);
    void uncover();

    std::shared_ptr<platform::View> wrapperView_;
    std::shared_ptr<platform::ImageView> imageView_;
};
