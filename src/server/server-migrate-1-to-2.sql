-- Column Arithmetic Quiz's class server: from schema version 1 to version 2,
-- every row kept. Run once, as the superuser who loaded version 1:
--
--   sudo -u postgres psql -d quiz -f /usr/share/column-arithmetic-quiz/server-migrate-1-to-2.sql
--
-- (server-schema.sql runs it too, on a new server.)
--
-- What version 2 changes:
--
-- * Each computer proves who it is. Each lab computer signs in with a login
--   role of its own (a member of quiz_pupils) and its own client certificate;
--   the server stamps every row with that role (sent_by = session_user) and
--   whether the session came with a client certificate (certified). No
--   pupil's role writes a table: rows go in only through quiz.add_tests and
--   quiz.add_submissions, which run as this schema's owner.
-- * A computer id belongs to the role that first sent rows under it
--   (quiz.computers); rows claiming a computer id of another role are
--   refused.
-- * Nothing is silently replaced. A row whose key is stored already with the
--   same content is stored once; a test stored open and now ended is
--   completed; any other difference is a conflict: the offered version goes
--   to quiz.conflicts and the stored one is marked disputed.
-- * The pupil on each test (pupil_id, pupil_name): where pupils share one
--   account, the pupil chosen at the start; NULL where the account is the
--   pupil, and on every row of version 1.
-- * Bounds from what the board can produce: finite times, names up to 200
--   characters, an answer as typed up to 64, digits 0-5, operands up to
--   99999, counters up to 32767 (a score may pass the questions asked and a
--   question number the count; an answer's value may be any double, even
--   infinite or not a number). Rows outside them are refused. Rows of
--   version 1 outside them are kept (the constraints are NOT VALID); the
--   teacher's program leaves out what it cannot show and says so.
-- * A time that is finite but implausible (a computer with a wrong clock:
--   before 2000 or more than a day after the row arrived) is stored and
--   flagged (clock_suspect); the class view places such a row by when it
--   arrived.
-- * Version 1's computers keep sending while the lab upgrades: the login
--   roles already in quiz_pupils join quiz_pupils_v1, which may still insert
--   into the tables as version 1 did; a trigger passes each such row through
--   the same checks and stamps. Once every computer runs version 2:
--   DROP ROLE lab_pupil (or whatever the shared role was called).
--
-- Function results, row by row (quiz.add_tests, quiz.add_submissions):
--   stored     new, stored          same       stored already, unchanged
--   updated    an open test ended   conflict   kept aside, not stored
--   refused    outside the bounds   not-yours  the computer id is another role's
--   no-test    an answer whose test the server does not have (send the test first)

\set ON_ERROR_STOP on

BEGIN;

DO $check$
BEGIN
    IF (SELECT schema_version FROM quiz.about) <> 1 THEN
        RAISE EXCEPTION 'quiz schema is at version %, not 1', (SELECT schema_version FROM quiz.about);
    END IF;
END
$check$;

LOCK TABLE quiz.tests, quiz.submissions IN ACCESS EXCLUSIVE MODE;

-- Version 1's shared login roles, for the time of the upgrade (not on a new
-- server, whose pupils' group may already hold computers of version 2: roles
-- are the whole cluster's).
\if :{?quiz_new_server}
\else
DO $legacy$
DECLARE
    member text;
BEGIN
    IF NOT EXISTS (SELECT FROM pg_catalog.pg_roles WHERE rolname = 'quiz_pupils_v1') THEN
        CREATE ROLE quiz_pupils_v1 NOLOGIN;
    END IF;
    FOR member IN
        SELECT r.rolname FROM pg_catalog.pg_auth_members m
            JOIN pg_catalog.pg_roles g ON g.oid = m.roleid
            JOIN pg_catalog.pg_roles r ON r.oid = m.member
        WHERE g.rolname = 'quiz_pupils' AND r.rolcanlogin
    LOOP
        EXECUTE format('GRANT quiz_pupils_v1 TO %I', member);
    END LOOP;
END
$legacy$;
\endif
DO $group$
BEGIN
    IF NOT EXISTS (SELECT FROM pg_catalog.pg_roles WHERE rolname = 'quiz_pupils_v1') THEN
        CREATE ROLE quiz_pupils_v1 NOLOGIN;
    END IF;
END
$group$;

ALTER TABLE quiz.about ADD COLUMN oldest_accepted integer NOT NULL DEFAULT 1;
UPDATE quiz.about SET schema_version = 2, oldest_accepted = 1;

