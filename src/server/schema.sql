-- The class server of Column Arithmetic Quiz: every computer of a lab sends
-- the tests and judged answers of its progress record here, and the teacher
-- reads them all in one place. Schema version 3.
--
-- Run once, by an administrator, in the database the computers' service
-- names (a superuser, because it makes the group roles):
--
--   sudo -u postgres createdb quiz
--   sudo -u postgres psql -d quiz -f /usr/share/column-arithmetic-quiz/server-schema.sql
--
-- A server already at version 1 is brought to version 2, its rows kept, by
-- server-migrate-1-to-2.sql beside this file, and one at version 2 to
-- version 3 by server-migrate-2-to-3.sql. This file makes version 1 and then
-- runs those same steps, so that a new server and an upgraded one are the
-- same.
--
-- It makes group roles that nobody logs in as; the administrator makes the
-- login roles (quiz-lab-setup writes the SQL for each computer):
--
--   quiz_pupils     one login role per lab computer, signing in with that
--                   computer's certificate, is a member. It may call the
--                   insert functions, ask the schema's version and get the
--                   class list through its function; it may not read,
--                   change or delete anything, nor write a table.
--   quiz_teachers   may read everything, and write the class list.
--   quiz_pupils_v1  version 1's computers while a lab upgrades (see below).
--
-- Compatibility: a server of version N accepts the computers of version N
-- and N-1. quiz.quiz_schema_versions() says (current, oldest accepted); a
-- program of version V sends when oldest <= V <= current, and a later
-- version keeps every function of the one before working as it did.
-- Version 1's programs ask quiz.quiz_schema_version() and send only when it
-- says 1, inserting into the tables directly: on a version 2 server it still
-- says 1, and their inserts go through the same checks as the functions'
-- (see server-migrate-1-to-2.sql).

\set ON_ERROR_STOP on

BEGIN;

DO $roles$
BEGIN
    IF NOT EXISTS (SELECT FROM pg_catalog.pg_roles WHERE rolname = 'quiz_pupils') THEN
        CREATE ROLE quiz_pupils NOLOGIN;
    END IF;
    IF NOT EXISTS (SELECT FROM pg_catalog.pg_roles WHERE rolname = 'quiz_teachers') THEN
        CREATE ROLE quiz_teachers NOLOGIN;
    END IF;
END
$roles$;

-- Only the two groups reach this database, and nobody makes tables in it.
DO $database$
BEGIN
    EXECUTE format('REVOKE ALL ON DATABASE %I FROM PUBLIC', current_database());
    EXECUTE format('GRANT CONNECT ON DATABASE %I TO quiz_pupils, quiz_teachers', current_database());
END
$database$;

CREATE SCHEMA quiz;
REVOKE ALL ON SCHEMA quiz FROM PUBLIC;
GRANT USAGE ON SCHEMA quiz TO quiz_pupils, quiz_teachers;

-- The version the program checks before it sends anything: a program that
-- expects other tables refuses to send rather than lose rows.
CREATE TABLE quiz.about (
    only_row boolean PRIMARY KEY DEFAULT true CHECK (only_row),
    schema_version integer NOT NULL
);
INSERT INTO quiz.about (schema_version) VALUES (1);

-- Readable by the pupils' role, which cannot read the table itself.
CREATE FUNCTION quiz.quiz_schema_version() RETURNS integer
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
    AS $$ SELECT schema_version FROM quiz.about $$;
REVOKE ALL ON FUNCTION quiz.quiz_schema_version() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION quiz.quiz_schema_version() TO quiz_pupils, quiz_teachers;

-- A test as the computer's record has it, named by the computer's id and
-- the record's own row id: a row sent twice is stored once.
CREATE TABLE quiz.tests (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    computer_uuid uuid NOT NULL,
    local_id bigint NOT NULL,
    started_at timestamptz NOT NULL,
    ended_at timestamptz,
    end_reason text CHECK (end_reason IN ('count', 'full-score', 'time-up', 'window-closed', 'new-start', 'stopped', 'interrupted')),
    operation text NOT NULL CHECK (operation IN ('addition', 'subtraction', 'multiplication', 'division')),
    digits1 integer NOT NULL,
    digits2 integer,
    question_count integer NOT NULL,
    minutes integer,
    questions_asked integer NOT NULL DEFAULT 0,
    score integer NOT NULL DEFAULT 0,
    login text NOT NULL,
    full_name text NOT NULL DEFAULT '',
    host text NOT NULL,
    sent_from inet DEFAULT inet_client_addr(),
    received_at timestamptz NOT NULL DEFAULT now(),
    UNIQUE (computer_uuid, local_id)
);
CREATE INDEX tests_by_start ON quiz.tests (started_at);
CREATE INDEX tests_by_login ON quiz.tests (login, started_at);

-- A judged answer; its test is the one of the same computer with the local
-- id test_local_id. A computer sends a test before its answers.
CREATE TABLE quiz.submissions (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    computer_uuid uuid NOT NULL,
    local_id bigint NOT NULL,
    test_local_id bigint NOT NULL,
    judged_at timestamptz NOT NULL,
    question_number integer NOT NULL,
    num1 bigint NOT NULL,
    num2 bigint NOT NULL,
    operation text NOT NULL CHECK (operation IN ('addition', 'subtraction', 'multiplication', 'division')),
    answer_text text NOT NULL,
    answer_value double precision,
    is_right smallint NOT NULL CHECK (is_right IN (0, 1)),
    seconds double precision NOT NULL,
    judgement integer NOT NULL,
    sent_from inet DEFAULT inet_client_addr(),
    received_at timestamptz NOT NULL DEFAULT now(),
    UNIQUE (computer_uuid, local_id),
    FOREIGN KEY (computer_uuid, test_local_id) REFERENCES quiz.tests (computer_uuid, local_id)
);
CREATE INDEX submissions_by_test ON quiz.submissions (computer_uuid, test_local_id);

-- The pupils' computers name every column they send and nothing else: the
-- server's own columns (id, sent_from, received_at) are not theirs to set.
GRANT INSERT (computer_uuid, local_id, started_at, ended_at, end_reason, operation, digits1, digits2,
              question_count, minutes, questions_asked, score, login, full_name, host)
    ON quiz.tests TO quiz_pupils;
GRANT INSERT (computer_uuid, local_id, test_local_id, judged_at, question_number, num1, num2, operation,
              answer_text, answer_value, is_right, seconds, judgement)
    ON quiz.submissions TO quiz_pupils;
GRANT SELECT ON quiz.about, quiz.tests, quiz.submissions TO quiz_teachers;

COMMIT;

-- Version 2: per-computer roles, stamped rows, conflicts kept aside, bounds.
\set quiz_new_server true
\ir server-migrate-1-to-2.sql
-- Version 3: the class list, for computers whose pupils share an account.
\ir server-migrate-2-to-3.sql
