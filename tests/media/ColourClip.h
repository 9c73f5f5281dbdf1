#pragma once

// A clip made by the ffmpeg tool as the tests run: one known colour for
// every two seconds, so that a picture on screen tells where playback is.
#include "tests/support/TestSupport.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>

namespace media_tests {

// The colours of the clip's seconds, in order.
inline const QStringList kClipColours = {"red", "lime", "blue", "white"};

// `size` pixels ("WxH"), two seconds of each colour; made once per run.
inline QString colourClip(const QString& size = QStringLiteral("320x180")) {
    static std::map<QString, QString> made;
    if (auto found = made.find(size); found != made.end()) {
        return found->second;
    }
    QString filter;
    for (int i = 0; i < kClipColours.size(); ++i) {
        filter += QStringLiteral("color=c=%1:s=%2:r=10:d=2[c%3];").arg(kClipColours[i], size).arg(i);
    }
    for (int i = 0; i < kClipColours.size(); ++i) {
        filter += QStringLiteral("[c%1]").arg(i);
    }
    filter += QStringLiteral("concat=n=%1:v=1:a=0").arg(kClipColours.size());
    const QString path = testing_support::makeTestFolder(QStringLiteral("colour-clips")) + "/colours-" + size + ".mp4";
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", filter, "-c:v", "mpeg4", "-q:v", "2",
                  "-pix_fmt", "yuv420p", "-movflags", "+faststart", path});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
        ADD_FAILURE() << "ffmpeg could not make the clip: " << ffmpeg.readAllStandardError().toStdString();
        return {};
    }
    made.emplace(size, path);
    return path;
}

} // namespace media_tests
