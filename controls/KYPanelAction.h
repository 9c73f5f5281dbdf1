#pragma once

#include <QString>

#include <functional>
#include <memory>

// One item of a KYPanelController's grid: a title under a bundle picture.
// Its handler gets the action itself and runs once the sheet has gone.
class KYPanelAction {
public:
    using Handler = std::function<void(KYPanelAction& action)>;

    // A new, enabled action; the handler may be empty.
    static std::shared_ptr<KYPanelAction> actionWithTitle(const QString& title, const QString& iconName,
                                                          Handler handler = {});

    KYPanelAction(QString title, QString iconName, Handler handler);
    KYPanelAction(const KYPanelAction&) = delete;
    KYPanelAction& operator=(const KYPanelAction&) = delete;

    const QString& title() const { return title_; }
    void setTitle(const QString& title) { title_ = title; }
    const QString& iconName() const { return iconName_; }
    void setIconName(const QString& name) { iconName_ = name; }
    // A disabled item ignores taps, and the sheet stays.
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    const Handler& handler() const { return handler_; }
    void setHandler(Handler handler) { handler_ = std::move(handler); }

private:
    QString title_;
    QString iconName_;
    bool enabled_ = true;
    Handler handler_;
};
