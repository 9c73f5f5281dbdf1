/*
 * An action sheet pinned to the bottom of the screen and presented modally in the custom style.
 * Actions must be added with addAction before the view loads, because viewDidLoad builds one
 * button per action from actions_, and later additions get no button. Each button, and a tap on
 * the dimmed background, goes through choose. choose acts at most once: it dismisses the sheet and
 * runs the action's handler when the dismissal completes.
 */
#include "uikit/KYActionSheet.h"

#include "frame/UIColorKYAdditions.h"

#include "platform/foundation/AppInfo.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/core/Color.h"
#include "platform/ui/core/View.h"
#include "platform/ui/gestures/TapGestureRecognizer.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/text/Label.h"

using namespace platform;
using UIColorKYAdditions::colorWithHex;

std::shared_ptr<KYActionSheet> KYActionSheet::actionSheetWithTitle(const QString& title) {
    std::shared_ptr<KYActionSheet> sheet(new KYActionSheet(title));
    sheet->setModalPresentationStyle(ModalPresentationStyle::Custom);
    return sheet;
}

KYActionSheet::KYActionSheet(QString title) : title_(std::move(title)) {}

KYActionSheet::~KYActionSheet() = default;

void KYActionSheet::addAction(const QString& title, Style style, Handler handler) {
    actions_.push_back(Action{title, style, std::move(handler)});
}

// closing_ is set on the first call, so a second tap while the sheet animates away does nothing.
// The handler is copied so the completion closure owns its own copy.
void KYActionSheet::choose(size_t index) {
    if (std::exchange(closing_, true) || index >= actions_.size()) {
        return;
    }
    Handler handler = actions_[index].handler;
    dismissViewController(true, [handler = std::move(handler)] {
        if (handler) {
            handler();
        }
    });
}

void KYActionSheet::viewDidLoad() {
    ViewController::viewDidLoad();
    const auto screen = AppInfo::shared().screen();
    const double width = screen.width - 2 * kMargin;
    view()->setFrame(QRectF(0, 0, screen.width, screen.height));
    view()->setBackgroundColor(Color::grey(0, kDimAlpha));

    // A tap on the dim is the cancel action, when there is one.
    auto dim = View::create(QRectF(0, 0, screen.width, screen.height));
    auto tap = std::make_shared<TapGestureRecognizer>();
    // Picks the first Cancel action, the same one shown in the cancel group; with none, a tap on
    // the dim does nothing.
    tap->addTarget(owner(), [this](GestureRecognizer&) {
        for (size_t i = 0; i < actions_.size(); ++i) {
            if (actions_[i].style == Style::Cancel) {
                choose(i);
                return;
            }
        }
    });
    dim->addGestureRecognizer(tap);
    view()->addSubview(dim);

    size_t cancel = actions_.size();
    std::vector<size_t> others;
    for (size_t i = 0; i < actions_.size(); ++i) {
        // Only the first Cancel action gets the separate bottom group; any later Cancel-styled
        // action is placed among the others.
        if (actions_[i].style == Style::Cancel && cancel == actions_.size()) {
            cancel = i;
        } else {
            others.push_back(i);
        }
    }
    const double titleHeight = title_.isEmpty() ? 0 : kTitleHeight;
    const double groupHeight = titleHeight + kRowHeight * double(others.size());
    const double cancelHeight = cancel < actions_.size() ? kRowHeight + kMargin : 0;
    // The group ends where the cancel group's margin begins. Example: with a title, two other
    // actions and a cancel action, the group is kTitleHeight + 2 * kRowHeight tall and its bottom
    // is 2 * kMargin + kRowHeight above the screen's bottom. With no cancel action, its bottom is
    // kMargin above.
    double y = screen.height - kMargin - cancelHeight - groupHeight;

    // Indexed by action, not by row, so the cancel button sits at its own action's index.
    buttons_.assign(actions_.size(), nullptr);
    const auto makeButton = [&](size_t index, const QRectF& frame, View& parent) {
        auto button = View::create<Button>();
        button->setFrame(frame);
        button->setTitle(actions_[index].title);
        button->setTitleColor(colorWithHex(actions_[index].style == Style::Destructive ? kDestructiveColor : kActionColor));
        button->titleLabel()->setFont(Font::system(
            kActionFontSize, actions_[index].style == Style::Cancel ? Font::Weight::Semibold : Font::Weight::Regular));
        button->addTarget(owner(), ControlEvent::TouchUpInside, [this, index](Control&) { choose(index); });
        parent.addSubview(button);
        buttons_[index] = button;
    };

    auto group = View::create(QRectF(kMargin, y, width, groupHeight));
    group->setBackgroundColor(Color::white());
    group->setCornerRadius(kCornerRadius);
    group->setClipsToBounds(true);
    view()->addSubview(group);
    double rowTop = 0;
    if (!title_.isEmpty()) {
        auto title = View::create<Label>(QRectF(0, 0, width, kTitleHeight));
        title->setText(title_);
        title->setFont(Font::system(kTitleFontSize, Font::Weight::Semibold));
        title->setTextColor(colorWithHex(kTitleColor));
        title->setTextAlignment(TextAlignment::Center);
        group->addSubview(title);
        rowTop = kTitleHeight;
    }
    for (size_t index : others) {
        auto rule = View::create(QRectF(0, rowTop, width, 0.5));
        rule->setBackgroundColor(colorWithHex(kRuleColor));
        // A rule separates each row from the title or row above it; the first row has none when
        // there is no title.
        if (rowTop > 0) {
            group->addSubview(rule);
        }
        makeButton(index, QRectF(0, rowTop, width, kRowHeight), *group);
        rowTop += kRowHeight;
    }
    if (cancel < actions_.size()) {
        // kMargin above the bottom edge, and so kMargin below the group.
        auto cancelGroup = View::create(QRectF(kMargin, screen.height - kMargin - kRowHeight, width, kRowHeight));
        cancelGroup->setBackgroundColor(Color::white());
        cancelGroup->setCornerRadius(kCornerRadius);
        cancelGroup->setClipsToBounds(true);
        view()->addSubview(cancelGroup);
        makeButton(cancel, QRectF(0, 0, width, kRowHeight), *cancelGroup);
    }
}
