#pragma once

#include "tasks/KYAccompanyTaskListModel.h"

#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/core/View.h"

#include <QString>

#include <memory>

namespace platform {
class ImageView;
class Label;
} // namespace platform

class KYAccompanyTaskHeaderView;

class KYAccompanyTaskHeaderViewDelegate {
public:
    virtual ~KYAccompanyTaskHeaderViewDelegate() = default;
    virtual void KYAccompanyTaskHeaderViewDidClick(KYAccompanyTaskHeaderView& header, qint64 section) = 0;
};

// The header of one week: a triangle showing whether the week is open, its
// title and its counts (a future week: its total only). A tap anywhere on
// it reports its section. 55 points high, set by the list.
class KYAccompanyTaskHeaderView : public platform::View {
public:
    static inline const QString kTotalFormat = QStringLiteral("共%1个任务");
    static inline const QString kDoneFormat = QStringLiteral("完成:%1");
    static inline const QString kPendingFormat = QStringLiteral("未完成:%1");

    KYAccompanyTaskHeaderView();
    ~KYAccompanyTaskHeaderView() override;

    const std::shared_ptr<platform::ImageView>& iconView() const { return iconView_; }
    const std::shared_ptr<platform::Label>& titleLbale() const { return titleLbale_; }
    const std::shared_ptr<platform::Label>& completeLabel() const { return completeLabel_; }
    const std::shared_ptr<platform::Label>& uncompleteLabel() const { return uncompleteLabel_; }
    const std::shared_ptr<platform::View>& sep() const { return sep_; }

    std::shared_ptr<KYAccompanyTaskHeaderViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<KYAccompanyTaskHeaderViewDelegate>& delegate) { delegate_ = delegate; }
    qint64 section() const { return section_; }
    void setSection(qint64 section) { section_ = section; }
    const std::shared_ptr<KYAccompanyTaskListModel>& model() const { return model_; }
    // Fills the texts and the triangle from the week, then lays out again.
    void setModel(const std::shared_ptr<KYAccompanyTaskListModel>& model);

    // Tells the delegate the header's section.
    void clickView();
    // Measures the counts' texts and lays the header out again for the
    // case in force.
    void updateConstraints();

    // View:
    void layoutSubviews() override;

private:
    std::shared_ptr<platform::ImageView> iconView_;
    std::shared_ptr<platform::Label> titleLbale_;
    std::shared_ptr<platform::Label> completeLabel_;
    std::shared_ptr<platform::Label> uncompleteLabel_;
    std::shared_ptr<platform::View> sep_;
    std::shared_ptr<platform::View> rule_;
    std::weak_ptr<KYAccompanyTaskHeaderViewDelegate> delegate_;
    qint64 section_ = 0;
    double completeWidth_ = 0;
    double uncompleteWidth_ = 0;
    std::shared_ptr<KYAccompanyTaskListModel> model_;
};
