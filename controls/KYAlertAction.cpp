/*
 * Makes an alert action from a title, a style and a handler, and keeps all three in the object;
 * the factory returns it as a shared pointer.
 */
#include "controls/KYAlertAction.h"

std::shared_ptr<KYAlertAction> KYAlertAction::actionWithTitle(const QString& title, KYAlertActionStyle style,
                                                              Handler handler) {
    return std::make_shared<KYAlertAction>(title, style, std::move(handler));
}

KYAlertAction::KYAlertAction(QString title, KYAlertActionStyle style, Handler handler)
    : title_(std::move(title)), style_(style), handler_(std::move(handler)) {}
