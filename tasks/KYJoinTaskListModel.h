#pragma once

#include "kit/KYBaseModel.h"
#include "platform/foundation/Date.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// One row of the join-a-series list: a class of the series, the day it
// falls on and the parent who is to do it. Never built from JSON.
class KYJoinTaskListModel : public KYBaseModel {
public:
    quint64 courseID = 0;
    // "%1 %2" of the class's prefix label and name.
    QString title;
    // "约%1分钟" of the class's minutes.
    QString duration;
    // Absent until a start day is chosen.
    std::optional<platform::Date> date;
    // "(推荐妈妈完成)" or "(推荐爸爸完成)" when the class is recommended for
    // the other parent; empty otherwise.
    QString recommender;
    // Starts as the user's own id.
    quint64 assignedTo = 0;
};
