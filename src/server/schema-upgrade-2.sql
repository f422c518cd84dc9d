-- Brings a class server of schema version 1 to version 2: the pupil chosen
-- at the start where pupils share an account, on each test. Every row stays.
-- Run once, as for server-schema.sql:
--
--   sudo -u postgres psql -d quiz -f /usr/share/column-arithmetic-quiz/server-schema-upgrade-2.sql
--
-- Until it has run, computers with this version of the program send nothing
-- (and lose nothing: they send it all once it has).

\set ON_ERROR_STOP on

BEGIN;

DO $check$
BEGIN
    IF (SELECT schema_version FROM quiz.about) <> 1 THEN
        RAISE EXCEPTION 'this server is not at schema version 1';
    END IF;
END
$check$;

ALTER TABLE quiz.tests ADD COLUMN pupil_id uuid, ADD COLUMN pupil_name text;
GRANT INSERT (pupil_id, pupil_name) ON quiz.tests TO quiz_pupils;
UPDATE quiz.about SET schema_version = 2;

COMMIT;
