#pragma once

#include <QString>

// The first-use guide keys of the class pages, the guide page and the
// series page, in the standard user defaults. A key counts as set when it
// holds a non-empty text; keys are never cleared.
namespace KYClassGuideKeys {

inline const QString kAllClass = QStringLiteral("LUM_GUIDE_ALLCLASS");
inline const QString kJoinTask = QStringLiteral("LUM_GUIDE_JOINTASK");
inline const QString kFinished = QStringLiteral("LUM_GUIDE_FINISHED");
// What a page stores when it shows an overlay as it loads.
inline const QString kShownAtLoad = QStringLiteral("1");

bool isSet(const QString& key);
void store(const QString& key, const QString& value);

} // namespace KYClassGuideKeys
