#pragma once

#include "platform/toolkit/core/Color.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"

// Measuring a label's text, and restyling part of it.
namespace UILabelKYAdditions {

// Makes the label take as many lines as its text needs, then answers the
// height of its text in its font wrapped at `width` (0: no limit), unrounded.
double heightForLabelWithWidth(platform::Label& label, double width);

// The width of the label's text in its font, unwrapped, keeping only the
// lines that fit `height` (0: no limit; the first line always counts). The
// label is not changed. Empty text is 0 wide.
double widthForLabelWithHeight(const platform::Label& label, double height);

// Replaces the label's content with its plain text in which the UTF-16
// range [start, start + length) (clamped to the text) has the font and colour.
void changeLabelFont(platform::Label& label, const platform::Font& font, const platform::Color& color, int start,
                     int length);

// Sets the label's text in its font with `lineSpacing` between lines and
// any number of lines, and answers the height that text takes wrapped at `width`.
double textHeightForLineSpacing(platform::Label& label, double lineSpacing, double width);
// The same from the label's attributed text, keeping its attributes.
double attributedTextHeightForLineSpacing(platform::Label& label, double lineSpacing, double width);

} // namespace UILabelKYAdditions
