#pragma once

// The identity of a record zone: its name and the user who owns it. The
// private zone of the signed-in user and each zone shared by another user
// differ by owner name even when their zone names are the same.

#include <QHashFunctions>
#include <QString>

#include <tuple>

namespace cloud {

// The owner name that stands for the signed-in user in its own private
// database.
inline QString currentUserDefaultName() { return QStringLiteral("__defaultOwner__"); }

struct RecordZoneID {
    QString zoneName;
    QString ownerName = currentUserDefaultName();

    bool operator==(const RecordZoneID&) const = default;
    bool operator<(const RecordZoneID& other) const {
        return std::tie(ownerName, zoneName) < std::tie(other.ownerName, other.zoneName);
    }
    QString description() const {
        return QStringLiteral("<RecordZoneID: %1:(%2)>").arg(zoneName, ownerName);
    }
};

inline size_t qHash(const RecordZoneID& zoneID, size_t seed = 0) {
    return qHashMulti(seed, zoneID.zoneName, zoneID.ownerName);
}

// A record zone as the service answers it.
struct RecordZone {
    RecordZoneID zoneID;

    bool operator==(const RecordZone&) const = default;
};

}  // namespace cloud
