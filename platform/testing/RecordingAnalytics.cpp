/*
 * Turns recorded page-view calls into "begin Name" and "end Name" lines in call order; take()
 * empties the whole record, so calls of every other kind are dropped too.
 */
#include "platform/testing/RecordingAnalytics.h"

namespace platform {

std::vector<QString> RecordingAnalytics::takePageViews() {
    std::vector<QString> views;
    for (const Call& call : take()) {
        if (call.method == QLatin1String("beginLogPageView")) {
            views.push_back(QStringLiteral("begin ") + call.name);
        } else if (call.method == QLatin1String("endLogPageView")) {
            views.push_back(QStringLiteral("end ") + call.name);
        }
    }
    return views;
}

} // namespace platform
