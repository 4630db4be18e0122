#include "core/BestInterestTag.h"

#include "core/Localization.h"

#include <iterator>

namespace {

constexpr auto& entries = StoredCodes<BestInterestTag>::entries;

// The table is indexed by the case.
static_assert(std::size(entries) == 27);
constexpr bool tableFollowsDeclaration() {
    for (size_t i = 0; i < std::size(entries); ++i) {
        if (static_cast<size_t>(entries[i].value) != i) {
            return false;
        }
    }
    return true;
}
static_assert(tableFollowsDeclaration());

std::string_view codeView(BestInterestTag tag) {
    return entries[static_cast<size_t>(tag)].code;
}

}  // namespace

QString title(BestInterestTag tag) {
    return localized(codeOf(tag) + QStringLiteral(" TITLE"));
}

const std::vector<BestInterestTag>& allBestInterestTags() {
    static const std::vector<BestInterestTag> tags = allCases<BestInterestTag>();
    return tags;
}

bool operator<(BestInterestTag a, BestInterestTag b) {
    return codeView(a) < codeView(b);
}
bool operator>(BestInterestTag a, BestInterestTag b) {
    return b < a;
}
bool operator<=(BestInterestTag a, BestInterestTag b) {
    return !(b < a);
}
bool operator>=(BestInterestTag a, BestInterestTag b) {
    return !(a < b);
}

size_t qHash(BestInterestTag tag, size_t seed) noexcept {
    return qHash(codeOf(tag), seed);
}
