-- Column Arithmetic Quiz's class server: from schema version 2 to version 3,
-- every row kept. Run once, as the superuser who loaded version 2:
--
--   sudo -u postgres psql -d quiz -f /usr/share/column-arithmetic-quiz/server-migrate-2-to-3.sql
--
-- (server-schema.sql runs it too, on a new server.)
--
-- What version 3 adds: the class list of computers whose pupils share an
-- account ("Who is playing?"), kept once for the whole lab.
--
-- * quiz.class_list: one row per pupil, with the id made when the list was
--   first made (the id every computer records the pupil's tests under), the
--   first name, the picture and the class. The teachers' group writes it
--   (column-arithmetic-quiz --import-pupils FILE --server SERVICE replaces
--   it whole, keeping each pupil's id by class and name); no pupil's role
--   may read or write it.
-- * quiz.class_list_for_computers(): the list as the picker needs it, which
--   the pupils' roles may call. Each lab computer copies it to a file of its
--   own at each start, in the background.
-- * Nothing else changes: the tables, functions and rights of version 2 stay
--   as they were, and version 2's computers send as before (the oldest
--   version accepted is not raised).

\set ON_ERROR_STOP on

BEGIN;

DO $check$
BEGIN
    IF (SELECT schema_version FROM quiz.about) <> 2 THEN
        RAISE EXCEPTION 'quiz schema is at version %, not 2', (SELECT schema_version FROM quiz.about);
    END IF;
END
$check$;

-- Bounds as the program's own check of a list has them: an id as the
-- program makes it, a first name of 1 to 24 characters, a picture's key, no
-- control characters. A pupil's name and picture are their class's alone.
CREATE TABLE quiz.class_list (
    pupil_id text PRIMARY KEY
        CHECK (pupil_id ~ '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$'),
    first_name text NOT NULL CHECK (char_length(first_name) BETWEEN 1 AND 24 AND first_name !~ '[[:cntrl:]]'),
    picture text NOT NULL CHECK (picture ~ '^[a-z0-9-]{1,32}$'),
    class_label text NOT NULL DEFAULT '' CHECK (char_length(class_label) <= 200 AND class_label !~ '[[:cntrl:]]'),
    list_order integer NOT NULL,
    changed_at timestamptz NOT NULL DEFAULT now(),
    UNIQUE (class_label, first_name),
    UNIQUE (class_label, picture)
);

-- The list for the lab's computers: only what "Who is playing?" shows, in
-- the order the teacher gave it.
CREATE FUNCTION quiz.class_list_for_computers()
    RETURNS TABLE (pupil_id text, first_name text, picture text, class_label text)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
    AS $$ SELECT c.pupil_id, c.first_name, c.picture, c.class_label FROM quiz.class_list c
          ORDER BY c.list_order, c.pupil_id $$;

REVOKE ALL ON quiz.class_list FROM PUBLIC;
GRANT SELECT, INSERT, UPDATE, DELETE ON quiz.class_list TO quiz_teachers;
REVOKE ALL ON FUNCTION quiz.class_list_for_computers() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION quiz.class_list_for_computers() TO quiz_pupils, quiz_teachers;

UPDATE quiz.about SET schema_version = 3;

COMMIT;
