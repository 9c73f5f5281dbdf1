#pragma once

#include "platform/foundation/Json.h"

#include <QString>
#include <QtGlobal>

#include <concepts>
#include <functional>
#include <memory>
#include <vector>

// The base of the models built from the service's JSON. A model reads its
// own keys in initWithJSON (calling the base first). Models that are kept
// on disk list the properties they archive, by name, since C++ cannot
// enumerate them: each model lists only what its own class declares.
class KYBaseModel {
public:
    // One archived property: its value as JSON (Missing when it has none)
    // and a setter that reports whether the value could be taken.
    struct ArchivedProperty {
        QString name;
        std::function<platform::Json()> get;
        std::function<bool(const platform::Json&)> set;
    };

    KYBaseModel() = default;
    virtual ~KYBaseModel() = default;
    KYBaseModel(const KYBaseModel&) = default;
    KYBaseModel& operator=(const KYBaseModel&) = default;

    // A new model of type T set up from `json`.
    template <std::derived_from<KYBaseModel> T>
    static std::shared_ptr<T> withJSON(const platform::Json& json) {
        auto model = std::make_shared<T>();
        model->initWithJSON(json);
        return model;
    }
    // The base reads nothing.
    virtual void initWithJSON(const platform::Json& json) {}

    // JSON null read as no value (Missing); anything else as it is. Static,
    // so it can be called on a model or on the class.
    static platform::Json checkForNull(const platform::Json& value);
    // The readers every model uses for the service's loosely typed keys.
    // Null, like a value of the wrong kind, counts as absent; no reader ever
    // fails.
    // An id, count or time: a number (any fraction cut off) or the decimal
    // integer a text starts with, so "12" and 12 are the same id. Absent,
    // negative or of another kind: 0.
    static quint64 unsignedForJSON(const platform::Json& value);
    // A signed integer read the same way; a negative stays negative.
    static qint64 integerForJSON(const platform::Json& value);
    // A text; a null QString (absent, not empty) for anything else.
    static QString textForJSON(const platform::Json& value);
    // A flag: a boolean, or a number that is non-zero. Anything else: false.
    static bool flagForJSON(const platform::Json& value);

    // The properties this model's class declares itself, in declaration
    // order; the base declares none.
    virtual std::vector<ArchivedProperty> archivedProperties() { return {}; }
    // Writes every archived property that has a value into `archive` (an
    // object) under its name.
    void encodeWithCoder(platform::Json& archive);
    // Takes every archived property found in `archive`. False when the
    // archive is not an object or any value cannot be taken; the model then
    // keeps the values it had before the call.
    bool initWithCoder(const platform::Json& archive);
    // A new model of type T from an archive, or null when it cannot be
    // decoded.
    template <std::derived_from<KYBaseModel> T>
    static std::shared_ptr<T> unarchive(const platform::Json& archive) {
        auto model = std::make_shared<T>();
        return model->initWithCoder(archive) ? model : nullptr;
    }

    // The archived properties by name, "nil" for one without a value.
    QString debugDescription();

    // An archived property bound to a member: QString, bool, qint64,
    // quint64, double or Json. Decoding takes only values of the matching
    // JSON kind (any number for a double, any value for Json).
    template <class T>
    static ArchivedProperty property(const QString& name, T& field);
};

template <class T>
KYBaseModel::ArchivedProperty KYBaseModel::property(const QString& name, T& field) {
    ArchivedProperty result{name, [&field] { return platform::Json(field); }, nullptr};
    result.set = [&field](const platform::Json& value) {
        if constexpr (std::same_as<T, QString>) {
            if (!value.isString()) {
                return false;
            }
            field = value.stringValue();
        } else if constexpr (std::same_as<T, bool>) {
            if (!value.isBool()) {
                return false;
            }
            field = value.boolValue();
        } else if constexpr (std::same_as<T, qint64>) {
            if (!value.isInteger()) {
                return false;
            }
            field = value.intValue();
        } else if constexpr (std::same_as<T, quint64>) {
            if (!value.isInteger()) {
                return false;
            }
            field = value.uint64Value();
        } else if constexpr (std::same_as<T, double>) {
            if (!value.isNumber()) {
                return false;
            }
            field = value.doubleValue();
        } else {
            static_assert(std::same_as<T, platform::Json>, "an archived property is text, a flag, a number or JSON");
            field = value;
        }
        return true;
    };
    return result;
}
