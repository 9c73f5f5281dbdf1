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
    // A key's value read the way every model reads the service's answers
    // (after checkForNull): a text, else a null QString, standing for
    // absent (an empty text stays empty); an integer from a number or the
    // leading digits of a text, else 0; the unsigned form reads a negative
    // as 0 rather than wrapping it.
    static QString textValue(const platform::Json& value);
    static qint64 integerValue(const platform::Json& value);
    static quint64 unsignedValue(const platform::Json& value);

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
