#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

namespace platform {
class Button;
class Label;
class View;
} // namespace platform

// What the parent-role and baby-stage questions share: the centred heading
// texts and the round pictures to choose from, ringed in the accent colour
// once chosen.
namespace KYIdentityChoice {

// Both questions space their parts out on a tall phone: the height of the
// screen `view` is on over the height the spacing was drawn for (1 for a
// view in no window).
double screenHeightScale(const platform::View& view, double designHeight);

// A text centred in its frame.
std::shared_ptr<platform::Label> centredLabel(const QString& text, double fontSize, quint32 color);

// How a picture choice is drawn.
struct PictureLook {
    double pictureSize;
    double cornerRadius;
    double borderWidth;
    double fontSize;
    double titleGap; // between the picture and the title below it
    double titleHeight;
};

// A picture choice, not yet placed: the round picture at the top, ringed in
// the secondary colour, its title centred below; the accent colour once
// selected.
std::shared_ptr<platform::Button> pictureButton(const QString& title, const QString& imageName, int tag,
                                                const PictureLook& look);

// The tick, hidden and tagged `tag`, in the lower right corner of the
// picture of `button`.
void addCheckMark(platform::Button& button, const QString& imageName, double pictureSize, int tag);

// Selects or deselects a picture choice, ringing its picture to match.
void setChosen(platform::Button& button, bool chosen);

} // namespace KYIdentityChoice
