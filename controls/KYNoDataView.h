#pragma once

#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/core/View.h"
#include "platform/toolkit/text/Label.h"
#include "controls/KYButton.h"

#include <QString>

#include <functional>
#include <memory>

// What a list shows instead of an empty list: a picture, a short text in
// the accent colour below it and, when the screen gives one, a button with
// an action (inviting the other parent, going to the courses...). The
// screen makes it with a frame, sets its text, picture and button, and adds
// and removes it itself. Every setter lays the view out again at once.
class KYNoDataView : public platform::View {
public:
    static constexpr QStringView kDefaultTips = u"暂无数据";
    static constexpr QStringView kDefaultImageName = u"image_nodata";
    static constexpr double kTipsFontSize = 15;
    static constexpr double kButtonFontSize = 14;
    // Layout, in points.
    static constexpr double kImageTop = 75;
    static constexpr double kTipsGap = 30;    // picture to text
    static constexpr double kLineHeight = 20; // per line of the text
    static constexpr double kButtonGap = 10;  // text to button
    static constexpr double kButtonMinWidth = 150;
    static constexpr double kButtonHeight = 30;

    // Shows the default picture and text. The content is built once.
    explicit KYNoDataView(const QRectF& frame = QRectF());
    ~KYNoDataView() override;

    const std::shared_ptr<platform::ImageView>& headImageView() const { return headImageView_; }
    const std::shared_ptr<platform::Label>& tipsLabel() const { return tipsLabel_; }
    // Made on first use; in the view only once setButtonTitle has run.
    const std::shared_ptr<KYButton>& button();
    const std::function<void()>& handler() const { return handler_; }
    void setHandler(std::function<void()> handler) { handler_ = std::move(handler); }
    QString tips() const { return tips_; }
    void setTips(const QString& tips);
    const platform::Image& image() const { return image_; }
    void setImage(const platform::Image& image);

    // Adds the button with its title and picture (none: no picture) and
    // the action it runs.
    void setButtonTitle(const QString& title, const platform::Image& image, std::function<void()> handler);

    // The text's height: 20 points for each part of it between line breaks.
    static double heightWithText(const QString& text);
    // Places the picture, the text and the button from the top of the view.
    void updateFrame();

private:
    void configUI();
    void buttonClick();

    std::shared_ptr<platform::ImageView> headImageView_;
    std::shared_ptr<platform::Label> tipsLabel_;
    std::shared_ptr<KYButton> button_;
    std::function<void()> handler_;
    QString tips_;
    platform::Image image_;
};
