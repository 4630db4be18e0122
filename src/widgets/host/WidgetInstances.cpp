#include "widgets/host/WidgetInstances.h"

#include "platform/foundation/PlistValue.h"
#include "platform/foundation/UserDefaults.h"

#include <QFileInfo>

using foundation::PlistArray;
using foundation::PlistDictionary;
using foundation::PlistValue;

namespace {

const QString instancesKey = QStringLiteral("Instances");

PlistDictionary configurationDictionary(const QVariantMap& configuration) {
    PlistDictionary dictionary;
    for (auto it = configuration.begin(); it != configuration.end(); ++it) {
        bool ok = false;
        const qint64 number = it.value().toLongLong(&ok);
        if (ok) {
            dictionary.emplace(it.key(), PlistValue(number));
        } else {
            dictionary.emplace(it.key(), PlistValue(it.value().toString()));
        }
    }
    return dictionary;
}

QVariantMap configurationMap(const PlistDictionary& dictionary) {
    QVariantMap configuration;
    for (const auto& [key, value] : dictionary) {
        if (const std::optional<std::int64_t> number = value.toInteger()) {
            configuration.insert(key, QVariant::fromValue(qint64(*number)));
        } else if (const std::optional<QString> text = value.toText()) {
            configuration.insert(key, *text);
        }
    }
    return configuration;
}

}  // namespace

QString WidgetInstanceStore::defaultFilePath() {
    return QFileInfo(foundation::UserDefaults::standardFilePath()).path() +
           QStringLiteral("/corvinta2-widgets.plist");
}

WidgetInstanceStore::WidgetInstanceStore(QString filePath) : m_filePath(std::move(filePath)) {}

std::vector<WidgetInstance> WidgetInstanceStore::load() const {
    foundation::UserDefaults defaults(m_filePath);
    std::vector<WidgetInstance> instances;
    const std::optional<PlistValue> stored = defaults.object(instancesKey);
    if (!stored || !stored->array()) {
        return instances;
    }
    for (const PlistValue& item : *stored->array()) {
        const PlistDictionary* fields = item.dictionary();
        if (!fields) {
            continue;
        }
        const auto text = [&](const char* key) -> std::optional<QString> {
            const auto found = fields->find(QString::fromLatin1(key));
            return found == fields->end() ? std::nullopt : found->second.toText();
        };
        const auto integer = [&](const char* key) -> std::optional<std::int64_t> {
            const auto found = fields->find(QString::fromLatin1(key));
            return found == fields->end() ? std::nullopt : found->second.toInteger();
        };
        const std::optional<QString> identifier = text("identifier");
        const std::optional<QString> kind = text("kind");
        const std::optional<QString> familyName = text("family");
        const std::optional<widgetkit::WidgetFamily> family =
            familyName ? widgetkit::familyFromName(*familyName) : std::nullopt;
        if (!identifier || !kind || !family) {
            continue;
        }
        WidgetInstance instance{*identifier, *kind, *family, std::nullopt, {}};
        const std::optional<std::int64_t> x = integer("x");
        const std::optional<std::int64_t> y = integer("y");
        if (x && y && std::abs(*x) < 100000 && std::abs(*y) < 100000) {
            instance.position = QPoint(int(*x), int(*y));
        }
        if (const auto found = fields->find(QStringLiteral("configuration"));
            found != fields->end() && found->second.dictionary()) {
            instance.configuration = configurationMap(*found->second.dictionary());
        }
        instances.push_back(std::move(instance));
    }
    return instances;
}

void WidgetInstanceStore::save(const std::vector<WidgetInstance>& instances) const {
    PlistArray items;
    for (const WidgetInstance& instance : instances) {
        PlistDictionary fields{
            {QStringLiteral("identifier"), PlistValue(instance.identifier)},
            {QStringLiteral("kind"), PlistValue(instance.kind)},
            {QStringLiteral("family"), PlistValue(widgetkit::familyName(instance.family))},
            {QStringLiteral("configuration"),
             PlistValue(configurationDictionary(instance.configuration))},
        };
        if (instance.position) {
            fields.emplace(QStringLiteral("x"), PlistValue(qint64(instance.position->x())));
            fields.emplace(QStringLiteral("y"), PlistValue(qint64(instance.position->y())));
        }
        items.emplace_back(std::move(fields));
    }
    foundation::UserDefaults defaults(m_filePath);
    defaults.set(PlistValue(std::move(items)), instancesKey);
}
