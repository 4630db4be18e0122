// The program's "corvinta2:" links and the messages a later start hands to
// the running instance: the bytes as a message of the single-instance socket
// (decoded, and its arguments turned into links as the running instance
// does), and as one argument of the command line, each link recognised and
// its event identifier read as opening it does.

#include "FuzzSupport.h"

#include "app/instance/SingleInstance.h"
#include "app/shell/UserInteractionIntent.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstddef>
#include <cstdint>

namespace {

void openLinks(const QStringList& arguments) {
    for (const QUrl& url : urlsFromArguments(arguments)) {
        const std::optional<UserInteractionIntent> intent = userInteractionIntent(url);
        const std::optional<QString> identifier = custodyEventIdentifier(url);
        if (intent == UserInteractionIntent::showCustodyEvent && !identifier) {
            fuzzsupport::fail("a show link without an event identifier");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::silenceLogs();
    fuzzsupport::usePrivateFolders();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const std::optional<QStringList> arguments = SingleInstance::decodeArguments(bytes)) {
        if (SingleInstance::encodeArguments(*arguments) != bytes) {
            fuzzsupport::fail("a message reads as other arguments than it holds");
        }
        openLinks(*arguments);
    }
    openLinks({QString::fromUtf8(bytes)});
    return 0;
}
