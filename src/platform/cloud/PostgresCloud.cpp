#include "platform/cloud/PostgresCloud.h"

#include "platform/cloud/CloudLimits.h"
#include "platform/cloud/PostgresConnection.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/PropertyListSerialization.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUuid>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace cloud {

using foundation::PlistDictionary;
using foundation::PlistValue;

bool CloudAccount::isLoopback() const {
    if (host.isEmpty() || host.startsWith(u'/') ||
        host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

namespace {

const char* const recordColumns =
    "record_type, change_tag::text, creator, extract(epoch FROM created_at)::float8, "
    "extract(epoch FROM modified_at)::float8, parent_name, share_root, fields, assets, change_seq, "
    "record_name";
const QString assetMarker = QStringLiteral("$asset");
constexpr int changesPerPage = 200;

// A record's own fields as stored: a binary property list of the fields,
// with asset fields as markers, and one of the asset bytes by field.
struct EncodedRecord {
    QByteArray fields;
    QByteArray assets;
};

std::optional<EncodedRecord> encode(const Record& record,
                                    const std::map<QString, QByteArray>& assetBytes) {
    PlistDictionary fields;
    PlistDictionary assets;
    for (const auto& [key, value] : record.fields()) {
        std::visit(
            [&, key = key](const auto& item) {
                using T = std::decay_t<decltype(item)>;
                if constexpr (std::is_same_v<T, Asset>) {
                    fields.emplace(key, PlistDictionary{{assetMarker, true}});
                    const auto bytes = assetBytes.find(key);
                    assets.emplace(key, bytes == assetBytes.end() ? QByteArray() : bytes->second);
                } else {
                    fields.emplace(key, PlistValue(item));
                }
            },
            value);
    }
    const auto encodedFields =
        foundation::PropertyListSerialization::encode(PlistValue(std::move(fields)));
    const auto encodedAssets =
        foundation::PropertyListSerialization::encode(PlistValue(std::move(assets)));
    if (!encodedFields || !encodedAssets) {
        return std::nullopt;
    }
    return EncodedRecord{*encodedFields, *encodedAssets};
}

bool isUuid(const QString& text) { return !QUuid::fromString(text).isNull(); }

}  // namespace

class PostgresCloudDatabase;

struct PostgresCloudContainer::Private {
    explicit Private(CloudAccount account)
        : account(std::move(account)), connection(this->account), listenConnection(this->account) {
        connection.setAbortDescriptor(abortDescriptor);
        listenConnection.setAbortDescriptor(abortDescriptor);
    }
    ~Private() {
        if (abortDescriptor >= 0) {
            ::close(abortDescriptor);
        }
    }

    CloudAccount account;
    PgConnection connection;        // used on the worker only
    PgConnection listenConnection;  // used on the listener thread only
    std::unique_ptr<PostgresCloudDatabase> privateDatabase;
    std::unique_ptr<PostgresCloudDatabase> sharedDatabase;

    std::mutex handlerMutex;
    std::function<void(const PlistDictionary&)> handler;
    std::atomic<bool> stopListening = false;
    std::thread listener;
    // Readable once the container goes: every wait for the server ends.
    int abortDescriptor = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::atomic<int> listenAttempts = 0;
    std::chrono::milliseconds firstRetryDelay{500};
    std::chrono::milliseconds lastRetryDelay{30000};
    std::mutex listenStateMutex;
    std::condition_variable listeningChanged;
    bool listening = false;

    std::unique_ptr<foundation::OperationQueue> queue =
        std::make_unique<foundation::OperationQueue>(QStringLiteral("cloud.postgres"),
                                                     foundation::QualityOfService::userInteractive);

    void run(std::function<void()> work) {
        queue->addOperation(QStringLiteral("cloud.operation"), std::move(work));
    }

    // Connects and checks the schema; the error that stops every call otherwise.
    OptionalError ready() {
        if (OptionalError error = connection.open()) {
            return error;
        }
        if (connection.schemaRevision() != schemaRevision) {
            return CloudError(CloudErrorCode::internalError,
                              QStringLiteral("The server's schema revision %1 is not %2")
                                  .arg(connection.schemaRevision())
                                  .arg(schemaRevision));
        }
        return std::nullopt;
    }

    // inMemory, when set, says which assets to hand in memory instead of a copy.
    using AssetInMemory = decltype(FetchRecordZoneChangesOperation::takesAssetInMemory);
    std::optional<Record> readRecord(const PgResult& rows, int row, const RecordZoneID& zoneID,
                                     const QString& owner, OptionalError* error,
                                     const AssetInMemory& inMemory = {});
    void listen();
    OptionalError startListening(QString& channel);
    void setListening(bool now);
    void deliver(const QString& subscription, int scope);
};

class PostgresCloudDatabase : public CloudDatabase {
public:
    PostgresCloudDatabase(PostgresCloudContainer::Private& d, DatabaseScope scope)
        : d(d), m_scope(scope) {}

    DatabaseScope databaseScope() const override { return m_scope; }

    void fetchAllRecordZones(
        std::function<void(const std::optional<std::map<RecordZoneID, RecordZone>>&,
                           const OptionalError&)>
            completion) override {
        d.run([this, completion] {
            if (OptionalError error = d.ready()) {
                return completion(std::nullopt, error);
            }
            auto result = m_scope == DatabaseScope::privateScope
                              ? d.connection.exec(
                                    "SELECT current_user, zone_name FROM cloud.zones WHERE owner = "
                                    "current_user")
                              : d.connection.exec(
                                    "SELECT DISTINCT owner, zone_name FROM cloud.participants "
                                    "WHERE participant = current_user");
            if (auto* error = std::get_if<CloudError>(&result)) {
                return completion(std::nullopt, *error);
            }
            const PgResult& rows = std::get<PgResult>(result);
            std::map<RecordZoneID, RecordZone> zones;
            for (int row = 0; row < rows.rows(); ++row) {
                const RecordZoneID id{rows.text(row, 1), clientOwner(rows.text(row, 0))};
                zones.emplace(id, RecordZone{id});
            }
            completion(zones, std::nullopt);
        });
    }

    void modifyRecordZones(
        std::vector<RecordZone> zonesToSave, std::vector<RecordZoneID> zoneIDsToDelete,
        std::function<void(const std::vector<RecordZone>&, const std::vector<RecordZoneID>&,
                           const OptionalError&)>
            completion) override {
        d.run([this, zonesToSave, zoneIDsToDelete, completion] {
            OptionalError error = d.ready();
            if (!error && m_scope != DatabaseScope::privateScope) {
                error = CloudError(CloudErrorCode::permissionFailure);
            }
            for (const RecordZone& zone : zonesToSave) {
                if (!error) error = CloudLimits::checkZoneName(zone.zoneID.zoneName);
                if (!error && !ownerOf(zone.zoneID))
                    error = CloudError(CloudErrorCode::permissionFailure);
            }
            for (const RecordZoneID& zoneID : zoneIDsToDelete) {
                if (!error && !ownerOf(zoneID))
                    error = CloudError(CloudErrorCode::permissionFailure);
            }
            if (!error) error = d.connection.run("BEGIN");
            std::vector<RecordZone> saved;
            std::vector<RecordZoneID> deleted;
            for (const RecordZone& zone : zonesToSave) {
                if (!error) {
                    error = d.connection.run(
                        "INSERT INTO cloud.zones (zone_name) VALUES ($1) ON CONFLICT DO NOTHING",
                        {PgParam::text(zone.zoneID.zoneName)});
                    saved.push_back(RecordZone{RecordZoneID{zone.zoneID.zoneName}});
                }
            }
            for (const RecordZoneID& zoneID : zoneIDsToDelete) {
                if (!error) {
                    error = d.connection.run(
                        "DELETE FROM cloud.zones WHERE owner = current_user AND zone_name = $1",
                        {PgParam::text(zoneID.zoneName)});
                    deleted.push_back(RecordZoneID{zoneID.zoneName});
                }
            }
            if (!error) error = d.connection.run("COMMIT");
            if (error) {
                rollback();
                return completion({}, {}, error);
            }
            completion(saved, deleted, std::nullopt);
        });
    }

    void fetchRecords(FetchRecordsOperation operation) override {
        d.run([this, operation] {
            if (OptionalError error = d.ready()) {
                if (operation.completion) operation.completion({}, error);
                return;
            }
            std::map<RecordID, Record> records;
            CloudError::RecordErrors errors;
            for (const RecordID& id : operation.recordIDs) {
                OptionalError error;
                std::optional<Record> record;
                const std::optional<QString> owner = ownerOf(id.zoneID);
                if (!owner) {
                    error = CloudError(CloudErrorCode::zoneNotFound);
                } else {
                    auto zone = d.connection.exec(
                        "SELECT 1 FROM cloud.zones WHERE owner = $1 AND zone_name = $2",
                        {PgParam::text(*owner), PgParam::text(id.zoneID.zoneName)});
                    if (auto* failure = std::get_if<CloudError>(&zone)) {
                        if (failure->isNetworkError()) {
                            if (operation.completion) operation.completion({}, *failure);
                            return;
                        }
                        error = *failure;
                    } else if (std::get<PgResult>(zone).rows() == 0) {
                        error = CloudError(CloudErrorCode::zoneNotFound);
                    } else {
                        const QByteArray sql =
                            QByteArray("SELECT ") + recordColumns +
                            " FROM cloud.records WHERE owner = $1 AND zone_name = $2 AND "
                            "record_name = $3";
                        auto found =
                            d.connection.exec(sql.constData(), {PgParam::text(*owner),
                                                                PgParam::text(id.zoneID.zoneName),
                                                                PgParam::text(id.recordName)});
                        if (auto* failure = std::get_if<CloudError>(&found)) {
                            if (failure->isNetworkError()) {
                                if (operation.completion) operation.completion({}, *failure);
                                return;
                            }
                            error = *failure;
                        } else if (std::get<PgResult>(found).rows() == 0) {
                            error = CloudError(CloudErrorCode::unknownItem);
                        } else {
                            record = d.readRecord(std::get<PgResult>(found), 0,
                                                  clientZone(id.zoneID, *owner), *owner, &error);
                        }
                    }
                }
                if (operation.perRecordCompletion) operation.perRecordCompletion(id, record, error);
                if (record) records.emplace(id, *record);
                if (error) errors.emplace(id, *error);
            }
            if (operation.completion) {
                operation.completion(
                    records, errors.empty() ? OptionalError() : CloudError::partialFailure(errors));
            }
        });
    }

    void modifyRecords(ModifyRecordsOperation operation) override {
        d.run([this, operation] { modifyNow(operation); });
    }

    void fetchRecordZoneChanges(FetchRecordZoneChangesOperation operation) override {
        d.run([this, operation] { fetchChangesNow(operation); });
    }

    void fetchAllSubscriptions(
        std::function<void(const std::optional<std::map<QString, DatabaseSubscription>>&,
                           const OptionalError&)>
            completion) override {
        d.run([this, completion] {
            if (OptionalError error = d.ready()) {
                return completion(std::nullopt, error);
            }
            auto result = d.connection.exec(
                "SELECT subscription_id FROM cloud.subscriptions WHERE owner = current_user AND "
                "scope = $1",
                {PgParam::integer(int(m_scope))});
            if (auto* error = std::get_if<CloudError>(&result)) {
                return completion(std::nullopt, *error);
            }
            std::map<QString, DatabaseSubscription> found;
            const PgResult& rows = std::get<PgResult>(result);
            for (int row = 0; row < rows.rows(); ++row) {
                found.emplace(rows.text(row, 0), DatabaseSubscription{rows.text(row, 0), true});
            }
            completion(found, std::nullopt);
        });
    }

    void modifySubscriptions(std::vector<DatabaseSubscription> subscriptionsToSave,
                             std::vector<QString> subscriptionIDsToDelete,
                             std::function<void(const std::vector<DatabaseSubscription>&,
                                                const std::vector<QString>&, const OptionalError&)>
                                 completion) override {
        d.run([this, subscriptionsToSave, subscriptionIDsToDelete, completion] {
            OptionalError error = d.ready();
            if (!error) error = d.connection.run("BEGIN");
            for (const DatabaseSubscription& subscription : subscriptionsToSave) {
                if (!error && (subscription.subscriptionID.isEmpty() ||
                               subscription.subscriptionID.size() > CloudLimits::maxNameLength)) {
                    error = CloudError(CloudErrorCode::invalidArguments);
                }
                if (!error) {
                    error = d.connection.run(
                        "INSERT INTO cloud.subscriptions (subscription_id, scope) VALUES ($1, $2) "
                        "ON CONFLICT (owner, subscription_id) DO UPDATE SET scope = EXCLUDED.scope",
                        {PgParam::text(subscription.subscriptionID),
                         PgParam::integer(int(m_scope))});
                }
            }
            for (const QString& id : subscriptionIDsToDelete) {
                if (!error) {
                    error = d.connection.run(
                        "DELETE FROM cloud.subscriptions WHERE owner = current_user AND "
                        "subscription_id = $1",
                        {PgParam::text(id)});
                }
            }
            if (!error) error = d.connection.run("COMMIT");
            if (error) {
                rollback();
                return completion({}, {}, error);
            }
            completion(subscriptionsToSave, subscriptionIDsToDelete, std::nullopt);
        });
    }

    // The real owner of a zone the client names; absent where this database
    // does not show it.
    std::optional<QString> ownerOf(const RecordZoneID& zoneID) const {
        const QString& user = d.connection.userName();
        const bool own = zoneID.ownerName == currentUserDefaultName() || zoneID.ownerName == user;
        if (m_scope == DatabaseScope::privateScope) {
            return own ? std::optional(user) : std::nullopt;
        }
        return own || zoneID.ownerName.isEmpty() ? std::nullopt : std::optional(zoneID.ownerName);
    }

    QString clientOwner(const QString& owner) const {
        return m_scope == DatabaseScope::privateScope ? currentUserDefaultName() : owner;
    }
    RecordZoneID clientZone(const RecordZoneID& zoneID, const QString& owner) const {
        return RecordZoneID{zoneID.zoneName, clientOwner(owner)};
    }

private:
    void rollback() {
        if (d.connection.isOpen()) {
            d.connection.run("ROLLBACK");
        }
    }

    void modifyNow(const ModifyRecordsOperation& operation);
    void fetchChangesNow(const FetchRecordZoneChangesOperation& operation);

    PostgresCloudContainer::Private& d;
    DatabaseScope m_scope;
};

std::optional<Record> PostgresCloudContainer::Private::readRecord(const PgResult& rows, int row,
                                                                  const RecordZoneID& zoneID,
                                                                  const QString& owner,
                                                                  OptionalError* error,
                                                                  const AssetInMemory& inMemory) {
    const QString name = rows.text(row, 10);
    Record record(rows.text(row, 0), RecordID{name, zoneID});
    const auto date = [&](int column) {
        return std::optional(foundation::Date::fromTimeIntervalSince1970(rows.real(row, column)));
    };
    record.setSystemFields(rows.text(row, 1), rows.text(row, 2), date(3), date(4));
    if (!rows.isNull(row, 5)) {
        record.setParent(RecordID{rows.text(row, 5), zoneID});
    }
    // Sizes as the schema caps them (hex text: two characters a byte), so a
    // server that sends more is not believed.
    if (rows.length(row, 7) > 2 * 4194304 + 2 || rows.length(row, 8) > 2 * 67108864 + 2) {
        *error = CloudError(CloudErrorCode::internalError,
                            QStringLiteral("Oversized record from the server"));
        return std::nullopt;
    }
    const auto fields = foundation::PropertyListSerialization::decode(rows.bytes(row, 7));
    const auto assets = foundation::PropertyListSerialization::decode(rows.bytes(row, 8));
    if (!fields || !fields->dictionary() || !assets || !assets->dictionary()) {
        *error = CloudError(CloudErrorCode::internalError,
                            QStringLiteral("Damaged record from the server"));
        return std::nullopt;
    }
    for (const auto& [key, value] : *fields->dictionary()) {
        switch (value.kind()) {
            case PlistValue::Kind::text:
                record.setValue(key, *value.toText());
                break;
            case PlistValue::Kind::date:
                record.setValue(key, *value.toDate());
                break;
            case PlistValue::Kind::integer:
                record.setValue(key, *value.toInteger());
                break;
            case PlistValue::Kind::real:
                record.setValue(key, *value.toReal());
                break;
            case PlistValue::Kind::data:
                record.setValue(key, *value.toData());
                break;
            case PlistValue::Kind::dictionary: {
                const PlistValue* bytes = assets->value(key);
                const std::optional<QByteArray> data = bytes ? bytes->toData() : std::nullopt;
                if (!value.value(assetMarker) || !data) {
                    break;
                }
                if (inMemory && inMemory(record.recordType(), key, data->size())) {
                    record.setValue(key, Asset::inMemory(*data));
                    break;
                }
                const std::optional<QString> path =
                    CloudLimits::writeAssetCopy(account.assetFolder, *data);
                if (!path) {
                    *error = CloudError(CloudErrorCode::internalError,
                                        QStringLiteral("Unable to write asset"));
                    return std::nullopt;
                }
                record.setValue(key, Asset{*path});
                break;
            }
            default:
                break;  // kinds a record field never has
        }
    }
    if (!rows.isNull(row, 6)) {
        ShareData share;
        share.rootRecordID = RecordID{rows.text(row, 6), zoneID};
        share.ownerName = owner;
        share.participants.push_back(ShareParticipant{owner, ShareParticipantRole::owner,
                                                      ShareParticipantPermission::readWrite,
                                                      ShareParticipantAcceptanceStatus::accepted});
        auto members = connection.exec(
            "SELECT participant FROM cloud.participants WHERE owner = $1 AND zone_name = $2 AND "
            "share_name = $3 "
            "ORDER BY participant",
            {PgParam::text(owner), PgParam::text(zoneID.zoneName), PgParam::text(name)});
        if (auto* failure = std::get_if<CloudError>(&members)) {
            *error = *failure;
            return std::nullopt;
        }
        const PgResult& found = std::get<PgResult>(members);
        for (int member = 0; member < found.rows(); ++member) {
            share.participants.push_back(ShareParticipant{
                found.text(member, 0), ShareParticipantRole::privateUser,
                ShareParticipantPermission::readOnly, ShareParticipantAcceptanceStatus::accepted});
        }
        // The owner also sees who was invited and has not accepted yet.
        if (owner == connection.userName()) {
            auto invited = connection.exec(
                "SELECT DISTINCT i.participant FROM cloud.invitations i WHERE i.owner = $1 AND "
                "i.zone_name = $2 AND i.share_name = $3 AND i.used_at IS NULL AND i.expires_at > "
                "now() AND NOT EXISTS (SELECT 1 FROM cloud.participants p WHERE p.owner = i.owner "
                "AND p.zone_name = i.zone_name AND p.share_name = i.share_name AND p.participant "
                "= i.participant) ORDER BY i.participant",
                {PgParam::text(owner), PgParam::text(zoneID.zoneName), PgParam::text(name)});
            if (auto* failure = std::get_if<CloudError>(&invited)) {
                *error = *failure;
                return std::nullopt;
            }
            const PgResult& pending = std::get<PgResult>(invited);
            for (int member = 0; member < pending.rows(); ++member) {
                share.participants.push_back(
                    ShareParticipant{pending.text(member, 0), ShareParticipantRole::privateUser,
                                     ShareParticipantPermission::readOnly,
                                     ShareParticipantAcceptanceStatus::pending});
            }
        }
        record.setShare(share);
    }
    return record;
}

void PostgresCloudDatabase::modifyNow(const ModifyRecordsOperation& operation) {
    const auto finish = [&](const std::vector<Record>& saved, const std::vector<RecordID>& deleted,
                            const CloudError::RecordErrors& errors) {
        for (const Record& record : saved) {
            if (operation.perRecordSaveCompletion)
                operation.perRecordSaveCompletion(record.recordID(), record, std::nullopt);
        }
        for (const auto& [id, error] : errors) {
            if (operation.perRecordSaveCompletion)
                operation.perRecordSaveCompletion(id, std::nullopt, error);
        }
        if (operation.completion) {
            operation.completion(
                saved, deleted,
                errors.empty() ? OptionalError() : CloudError::partialFailure(errors));
        }
    };
    const auto fail = [&](const CloudError& error) {
        rollback();
        if (operation.completion) operation.completion({}, {}, error);
    };
    OptionalError error = d.ready();
    if (!error && operation.recordsToSave.size() + operation.recordIDsToDelete.size() >
                      CloudLimits::maxItemsPerOperation) {
        error = CloudError(CloudErrorCode::limitExceeded);
    }
    if (error) {
        return fail(*error);
    }

    // What the client alone can tell: bad records and unreadable assets.
    CloudError::RecordErrors errors;
    std::map<RecordID, EncodedRecord> encoded;
    for (const Record& record : operation.recordsToSave) {
        OptionalError refused = CloudLimits::checkRecordForSave(record);
        std::map<QString, QByteArray> assetBytes;
        for (const auto& [key, value] : record.fields()) {
            if (const Asset* asset = std::get_if<Asset>(&value); asset && !refused) {
                auto read = CloudLimits::readAssetFile(*asset);
                if (auto* failure = std::get_if<CloudError>(&read)) {
                    refused = *failure;
                } else {
                    assetBytes.emplace(key, std::get<QByteArray>(read));
                }
            }
        }
        if (!refused && !ownerOf(record.recordID().zoneID)) {
            refused = CloudError(CloudErrorCode::permissionFailure);
        }
        std::optional<EncodedRecord> bytes = refused ? std::nullopt : encode(record, assetBytes);
        if (!refused && !bytes) {
            refused = CloudError(CloudErrorCode::invalidArguments);
        }
        if (refused) {
            errors.emplace(record.recordID(), *refused);
        } else {
            encoded.emplace(record.recordID(), std::move(*bytes));
        }
    }
    const bool savepoints = !operation.atomic || m_scope == DatabaseScope::sharedScope;
    const auto batchFailed = [&] {
        for (const Record& record : operation.recordsToSave) {
            errors.try_emplace(record.recordID(), CloudErrorCode::batchRequestFailed);
        }
        for (const RecordID& id : operation.recordIDsToDelete) {
            errors.try_emplace(id, CloudErrorCode::batchRequestFailed);
        }
    };
    if (operation.atomic && !errors.empty()) {
        batchFailed();
        return finish({}, {}, errors);
    }

    if (OptionalError begun = d.connection.run("BEGIN")) {
        return fail(*begun);
    }
    // Writers of a zone take turns, and change readers wait for them, so no
    // change gets a sequence number below a token already handed out.
    std::set<std::pair<QString, QString>> zones;
    for (const Record& record : operation.recordsToSave) {
        if (const auto owner = ownerOf(record.recordID().zoneID))
            zones.insert({*owner, record.recordID().zoneID.zoneName});
    }
    for (const RecordID& id : operation.recordIDsToDelete) {
        if (const auto owner = ownerOf(id.zoneID)) zones.insert({*owner, id.zoneID.zoneName});
    }
    std::set<std::pair<QString, QString>> existingZones;
    for (const auto& [owner, zone] : zones) {
        auto locked = d.connection.exec(
            "SELECT pg_advisory_xact_lock(hashtextextended($1 || '/' || $2, 0)), "
            "EXISTS (SELECT 1 FROM cloud.zones WHERE owner = $1 AND zone_name = $2)",
            {PgParam::text(owner), PgParam::text(zone)});
        if (auto* failure = std::get_if<CloudError>(&locked)) {
            return fail(*failure);
        }
        if (std::get<PgResult>(locked).text(0, 1) == QStringLiteral("t")) {
            existingZones.insert({owner, zone});
        }
    }

    std::vector<Record> saved;
    std::vector<RecordID> deleted;
    bool aborted = false;
    // Records one item's error; false when the batch cannot go on.
    const auto refuse = [&](const RecordID& id, const CloudError& error, bool transactionBroken) {
        errors.emplace(id, m_scope == DatabaseScope::sharedScope
                               ? CloudError(CloudErrorCode::permissionFailure)
                               : error);
        if (transactionBroken) {
            if (!savepoints) {
                aborted = true;
                return false;
            }
            if (OptionalError undone = d.connection.run("ROLLBACK TO SAVEPOINT item")) {
                aborted = true;
                return false;
            }
        }
        return !operation.atomic;
    };
    const auto savepoint = [&]() -> OptionalError {
        return savepoints ? d.connection.run("SAVEPOINT item") : std::nullopt;
    };
    const QByteArray returning =
        " RETURNING change_tag::text, creator, extract(epoch FROM created_at)::float8, "
        "extract(epoch FROM modified_at)::float8";
    const QByteArray insert =
        "INSERT INTO cloud.records (owner, zone_name, record_name, record_type, parent_name, "
        "share_root, fields, "
        "assets) VALUES ($1, $2, $3, $4, $5, $6, $7, $8) ";
    const QByteArray create =
        insert + "ON CONFLICT (owner, zone_name, record_name) DO NOTHING" + returning;
    const QByteArray overwrite = insert +
                                 "ON CONFLICT (owner, zone_name, record_name) DO UPDATE SET "
                                 "record_type = EXCLUDED.record_type, "
                                 "parent_name = EXCLUDED.parent_name, share_root = "
                                 "EXCLUDED.share_root, fields = EXCLUDED.fields, "
                                 "assets = EXCLUDED.assets" +
                                 returning;
    const QByteArray update =
        "UPDATE cloud.records SET record_type = $4, parent_name = $5, share_root = $6, fields = "
        "$7, assets = $8 "
        "WHERE owner = $1 AND zone_name = $2 AND record_name = $3 AND change_tag = $9::uuid" +
        returning;

    // The stored record as the client sees it, from the system fields the server answered.
    const auto savedRecord = [&](const Record& record, const QString& owner, const PgResult& row,
                                 int at) {
        const RecordID& id = record.recordID();
        Record stored = record;
        stored.setRecordID(RecordID{id.recordName, clientZone(id.zoneID, owner)});
        if (record.parent()) {
            stored.setParent(RecordID{record.parent()->recordName, stored.recordID().zoneID});
        }
        stored.setSystemFields(row.text(at, 0), row.text(at, 1),
                               foundation::Date::fromTimeIntervalSince1970(row.real(at, 2)),
                               foundation::Date::fromTimeIntervalSince1970(row.real(at, 3)));
        if (ShareData* share = stored.mutableShare()) {
            share->rootRecordID.zoneID = stored.recordID().zoneID;
            share->publicPermission = ShareParticipantPermission::none;
            share->ownerName = owner;
            share->participants = {ShareParticipant{owner, ShareParticipantRole::owner,
                                                    ShareParticipantPermission::readWrite,
                                                    ShareParticipantAcceptanceStatus::accepted}};
        }
        return stored;
    };

    // The usual batch, the signed-in user's records saved only over the
    // versions they are based on, goes to the server in one statement for
    // new records and one for changed ones. When such a statement fails as a
    // whole, every record is tried alone below.
    std::set<RecordID> handled;
    if (m_scope == DatabaseScope::privateScope &&
        operation.savePolicy == RecordSavePolicy::ifServerRecordUnchanged && encoded.size() > 1) {
        std::vector<const Record*> creates;
        std::vector<const Record*> updates;
        std::set<RecordID> grouped;
        for (const Record& record : operation.recordsToSave) {
            const RecordID& id = record.recordID();
            const QString owner = ownerOf(id.zoneID).value_or(QString());
            const auto& tag = record.recordChangeTag();
            if (!encoded.count(id) || !existingZones.count({owner, id.zoneID.zoneName}) ||
                (tag && !isUuid(*tag)) || !grouped.insert(id).second) {
                continue;
            }
            (tag ? updates : creates).push_back(&record);
        }
        const auto columns = [&](const std::vector<const Record*>& group, bool tagged) {
            std::vector<std::optional<QString>> zoneNames, names, types, parents, roots, tags;
            std::vector<QByteArray> fields, assets;
            for (const Record* record : group) {
                const EncodedRecord& bytes = encoded.at(record->recordID());
                zoneNames.push_back(record->recordID().zoneID.zoneName);
                names.push_back(record->recordID().recordName);
                types.push_back(record->recordType());
                parents.push_back(record->parent() ? std::optional(record->parent()->recordName)
                                                   : std::nullopt);
                roots.push_back(record->isShare()
                                    ? std::optional(record->share()->rootRecordID.recordName)
                                    : std::nullopt);
                fields.push_back(bytes.fields);
                assets.push_back(bytes.assets);
                tags.push_back(record->recordChangeTag());
            }
            std::vector<PgParam> params{PgParam::textArray(zoneNames), PgParam::textArray(names),
                                        PgParam::textArray(types),     PgParam::textArray(parents),
                                        PgParam::textArray(roots),     PgParam::byteaArray(fields),
                                        PgParam::byteaArray(assets)};
            if (tagged) params.push_back(PgParam::textArray(tags));
            return params;
        };
        const char* const createAll =
            "INSERT INTO cloud.records (owner, zone_name, record_name, record_type, parent_name, "
            "share_root, "
            "fields, assets) SELECT current_user, u.* FROM unnest($1::text[], $2::text[], "
            "$3::text[], "
            "$4::text[], $5::text[], $6::bytea[], $7::bytea[]) AS u "
            "ON CONFLICT (owner, zone_name, record_name) DO NOTHING RETURNING change_tag::text, "
            "creator, "
            "extract(epoch FROM created_at)::float8, extract(epoch FROM modified_at)::float8, "
            "zone_name, "
            "record_name";
        const char* const updateAll =
            "UPDATE cloud.records r SET record_type = u.t, parent_name = u.p, share_root = u.s, "
            "fields = u.f, "
            "assets = u.a FROM unnest($1::text[], $2::text[], $3::text[], $4::text[], $5::text[], "
            "$6::bytea[], "
            "$7::bytea[], $8::text[]) AS u (z, n, t, p, s, f, a, tag) WHERE r.owner = current_user "
            "AND "
            "r.zone_name = u.z AND r.record_name = u.n AND r.change_tag = u.tag::uuid RETURNING "
            "r.change_tag::text, r.creator, extract(epoch FROM r.created_at)::float8, "
            "extract(epoch FROM r.modified_at)::float8, r.zone_name, r.record_name";
        const char* const existing =
            "SELECT zone_name, record_name FROM cloud.records WHERE owner = current_user AND "
            "(zone_name, record_name) IN (SELECT * FROM unnest($1::text[], $2::text[]))";
        if (OptionalError failure = d.connection.run("SAVEPOINT batch")) {
            return fail(*failure);
        }
        bool whole = true;
        std::vector<Record> batchSaved;
        CloudError::RecordErrors batchErrors;
        for (const bool tagged : {false, true}) {
            const std::vector<const Record*>& group = tagged ? updates : creates;
            if (group.empty() || !whole) continue;
            auto result = d.connection.exec(tagged ? updateAll : createAll, columns(group, tagged));
            if (auto* failure = std::get_if<CloudError>(&result)) {
                if (failure->isNetworkError()) return fail(*failure);
                whole = false;
                continue;
            }
            const PgResult& rows = std::get<PgResult>(result);
            std::map<std::pair<QString, QString>, int> rowOf;
            for (int row = 0; row < rows.rows(); ++row)
                rowOf[{rows.text(row, 4), rows.text(row, 5)}] = row;
            std::set<std::pair<QString, QString>> stillThere;
            if (tagged && int(group.size()) > rows.rows()) {
                const auto params = columns(group, false);
                auto found = d.connection.exec(existing, {params[0], params[1]});
                if (auto* failure = std::get_if<CloudError>(&found)) return fail(*failure);
                const PgResult& there = std::get<PgResult>(found);
                for (int row = 0; row < there.rows(); ++row)
                    stillThere.insert({there.text(row, 0), there.text(row, 1)});
            }
            for (const Record* record : group) {
                const RecordID& id = record->recordID();
                const auto key = std::pair{id.zoneID.zoneName, id.recordName};
                const auto row = rowOf.find(key);
                if (row != rowOf.end()) {
                    batchSaved.push_back(
                        savedRecord(*record, *ownerOf(id.zoneID), rows, row->second));
                } else {
                    batchErrors.emplace(id, CloudError(!tagged || stillThere.count(key)
                                                           ? CloudErrorCode::serverRecordChanged
                                                           : CloudErrorCode::unknownItem));
                }
            }
        }
        if (whole) {
            handled = grouped;
            for (Record& record : batchSaved) saved.push_back(std::move(record));
            errors.merge(batchErrors);
        } else if (OptionalError undone = d.connection.run("ROLLBACK TO SAVEPOINT batch")) {
            return fail(*undone);
        }
    }

    for (const Record& record : operation.recordsToSave) {
        if (aborted || (operation.atomic && !errors.empty())) break;
        const RecordID& id = record.recordID();
        const auto bytes = encoded.find(id);
        if (bytes == encoded.end() || handled.count(id)) continue;
        const QString owner = *ownerOf(id.zoneID);
        if (!existingZones.count({owner, id.zoneID.zoneName})) {
            if (!refuse(id, CloudError(CloudErrorCode::zoneNotFound), false)) break;
            continue;
        }
        const std::optional<QString>& tag = record.recordChangeTag();
        const bool unchangedOnly =
            operation.savePolicy == RecordSavePolicy::ifServerRecordUnchanged;
        if (unchangedOnly && tag && !isUuid(*tag)) {
            if (!refuse(id, CloudError(CloudErrorCode::serverRecordChanged), false)) break;
            continue;
        }
        std::vector<PgParam> values{
            PgParam::text(owner),
            PgParam::text(id.zoneID.zoneName),
            PgParam::text(id.recordName),
            PgParam::text(record.recordType()),
            record.parent() ? PgParam::text(record.parent()->recordName) : PgParam::none(),
            record.isShare() ? PgParam::text(record.share()->rootRecordID.recordName)
                             : PgParam::none(),
            PgParam::bytes(bytes->second.fields),
            PgParam::bytes(bytes->second.assets)};
        if (OptionalError failure = savepoint()) {
            return fail(*failure);
        }
        const char* sql = !unchangedOnly ? overwrite.constData()
                          : tag          ? update.constData()
                                         : create.constData();
        if (unchangedOnly && tag) {
            values.push_back(PgParam::text(*tag));
        }
        auto result = d.connection.exec(sql, values);
        if (auto* failure = std::get_if<CloudError>(&result)) {
            if (failure->isNetworkError()) {
                return fail(*failure);
            }
            if (!refuse(id, *failure, true)) break;
            continue;
        }
        const PgResult& row = std::get<PgResult>(result);
        if (row.rows() == 0) {
            CloudError why(CloudErrorCode::serverRecordChanged);
            if (tag && m_scope == DatabaseScope::privateScope) {
                auto exists = d.connection.exec(
                    "SELECT 1 FROM cloud.records WHERE owner = $1 AND zone_name = $2 AND "
                    "record_name = $3",
                    {values[0], values[1], values[2]});
                if (auto* failure = std::get_if<CloudError>(&exists)) {
                    return fail(*failure);
                }
                if (std::get<PgResult>(exists).rows() == 0) {
                    why = CloudError(CloudErrorCode::unknownItem);
                }
            }
            if (!refuse(id, why, false)) break;
            continue;
        }
        saved.push_back(savedRecord(record, owner, row, 0));
    }

    for (const RecordID& id : operation.recordIDsToDelete) {
        if (aborted || (operation.atomic && !errors.empty())) break;
        if (OptionalError failure = savepoint()) {
            return fail(*failure);
        }
        std::variant<PgResult, CloudError> result = CloudError(CloudErrorCode::permissionFailure);
        if (m_scope == DatabaseScope::sharedScope) {
            // A participant leaves a share by deleting it from its shared database.
            result = d.connection.exec(
                "DELETE FROM cloud.participants WHERE owner = $1 AND zone_name = $2 AND share_name "
                "= $3 "
                "AND participant = current_user",
                {PgParam::text(id.zoneID.ownerName), PgParam::text(id.zoneID.zoneName),
                 PgParam::text(id.recordName)});
        } else if (ownerOf(id.zoneID)) {
            result = d.connection.exec(
                "DELETE FROM cloud.records WHERE owner = current_user AND zone_name = $1 AND "
                "record_name = $2",
                {PgParam::text(id.zoneID.zoneName), PgParam::text(id.recordName)});
        }
        if (auto* failure = std::get_if<CloudError>(&result)) {
            if (failure->isNetworkError()) {
                return fail(*failure);
            }
            if (!refuse(id, *failure, m_scope != DatabaseScope::privateScope || ownerOf(id.zoneID)))
                break;
            continue;
        }
        if (m_scope == DatabaseScope::sharedScope &&
            std::get<PgResult>(result).affectedRows() == 0) {
            if (!refuse(id, CloudError(CloudErrorCode::permissionFailure), false)) break;
            continue;
        }
        deleted.push_back(id);
    }

    if (aborted || (operation.atomic && !errors.empty())) {
        rollback();
        if (operation.atomic) {
            batchFailed();
            return finish({}, {}, errors);
        }
        // Without savepoints nothing of the transaction stands.
        for (const Record& record : saved)
            errors.try_emplace(record.recordID(), CloudErrorCode::batchRequestFailed);
        return finish({}, {}, errors);
    }
    if (OptionalError committed = d.connection.run("COMMIT")) {
        return fail(*committed);
    }
    finish(saved, deleted, errors);
}

void PostgresCloudDatabase::fetchChangesNow(const FetchRecordZoneChangesOperation& operation) {
    const auto complete = [&](const OptionalError& error) {
        if (operation.completion) operation.completion(error);
    };
    if (OptionalError error = d.ready()) {
        return complete(error);
    }
    CloudError::ZoneErrors zoneErrors;
    const auto zoneFailed = [&](const RecordZoneID& zoneID, const CloudError& error) {
        zoneErrors.emplace(zoneID, error);
        if (operation.recordZoneFetchCompletion)
            operation.recordZoneFetchCompletion(zoneID, std::nullopt, std::nullopt, false, error);
    };
    const QByteArray changedSql =
        QByteArray("SELECT ") + recordColumns +
        " FROM cloud.records WHERE owner = $1 AND zone_name = $2 AND change_seq > $3 "
        "ORDER BY change_seq LIMIT " +
        QByteArray::number(changesPerPage);
    for (const RecordZoneID& zoneID : operation.recordZoneIDs) {
        const std::optional<QString> owner = ownerOf(zoneID);
        if (!owner) {
            zoneFailed(zoneID, CloudError(CloudErrorCode::zoneNotFound));
            continue;
        }
        if (OptionalError begun = d.connection.run("BEGIN")) {
            return complete(begun);
        }
        const PgParam ownerParam = PgParam::text(*owner);
        const PgParam zoneParam = PgParam::text(zoneID.zoneName);
        // A backup brings the stored epoch back with the data, so the epoch
        // in a token also names the records table: restoring a backup makes
        // the table anew, and tokens handed out before read as expired.
        auto zone = d.connection.exec(
            "SELECT pg_advisory_xact_lock_shared(hashtextextended($1 || '/' || $2, 0)), "
            "incarnation::text, "
            "md5((SELECT epoch::text FROM cloud.server) || '/' || "
            "'cloud.records'::regclass::oid::text)::uuid::text FROM cloud.zones WHERE owner = $1 "
            "AND zone_name = $2",
            {ownerParam, zoneParam});
        if (auto* failure = std::get_if<CloudError>(&zone)) {
            rollback();
            if (failure->isNetworkError()) return complete(*failure);
            zoneFailed(zoneID, *failure);
            continue;
        }
        if (std::get<PgResult>(zone).rows() == 0) {
            rollback();
            zoneFailed(zoneID, CloudError(CloudErrorCode::zoneNotFound));
            continue;
        }
        const QByteArray incarnation =
            QUuid::fromString(std::get<PgResult>(zone).text(0, 1)).toRfc4122();
        const QByteArray epoch = QUuid::fromString(std::get<PgResult>(zone).text(0, 2)).toRfc4122();
        std::int64_t since = 0;
        const auto previous = operation.previousServerChangeTokens.find(zoneID);
        if (previous != operation.previousServerChangeTokens.end() && previous->second) {
            const auto position = ZoneChangePosition::decoded(previous->second->bytes());
            if (!position || position->serverEpoch != epoch ||
                position->zoneIncarnation != incarnation) {
                rollback();
                zoneFailed(zoneID, CloudError(CloudErrorCode::changeTokenExpired));
                continue;
            }
            since = position->sequence;
        }
        const auto tokenAt = [&](std::int64_t sequence) {
            return ServerChangeToken(ZoneChangePosition{epoch, incarnation, sequence}.encoded());
        };
        for (;;) {
            auto page = d.connection.exec(changedSql.constData(),
                                          {ownerParam, zoneParam, PgParam::integer(since)});
            if (auto* failure = std::get_if<CloudError>(&page)) {
                rollback();
                return complete(*failure);
            }
            const PgResult& rows = std::get<PgResult>(page);
            const bool more = rows.rows() == changesPerPage;
            const std::int64_t upTo =
                more ? rows.integer(rows.rows() - 1, 9) : std::numeric_limits<std::int64_t>::max();
            std::int64_t last = since;
            for (int row = 0; row < rows.rows(); ++row) {
                OptionalError damaged;
                const std::optional<Record> record =
                    d.readRecord(rows, row, clientZone(zoneID, *owner), *owner, &damaged,
                                 operation.takesAssetInMemory);
                if (damaged && damaged->isNetworkError()) {
                    rollback();
                    return complete(*damaged);
                }
                if (record && operation.recordWasChanged) operation.recordWasChanged(*record);
                last = std::max(last, rows.integer(row, 9));
            }
            auto removed = d.connection.exec(
                "SELECT d.record_name, d.record_type, d.change_seq FROM cloud.deletions d WHERE "
                "d.owner = $1 "
                "AND d.zone_name = $2 AND d.change_seq > $3 AND d.change_seq <= $4 AND NOT EXISTS ("
                "SELECT 1 FROM cloud.records r WHERE r.owner = d.owner AND r.zone_name = "
                "d.zone_name "
                "AND r.record_name = d.record_name) ORDER BY d.change_seq",
                {ownerParam, zoneParam, PgParam::integer(since), PgParam::integer(upTo)});
            if (auto* failure = std::get_if<CloudError>(&removed)) {
                rollback();
                return complete(*failure);
            }
            const PgResult& gone = std::get<PgResult>(removed);
            for (int row = 0; row < gone.rows(); ++row) {
                if (operation.recordWithIDWasDeleted)
                    operation.recordWithIDWasDeleted(
                        RecordID{gone.text(row, 0), clientZone(zoneID, *owner)}, gone.text(row, 1));
                last = std::max(last, gone.integer(row, 2));
            }
            since = last;
            if (!more) {
                break;
            }
            if (operation.recordZoneChangeTokensUpdated)
                operation.recordZoneChangeTokensUpdated(zoneID, tokenAt(since), std::nullopt);
        }
        rollback();  // read only; ends the transaction and its lock
        if (operation.recordZoneFetchCompletion)
            operation.recordZoneFetchCompletion(zoneID, tokenAt(since), std::nullopt, false,
                                                std::nullopt);
    }
    complete(zoneErrors.empty() ? OptionalError() : CloudError::partialFailure({}, zoneErrors));
}

// ---------------------------------------------------------------------------

void PostgresCloudContainer::Private::deliver(const QString& subscription, int scope) {
    std::function<void(const PlistDictionary&)> current;
    {
        std::lock_guard lock(handlerMutex);
        current = handler;
    }
    if (current) {
        current(DatabaseNotification{subscription, DatabaseScope(scope)}.userInfo());
    }
}

void PostgresCloudContainer::Private::setListening(bool now) {
    {
        std::lock_guard lock(listenStateMutex);
        listening = now;
    }
    listeningChanged.notify_all();
}

OptionalError PostgresCloudContainer::Private::startListening(QString& channel) {
    ++listenAttempts;
    OptionalError error = listenConnection.open();
    if (error) {
        return error;
    }
    // The server keeps each parent's channel secret from the others.
    auto own = listenConnection.exec("SELECT cloud.own_channel()");
    if (auto* failed = std::get_if<CloudError>(&own)) {
        return *failed;
    }
    const PgResult& row = std::get<PgResult>(own);
    channel = row.rows() == 1 && !row.isNull(0, 0) ? row.text(0, 0) : QString();
    // Only "cloud_" and hex digits reach the LISTEN command.
    static const QRegularExpression valid(QStringLiteral("^cloud_[0-9a-f]{32}$"));
    if (!valid.match(channel).hasMatch()) {
        return CloudError(CloudErrorCode::internalError, QStringLiteral("No push channel"));
    }
    return listenConnection.run(("LISTEN " + channel).toLatin1().constData());
}

void PostgresCloudContainer::Private::listen() {
    QString channel;
    bool listenedBefore = false;
    std::chrono::milliseconds delay = firstRetryDelay;
    while (!stopListening) {
        if (!listenConnection.isOpen()) {
            if (OptionalError error = startListening(channel)) {
                listenConnection.close();
                // Wait longer after each failure, up to the last delay; a
                // stop cuts the wait short.
                pollfd stop{abortDescriptor, POLLIN, 0};
                ::poll(&stop, 1, int(delay.count()));
                delay = std::min(delay * 2, lastRetryDelay);
                continue;
            }
            delay = firstRetryDelay;
            setListening(true);
            if (listenedBefore) {
                // Pushes sent while the connection was down are lost: tell the
                // subscriptions that something may have changed meanwhile.
                auto subscriptions = listenConnection.exec(
                    "SELECT scope, subscription_id FROM cloud.subscriptions WHERE owner = "
                    "current_user ORDER BY scope, subscription_id");
                if (const auto* rows = std::get_if<PgResult>(&subscriptions)) {
                    for (int row = 0; row < rows->rows(); ++row) {
                        deliver(rows->text(row, 1), int(rows->integer(row, 0)));
                    }
                }
            }
            listenedBefore = true;
        }
        if (!listenConnection.waitForInput(60000)) {
            continue;
        }
        if (!listenConnection.consumeInput()) {
            listenConnection.close();
            setListening(false);
            // A server that takes connections and drops them at once is
            // tried no faster than this.
            pollfd stop{abortDescriptor, POLLIN, 0};
            ::poll(&stop, 1, int(firstRetryDelay.count()));
            continue;
        }
        while (const auto notification = listenConnection.nextNotification()) {
            const auto& [name, payload] = *notification;
            const qsizetype separator = payload.indexOf(u':');
            const int scope = payload.left(separator).toInt();
            const QString subscription = payload.mid(separator + 1);
            if (name != channel || separator < 1 || subscription.isEmpty() ||
                subscription.size() > CloudLimits::maxNameLength ||
                (scope != int(DatabaseScope::privateScope) &&
                 scope != int(DatabaseScope::sharedScope))) {
                continue;
            }
            deliver(subscription, scope);
        }
    }
    listenConnection.close();
    setListening(false);
}

PostgresCloudContainer::PostgresCloudContainer(CloudAccount account)
    : d(std::make_unique<Private>(std::move(account))) {
    d->privateDatabase = std::make_unique<PostgresCloudDatabase>(*d, DatabaseScope::privateScope);
    d->sharedDatabase = std::make_unique<PostgresCloudDatabase>(*d, DatabaseScope::sharedScope);
}

PostgresCloudContainer::~PostgresCloudContainer() {
    {
        std::lock_guard lock(d->handlerMutex);
        d->handler = nullptr;
    }
    // Cuts short every wait for the server, so that a server out of reach
    // never holds up the thread that lets the container go.
    d->stopListening = true;
    d->queue->cancelAllOperations();
    const std::uint64_t one = 1;
    if (d->abortDescriptor >= 0 && ::write(d->abortDescriptor, &one, sizeof one) < 0) {
        // Nothing to do: the waits end at their deadlines instead.
    }
    if (d->listener.joinable()) {
        d->listener.join();
    }
    d->queue.reset();
}

bool PostgresCloudContainer::waitUntilListening(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(d->listenStateMutex);
    return d->listeningChanged.wait_for(lock, timeout, [this] { return d->listening; });
}

int PostgresCloudContainer::listenConnectionAttempts() const { return d->listenAttempts; }

void PostgresCloudContainer::setListenRetryDelays(std::chrono::milliseconds first,
                                                  std::chrono::milliseconds last) {
    d->firstRetryDelay = std::max(std::chrono::milliseconds(1), first);
    d->lastRetryDelay = std::max(d->firstRetryDelay, last);
}

QString PostgresCloudContainer::containerIdentifier() const {
    return QStringLiteral("postgres:%1/%2").arg(d->account.host, d->account.database);
}

void PostgresCloudContainer::accountStatus(
    std::function<void(AccountStatus, const OptionalError&)> completion) {
    d->run([this, completion] {
        if (d->account.userName.isEmpty()) {
            return completion(AccountStatus::noAccount, std::nullopt);
        }
        const OptionalError error = d->ready();
        if (!error) {
            return completion(AccountStatus::available, std::nullopt);
        }
        if (error->code() == CloudErrorCode::notAuthenticated) {
            return completion(AccountStatus::noAccount, error);
        }
        completion(error->isNetworkError() ? AccountStatus::couldNotDetermine
                                           : AccountStatus::temporarilyUnavailable,
                   error);
    });
}

void PostgresCloudContainer::fetchUserRecordID(
    std::function<void(const std::optional<RecordID>&, const OptionalError&)> completion) {
    d->run([this, completion] {
        if (OptionalError error = d->ready()) {
            return completion(std::nullopt, error);
        }
        completion(RecordID{d->connection.userName(), RecordZoneID{QStringLiteral("_defaultZone")}},
                   std::nullopt);
    });
}

CloudDatabase& PostgresCloudContainer::privateCloudDatabase() { return *d->privateDatabase; }
CloudDatabase& PostgresCloudContainer::sharedCloudDatabase() { return *d->sharedDatabase; }

void PostgresCloudContainer::createShareInvitation(
    const RecordID& shareRecordID, const QString& participantUserName, int validForSeconds,
    std::function<void(const std::optional<QString>&, const OptionalError&)> completion) {
    d->run([this, shareRecordID, participantUserName, validForSeconds, completion] {
        if (OptionalError error = d->ready()) {
            return completion(std::nullopt, error);
        }
        if (!d->privateDatabase->ownerOf(shareRecordID.zoneID) || validForSeconds <= 0 ||
            validForSeconds > CloudLimits::maxInvitationSeconds || participantUserName.isEmpty()) {
            return completion(std::nullopt, CloudError(CloudErrorCode::invalidArguments,
                                                       QStringLiteral("Invalid invitation")));
        }
        QByteArray random(32, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(random.data()), 8);
        const QString token = QString::fromLatin1(
            random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        auto result = d->connection.exec(
            "INSERT INTO cloud.invitations (token_hash, zone_name, share_name, participant, "
            "expires_at) "
            "SELECT $1, r.zone_name, r.record_name, $3::name, now() + make_interval(secs => "
            "$4::integer) "
            "FROM cloud.records r WHERE r.owner = current_user AND r.zone_name = $2 AND "
            "r.record_name = $5 "
            "AND r.share_root IS NOT NULL AND $3::name <> current_user AND $3::name IN ("
            "SELECT m.rolname FROM pg_auth_members a JOIN pg_roles m ON m.oid = a.member "
            "JOIN pg_roles g ON g.oid = a.roleid WHERE g.rolname = 'corvinta_parents') RETURNING 1",
            {PgParam::bytes(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256)),
             PgParam::text(shareRecordID.zoneID.zoneName), PgParam::text(participantUserName),
             PgParam::integer(validForSeconds), PgParam::text(shareRecordID.recordName)});
        if (auto* error = std::get_if<CloudError>(&result)) {
            return completion(std::nullopt, *error);
        }
        if (std::get<PgResult>(result).rows() == 0) {
            return completion(std::nullopt, CloudError(CloudErrorCode::unknownItem,
                                                       QStringLiteral("Share not found")));
        }
        completion(token, std::nullopt);
    });
}

void PostgresCloudContainer::removeShareParticipant(
    const RecordID& shareRecordID, const QString& participantUserName,
    std::function<void(const std::optional<Record>&, const OptionalError&)> completion) {
    d->run([this, shareRecordID, participantUserName, completion] {
        if (OptionalError error = d->ready()) {
            return completion(std::nullopt, error);
        }
        if (!d->privateDatabase->ownerOf(shareRecordID.zoneID)) {
            return completion(std::nullopt, CloudError(CloudErrorCode::permissionFailure));
        }
        const auto fail = [&](const CloudError& error) {
            if (d->connection.isOpen()) {
                d->connection.run("ROLLBACK");
            }
            completion(std::nullopt, error);
        };
        if (OptionalError error = d->connection.run("BEGIN")) {
            return fail(*error);
        }
        const PgParam zone = PgParam::text(shareRecordID.zoneID.zoneName);
        const PgParam name = PgParam::text(shareRecordID.recordName);
        const PgParam participant = PgParam::text(participantUserName);
        // Every statement names the signed-in user as the owner, and the
        // server's row security holds it to that. Saving the share first
        // pushes the change to its participants, the leaving one included,
        // and gives the share a new change tag.
        const QByteArray touch =
            QByteArray(
                "UPDATE cloud.records SET fields = fields WHERE owner = current_user AND "
                "zone_name = $1 AND record_name = $2 AND share_root IS NOT NULL RETURNING ") +
            recordColumns;
        auto touched = d->connection.exec(touch.constData(), {zone, name});
        if (auto* error = std::get_if<CloudError>(&touched)) {
            return fail(*error);
        }
        if (std::get<PgResult>(touched).rows() == 0) {
            return fail(CloudError(CloudErrorCode::unknownItem, QStringLiteral("Share not found")));
        }
        auto withdrawn = d->connection.exec(
            "DELETE FROM cloud.invitations WHERE owner = current_user AND zone_name = $1 AND "
            "share_name = $2 AND participant = $3::name AND used_at IS NULL",
            {zone, name, participant});
        if (auto* error = std::get_if<CloudError>(&withdrawn)) {
            return fail(*error);
        }
        auto removed = d->connection.exec(
            "DELETE FROM cloud.participants WHERE owner = current_user AND zone_name = $1 AND "
            "share_name = $2 AND participant = $3::name",
            {zone, name, participant});
        if (auto* error = std::get_if<CloudError>(&removed)) {
            return fail(*error);
        }
        if (std::get<PgResult>(removed).affectedRows() == 0 &&
            std::get<PgResult>(withdrawn).affectedRows() == 0) {
            return fail(
                CloudError(CloudErrorCode::unknownItem, QStringLiteral("Participant not found")));
        }
        if (OptionalError error = d->connection.run("COMMIT")) {
            return fail(*error);
        }
        OptionalError damaged;
        const std::optional<Record> share =
            d->readRecord(std::get<PgResult>(touched), 0,
                          RecordZoneID{shareRecordID.zoneID.zoneName, currentUserDefaultName()},
                          d->connection.userName(), &damaged);
        completion(damaged ? std::nullopt : share, damaged);
    });
}

namespace {

std::variant<ShareMetadata, CloudError> openInvitation(PgConnection& connection,
                                                       const QString& token, bool accept) {
    auto result = connection.exec(
        accept
            ? "SELECT owner, zone_name, share_name, root_name FROM cloud.open_invitation($1, true)"
            : "SELECT owner, zone_name, share_name, root_name FROM cloud.open_invitation($1, "
              "false)",
        {PgParam::text(token.left(256))});
    if (auto* error = std::get_if<CloudError>(&result)) {
        return *error;
    }
    const PgResult& rows = std::get<PgResult>(result);
    if (rows.rows() == 0) {
        return CloudError(CloudErrorCode::unknownItem, QStringLiteral("Invitation not found"));
    }
    const RecordZoneID zone{rows.text(0, 1), rows.text(0, 0)};
    return ShareMetadata{RecordID{rows.text(0, 2), zone}, RecordID{rows.text(0, 3), zone},
                         rows.text(0, 0), connection.userName(), token};
}

}  // namespace

void PostgresCloudContainer::fetchShareMetadata(
    const QString& invitationToken,
    std::function<void(const std::optional<ShareMetadata>&, const OptionalError&)> completion) {
    d->run([this, invitationToken, completion] {
        if (OptionalError error = d->ready()) {
            return completion(std::nullopt, error);
        }
        auto found = openInvitation(d->connection, invitationToken, false);
        if (auto* error = std::get_if<CloudError>(&found)) {
            return completion(std::nullopt, *error);
        }
        completion(std::get<ShareMetadata>(found), std::nullopt);
    });
}

void PostgresCloudContainer::acceptShares(
    std::vector<ShareMetadata> metadatas,
    std::function<void(const ShareMetadata&, const std::optional<Record>&, const OptionalError&)>
        perShareCompletion,
    std::function<void(const OptionalError&)> completion) {
    d->run([this, metadatas, perShareCompletion, completion] {
        if (OptionalError error = d->ready()) {
            return completion(error);
        }
        CloudError::RecordErrors errors;
        for (const ShareMetadata& metadata : metadatas) {
            auto accepted = openInvitation(d->connection, metadata.invitationToken, true);
            if (auto* error = std::get_if<CloudError>(&accepted)) {
                if (error->isNetworkError()) {
                    return completion(*error);
                }
                errors.emplace(metadata.shareRecordID, *error);
                if (perShareCompletion) perShareCompletion(metadata, std::nullopt, *error);
                continue;
            }
            std::optional<Record> share;
            const RecordID shareID = std::get<ShareMetadata>(accepted).shareRecordID;
            {
                const QByteArray sql =
                    QByteArray("SELECT ") + recordColumns +
                    " FROM cloud.records WHERE owner = $1 AND zone_name = $2 AND record_name = $3";
                auto found =
                    d->connection.exec(sql.constData(), {PgParam::text(shareID.zoneID.ownerName),
                                                         PgParam::text(shareID.zoneID.zoneName),
                                                         PgParam::text(shareID.recordName)});
                OptionalError damaged;
                if (auto* rows = std::get_if<PgResult>(&found); rows && rows->rows() > 0) {
                    share =
                        d->readRecord(*rows, 0, shareID.zoneID, shareID.zoneID.ownerName, &damaged);
                }
            }
            if (perShareCompletion) perShareCompletion(metadata, share, std::nullopt);
        }
        completion(errors.empty() ? OptionalError() : CloudError::partialFailure(errors));
    });
}

void PostgresCloudContainer::setNotificationHandler(
    std::function<void(const PlistDictionary&)> handler) {
    {
        std::lock_guard lock(d->handlerMutex);
        d->handler = std::move(handler);
    }
    // The listener connects on its own thread; the caller, often the
    // interface, never waits for the server.
    if (!d->listener.joinable()) {
        d->listener = std::thread([this] { d->listen(); });
    }
}

}  // namespace cloud
