#pragma once

#include "kit/KYPalette.h"
#include "kit/KYViewController.h"
#include "platform/foundation/Lifetime.h"

#include <QString>

#include <memory>

class KYTextView;

// Hears the edited feeling, trimmed (possibly empty), once the editor has
// gone.
class KYEditFeelingControllerDelegate {
public:
    virtual ~KYEditFeelingControllerDelegate() = default;
    virtual void KYEditFeelingControllerCompleteEdit(const QString& text) = 0;
};

// The feeling editor of the mark-done form: a full-height text view the
// keyboard comes to half a second after it shows. "保存" hands the trimmed
// text back after the editor's stack has gone; "取消" hands nothing back and
// asks first when the editor holds text. The text has no length limit.
class KYEditFeelingController : public KYViewController {
public:
    static inline const QString kTitle = QStringLiteral("标记完成");
    static inline const QString kSaveTitle = QStringLiteral("保存");
    static inline const QString kCancelTitle = QStringLiteral("取消");
    static inline const QString kPlaceholder = QStringLiteral("写下你与宝宝的陪伴感受吧...");
    static inline const QString kDiscardQuestion = QStringLiteral("是否结束编辑？");
    static inline const QString kKeepTitle = QStringLiteral("取消");
    static inline const QString kDiscardTitle = QStringLiteral("确定");
    static constexpr double kFocusDelay = 0.5;
    // Layout, from the screen's size: the view fills what the navigation
    // bar and the keyboard leave.
    static constexpr double kSideInset = 15;
    static constexpr double kTop = 20;
    // Left free below the text for the keyboard.
    static constexpr double kKeyboardRoom = 258;
    static constexpr double kFontSize = 14;
    static constexpr quint32 kTextColor = KYPalette::kBodyText;

    KYEditFeelingController();
    ~KYEditFeelingController() override;

    const std::shared_ptr<KYTextView>& textView();
    const QString& content() const { return content_; }
    void setContent(const QString& content);
    void setDelegate(std::weak_ptr<KYEditFeelingControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    void save();
    void cancel();
    void showAlertController();

    // ViewController:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

private:
    void dismissStack(std::function<void()> completion = {});

    std::shared_ptr<KYTextView> textView_;
    QString content_;
    std::weak_ptr<KYEditFeelingControllerDelegate> delegate_;
};
