#include "platform/cloud/CloudError.h"

namespace cloud {

CloudError::CloudError(CloudErrorCode code, QString description)
    : m_code(code),
      m_description(description.isEmpty() ? defaultDescription(code) : std::move(description)) {}

CloudError CloudError::partialFailure(RecordErrors recordErrors, ZoneErrors zoneErrors) {
    CloudError error(CloudErrorCode::partialFailure);
    error.m_recordErrors = std::make_shared<const RecordErrors>(std::move(recordErrors));
    error.m_zoneErrors = std::make_shared<const ZoneErrors>(std::move(zoneErrors));
    return error;
}

const CloudError::RecordErrors& CloudError::partialErrorsByItemID() const {
    static const RecordErrors none;
    return m_recordErrors ? *m_recordErrors : none;
}

const CloudError::ZoneErrors& CloudError::partialErrorsByZoneID() const {
    static const ZoneErrors none;
    return m_zoneErrors ? *m_zoneErrors : none;
}

QString CloudError::defaultDescription(CloudErrorCode code) {
    switch (code) {
        case CloudErrorCode::internalError:
            return QStringLiteral("Internal error");
        case CloudErrorCode::partialFailure:
            return QStringLiteral("Partial failure");
        case CloudErrorCode::networkUnavailable:
            return QStringLiteral("Network unavailable");
        case CloudErrorCode::networkFailure:
            return QStringLiteral("Network failure");
        case CloudErrorCode::notAuthenticated:
            return QStringLiteral("Not authenticated");
        case CloudErrorCode::permissionFailure:
            return QStringLiteral("Permission failure");
        case CloudErrorCode::unknownItem:
            return QStringLiteral("Record not found");
        case CloudErrorCode::invalidArguments:
            return QStringLiteral("Invalid arguments");
        case CloudErrorCode::serverRecordChanged:
            return QStringLiteral("Server record changed");
        case CloudErrorCode::changeTokenExpired:
            return QStringLiteral("Change token expired");
        case CloudErrorCode::batchRequestFailed:
            return QStringLiteral("Batch request failed");
        case CloudErrorCode::quotaExceeded:
            return QStringLiteral("Quota exceeded");
        case CloudErrorCode::zoneNotFound:
            return QStringLiteral("Zone not found");
        case CloudErrorCode::limitExceeded:
            return QStringLiteral("Limit exceeded");
        case CloudErrorCode::alreadyShared:
            return QStringLiteral("Already shared");
    }
    return QStringLiteral("Cloud error %1").arg(static_cast<int>(code));
}

}  // namespace cloud
