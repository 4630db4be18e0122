-- Cloud record service, schema revision 3: accepting an invitation changes
-- the share. Before, accepting only added the participant, so the owner's
-- copy of the share kept saying "invited": no push reached the owner and the
-- owner's change fetch did not hand the share out again. Now accepting also
-- saves the share record in the same transaction, which gives it a new change
-- tag and place in the zone's changes and, through records_updated_push,
-- pushes to the owner's private-database subscriptions and to the shared ones
-- of its participants, the one just accepted included. Everything else of
-- cloud.open_invitation is as in revision 1. Safe to apply again.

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
        -- After the participant is in, so that its subscriptions hear it too.
        UPDATE cloud.records r SET fields = r.fields
         WHERE r.owner = invitation.owner AND r.zone_name = invitation.zone_name
           AND r.record_name = invitation.share_name;
    END IF;
    RETURN QUERY SELECT r.owner, r.zone_name, r.record_name, r.share_root FROM cloud.records r
                  WHERE r.owner = invitation.owner AND r.zone_name = invitation.zone_name
                    AND r.record_name = invitation.share_name;
END $$;
REVOKE ALL ON FUNCTION cloud.open_invitation(text, boolean) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION cloud.open_invitation(text, boolean) TO corvinta_parents;

INSERT INTO cloud.schema_revisions (revision) VALUES (3) ON CONFLICT DO NOTHING;
