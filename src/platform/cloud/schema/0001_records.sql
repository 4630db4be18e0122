-- Cloud record service, schema revision 1: zones, records with change tags
-- and one change sequence, deletions, shares with their participants,
-- private invitations, subscriptions and change pushes.
--
-- Each parent is a login role and a member of corvinta_parents; the tables
-- belong to the administrator who applies this file, so row-level security
-- binds every parent: an owner reads and writes its own zones, a participant
-- only reads the records under a share it accepted, and nothing a
-- participant sends changes another owner's data. Safe to apply again.

CREATE SCHEMA IF NOT EXISTS cloud;
REVOKE ALL ON SCHEMA cloud FROM PUBLIC;
GRANT USAGE ON SCHEMA cloud TO corvinta_parents;

CREATE TABLE IF NOT EXISTS cloud.schema_revisions (
    revision integer PRIMARY KEY,
    applied_at timestamptz NOT NULL DEFAULT now()
);

-- A server restored from a backup or replaced gets a new epoch, which every
-- change token carries: tokens of another epoch read as expired.
CREATE TABLE IF NOT EXISTS cloud.server (
    singleton boolean PRIMARY KEY DEFAULT true CHECK (singleton),
    epoch uuid NOT NULL DEFAULT gen_random_uuid()
);
INSERT INTO cloud.server DEFAULT VALUES ON CONFLICT DO NOTHING;

CREATE SEQUENCE IF NOT EXISTS cloud.change_sequence;

CREATE TABLE IF NOT EXISTS cloud.zones (
    owner name NOT NULL DEFAULT current_user,
    zone_name text NOT NULL CHECK (length(zone_name) BETWEEN 1 AND 255),
    incarnation uuid NOT NULL DEFAULT gen_random_uuid(),
    PRIMARY KEY (owner, zone_name)
);

