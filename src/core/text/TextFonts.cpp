/*
 * Resolves font names: alias names map to the sans family with a weight, any other installed
 * family is used as named, and everything else falls back to the system font. The first lookup by
 * name registers the built-in faces and the family substitutions, once per process.
 */
#include "core/text/TextFonts.h"

#include "platform/foundation/Log.h"

#include <QFontDatabase>
#include <QStringList>

#include <mutex>

namespace text {

namespace {

struct WeightName {
    const char* name;
    QFont::Weight weight;
};

// Names are matched exactly and case-sensitively.
constexpr WeightName aliasNames[] = {
    {"Helvetica Neue", QFont::Normal},     {"HelveticaNeue", QFont::Normal},
    {"HelveticaNeue-Light", QFont::Light}, {"HelveticaNeue-Medium", QFont::Medium},
    {"HelveticaNeue-Bold", QFont::Bold},
};

void registerAlias() {
    static std::once_flag once;
    // call_once runs the registration once, even across threads. A face that fails to load is
    // logged, and the remaining steps still run.
    std::call_once(once, [] {
        for (const char* face :
             {":/fonts/LiberationSans-Regular.ttf", ":/fonts/LiberationSans-Bold.ttf"}) {
            if (QFontDatabase::addApplicationFont(QLatin1String(face)) < 0) {
                LOG_ERROR(
                    QStringLiteral("Cannot add the built-in font %1").arg(QLatin1String(face)),
                    QStringLiteral("registerAlias()"));
            }
        }
        QStringList families;
        families << QStringLiteral("Liberation Sans") << QStringLiteral("DejaVu Sans")
                 << QStringLiteral("Nimbus Sans");
        // Qt tries these families in order when the alias family is not installed.
        QFont::insertSubstitutions(sansFamily(), families);
    });
}

}  // namespace

QString sansFamily() { return QStringLiteral("Helvetica Neue"); }

QFont systemFont(qreal pointSize, QFont::Weight weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // A size of zero or less becomes 12 points.
    font.setPointSizeF(pointSize > 0 ? pointSize : 12.0);
    font.setWeight(weight);
    font.setItalic(false);
    return font;
}

QFont fontNamed(const QString& name, qreal pointSize) {
    registerAlias();
    for (const WeightName& alias : aliasNames) {
        if (name == QLatin1String(alias.name)) {
            QFont font(sansFamily());
            font.setPointSizeF(pointSize > 0 ? pointSize : 12.0);
            font.setWeight(alias.weight);
            return font;
        }
    }
    // An empty name skips the database lookup and falls through to the system font.
    if (!name.isEmpty() && QFontDatabase::hasFamily(name)) {
        QFont font(name);
        font.setPointSizeF(pointSize > 0 ? pointSize : 12.0);
        return font;
    }
    return systemFont(pointSize);
}

}  // namespace text
