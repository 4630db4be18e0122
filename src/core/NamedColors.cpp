#include "core/NamedColors.h"

#include <QHash>
#include <QReadWriteLock>

#include <algorithm>
#include <atomic>

namespace {

struct ColorPair {
    QColor light;
    QColor dark;
};

QColor hex(const char* text) { return QColor(QLatin1String(text)); }

// Built-in colours. The person palette and the status colours are mid-tone
// colours chosen to read both as bar fills behind dark text and as text on
// the light and the dark window backgrounds.
QHash<QString, ColorPair> builtInColors() {
    QHash<QString, ColorPair> colors;
    colors.insert(NamedColors::labelColorName(),
                  {QColor(0, 0, 0, 217), QColor(255, 255, 255, 217)});
    colors.insert(NamedColors::clearColorName(), {QColor(0, 0, 0, 0), QColor(0, 0, 0, 0)});
    colors.insert(NamedColors::redColorName(), {hex("#FF3B30"), hex("#FF453A")});

    colors.insert(QStringLiteral("PlannedCustodyEvent_Screen"), {hex("#2F6DB5"), hex("#7AB0F0")});
    colors.insert(QStringLiteral("VirtualCustodyEvent_Screen"), {hex("#6E8DB3"), hex("#8FA8C8")});
    // Calendar grid lines and the fill of every second column.
    colors.insert(QStringLiteral("CalendarStroke_Screen"),
                  {QColor(0, 0, 0, 38), QColor(255, 255, 255, 46)});
    colors.insert(QStringLiteral("CalendarFill_Screen"),
                  {QColor(0, 0, 0, 8), QColor(255, 255, 255, 10)});
    // The diagonal stripes over the bars of canceled entries.
    colors.insert(QStringLiteral("BarStrikethrough"), {hex("#3A3A3C"), hex("#EBEBF0")});

    const struct {
        const char* name;
        const char* light;
        const char* dark;
    } palette[] = {
        {"PersonProfile.PorcelainRose", "#E8A39E", "#EBA9A4"},
        {"PersonProfile.CreamyPeach", "#F6B68A", "#F4BB93"},
        {"PersonProfile.YoungSalmon", "#F2876D", "#F3917A"},
        {"PersonProfile.VibrantYellow", "#F2C230", "#F5CA45"},
        {"PersonProfile.Summertime", "#F0A03C", "#F2A94C"},
        {"PersonProfile.MintyGreen", "#7ED3A1", "#86D8A8"},
        {"PersonProfile.GreenTeal", "#17A589", "#26B597"},
        {"PersonProfile.BlueCuracao", "#3BB7D6", "#4CC0DD"},
        {"PersonProfile.ClearChill", "#1F8FEA", "#3D9EF0"},
        {"PersonProfile.SoftBlue", "#7A95E8", "#8AA2EC"},
        {"PersonProfile.PurpleMountainMajesty", "#9575C4", "#A487CF"},
        {"PersonProfile.FlamingoPink", "#F06EA9", "#F27CB2"},
        {"PersonProfile.LotusPink", "#E59BCB", "#E9A8D2"},
        {"PersonProfile.OldGeranium", "#C9627C", "#D4738C"},
        {"PersonProfile.PineGlade", "#B6BE7A", "#C0C78A"},
    };
    for (const auto& entry : palette) {
        colors.insert(QLatin1String(entry.name), {hex(entry.light), hex(entry.dark)});
    }
    return colors;
}

struct Registry {
    QReadWriteLock lock;
    QHash<QString, ColorPair> colors = builtInColors();
    std::atomic<Appearance> appearance{Appearance::light};
};

Registry& registry() {
    static Registry shared;
    return shared;
}

}  // namespace

std::optional<QColor> NamedColors::color(const QString& name, Appearance appearance) {
    Registry& shared = registry();
    QReadLocker locker(&shared.lock);
    const auto found = shared.colors.constFind(name);
    if (found == shared.colors.cend()) {
        return std::nullopt;
    }
    return appearance == Appearance::dark ? found->dark : found->light;
}

std::optional<QColor> NamedColors::color(const QString& name) {
    return color(name, currentAppearance());
}

QColor NamedColors::colorOr(const QString& name, const QString& fallbackName) {
    if (std::optional<QColor> found = color(name)) {
        return *found;
    }
    return color(fallbackName).value_or(QColor());
}

bool NamedColors::contains(const QString& name) {
    Registry& shared = registry();
    QReadLocker locker(&shared.lock);
    return shared.colors.contains(name);
}

QStringList NamedColors::names() {
    Registry& shared = registry();
    QReadLocker locker(&shared.lock);
    QStringList names = shared.colors.keys();
    std::sort(names.begin(), names.end());
    return names;
}

Appearance NamedColors::currentAppearance() { return registry().appearance.load(); }

void NamedColors::setCurrentAppearance(Appearance appearance) {
    registry().appearance.store(appearance);
}

void NamedColors::insert(const QString& name, const QColor& light, const QColor& dark) {
    Registry& shared = registry();
    QWriteLocker locker(&shared.lock);
    shared.colors.insert(name, {light, dark});
}

void NamedColors::remove(const QString& name) {
    Registry& shared = registry();
    QWriteLocker locker(&shared.lock);
    shared.colors.remove(name);
}

void NamedColors::reset() {
    Registry& shared = registry();
    {
        QWriteLocker locker(&shared.lock);
        shared.colors = builtInColors();
    }
    shared.appearance.store(Appearance::light);
}
