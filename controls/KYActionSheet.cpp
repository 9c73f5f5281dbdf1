/*
 * Builds an action sheet presented with the custom modal style. Actions are collected by
 * addAction, and viewDidLoad lays them out once. It stacks a full-screen dim, a white rounded
 * group holding the optional title and every row but the cancel one, and a separate group below
 * for the first Cancel action. Each button and the dim tap go through choose. choose sets closing_
 * so that only the first choice dismisses the sheet, and it runs that action's handler when the
 * dismissal completes. buttons_ is filled by action index during viewDidLoad, so actions added
 * after the view loads get no row.
 */
#include "controls/KYActionSheet.h"

#include "kit/UIColorKYAdditions.h"

#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/core/Color.h"
#include "platform/toolkit/core/View.h"
#include "platform/toolkit/gestures/TapGestureRecognizer.h"
#include "platform/toolkit/layout/Constraints.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"

using namespace platform;
using UIColorKYAdditions::colorWithHex;

std::shared_ptr<KYActionSheet> KYActionSheet::actionSheetWithTitle(const QString& title) {
    std::shared_ptr<KYActionSheet> sheet(new KYActionSheet(title));
    // The constructor is private, so this factory is the way to get a sheet, and every sheet it
    // returns already has the custom presentation style.
    sheet->setModalPresentationStyle(ModalPresentationStyle::Custom);
    return sheet;
}

KYActionSheet::KYActionSheet(QString title) : title_(std::move(title)) {}

KYActionSheet::~KYActionSheet() = default;

void KYActionSheet::addAction(const QString& title, Style style, Handler handler) {
    actions_.push_back(Action{title, style, std::move(handler)});
}

void KYActionSheet::choose(size_t index) {
    // std::exchange reads and sets the latch in one step, so every call after the first returns
    // here. The latch is set before the index is checked.
    if (std::exchange(closing_, true) || index >= actions_.size()) {
        return;
    }
    // The handler is copied out so that the completion holds its own callable and does not reach
    // back into actions_ after the dismissal.
    Handler handler = actions_[index].handler;
    dismissViewController(true, [handler = std::move(handler)] {
        if (handler) {
            handler();
        }
    });
}

void KYActionSheet::viewDidLoad() {
    ViewController::viewDidLoad();
    view()->setBackgroundColor(Color::grey(0, kDimAlpha));

    // A tap on the dim is the cancel action, when there is one.
    auto dim = View::create();
    auto tap = std::make_shared<TapGestureRecognizer>();
    // Only the first Cancel-style action is chosen. With no Cancel action, a tap on the dim does
    // nothing.
    tap->addTarget(owner(), [this](GestureRecognizer&) {
        for (size_t i = 0; i < actions_.size(); ++i) {
            if (actions_[i].style == Style::Cancel) {
                choose(i);
                return;
            }
        }
    });
    dim->addGestureRecognizer(tap);
    // The dim is added before the groups, so the groups lie above it and a tap on them does not
    // reach the dim's recognizer.
    view()->addSubview(dim);
    Constraints::make(dim, [](ConstraintMaker& make) { make.edges().equalToSuperview(); });

    // actions_.size() serves as the "no cancel" value. Only the first Cancel action moves to the
    // cancel group, and later Cancel actions stay in others as plain rows, e.g. [Default, Cancel,
    // Cancel] gives cancel = 1 and others = {0, 2}.
    size_t cancel = actions_.size();
    std::vector<size_t> others;
    for (size_t i = 0; i < actions_.size(); ++i) {
        if (actions_[i].style == Style::Cancel && cancel == actions_.size()) {
            cancel = i;
        } else {
            others.push_back(i);
        }
    }
    const double titleHeight = title_.isEmpty() ? 0 : kTitleHeight;
    // With a title and two other actions this is 44 + 57 × 2 = 158. With no title and no other
    // rows it is 0, and the group is still made at that height.
    const double groupHeight = titleHeight + kRowHeight * double(others.size());
    // The cancel group's row plus the margin between the two groups: 57 + 8 = 65, or 0 when there
    // is no cancel action.
    const double cancelHeight = cancel < actions_.size() ? kRowHeight + kMargin : 0;

    // Rows across their group, one under the other.
    const auto addRow = [](View& parent, const std::shared_ptr<View>& row, double top, double height) {
        parent.addSubview(row);
        Constraints::make(row, [&](ConstraintMaker& make) {
            make.left().right().equalToSuperview();
            make.top().equalToSuperview().offset(top);
            make.height().equalTo(height);
        });
    };
    // Slots are indexed by action, so actionButtons keeps the order the actions were added in,
    // whichever group a button lands in.
    buttons_.assign(actions_.size(), nullptr);
    const auto makeButton = [&](size_t index, double top, View& parent) {
        auto button = View::create<Button>();
        button->setTitle(actions_[index].title);
        button->setTitleColor(
            colorWithHex(actions_[index].style == Style::Destructive ? kDestructiveColor : kActionColor));
        button->titleLabel()->setFont(Font::system(
            kActionFontSize, actions_[index].style == Style::Cancel ? Font::Weight::Semibold : Font::Weight::Regular));
        button->addTarget(owner(), ControlEvent::TouchUpInside, [this, index](Control&) { choose(index); });
        addRow(parent, button, top, kRowHeight);
        buttons_[index] = button;
    };
    // A rounded group along the bottom of the screen, a margin in from its
    // edges, above the cancel group when there is one.
    const auto addGroup = [&](double bottomMargin, double height) {
        auto group = View::create();
        group->setBackgroundColor(Color::white());
        group->setCornerRadius(kCornerRadius);
        group->setClipsToBounds(true);
        view()->addSubview(group);
        Constraints::make(group, [&](ConstraintMaker& make) {
            make.left().right().equalToSuperview().inset(kMargin);
            make.bottom().equalToSuperview().offset(-bottomMargin);
            make.height().equalTo(height);
        });
        return group;
    };

    // The main group's bottom sits 8 + 65 = 73 above the screen's bottom. The cancel group's top
    // sits 8 + 57 = 65 above it, which leaves an 8-point gap between the two.
    auto group = addGroup(kMargin + cancelHeight, groupHeight);
    double rowTop = 0;
    if (!title_.isEmpty()) {
        auto title = View::create<Label>();
        title->setText(title_);
        title->setFont(Font::system(kTitleFontSize, Font::Weight::Semibold));
        title->setTextColor(colorWithHex(kTitleColor));
        title->setTextAlignment(TextAlignment::Center);
        addRow(*group, title, 0, kTitleHeight);
        rowTop = kTitleHeight;
    }
    for (size_t index : others) {
        // A rule is drawn on a row's top edge only when something lies above it, so with no title
        // the first row has none.
        if (rowTop > 0) {
            auto rule = View::create();
            rule->setBackgroundColor(colorWithHex(kRuleColor));
            addRow(*group, rule, rowTop, 0.5);
        }
        makeButton(index, rowTop, *group);
        rowTop += kRowHeight;
    }
    if (cancel < actions_.size()) {
        auto cancelGroup = addGroup(kMargin, kRowHeight);
        makeButton(cancel, 0, *cancelGroup);
    }
}