-- (current, oldest accepted): the version-2 program's question.
CREATE FUNCTION quiz.quiz_schema_versions(OUT current_version integer, OUT oldest_accepted integer)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
    AS $$ SELECT schema_version, oldest_accepted FROM quiz.about $$;
REVOKE ALL ON FUNCTION quiz.quiz_schema_versions() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION quiz.quiz_schema_versions() TO quiz_pupils, quiz_teachers, quiz_pupils_v1;

-- Version 1's programs send only where this says 1: it says the oldest
-- version still accepted while that is 1, and never 1 after.
CREATE OR REPLACE FUNCTION quiz.quiz_schema_version() RETURNS integer
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
    AS $$ SELECT CASE WHEN oldest_accepted <= 1 THEN 1 ELSE schema_version END FROM quiz.about $$;

-- Which login role sends for which computer id: the first to use it.
CREATE TABLE quiz.computers (
    computer_uuid uuid PRIMARY KEY,
    role_name text NOT NULL,
    first_seen timestamptz NOT NULL DEFAULT now()
);

ALTER TABLE quiz.tests
    ADD COLUMN sent_by text,
    ADD COLUMN certified boolean NOT NULL DEFAULT false,
    ADD COLUMN clock_suspect boolean NOT NULL DEFAULT false,
    ADD COLUMN disputed boolean NOT NULL DEFAULT false,
    ADD COLUMN pupil_id text,
    ADD COLUMN pupil_name text;
ALTER TABLE quiz.submissions
    ADD COLUMN sent_by text,
    ADD COLUMN certified boolean NOT NULL DEFAULT false,
    ADD COLUMN clock_suspect boolean NOT NULL DEFAULT false,
    ADD COLUMN disputed boolean NOT NULL DEFAULT false;

-- NOT VALID: version 1's rows stay as they are; every new row is checked.
ALTER TABLE quiz.tests ADD CONSTRAINT tests_within_bounds CHECK (
    local_id > 0
    AND isfinite(started_at) AND (ended_at IS NULL OR isfinite(ended_at))
    AND digits1 BETWEEN 0 AND 5 AND (digits2 IS NULL OR digits2 BETWEEN 0 AND 5)
    AND (minutes IS NULL OR minutes BETWEEN 0 AND 35791)
    AND questions_asked BETWEEN 0 AND 32767 AND score BETWEEN 0 AND 32767
    AND char_length(login) <= 200 AND char_length(full_name) <= 200 AND char_length(host) <= 200
    AND (pupil_id IS NULL OR char_length(pupil_id) BETWEEN 1 AND 64)
    AND (pupil_name IS NULL OR char_length(pupil_name) <= 200)
) NOT VALID;
ALTER TABLE quiz.submissions ADD CONSTRAINT submissions_within_bounds CHECK (
    local_id > 0 AND test_local_id > 0
    AND isfinite(judged_at)
    AND question_number BETWEEN 0 AND 32767
    AND num1 BETWEEN 0 AND 99999 AND num2 BETWEEN 0 AND 99999
    AND char_length(answer_text) <= 64
    AND seconds >= 0 AND seconds < 'Infinity'::double precision
    AND judgement BETWEEN 1 AND 2147483647
) NOT VALID;

