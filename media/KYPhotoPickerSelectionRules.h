#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// Whether one more asset may join the picker's selection: photos up to a
// limit, or a single video no longer than a limit, never both. The grid
// and the preview ask the same question.
namespace KYPhotoPickerSelectionRules {

inline constexpr quint64 kMaxVideoDuration = 30;

QString durationTip(quint64 maxVideoDuration);
QString mixedTip();
QString fullTip(quint64 maxPhotos);

// A duration in whole seconds, halves away from zero.
quint64 roundedSeconds(double seconds);

struct Item {
    bool isVideo = false;
    double duration = 0; // seconds
};

struct Verdict {
    bool allowed = false;
    // Allowed in place of the selected video: drop it first.
    bool replacesLast = false;
    // The tip a refusal shows (empty when allowed).
    QString tip;
};

// `last` is the most recently selected item, none when nothing is selected.
Verdict check(const Item& candidate, const std::optional<Item>& last, quint64 selectedCount, quint64 maxPhotos,
              quint64 maxVideoDuration = kMaxVideoDuration);

} // namespace KYPhotoPickerSelectionRules
