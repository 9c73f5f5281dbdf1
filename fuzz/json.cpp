// Json::parse and every reader a model uses on what it parsed: the service's
// answers, files and pushes all arrive through here. The fast parser and the
// plain one must read every text the same.
#include "fuzz/support/FuzzSupport.h"

#include "kit/KYBaseModel.h"
#include "kit/NSDictionaryKYSafeObjectForKey.h"
#include "kit/NSStringKYAdditions.h"

#include "platform/foundation/Json.h"

namespace {

// Kinds, keys in order and values all the way down.
void expectSameShape(const platform::Json& a, const platform::Json& b) {
    if (a.type() != b.type() || a.size() != b.size() || a.dump() != b.dump()) {
        __builtin_trap();
    }
    if (a.isObject()) {
        const auto left = a.members();
        const auto right = b.members();
        for (size_t i = 0; i < left.size(); ++i) {
            if (left[i].first != right[i].first) {
                __builtin_trap();
            }
            expectSameShape(left[i].second, right[i].second);
        }
    } else if (a.isArray()) {
        for (qsizetype i = 0; i < a.size(); ++i) {
            expectSameShape(a.at(i), b.at(i));
        }
    }
}

// A model archiving one property of each kind a model can hold.
class EveryKindModel : public KYBaseModel {
public:
    std::vector<ArchivedProperty> archivedProperties() override {
        return {property(QStringLiteral("text"), text),   property(QStringLiteral("flag"), flag),
                property(QStringLiteral("id"), id),       property(QStringLiteral("count"), count),
                property(QStringLiteral("ratio"), ratio), property(QStringLiteral("extra"), extra)};
    }

    QString text;
    bool flag = false;
    qint64 id = 0;
    quint64 count = 0;
    double ratio = 0;
    platform::Json extra;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzzing::bytes(data, size);
    const auto parsed = platform::Json::parse(input);
    const auto plain = platform::Json::parseWithoutFastPath(input);
    if (parsed.ok() != plain.ok()) {
        __builtin_trap();
    }
    if (!parsed.ok()) {
        return 0;
    }
    expectSameShape(parsed.value(), plain.value());
    const platform::Json& json = parsed.value();
    fuzzing::readEveryWay(json);

    // What is written reads back as the same value.
    const QByteArray dumped = json.dump();
    const auto again = platform::Json::parse(dumped);
    if (!again.ok() || again.value() != json) {
        __builtin_trap();
    }

    for (const QString& key : json.keys()) {
        NSDictionaryKYSafeObjectForKey::safeObjectForKey(json, key);
        NSStringKYAdditions::trim(json[key]);
    }
    if (const auto model = KYBaseModel::unarchive<EveryKindModel>(json)) {
        platform::Json archive = platform::Json::object();
        model->encodeWithCoder(archive);
        model->debugDescription();
    }
    KYBaseModel::checkForNull(json);
    return 0;
}
