-- The class server of Column Arithmetic Quiz: every computer of a lab sends
-- the tests and judged answers of its progress record here, and the teacher
-- reads them all in one place. Schema version 2 (a server of version 1 is
-- brought to it by server-schema-upgrade-2.sql).
--
-- Run once, by an administrator, in the database the computers' service
-- names (a superuser, because it makes the two group roles):
--
--   sudo -u postgres createdb quiz
--   sudo -u postgres psql -d quiz -f /usr/share/column-arithmetic-quiz/server-schema.sql
--
-- It makes two group roles that nobody logs in as; the administrator makes
-- the login roles and puts them in a group:
--
--   quiz_pupils    may add rows (INSERT on the two tables, only the columns
--                  a computer sends) and ask the schema's version; it may not
--                  read, change or delete anything.
--   quiz_teachers  may read everything.
--
-- Every row keeps the address it came from (sent_from, filled in by the
-- server, NULL over a Unix socket) and when it arrived: anyone who has the
-- pupils' password can add rows under any name, and those two columns tell
-- which computer did.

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
INSERT INTO quiz.about (schema_version) VALUES (2);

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
    end_reason text CHECK (end_reason IN ('count', 'full-score', 'time-up', 'window-closed', 'new-start')),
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
    -- The pupil chosen at the start where pupils share an account: the id
    -- that travels with the school's class list, and the name as shown.
    pupil_id uuid,
    pupil_name text,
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
              question_count, minutes, questions_asked, score, login, full_name, host, pupil_id, pupil_name)
    ON quiz.tests TO quiz_pupils;
GRANT INSERT (computer_uuid, local_id, test_local_id, judged_at, question_number, num1, num2, operation,
              answer_text, answer_value, is_right, seconds, judgement)
    ON quiz.submissions TO quiz_pupils;
GRANT SELECT ON quiz.about, quiz.tests, quiz.submissions TO quiz_teachers;

COMMIT;
