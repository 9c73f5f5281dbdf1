#pragma once

#include "controls/KYMaskView.h"

#include <QRectF>
#include <QString>

#include <functional>
#include <memory>

namespace platform {
class ScrollView;
class Window;
} // namespace platform

// The home screen's first-use guide: a mask over the whole window that
// shows, one tap at a time, the spouse invitation (only while no spouse is
// linked), the parent tasks and, once the list has been scrolled to its
// very end, the collected plans. The step is the mask's tag ("1", "2",
// "3"); coordinates are window points.
class KYHomeGuide : public KYMaskViewDelegate, public std::enable_shared_from_this<KYHomeGuide> {
public:
    static inline const QString kInviteStep = QStringLiteral("1");
    static inline const QString kTasksStep = QStringLiteral("2");
    static inline const QString kCollectStep = QStringLiteral("3");

    struct Host {
        // The bottom edge, in window points, of what the tasks step sits
        // under (the header, or the invitation inside it).
        std::function<double()> tasksTop;
        // Runs once the tasks step has been tapped through.
        std::function<void()> afterTasks;
    };
    explicit KYHomeGuide(Host host);
    ~KYHomeGuide() override;

    // Decodes every step's picture ahead, off the main thread.
    static void prepareImages();

    // The mask, built once, at the invitation step.
    const std::shared_ptr<KYMaskView>& guideMaskView();
    // The step shown (or waiting); empty before the mask exists.
    QString step() const;

    // Puts the mask on the window, skipping the invitation when a spouse
    // is linked.
    void start(platform::Window& window, bool spouseLinked);
    // The step shown (or waiting) placed again, for the mask's size and
    // where the tasks now are: after the window or the list changed.
    void placeAgain();
    // The collected-plans step waits for the list to rest at its end.
    void scrollViewDidEndDecelerating(const platform::ScrollView& scrollView, double viewHeight);

    // KYMaskViewDelegate:
    void KYMaskViewDidClick(KYMaskView& mask) override;

    // Where each step's picture and highlight go, for a screen of
    // `screen` points and the tasks step under `tasksTop`.
    struct Placement {
        const char* image;
        QRectF picture;
        QRectF highlight;
    };
    static Placement placement(const QString& step, QSizeF screen, double tasksTop);
    static constexpr double kCornerRadius = 20;

private:
    void show(const QString& step);

    Host host_;
    std::shared_ptr<KYMaskView> mask_;
};
