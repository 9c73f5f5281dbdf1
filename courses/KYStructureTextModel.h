#pragma once

#include "courses/KYStructureModel.h"

// A paragraph of plain text, or a link when link() is a non-empty text:
// the address the page opens when the text is tapped.
class KYStructureTextModel : public KYStructureModel {
public:
    const QString& content() const { return content_; }
    void setContent(const QString& content) { content_ = content; }
    const QString& link() const { return link_; }
    void setLink(const QString& link) { link_ = link; }
    bool isLink() const { return !link_.isEmpty(); }
    // Whether the link leads somewhere the router may open: an app-scheme
    // address, a JSON description of a screen, or a web address. Any other
    // link (file:, javascript:...) leaves the item plain text.
    bool hasOpenableLink() const;

    // KYBaseModel: "content" and "hyperlink"; a text item whatever its
    // "content_type" said.
    void initWithJSON(const platform::Json& json) override;

private:
    QString content_;
    QString link_;
};
