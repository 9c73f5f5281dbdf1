/*
 * Builds the shared, non-copyable sheet items; the factory only wraps make_shared around the
 * constructor, which moves the title, icon name and handler in.
 */
#include "controls/KYPanelAction.h"

std::shared_ptr<KYPanelAction> KYPanelAction::actionWithTitle(const QString& title, const QString& iconName,
                                                              Handler handler) {
    return std::make_shared<KYPanelAction>(title, iconName, std::move(handler));
}

KYPanelAction::KYPanelAction(QString title, QString iconName, Handler handler)
    : title_(std::move(title)), iconName_(std::move(iconName)), handler_(std::move(handler)) {}
