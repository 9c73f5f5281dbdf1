/*
 * Builds or reuses a table cell for one profile row and copies the row's picture, title, detail,
 * badge and accessory view onto it. Each of these is set on every call, so a reused cell keeps
 * nothing from the row it showed before.
 */
#include "accounts/KYProfileToolModel.h"

#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/scroll/TableView.h"
#include "platform/toolkit/text/Label.h"

std::shared_ptr<KYTableViewCell> KYProfileToolModel::cell(platform::TableView& tableView,
                                                          const QString& reuseIdentifier, Arrow arrow) const {
    auto cell =
        std::dynamic_pointer_cast<KYTableViewCell>(tableView.dequeueReusableCellWithIdentifier(reuseIdentifier));
    if (!cell) {
        cell = platform::View::create<KYTableViewCell>(platform::TableViewCellStyle::Value1, reuseIdentifier);
    }
    // An empty name sets an empty image instead of looking one up, so a reused cell loses the
    // previous row's icon.
    cell->imageView()->setImage(imageName.isEmpty() ? platform::Image() : platform::Image::named(imageName));
    cell->textLabel()->setText(title);
    cell->detailTextLabel()->setText(detailText);
    cell->setBadge(badgeNumber);
    cell->setAccessoryView(accessoryView);
    // The caller decides the arrow; it is not derived from whether the row has a destination.
    cell->setAccessoryType(arrow == Arrow::Shown ? platform::TableViewCellAccessoryType::DisclosureIndicator
                                                 : platform::TableViewCellAccessoryType::None);
    return cell;
}
