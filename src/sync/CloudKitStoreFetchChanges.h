#pragma once

// The two change-fetching stages of the synchronisation pass: what changed
// in the user's own zone (private database) and in the zones of the shares
// this device obtained (shared database) since each zone's last server
// change token. One record-zone-changes fetch runs per stage; each zone's
// changed records go to the record import, and the zone's token (kept in
// the settings under "tovquel.serverChangeToken-<zone>-<owner>") advances
// only when the import took them in. A record reported twice is imported
// once, in its last version. Deletions in the cloud are not acted on here:
// they travel as content records flagged for deletion.
//
// Completions are called on the main queue, exactly once: `forward`, or
// `end` with the operation's error.

#include "core/SettingsStore.h"
#include "database/CloudKitStore.h"
#include "sync/SyncStageChange.h"

#include "platform/cloud/CloudDatabase.h"
#include "platform/cloud/RecordZoneID.h"

#include <vector>

// fetchPrivateDatabaseChanges(completionHandler:): the private zone; `end`
// with the internal-error cloud error without one.
void fetchPrivateDatabaseChanges(CloudKitStore& store, StageCompletionHandler completionHandler,
                                 SettingsStore settings = SettingsStore::standard());

// fetchSharedDatabaseChanges(completionHandler:): the zones of the owners in
// "LinkedShareRecordUniqueIdentifiersByUserName"; `forward` without any.
void fetchSharedDatabaseChanges(CloudKitStore& store, StageCompletionHandler completionHandler,
                                SettingsStore settings = SettingsStore::standard());

// fetchDatabaseChanges(_:zoneIDs:completionHandler:).
void fetchDatabaseChanges(CloudKitStore& store, cloud::CloudDatabase& database,
                          const std::vector<cloud::RecordZoneID>& zoneIDs,
                          StageCompletionHandler completionHandler,
                          SettingsStore settings = SettingsStore::standard());
