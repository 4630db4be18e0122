#include "report/ReportDeviationText.h"

#include "report/ReportText.h"

#include "core/Localization.h"

std::optional<text::AttributedText> reportDeviationText(
    const CustodyEvent& event, const ReportSpan& subspan,
    const text::ParagraphStyle& paragraphStyle) {
    std::optional<text::AttributedText> mark;
    QString prefix;
    if (event.deviationReason == CustodyDeviationReason::disagreement) {
        text::TextRunAttributes attributes;
        attributes.foregroundColor = QColor(Qt::white);
        attributes.backgroundColor = QColor(Qt::red);
        mark = reportText(ReportTextStyle::style10, paragraphStyle, std::nullopt, attributes,
                          localized(QStringLiteral("DISAGREEMENT")));
        prefix = QStringLiteral("  ");
    }
    std::optional<text::AttributedText> deviation;
    const std::vector<CustodyPerson> beneficiaries(subspan.beneficiaries.begin(),
                                                   subspan.beneficiaries.end());
    if (const auto share = event.beneficiariesCountFactor(beneficiaries)) {
        if (const auto text = event.deviationText(false, false, true, true, *share)) {
            text::TextRunAttributes red;
            red.foregroundColor = QColor(Qt::red);
            deviation = reportText(ReportTextStyle::style10, paragraphStyle, std::nullopt, red,
                                   prefix + *text);
        }
    }
    if (mark && deviation) {
        return *mark + *deviation;
    }
    return mark ? mark : deviation;
}
