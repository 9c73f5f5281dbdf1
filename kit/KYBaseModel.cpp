#include "kit/KYBaseModel.h"

#include <utility>

platform::Json KYBaseModel::checkForNull(const platform::Json& value) {
    return value.isNull() ? platform::Json() : value;
}

// The readers look at the value in place: null is of no kind they take, so
// it reads as absent without going through checkForNull.
quint64 KYBaseModel::unsignedForJSON(const platform::Json& value) {
    return value.isNumber() || value.isString() ? value.uint64Value() : 0;
}

QString KYBaseModel::textForJSON(const platform::Json& value) {
    if (!value.isString()) {
        return QString();
    }
    // A present empty text stays told apart from an absent one.
    const QString text = value.stringValue();
    return text.isNull() ? QStringLiteral("") : text;
}

bool KYBaseModel::flagForJSON(const platform::Json& value) {
    return value.isBool() || value.isNumber() ? value.boolValue() : false;
}

qint64 KYBaseModel::integerForJSON(const platform::Json& value) {
    return value.isNumber() || value.isString() ? value.intValue() : 0;
}

void KYBaseModel::encodeWithCoder(platform::Json& archive) {
    for (const ArchivedProperty& property : archivedProperties()) {
        const platform::Json value = property.get();
        if (!value.isMissing()) {
            archive.set(property.name, value);
        }
    }
}

bool KYBaseModel::initWithCoder(const platform::Json& archive) {
    if (!archive.isObject()) {
        return false;
    }
    const std::vector<ArchivedProperty> properties = archivedProperties();
    // What each property held, so that a failure part-way can put it back:
    // a model is never left half decoded.
    std::vector<std::pair<const ArchivedProperty*, platform::Json>> before;
    for (const ArchivedProperty& property : properties) {
        before.emplace_back(&property, property.get());
    }
    for (const ArchivedProperty& property : properties) {
        if (!archive.contains(property.name)) {
            continue;
        }
        if (!property.set(archive[property.name])) {
            for (const auto& [taken, value] : before) {
                taken->set(value);
            }
            return false;
        }
    }
    return true;
}

QString KYBaseModel::debugDescription() {
    platform::Json description = platform::Json::object();
    for (const ArchivedProperty& property : archivedProperties()) {
        const platform::Json value = property.get();
        description.set(property.name, value.isMissing() ? platform::Json(QStringLiteral("nil")) : value);
    }
    return QString::fromUtf8(description.dump());
}
