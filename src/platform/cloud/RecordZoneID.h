#pragma once

// The identity of a record zone: its name and the user who owns it. The
// private zone of the signed-in user and each zone shared by another user
// differ by owner name even when their zone names are the same.

#include <QString>

namespace cloud {

struct RecordZoneID {
    QString zoneName;
    QString ownerName;

    bool operator==(const RecordZoneID&) const = default;
};

}  // namespace cloud
