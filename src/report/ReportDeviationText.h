#pragma once

// The deviation annotation of an event in the report: the white-on-red
// "DISAGREEMENT" mark when the event's deviation reason is disagreement,
// then (two blanks apart) the event's deviation from its plan in red, in
// sentence style and scaled by the sub-span's share of the event. Nothing
// for unscheduled events and events that went as scheduled; "CANCELED" for
// canceled ones.

#include "report/ReportSpan.h"

#include "core/text/AttributedText.h"

#include <optional>

std::optional<text::AttributedText> reportDeviationText(const CustodyEvent& event,
                                                        const ReportSpan& subspan,
                                                        const text::ParagraphStyle& paragraphStyle);
