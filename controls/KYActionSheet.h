#pragma once

#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/navigation/ViewController.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace platform {
class Button;
class Label;
class View;
} // namespace platform

// The system's action sheet: over the dimmed screen, a rounded group at the
// bottom with the title and one row per action, and the cancel action in a
// group of its own below it. A tap on an action, or on the dim (as the
// cancel action), closes the sheet and then runs that action's handler.
//
//   auto sheet = KYActionSheet::actionSheetWithTitle("确定要退出登录？");
//   sheet->addAction("确定", KYActionSheet::Style::Destructive, handler);
//   sheet->addAction("取消", KYActionSheet::Style::Cancel);
//   screen->presentViewController(sheet, true);
class KYActionSheet : public platform::ViewController {
public:
    enum class Style { Default, Cancel, Destructive };
    using Handler = std::function<void()>;

    static constexpr double kMargin = 8;
    static constexpr double kRowHeight = 57;
    static constexpr double kTitleHeight = 44;
    static constexpr double kCornerRadius = 13;
    static constexpr double kTitleFontSize = 13;
    static constexpr double kActionFontSize = 20;
    static constexpr quint32 kTitleColor = 0x8F8F8F;
    static constexpr quint32 kActionColor = 0x007AFF;
    static constexpr quint32 kDestructiveColor = 0xFF3B30;
    static constexpr quint32 kRuleColor = 0xDBDBDB;
    static constexpr double kDimAlpha = 0.4;

    static std::shared_ptr<KYActionSheet> actionSheetWithTitle(const QString& title);
    ~KYActionSheet() override;

    struct Action {
        QString title;
        Style style = Style::Default;
        Handler handler;
    };
    void addAction(const QString& title, Style style, Handler handler = {});
    const std::vector<Action>& actions() const { return actions_; }
    // The button of each action, in the order added, once the view loaded.
    const std::vector<std::shared_ptr<platform::Button>>& actionButtons() const { return buttons_; }

    // Closes the sheet, then runs the action's handler; once only.
    void choose(size_t index);

    // ViewController:
    void viewDidLoad() override;

private:
    explicit KYActionSheet(QString title);

    QString title_;
    std::vector<Action> actions_;
    std::vector<std::shared_ptr<platform::Button>> buttons_;
    bool closing_ = false;
};
