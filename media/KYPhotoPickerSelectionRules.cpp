/*
 * Decides whether one more asset may join a selection and, if not, which tip to show. check puts
 * the duration rule first, then the same-kind rule, then the photo limit; roundedSeconds sets the
 * whole-second duration that check compares with the limit.
 */
#include "media/KYPhotoPickerSelectionRules.h"

#include <cmath>

namespace KYPhotoPickerSelectionRules {

QString durationTip(quint64 maxVideoDuration) {
    return QStringLiteral("只允许发送时长为%1秒内的视频").arg(maxVideoDuration);
}

QString mixedTip() {
    return QStringLiteral("照片和视频不能同时选择");
}

QString fullTip(quint64 maxPhotos) {
    return QStringLiteral("你最多只能选择%1张照片").arg(maxPhotos);
}

quint64 roundedSeconds(double seconds) {
    // Zero, negative and NaN durations all give 0, because NaN fails the comparison. Positive ones
    // round halves up: 30.4 gives 30 and 30.5 gives 31.
    if (!(seconds > 0)) {
        return 0;
    }
    return static_cast<quint64>(std::round(seconds));
}

Verdict check(const Item& candidate, const std::optional<Item>& last, quint64 selectedCount, quint64 maxPhotos,
              quint64 maxVideoDuration) {
    // With a limit of 30, a 30.5-second video rounds to 31 and is too long, while a 30.4-second
    // one rounds to 30 and is allowed.
    const bool tooLong = candidate.isVideo && roundedSeconds(candidate.duration) > maxVideoDuration;
    // On the first pick only a video's length counts, so a photo is allowed here even when
    // maxPhotos is 0.
    if (!last || selectedCount == 0) {
        if (tooLong) {
            return {false, false, durationTip(maxVideoDuration)};
        }
        return {true, false, {}};
    }
    if (candidate.isVideo != last->isVideo) {
        return {false, false, mixedTip()};
    }
    // A video next to a selected video is allowed as a swap (replacesLast), so the selection never
    // holds two videos.
    if (candidate.isVideo) {
        if (tooLong) {
            return {false, false, durationTip(maxVideoDuration)};
        }
        return {true, true, {}};
    }
    // Example: with maxPhotos 9, the photo is allowed while 8 are selected and refused at 9.
    if (selectedCount < maxPhotos) {
        return {true, false, {}};
    }
    return {false, false, fullTip(maxPhotos)};
}

} // namespace KYPhotoPickerSelectionRules
