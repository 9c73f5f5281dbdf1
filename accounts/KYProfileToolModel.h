#pragma once

#include "kit/KYTableViewCell.h"
#include "kit/KYViewController.h"

#include <QString>

#include <functional>
#include <memory>

namespace platform {
class TableView;
class View;
} // namespace platform

// One row of the settings-like lists (the spouse page, the personal page,
// settings, about): its picture, title, detail text, badge, the screen a
// tap opens and an optional view at the row's right end.
class KYProfileToolModel {
public:
    // Makes the screen a tap on the row opens; empty for a row that opens
    // nothing.
    using Destination = std::function<std::shared_ptr<platform::ViewController>()>;

    static constexpr double kRowHeight = 65;
    static constexpr double kSectionHeaderHeight = 10;
    // The smallest positive height: no header, no footer.
    static constexpr double kNoHeight = 0.01;

    QString imageName;
    QString title;
    QString detailText;
    quint64 badgeNumber = 0;
    Destination destination;
    std::shared_ptr<platform::View> accessoryView;

    // A cell of the lists for the row: title left, detail right, the
    // picture left, the badge, the arrow when asked for, the row's own view
    // at the right end.
    enum class Arrow { Hidden, Shown };
    std::shared_ptr<KYTableViewCell> cell(platform::TableView& tableView, const QString& reuseIdentifier,
                                          Arrow arrow) const;
};
