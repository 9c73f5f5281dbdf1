#pragma once

#include "platform/toolkit/core/Color.h"
#include "platform/toolkit/core/View.h"

#include <QRectF>
#include <QString>
#include <QtGlobal>

#include <memory>

namespace platform {
class Button;
class ImageView;
class Label;
} // namespace platform

// Small makers the class pages, their blocks and the catalogue share, so
// every label and rule of them is made the same way.
namespace KYClassPageViews {

platform::Color hex(quint32 rgb);
std::shared_ptr<platform::Label> label(double fontSize, quint32 color, const QRectF& frame = QRectF());
std::shared_ptr<platform::View> rule(const QRectF& frame, quint32 color);
// A picture at its own size, placed at `origin`.
std::shared_ptr<platform::ImageView> picture(const char* name, QPointF origin = QPointF());
QSizeF pictureSize(const char* name);
// The width `text` needs on one line in the system font of that size.
double textWidth(const QString& text, double fontSize);
// A button with its picture above its title, both centred (the collect
// and share buttons): 7 points between them.
std::shared_ptr<platform::Button> pictureAboveTitleButton(const char* image, const QString& title);

} // namespace KYClassPageViews
