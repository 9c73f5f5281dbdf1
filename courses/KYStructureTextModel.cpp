/*
 * Reads text items, forcing the Text kind, and decides whether their link can be opened.
 */
#include "courses/KYStructureTextModel.h"

#include "kit/KYSchemeUrl.h"
#include "kit/NSURLKYAdditions.h"

void KYStructureTextModel::initWithJSON(const platform::Json& json) {
    KYStructureModel::initWithJSON(json);
    setType(KYStructureType::Text);
    content_ = textForJSON(json["content"]);
    link_ = textForJSON(json["hyperlink"]);
}

bool KYStructureTextModel::hasOpenableLink() const {
    if (!isLink()) {
        return false;
    }
    // The link is resolved to an address first, and that address's scheme decides.
    const QString address = KYSchemeUrl::Target(link_).address();
    return NSURLKYAdditions::isKYScheme(address) || NSURLKYAdditions::isHttpURL(address);
}