CREATE TABLE IF NOT EXISTS cloud.records (
    owner name NOT NULL DEFAULT current_user,
    zone_name text NOT NULL,
    record_name text NOT NULL CHECK (length(record_name) BETWEEN 1 AND 255),
    record_type text NOT NULL CHECK (length(record_type) BETWEEN 1 AND 255),
    -- The system fields; set by the trigger record_saved.
    change_tag uuid NOT NULL,
    change_seq bigint NOT NULL,
    creator name NOT NULL,
    created_at timestamptz NOT NULL,
    modified_at timestamptz NOT NULL,
    parent_name text CHECK (length(parent_name) <= 255),
    share_root text CHECK (length(share_root) <= 255),
    fields bytea NOT NULL CHECK (octet_length(fields) <= 4194304),
    assets bytea NOT NULL CHECK (octet_length(assets) <= 67108864),
    PRIMARY KEY (owner, zone_name, record_name),
    FOREIGN KEY (owner, zone_name) REFERENCES cloud.zones ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS records_by_change ON cloud.records (owner, zone_name, change_seq);

CREATE TABLE IF NOT EXISTS cloud.deletions (
    owner name NOT NULL,
    zone_name text NOT NULL,
    record_name text NOT NULL,
    record_type text NOT NULL,
    change_seq bigint NOT NULL DEFAULT nextval('cloud.change_sequence'),
    PRIMARY KEY (owner, zone_name, record_name),
    FOREIGN KEY (owner, zone_name) REFERENCES cloud.zones ON DELETE CASCADE
);

CREATE TABLE IF NOT EXISTS cloud.participants (
    owner name NOT NULL,
    zone_name text NOT NULL,
    share_name text NOT NULL,
    participant name NOT NULL,
    PRIMARY KEY (owner, zone_name, share_name, participant),
    FOREIGN KEY (owner, zone_name, share_name) REFERENCES cloud.records ON DELETE CASCADE
);

-- Only the SHA-256 of an invitation token is stored.
CREATE TABLE IF NOT EXISTS cloud.invitations (
    token_hash bytea PRIMARY KEY CHECK (octet_length(token_hash) = 32),
    owner name NOT NULL DEFAULT current_user,
    zone_name text NOT NULL,
    share_name text NOT NULL,
    participant name NOT NULL,
    expires_at timestamptz NOT NULL,
    used_at timestamptz,
    FOREIGN KEY (owner, zone_name, share_name) REFERENCES cloud.records ON DELETE CASCADE
);

CREATE TABLE IF NOT EXISTS cloud.subscriptions (
    owner name NOT NULL DEFAULT current_user,
    subscription_id text NOT NULL CHECK (length(subscription_id) BETWEEN 1 AND 255),
    scope smallint NOT NULL CHECK (scope IN (2, 3)),
    PRIMARY KEY (owner, subscription_id)
);

-- The server sets the system fields, whatever a client sends for them. A
-- tombstone in cloud.deletions stays when its record is saved again; change
-- fetches skip tombstones of records that exist.
CREATE OR REPLACE FUNCTION cloud.record_saved() RETURNS trigger
LANGUAGE plpgsql SET search_path = pg_catalog, cloud AS $$
BEGIN
    NEW.change_tag := gen_random_uuid();
    NEW.change_seq := nextval('cloud.change_sequence');
    NEW.modified_at := now();
    IF TG_OP = 'INSERT' THEN
        NEW.creator := current_user;
        NEW.created_at := now();
    ELSE
        NEW.owner := OLD.owner;
        NEW.zone_name := OLD.zone_name;
        NEW.record_name := OLD.record_name;
        NEW.creator := OLD.creator;
        NEW.created_at := OLD.created_at;
    END IF;
    RETURN NEW;
END $$;

CREATE OR REPLACE FUNCTION cloud.record_deleted() RETURNS trigger
LANGUAGE plpgsql SET search_path = pg_catalog, cloud AS $$
BEGIN
    IF EXISTS (SELECT 1 FROM cloud.zones WHERE owner = OLD.owner AND zone_name = OLD.zone_name) THEN
        INSERT INTO cloud.deletions (owner, zone_name, record_name, record_type)
        VALUES (OLD.owner, OLD.zone_name, OLD.record_name, OLD.record_type)
        ON CONFLICT (owner, zone_name, record_name)
        DO UPDATE SET record_type = EXCLUDED.record_type, change_seq = nextval('cloud.change_sequence');
    END IF;
    RETURN NULL;
END $$;

CREATE OR REPLACE FUNCTION cloud.channel(who name) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT 'cloud_' || md5(who::text) $$;

-- One push per subscriber and statement: the owner's private-database
-- subscriptions and the shared-database subscriptions of the participants.
CREATE OR REPLACE FUNCTION cloud.notify_change() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, cloud AS $$
DECLARE
    target record;
BEGIN
    FOR target IN
        SELECT DISTINCT s.owner AS who, s.subscription_id, s.scope
          FROM changed c JOIN cloud.subscriptions s ON s.owner = c.owner AND s.scope = 2
        UNION
        SELECT DISTINCT s.owner, s.subscription_id, s.scope
          FROM changed c
          JOIN cloud.participants p ON p.owner = c.owner AND p.zone_name = c.zone_name
          JOIN cloud.subscriptions s ON s.owner = p.participant AND s.scope = 3
    LOOP
        PERFORM pg_notify(cloud.channel(target.who), target.scope || ':' || target.subscription_id);
    END LOOP;
    RETURN NULL;
END $$;

DROP TRIGGER IF EXISTS record_saved ON cloud.records;
CREATE TRIGGER record_saved BEFORE INSERT OR UPDATE ON cloud.records
    FOR EACH ROW EXECUTE FUNCTION cloud.record_saved();
DROP TRIGGER IF EXISTS record_deleted ON cloud.records;
CREATE TRIGGER record_deleted AFTER DELETE ON cloud.records
    FOR EACH ROW EXECUTE FUNCTION cloud.record_deleted();
DROP TRIGGER IF EXISTS records_inserted_push ON cloud.records;
CREATE TRIGGER records_inserted_push AFTER INSERT ON cloud.records
    REFERENCING NEW TABLE AS changed FOR EACH STATEMENT EXECUTE FUNCTION cloud.notify_change();
DROP TRIGGER IF EXISTS records_updated_push ON cloud.records;
CREATE TRIGGER records_updated_push AFTER UPDATE ON cloud.records
    REFERENCING NEW TABLE AS changed FOR EACH STATEMENT EXECUTE FUNCTION cloud.notify_change();
DROP TRIGGER IF EXISTS records_deleted_push ON cloud.records;
CREATE TRIGGER records_deleted_push AFTER DELETE ON cloud.records
    REFERENCING OLD TABLE AS changed FOR EACH STATEMENT EXECUTE FUNCTION cloud.notify_change();

-- Whether the signed-in parent holds an accepted share in the zone, and
-- whether a record lies under the root of such a share (or is that share).
CREATE OR REPLACE FUNCTION cloud.shares_zone(z_owner name, z_zone text) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, cloud AS $$
    SELECT EXISTS (SELECT 1 FROM cloud.participants
                    WHERE owner = z_owner AND zone_name = z_zone AND participant = session_user)
$$;

CREATE OR REPLACE FUNCTION cloud.can_read(r_owner name, r_zone text, r_name text) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, cloud AS $$
    WITH RECURSIVE chain (name, parent, depth) AS (
        SELECT record_name, parent_name, 0 FROM cloud.records
         WHERE owner = r_owner AND zone_name = r_zone AND record_name = r_name
        UNION ALL
        SELECT r.record_name, r.parent_name, c.depth + 1
          FROM chain c JOIN cloud.records r
            ON r.owner = r_owner AND r.zone_name = r_zone AND r.record_name = c.parent
         WHERE c.depth < 64
    )
    SELECT EXISTS (
        SELECT 1 FROM cloud.participants p
          JOIN cloud.records s ON s.owner = p.owner AND s.zone_name = p.zone_name
                              AND s.record_name = p.share_name
         WHERE p.owner = r_owner AND p.zone_name = r_zone AND p.participant = session_user
           AND (p.share_name = r_name OR s.share_root IN (SELECT name FROM chain)))
$$;
ALTER FUNCTION cloud.can_read(name, text, text) COST 1000;

-- An invitation addressed to the signed-in parent, open and unexpired;
-- accepting uses it up and makes the parent a read-only participant.
CREATE OR REPLACE FUNCTION cloud.open_invitation(token text, accept boolean)
RETURNS TABLE (owner name, zone_name text, share_name text, root_name text)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, cloud AS $$
#variable_conflict use_column
DECLARE
    invitation cloud.invitations%ROWTYPE;
BEGIN
    SELECT * INTO invitation FROM cloud.invitations i
     WHERE i.token_hash = sha256(convert_to(token, 'UTF8')) AND i.participant = session_user
       AND i.used_at IS NULL AND i.expires_at > now()
       FOR UPDATE;
    IF NOT FOUND THEN
        RETURN;
    END IF;
    IF accept THEN
        UPDATE cloud.invitations SET used_at = now() WHERE token_hash = invitation.token_hash;
        INSERT INTO cloud.participants VALUES (invitation.owner, invitation.zone_name, invitation.share_name, session_user)
        ON CONFLICT DO NOTHING;
    END IF;
    RETURN QUERY SELECT r.owner, r.zone_name, r.record_name, r.share_root FROM cloud.records r
                  WHERE r.owner = invitation.owner AND r.zone_name = invitation.zone_name
                    AND r.record_name = invitation.share_name;
END $$;

ALTER TABLE cloud.zones ENABLE ROW LEVEL SECURITY;
ALTER TABLE cloud.records ENABLE ROW LEVEL SECURITY;
ALTER TABLE cloud.deletions ENABLE ROW LEVEL SECURITY;
ALTER TABLE cloud.participants ENABLE ROW LEVEL SECURITY;
ALTER TABLE cloud.invitations ENABLE ROW LEVEL SECURITY;
ALTER TABLE cloud.subscriptions ENABLE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS zones_read ON cloud.zones;
CREATE POLICY zones_read ON cloud.zones FOR SELECT
    USING (owner = current_user OR cloud.shares_zone(owner, zone_name));
DROP POLICY IF EXISTS zones_write ON cloud.zones;
CREATE POLICY zones_write ON cloud.zones FOR ALL
    USING (owner = current_user) WITH CHECK (owner = current_user);

DROP POLICY IF EXISTS records_read ON cloud.records;
CREATE POLICY records_read ON cloud.records FOR SELECT
    USING (owner = current_user OR cloud.can_read(owner, zone_name, record_name));
DROP POLICY IF EXISTS records_insert ON cloud.records;
CREATE POLICY records_insert ON cloud.records FOR INSERT WITH CHECK (owner = current_user);
DROP POLICY IF EXISTS records_update ON cloud.records;
CREATE POLICY records_update ON cloud.records FOR UPDATE
    USING (owner = current_user) WITH CHECK (owner = current_user);
DROP POLICY IF EXISTS records_delete ON cloud.records;
CREATE POLICY records_delete ON cloud.records FOR DELETE USING (owner = current_user);

DROP POLICY IF EXISTS deletions_read ON cloud.deletions;
CREATE POLICY deletions_read ON cloud.deletions FOR SELECT
    USING (owner = current_user OR cloud.shares_zone(owner, zone_name));
DROP POLICY IF EXISTS deletions_write ON cloud.deletions;
CREATE POLICY deletions_write ON cloud.deletions FOR ALL
    USING (owner = current_user) WITH CHECK (owner = current_user);

DROP POLICY IF EXISTS participants_read ON cloud.participants;
CREATE POLICY participants_read ON cloud.participants FOR SELECT
    USING (owner = current_user OR participant = current_user);
DROP POLICY IF EXISTS participants_leave ON cloud.participants;
CREATE POLICY participants_leave ON cloud.participants FOR DELETE
    USING (owner = current_user OR participant = current_user);

DROP POLICY IF EXISTS invitations_owner ON cloud.invitations;
CREATE POLICY invitations_owner ON cloud.invitations FOR ALL
    USING (owner = current_user) WITH CHECK (owner = current_user);

DROP POLICY IF EXISTS subscriptions_owner ON cloud.subscriptions;
CREATE POLICY subscriptions_owner ON cloud.subscriptions FOR ALL
    USING (owner = current_user) WITH CHECK (owner = current_user);

REVOKE ALL ON ALL TABLES IN SCHEMA cloud FROM PUBLIC;
REVOKE ALL ON ALL FUNCTIONS IN SCHEMA cloud FROM PUBLIC;
GRANT SELECT ON cloud.schema_revisions, cloud.server TO corvinta_parents;
GRANT SELECT, INSERT, UPDATE, DELETE ON cloud.zones, cloud.records, cloud.deletions, cloud.subscriptions
    TO corvinta_parents;
GRANT SELECT, DELETE ON cloud.participants TO corvinta_parents;
GRANT SELECT, INSERT, DELETE ON cloud.invitations TO corvinta_parents;
GRANT USAGE ON SEQUENCE cloud.change_sequence TO corvinta_parents;
GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA cloud TO corvinta_parents;

INSERT INTO cloud.schema_revisions (revision) VALUES (1) ON CONFLICT DO NOTHING;
