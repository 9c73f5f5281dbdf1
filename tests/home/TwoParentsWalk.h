#pragma once

// What the two parents' walk and each parent's copy of the app say to each
// other: the copy is told its step by its environment, answers on its
// output one line per fact, and waits for the SMS code in a file its
// walk writes once the service program has logged the code.

#include <QByteArray>
#include <QString>

#include <optional>

namespace two_parents {

// What a copy is told.
inline const char* const kStepVariable = "KYLUM_PARENT_STEP";
inline const char* const kHomeVariable = "KYLUM_PARENT_HOME";       // its folders
inline const char* const kServiceVariable = "KYLUM_PARENT_SERVICE"; // the program's address
inline const char* const kPhoneVariable = "KYLUM_PARENT_PHONE";
inline const char* const kSpousePhoneVariable = "KYLUM_PARENT_SPOUSE_PHONE";
inline const char* const kHandedVariable = "KYLUM_PARENT_HANDED";     // the task handed to the father
inline const char* const kFinishedVariable = "KYLUM_PARENT_FINISHED"; // the task the mother finished
inline const char* const kFiguresVariable = "KYLUM_PARENT_FIGURES";   // the mother's figures as she saw them

// The steps.
inline const QString kFatherSignsUp = QStringLiteral("father-signs-up");
inline const QString kMotherSignsUpAndInvites = QStringLiteral("mother-signs-up-and-invites");
inline const QString kFatherAccepts = QStringLiteral("father-accepts");
inline const QString kMotherPlans = QStringLiteral("mother-plans");
inline const QString kFatherLooks = QStringLiteral("father-looks");

// What the mother writes of the class she finishes.
inline const QString kFeeling = QStringLiteral("一起在客厅跳了跳，笑个不停");

// The file in a copy's home folder that holds the code it asked for.
inline const QString kCodeFile = QStringLiteral("sms-code");

// What a copy says, each on a line of its own: the prefix, then the value.
inline const QByteArray kCodeAskedLine = "code asked for ";
inline const QByteArray kHandedLine = "handed task ";
inline const QByteArray kFinishedLine = "finished task ";
inline const QByteArray kFiguresLine = "mother's figures ";

// The value of the first line starting with `prefix` in `output`.
inline std::optional<QString> valueAfter(const QByteArray& output, const QByteArray& prefix) {
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith(prefix)) {
            return QString::fromUtf8(line.mid(prefix.size())).trimmed();
        }
    }
    return std::nullopt;
}

} // namespace two_parents
