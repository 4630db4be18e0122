#pragma once

// The identity of a record: its name inside a record zone.

#include "platform/cloud/RecordZoneID.h"

#include <QString>

#include <tuple>

namespace cloud {

struct RecordID {
    QString recordName;
    RecordZoneID zoneID;

    bool operator==(const RecordID&) const = default;
    bool operator<(const RecordID& other) const {
        return std::tie(zoneID, recordName) < std::tie(other.zoneID, other.recordName);
    }
    QString description() const {
        return QStringLiteral("<RecordID: %1:(%2:%3)>")
            .arg(recordName, zoneID.zoneName, zoneID.ownerName);
    }
};

inline size_t qHash(const RecordID& recordID, size_t seed = 0) {
    return qHashMulti(seed, recordID.recordName, recordID.zoneID);
}

}  // namespace cloud
