#pragma once

// The errors of the cloud record service. Each carries one of the service's
// codes and a description meant for a log line or a message; a partial
// failure also carries the error of every record or zone that failed.

#include "platform/cloud/RecordID.h"

#include <QString>

#include <map>
#include <memory>
#include <optional>

namespace cloud {

enum class CloudErrorCode : int {
    internalError = 1,
    partialFailure = 2,
    networkUnavailable = 3,
    networkFailure = 4,
    notAuthenticated = 9,
    permissionFailure = 10,
    unknownItem = 11,
    invalidArguments = 12,
    serverRecordChanged = 14,
    changeTokenExpired = 21,
    batchRequestFailed = 22,
    quotaExceeded = 25,
    zoneNotFound = 26,
    limitExceeded = 27,
    alreadyShared = 30,
};

class CloudError {
public:
    using RecordErrors = std::map<RecordID, CloudError>;
    using ZoneErrors = std::map<RecordZoneID, CloudError>;

    explicit CloudError(CloudErrorCode code, QString description = {});

    // A partial failure (2) holding the errors of single records and zones.
    static CloudError partialFailure(RecordErrors recordErrors, ZoneErrors zoneErrors = {});

    CloudErrorCode code() const { return m_code; }
    int codeValue() const { return static_cast<int>(m_code); }
    // The description given when the error was made, or the code's own text.
    QString localizedDescription() const { return m_description; }

    // The per-record and per-zone errors of a partial failure; empty otherwise.
    const RecordErrors& partialErrorsByItemID() const;
    const ZoneErrors& partialErrorsByZoneID() const;

    bool isNetworkError() const {
        return m_code == CloudErrorCode::networkFailure ||
               m_code == CloudErrorCode::networkUnavailable;
    }

    static QString defaultDescription(CloudErrorCode code);

private:
    CloudErrorCode m_code;
    QString m_description;
    std::shared_ptr<const RecordErrors> m_recordErrors;
    std::shared_ptr<const ZoneErrors> m_zoneErrors;
};

using OptionalError = std::optional<CloudError>;

}  // namespace cloud
