-- Cloud record service, schema revision 2: push channels no other parent can
-- guess. Revision 1 named a parent's channel after a digest of the role's
-- name, so any parent could notify another's channel and start its passes.
-- Now each role gets a random channel, kept in a table that only the
-- administrator and the server's own functions read; a parent learns only
-- its own. Safe to apply again.

CREATE TABLE IF NOT EXISTS cloud.push_channels (
    role_name name PRIMARY KEY,
    channel text NOT NULL UNIQUE
        CHECK (channel ~ '^cloud_[0-9a-f]{32}$')
        -- 122 random bits, within the 63 characters a channel name may have.
        DEFAULT 'cloud_' || replace(gen_random_uuid()::text, '-', '')
);
ALTER TABLE cloud.push_channels ENABLE ROW LEVEL SECURITY;
REVOKE ALL ON cloud.push_channels FROM PUBLIC;
REVOKE ALL ON cloud.push_channels FROM corvinta_parents;

-- The role's channel, made on first use. Only the server's functions call it.
CREATE OR REPLACE FUNCTION cloud.channel(who name) RETURNS text
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, cloud AS $$
DECLARE
    found text;
BEGIN
    INSERT INTO cloud.push_channels (role_name) VALUES ($1) ON CONFLICT DO NOTHING;
    SELECT c.channel INTO found FROM cloud.push_channels c WHERE c.role_name = $1;
    RETURN found;
END $$;
REVOKE ALL ON FUNCTION cloud.channel(name) FROM PUBLIC;
REVOKE ALL ON FUNCTION cloud.channel(name) FROM corvinta_parents;

-- The signed-in parent's own channel, to listen on.
CREATE OR REPLACE FUNCTION cloud.own_channel() RETURNS text
LANGUAGE sql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, cloud AS $$
    SELECT cloud.channel(session_user)
$$;
REVOKE ALL ON FUNCTION cloud.own_channel() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION cloud.own_channel() TO corvinta_parents;

INSERT INTO cloud.schema_revisions (revision) VALUES (2) ON CONFLICT DO NOTHING;
