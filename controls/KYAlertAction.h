#pragma once

#include <QString>

#include <functional>
#include <memory>

enum class KYAlertActionStyle {
    Default = 0, // the primary choice, in the accent colour
    Cancel = 1,  // the secondary choice, in grey
};

// One button of a KYAlertController's footer. The alert holds its actions;
// an action holds its handler, which gets the action itself (so it need not
// capture it) and runs once the alert has gone from the screen.
class KYAlertAction {
public:
    using Handler = std::function<void(KYAlertAction& action)>;

    // A new, enabled action; the handler may be empty.
    static std::shared_ptr<KYAlertAction> actionWithTitle(const QString& title, KYAlertActionStyle style,
                                                          Handler handler = {});

    KYAlertAction(QString title, KYAlertActionStyle style, Handler handler);
    KYAlertAction(const KYAlertAction&) = delete;
    KYAlertAction& operator=(const KYAlertAction&) = delete;

    const QString& title() const { return title_; }
    void setTitle(const QString& title) { title_ = title; }
    KYAlertActionStyle style() const { return style_; }
    void setStyle(KYAlertActionStyle style) { style_ = style; }
    // A disabled action's button still takes the tap but does nothing.
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    const Handler& handler() const { return handler_; }
    void setHandler(Handler handler) { handler_ = std::move(handler); }

private:
    QString title_;
    KYAlertActionStyle style_;
    bool enabled_ = true;
    Handler handler_;
};
