/*
 * Measures label text with TextEngine layouts or a scratch Label, and restyles it through
 * AttributedString. Both line-spacing functions go through applyLineSpacing, which adds paragraph
 * spacing, measures the result on a throwaway label with the same font, then stores the text on
 * the real label and lifts its line limit. changeLabelFont rebuilds from plain text, so any
 * styling the label had before is dropped.
 */
#include "kit/UILabelKYAdditions.h"

#include "platform/toolkit/text/AttributedString.h"
#include "platform/toolkit/text/TextEngine.h"

#include <algorithm>
#include <memory>

namespace UILabelKYAdditions {

using platform::AttributedString;
using platform::TextEngine;

namespace {

// Callers pass 0 for "no limit".
double limitOrUnbounded(double limit) {
    // Zero and negative limits both mean unbounded.
    return limit > 0 ? limit : TextEngine::kUnbounded;
}

// The height a label of `width` with any number of lines fits `text` in,
// measured the way the label lays it out. Runs without a font of their own
// take `font`, as they would on the label they came from.
double fittedHeight(const AttributedString& text, const platform::Font& font, double width) {
    // A separate label is measured, so the real label's content and layout stay as they are until
    // applyLineSpacing sets them.
    auto scratch = std::make_shared<platform::Label>(QRectF(0, 0, width, 0));
    scratch->setFont(font);
    scratch->setNumberOfLines(0);
    scratch->setAttributedText(text);
    return scratch->sizeThatFits(QSizeF(width, 0)).height();
}

double applyLineSpacing(platform::Label& label, AttributedString text, double lineSpacing, double width) {
    platform::ParagraphStyle paragraph;
    paragraph.lineSpacing = lineSpacing;
    // Spacing covers the first min(plain length, attributed length) UTF-16 units, so the range
    // stays inside the attributed text even when it differs from the plain one.
    text.addAttributes(platform::TextAttributes{.paragraph = paragraph}, 0,
                       std::min(int(label.text().size()), text.length()));
    const double height = fittedHeight(text, label.font(), width);
    label.setAttributedText(text);
    label.setNumberOfLines(0);
    return height;
}

} // namespace

double heightForLabelWithWidth(platform::Label& label, double width) {
    // The line count is lifted before measuring, so the label can show every wrapped line the
    // returned height allows for.
    label.setNumberOfLines(0);
    return TextEngine::layout(label.text(), label.font(), limitOrUnbounded(width)).size().height();
}

double widthForLabelWithHeight(const platform::Label& label, double height) {
    platform::TextOptions options;
    options.maximumHeight = limitOrUnbounded(height);
    // An unbounded width means no wrapping; maximumHeight only drops the lines that do not fit.
    return TextEngine::layout(label.text(), label.font(), TextEngine::kUnbounded, 0, options).size().width();
}

void changeLabelFont(platform::Label& label, const platform::Font& font, const platform::Color& color, int start,
                     int length) {
    AttributedString text(label.text());
    const int from = std::clamp(start, 0, text.length());
    // With text of length 10, start 8 and length 5 give the range 8..10; a negative length gives
    // to == from, so nothing is styled, but the label is still reset to plain text.
    const int to = std::clamp(start + std::max(length, 0), from, text.length());
    if (to > from) {
        text.addAttributes(platform::TextAttributes{.font = font, .foregroundColor = color}, from, to - from);
    }
    label.setAttributedText(text);
}

double textHeightForLineSpacing(platform::Label& label, double lineSpacing, double width) {
    // Every run gets the label's font, so the scratch label measures the same font the label
    // shows.
    return applyLineSpacing(label, AttributedString(label.text(), platform::TextAttributes{.font = label.font()}),
                            lineSpacing, width);
}

double attributedTextHeightForLineSpacing(platform::Label& label, double lineSpacing, double width) {
    return applyLineSpacing(label, label.attributedText(), lineSpacing, width);
}

} // namespace UILabelKYAdditions
