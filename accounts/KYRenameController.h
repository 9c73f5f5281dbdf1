#pragma once

#include "kit/KYScreenRequest.h"
#include "kit/KYViewController.h"
#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/text/TextField.h"

#include <memory>

class KYTextField;

// The nickname editor: one field with the current name, cut to the
// longest name the service takes once an input method has committed, and
// "保存" (or the return key) to save it. A save pops the screen once its
// success notice has shown.
class KYRenameController : public KYViewController, public platform::TextFieldDelegate {
public:
    static inline const QString kTitle = QStringLiteral("修改昵称");
    static inline const QString kSaveTitle = QStringLiteral("保存");
    static inline const QString kPlaceholder = QStringLiteral("昵称");
    static inline const QString kEmptyNameToast = QStringLiteral("请输入昵称");
    static inline const QString kSavedNotice = QStringLiteral("已保存");
    static constexpr double kSavedNoticeSeconds = 2.0;
    // The field takes the keyboard this long after the screen loads.
    static constexpr double kFocusDelay = 0.5;
    static constexpr double kFieldHeight = 35;
    static constexpr double kFieldInset = 10;
    static constexpr double kFieldTop = 20;

    KYRenameController();
    ~KYRenameController() override;
    // Routing: needs no parameters and always opens.
    static std::shared_ptr<KYViewController> initWithParams(const platform::Json&);

    const std::shared_ptr<KYTextField>& nameField();
    bool isSaving() const { return save_.isRunning(); }

    void dismissKeyBoard();
    void textFieldDidChange(platform::TextField& field);
    void updateUserName();

    // ViewController:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    // TextFieldDelegate:
    bool textFieldShouldReturn(platform::TextField& field) override;

private:
    QString trimmedName();

    std::shared_ptr<KYTextField> nameField_;
    // One save at a time; leaving the screen ends it.
    KYScreenRequest save_{*this, KYScreenRequest::Overlay::Screen};
};
