/*
 * Turns constraints into readable log text and tells the layout engine when an installed
 * constraint's constant changes. It also sorts attributes into size versus position and horizontal
 * versus vertical for callers. Views are named by their dynamic type, read through the C++ ABI
 * demangler, plus their address, so two views of the same class can be told apart in a log.
 */
#include "platform/toolkit/layout/Constraint.h"

#include "platform/toolkit/core/View.h"
#include "platform/toolkit/layout/LayoutEngine.h"

#include <cxxabi.h>

#include <cmath>
#include <cstdlib>
#include <typeinfo>

namespace platform {

namespace {

QString attributeName(LayoutAttribute attribute) {
    switch (attribute) {
    case LayoutAttribute::Left:
        return QStringLiteral("left");
    case LayoutAttribute::Right:
        return QStringLiteral("right");
    case LayoutAttribute::Top:
        return QStringLiteral("top");
    case LayoutAttribute::Bottom:
        return QStringLiteral("bottom");
    case LayoutAttribute::Leading:
        return QStringLiteral("leading");
    case LayoutAttribute::Trailing:
        return QStringLiteral("trailing");
    case LayoutAttribute::Width:
        return QStringLiteral("width");
    case LayoutAttribute::Height:
        return QStringLiteral("height");
    case LayoutAttribute::CenterX:
        return QStringLiteral("centerX");
    case LayoutAttribute::CenterY:
        return QStringLiteral("centerY");
    case LayoutAttribute::None:
        break;
    }
    return QStringLiteral("none");
}

// A null view means the weak pointer has expired. A demangling failure (non-zero status or null
// result) falls back to the mangled name. Removing the namespace prefix keeps names short, for
// example "Label(0x7f...)".
QString viewName(const View* view) {
    if (!view) {
        return QStringLiteral("(gone)");
    }
    const char* mangled = typeid(*view).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled : mangled);
    // __cxa_demangle returns a malloc'd buffer, so std::free is the matching release; it is also
    // harmless when demangling failed and the pointer is null.
    std::free(demangled);
    name.remove(QStringLiteral("platform::"));
    return QStringLiteral("%1(0x%2)").arg(name).arg(quintptr(view), 0, 16);
}

} // namespace

bool isSizeAttribute(LayoutAttribute attribute) {
    return attribute == LayoutAttribute::Width || attribute == LayoutAttribute::Height;
}

// Width counts as horizontal, so code picking x over y, or width over height, for an attribute can
// use this one test. None and every vertical attribute give false.
bool isHorizontal(LayoutAttribute attribute) {
    switch (attribute) {
    case LayoutAttribute::Left:
    case LayoutAttribute::Right:
    case LayoutAttribute::Leading:
    case LayoutAttribute::Trailing:
    case LayoutAttribute::Width:
    case LayoutAttribute::CenterX:
        return true;
    default:
        return false;
    }
}

void Constraint::setConstant(double constant) {
    // An unchanged constant (exact double comparison) returns early, so the engine is not notified
    // for nothing.
    if (constant == constant_) {
        return;
    }
    constant_ = constant;
    // An uninstalled constraint only stores the new value; only installed ones reach the engine.
    if (installed_) {
        layout::LayoutEngine::constantChanged(*this);
    }
}

QString Constraint::description() const {
    // Indexed by int(relation_), so the order must match LayoutRelation: Equal, LessOrEqual,
    // GreaterOrEqual.
    static const char* const kRelations[] = {"==", "<=", ">="};
    QString text =
        viewName(first_.lock().get()) + '.' + attributeName(firstAttribute_) + ' ' + kRelations[int(relation_)] + ' ';
    if (hasSecond_) {
        text += viewName(second_.lock().get()) + '.' + attributeName(secondAttribute_);
        // A multiplier of 1 and a constant of 0 are left out. For example, multiplier 0.5 and
        // constant -10 give "View(0x...).width * 0.5 - 10".
        if (multiplier_ != 1) {
            text += QStringLiteral(" * %1").arg(multiplier_);
        }
        if (constant_ != 0) {
            text += QStringLiteral(" %1 %2").arg(constant_ < 0 ? '-' : '+').arg(std::abs(constant_));
        }
    } else {
        // Against a constant, the number is printed bare, even when it is 0.
        text += QString::number(constant_);
    }
    // The "@priority" suffix appears only below Required.
    if (!isRequired()) {
        text += QStringLiteral(" @%1").arg(priority_);
    }
    return text;
}

} // namespace platform
