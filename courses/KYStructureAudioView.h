#pragma once

#include "courses/KYStructureAudioModel.h"

#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/core/View.h"

#include <QtGlobal>

#include <memory>

namespace platform {
class ActivityIndicatorView;
class Button;
class ImageView;
class Label;
} // namespace platform

class KYStructureAudioView;

// What a voice row shows of its recording; set by the page that plays it.
enum KYStructureAudioStatus : qint64 {
    KYStructureAudioStatusIdle = 0,
    KYStructureAudioStatusLoading = 1,
    KYStructureAudioStatusPlaying = 2,
};

// Hears a tap on a voice row.
class KYStructureAudioViewDelegate {
public:
    virtual ~KYStructureAudioViewDelegate() = default;
    virtual void KYStructureAudioView(::KYStructureAudioView& view,
                                      const std::shared_ptr<KYStructureAudioModel>& audioDidClick) = 0;
};

// A voice recording's row, always 55 high: a speaker icon (a spinner while
// loading, moving waves while playing), the title, and the length as m:ss
// at the right. The whole row is one button; it plays nothing itself.
class KYStructureAudioView : public platform::View {
public:
    explicit KYStructureAudioView(const QRectF& frame = QRectF());
    ~KYStructureAudioView() override;

    const std::shared_ptr<platform::ActivityIndicatorView>& indicator() const { return indicator_; }
    const std::shared_ptr<platform::ImageView>& icon() const { return icon_; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<platform::Label>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<platform::Button>& voiceButton() const { return voiceButton_; }
    std::shared_ptr<KYStructureAudioViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<KYStructureAudioViewDelegate>& delegate) { delegate_ = delegate; }

    const std::shared_ptr<KYStructureAudioModel>& model() const { return model_; }
    // The title, then the length from the item, then the row's layout.
    void setModel(std::shared_ptr<KYStructureAudioModel> model);

    // Any value but loading and playing shows the row at rest.
    qint64 status() const { return status_; }
    void setStatus(qint64 status);
    // Seconds shown, rounded to whole ones: none for 0, else m:ss.
    double second() const { return second_; }
    void setSecond(double second);
    static QString timeText(double seconds);

    // View:
    QSizeF sizeThatFits(const QSizeF& size) const override;
    void sizeDidChange(const QSizeF& oldSize) override;

private:
    void layoutRow();
    void click();

    std::shared_ptr<platform::ActivityIndicatorView> indicator_;
    std::shared_ptr<platform::ImageView> icon_;
    std::shared_ptr<platform::Label> titleLabel_;
    std::shared_ptr<platform::Label> timeLabel_;
    std::shared_ptr<platform::Button> voiceButton_;
    std::weak_ptr<KYStructureAudioViewDelegate> delegate_;
    std::shared_ptr<KYStructureAudioModel> model_;
    qint64 status_ = KYStructureAudioStatusIdle;
    double second_ = 0;
};