-- What the teacher sees of a row offered under a key stored with other content.
CREATE TABLE quiz.conflicts (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    kind text NOT NULL CHECK (kind IN ('test', 'submission')),
    computer_uuid uuid NOT NULL,
    local_id bigint NOT NULL,
    offered jsonb NOT NULL,
    sent_by text,
    certified boolean NOT NULL,
    sent_from inet DEFAULT inet_client_addr(),
    received_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX conflicts_by_row ON quiz.conflicts (computer_uuid, kind, local_id);

-- A computer's clock the class view should not trust.
CREATE FUNCTION quiz.implausible(moment timestamptz) RETURNS boolean
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
    AS $$ SELECT moment < '2000-01-01T00:00:00Z' OR moment > now() + interval '1 day' $$;

-- Whether this session came with a client certificate.
CREATE FUNCTION quiz.session_certified() RETURNS boolean
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
    AS $$ SELECT EXISTS (SELECT FROM pg_stat_ssl WHERE pid = pg_backend_pid() AND client_dn IS NOT NULL) $$;

-- One test as a computer offers it (a JSON object of the record's columns,
-- values as text), stored, compared or refused. Runs as the owner.
CREATE FUNCTION quiz.take_test(computer uuid, given jsonb, by_role text, by_certificate boolean)
    RETURNS text
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
    AS $$
DECLARE
    n quiz.tests;
    old quiz.tests;
BEGIN
    BEGIN
        n := jsonb_populate_record(NULL::quiz.tests, given);
        INSERT INTO quiz.tests (computer_uuid, local_id, started_at, ended_at, end_reason, operation, digits1,
                                digits2, question_count, minutes, questions_asked, score, login, full_name, host,
                                pupil_id, pupil_name, sent_by, certified, clock_suspect)
        VALUES (computer, n.local_id, n.started_at, n.ended_at, n.end_reason, n.operation, n.digits1, n.digits2,
                n.question_count, n.minutes, coalesce(n.questions_asked, 0), coalesce(n.score, 0), n.login,
                coalesce(n.full_name, ''), n.host, n.pupil_id, n.pupil_name, by_role, by_certificate,
                quiz.implausible(n.started_at) OR coalesce(quiz.implausible(n.ended_at), false));
        RETURN 'stored';
    EXCEPTION
        WHEN unique_violation THEN NULL;
        WHEN data_exception OR integrity_constraint_violation THEN RETURN 'refused';
    END;
    SELECT * INTO old FROM quiz.tests t WHERE t.computer_uuid = computer AND t.local_id = n.local_id FOR UPDATE;
    n.questions_asked := coalesce(n.questions_asked, 0);
    n.score := coalesce(n.score, 0);
    n.full_name := coalesce(n.full_name, '');
    IF (old.started_at, old.ended_at, old.end_reason, old.operation, old.digits1, old.digits2, old.question_count,
        old.minutes, old.questions_asked, old.score, old.login, old.full_name, old.host, old.pupil_id,
        old.pupil_name)
       IS NOT DISTINCT FROM
       (n.started_at, n.ended_at, n.end_reason, n.operation, n.digits1, n.digits2, n.question_count,
        n.minutes, n.questions_asked, n.score, n.login, n.full_name, n.host, n.pupil_id, n.pupil_name) THEN
        RETURN 'same';
    END IF;
    -- Sent while open (left a day, or sent as it stood), ended since.
    IF old.ended_at IS NULL AND n.ended_at IS NOT NULL
       AND (old.started_at, old.operation, old.digits1, old.digits2, old.question_count, old.minutes, old.login,
            old.full_name, old.host, old.pupil_id, old.pupil_name)
           IS NOT DISTINCT FROM
           (n.started_at, n.operation, n.digits1, n.digits2, n.question_count, n.minutes, n.login,
            n.full_name, n.host, n.pupil_id, n.pupil_name)
       AND n.questions_asked >= old.questions_asked AND n.score >= old.score THEN
        UPDATE quiz.tests SET ended_at = n.ended_at, end_reason = n.end_reason,
                              questions_asked = n.questions_asked, score = n.score,
                              clock_suspect = clock_suspect OR quiz.implausible(n.ended_at)
        WHERE id = old.id;
        RETURN 'updated';
    END IF;
    INSERT INTO quiz.conflicts (kind, computer_uuid, local_id, offered, sent_by, certified)
    SELECT 'test', computer, n.local_id, given, by_role, by_certificate
    WHERE NOT EXISTS (SELECT FROM quiz.conflicts c WHERE c.computer_uuid = computer AND c.kind = 'test'
                      AND c.local_id = n.local_id AND c.offered = given);
    UPDATE quiz.tests SET disputed = true WHERE id = old.id;
    RETURN 'conflict';
END
$$;

CREATE FUNCTION quiz.take_submission(computer uuid, given jsonb, by_role text, by_certificate boolean)
    RETURNS text
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
    AS $$
DECLARE
    n quiz.submissions;
    old quiz.submissions;
BEGIN
    BEGIN
        n := jsonb_populate_record(NULL::quiz.submissions, given);
        INSERT INTO quiz.submissions (computer_uuid, local_id, test_local_id, judged_at, question_number, num1, num2,
                                      operation, answer_text, answer_value, is_right, seconds, judgement,
                                      sent_by, certified, clock_suspect)
        VALUES (computer, n.local_id, n.test_local_id, n.judged_at, n.question_number, n.num1, n.num2, n.operation,
                n.answer_text, n.answer_value, n.is_right, n.seconds, n.judgement, by_role, by_certificate,
                quiz.implausible(n.judged_at));
        RETURN 'stored';
    EXCEPTION
        WHEN unique_violation THEN NULL;
        WHEN foreign_key_violation THEN RETURN 'no-test';
        WHEN data_exception OR integrity_constraint_violation THEN RETURN 'refused';
    END;
    SELECT * INTO old FROM quiz.submissions s WHERE s.computer_uuid = computer AND s.local_id = n.local_id
        FOR UPDATE;
    -- An answer's value compares as text: 'NaN' is then equal to itself.
    IF (old.test_local_id, old.judged_at, old.question_number, old.num1, old.num2, old.operation, old.answer_text,
        old.answer_value::text, old.is_right, old.seconds, old.judgement)
       IS NOT DISTINCT FROM
       (n.test_local_id, n.judged_at, n.question_number, n.num1, n.num2, n.operation, n.answer_text,
        n.answer_value::text, n.is_right, n.seconds, n.judgement) THEN
        RETURN 'same';
    END IF;
    INSERT INTO quiz.conflicts (kind, computer_uuid, local_id, offered, sent_by, certified)
    SELECT 'submission', computer, n.local_id, given, by_role, by_certificate
    WHERE NOT EXISTS (SELECT FROM quiz.conflicts c WHERE c.computer_uuid = computer AND c.kind = 'submission'
                      AND c.local_id = n.local_id AND c.offered = given);
    UPDATE quiz.submissions SET disputed = true WHERE id = old.id;
    RETURN 'conflict';
END
$$;

-- The computer id's role: the session's own when it is the first to use it.
CREATE FUNCTION quiz.computer_role(computer uuid) RETURNS text
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
    AS $$
BEGIN
    INSERT INTO quiz.computers (computer_uuid, role_name) VALUES (computer, session_user)
        ON CONFLICT DO NOTHING;
    RETURN (SELECT role_name FROM quiz.computers WHERE computer_uuid = computer);
END
$$;

-- What a computer calls: its id, and a JSON array of rows. One result a row.
-- The whole batch is tried in one insert first, rows already stored passed
-- over; a batch holding a row out of bounds, and the rows passed over, then
-- go row by row.
CREATE FUNCTION quiz.add_rows(kind text, computer uuid, batch jsonb)
    RETURNS TABLE (row_id bigint, outcome text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
    AS $$
DECLARE
    who text := session_user;
    certificate boolean := quiz.session_certified();
    theirs boolean := quiz.computer_role(computer) IS DISTINCT FROM session_user;
    stored bigint[] := '{}';
    offered jsonb;
BEGIN
    IF NOT theirs THEN
        BEGIN
            IF kind = 'test' THEN
                WITH added AS (
                    INSERT INTO quiz.tests AS t (computer_uuid, local_id, started_at, ended_at, end_reason, operation,
                                                 digits1, digits2, question_count, minutes, questions_asked, score,
                                                 login, full_name, host, pupil_id, pupil_name, sent_by, certified,
                                                 clock_suspect)
                    SELECT computer, n.local_id, n.started_at, n.ended_at, n.end_reason, n.operation, n.digits1,
                           n.digits2, n.question_count, n.minutes, coalesce(n.questions_asked, 0),
                           coalesce(n.score, 0), n.login, coalesce(n.full_name, ''), n.host, n.pupil_id,
                           n.pupil_name, who, certificate,
                           quiz.implausible(n.started_at) OR coalesce(quiz.implausible(n.ended_at), false)
                    FROM jsonb_populate_recordset(NULL::quiz.tests, batch) n
                    ON CONFLICT (computer_uuid, local_id) DO NOTHING
                    RETURNING t.local_id)
                SELECT coalesce(array_agg(a.local_id), '{}') INTO stored FROM added a;
            ELSE
                WITH added AS (
                    INSERT INTO quiz.submissions AS s (computer_uuid, local_id, test_local_id, judged_at,
                                                       question_number, num1, num2, operation, answer_text,
                                                       answer_value, is_right, seconds, judgement, sent_by,
                                                       certified, clock_suspect)
                    SELECT computer, n.local_id, n.test_local_id, n.judged_at, n.question_number, n.num1, n.num2,
                           n.operation, n.answer_text, n.answer_value, n.is_right, n.seconds, n.judgement, who,
                           certificate, quiz.implausible(n.judged_at)
                    FROM jsonb_populate_recordset(NULL::quiz.submissions, batch) n
                    ON CONFLICT (computer_uuid, local_id) DO NOTHING
                    RETURNING s.local_id)
                SELECT coalesce(array_agg(a.local_id), '{}') INTO stored FROM added a;
            END IF;
        EXCEPTION
            WHEN data_exception OR integrity_constraint_violation THEN stored := '{}';
        END;
    END IF;
    FOR offered IN SELECT value FROM jsonb_array_elements(batch) LOOP
        row_id := (offered ->> 'local_id')::bigint;
        outcome := CASE
            WHEN theirs THEN 'not-yours'
            WHEN row_id = ANY (stored) THEN 'stored'
            WHEN kind = 'test' THEN quiz.take_test(computer, offered, who, certificate)
            ELSE quiz.take_submission(computer, offered, who, certificate) END;
        RETURN NEXT;
    END LOOP;
END
$$;

CREATE FUNCTION quiz.add_tests(computer uuid, batch jsonb) RETURNS TABLE (row_id bigint, outcome text)
    LANGUAGE sql SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
    AS $$ SELECT * FROM quiz.add_rows('test', computer, batch) $$;
CREATE FUNCTION quiz.add_submissions(computer uuid, batch jsonb) RETURNS TABLE (row_id bigint, outcome text)
    LANGUAGE sql SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
    AS $$ SELECT * FROM quiz.add_rows('submission', computer, batch) $$;

-- Version 1's direct inserts: the same checks and stamps, then nothing more
-- for the insert itself to do. The owner's own inserts (the functions above,
-- an administrator) pass as they are.
CREATE FUNCTION quiz.take_version_1_row() RETURNS trigger
    LANGUAGE plpgsql SECURITY INVOKER
    SET search_path = pg_catalog, pg_temp
    AS $$
DECLARE
    outcome text;
BEGIN
    IF current_user = (SELECT pg_get_userbyid(relowner) FROM pg_class WHERE oid = TG_RELID) THEN
        RETURN NEW;
    END IF;
    SELECT r.outcome INTO outcome
    FROM quiz.add_rows(CASE TG_TABLE_NAME WHEN 'tests' THEN 'test' ELSE 'submission' END, NEW.computer_uuid,
                       jsonb_build_array(to_jsonb(NEW))) r;
    IF outcome = 'no-test' THEN
        RAISE foreign_key_violation USING MESSAGE = 'the test of this answer is not on the server';
    END IF;
    RETURN NULL;
END
$$;
CREATE TRIGGER version_1_rows BEFORE INSERT ON quiz.tests
    FOR EACH ROW EXECUTE FUNCTION quiz.take_version_1_row();
CREATE TRIGGER version_1_rows BEFORE INSERT ON quiz.submissions
    FOR EACH ROW EXECUTE FUNCTION quiz.take_version_1_row();

-- Rights: the pupils' computers call the functions; nobody but the owner
-- writes the tables, apart from version 1's computers through the trigger.
REVOKE ALL ON quiz.tests, quiz.submissions FROM quiz_pupils;
GRANT INSERT (computer_uuid, local_id, started_at, ended_at, end_reason, operation, digits1, digits2,
              question_count, minutes, questions_asked, score, login, full_name, host)
    ON quiz.tests TO quiz_pupils_v1;
GRANT INSERT (computer_uuid, local_id, test_local_id, judged_at, question_number, num1, num2, operation,
              answer_text, answer_value, is_right, seconds, judgement)
    ON quiz.submissions TO quiz_pupils_v1;
GRANT USAGE ON SCHEMA quiz TO quiz_pupils_v1;
GRANT EXECUTE ON FUNCTION quiz.quiz_schema_version() TO quiz_pupils_v1;
REVOKE ALL ON FUNCTION quiz.implausible(timestamptz), quiz.session_certified(),
    quiz.take_test(uuid, jsonb, text, boolean), quiz.take_submission(uuid, jsonb, text, boolean),
    quiz.computer_role(uuid), quiz.add_rows(text, uuid, jsonb), quiz.add_tests(uuid, jsonb),
    quiz.add_submissions(uuid, jsonb), quiz.take_version_1_row() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION quiz.add_tests(uuid, jsonb), quiz.add_submissions(uuid, jsonb) TO quiz_pupils;
GRANT EXECUTE ON FUNCTION quiz.add_rows(text, uuid, jsonb), quiz.take_version_1_row() TO quiz_pupils_v1;
GRANT SELECT ON quiz.computers, quiz.conflicts TO quiz_teachers;

COMMIT;
