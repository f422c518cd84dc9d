#include "schema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace record::schema {

namespace {

struct Step
{
    int version;
    QStringList statements;
};

// SQLite's own randomness, shaped as a version 4 UUID, so that every step
// stays plain SQL.
#define QUIZ_RANDOM_UUID_SQL \
    "lower(hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-4' || " \
    "substr(hex(randomblob(2)), 2) || '-' || " \
    "substr('89ab', 1 + (abs(random()) % 4), 1) || substr(hex(randomblob(2)), 2) || '-' || " \
    "hex(randomblob(6)))"

// Every schema the record has ever had, oldest first. A step, once shipped,
// is never changed: a later change is a new step at the end.
const std::vector<Step> &steps()
{
    static const std::vector<Step> list = {
        {1, {
            QStringLiteral("PRAGMA application_id = %1").arg(applicationId),
            QStringLiteral(
                "CREATE TABLE tests ("
                " id INTEGER PRIMARY KEY,"
                " started_at TEXT NOT NULL,"
                " ended_at TEXT,"
                " end_reason TEXT,"
                " operation TEXT NOT NULL,"
                " digits1 INTEGER NOT NULL,"
                " digits2 INTEGER,"
                " question_count INTEGER NOT NULL,"
                " minutes INTEGER,"
                " questions_asked INTEGER NOT NULL DEFAULT 0,"
                " score INTEGER NOT NULL DEFAULT 0,"
                " login TEXT NOT NULL,"
                " full_name TEXT NOT NULL DEFAULT '',"
                " host TEXT NOT NULL)"),
            QStringLiteral(
                "CREATE TABLE submissions ("
                " id INTEGER PRIMARY KEY,"
                " test_id INTEGER NOT NULL REFERENCES tests(id) ON DELETE CASCADE,"
                " judged_at TEXT NOT NULL,"
                " question_number INTEGER NOT NULL,"
                " num1 INTEGER NOT NULL,"
                " num2 INTEGER NOT NULL,"
                " operation TEXT NOT NULL,"
                " answer_text TEXT NOT NULL,"
                " answer_value REAL,"
                " is_right INTEGER NOT NULL,"
                " seconds REAL NOT NULL,"
                " judgement INTEGER NOT NULL)"),
        }},
        {2, {
            // The results window lists tests by date, filters them by
            // operation, opens one test's answers, and counts the questions
            // most often missed.
            QStringLiteral("CREATE INDEX tests_by_start ON tests (started_at)"),
            QStringLiteral("CREATE INDEX tests_by_operation ON tests (operation, started_at)"),
            QStringLiteral("CREATE INDEX submissions_by_test ON submissions (test_id)"),
            QStringLiteral("CREATE INDEX submissions_by_question"
                           " ON submissions (operation, num1, num2, is_right)"),
            // This computer's lasting name, for when records are gathered.
            QStringLiteral("CREATE TABLE computer ("
                           " id INTEGER PRIMARY KEY CHECK (id = 1),"
                           " uuid TEXT NOT NULL)"),
            QStringLiteral("INSERT INTO computer (id, uuid) VALUES (1, " QUIZ_RANDOM_UUID_SQL ")"),
        }},
        {3, {
            // What has reached the class server (src/server): the sender
            // looks for the rows not yet sent every few seconds, so they
            // have indexes of their own that hold only them.
            QStringLiteral("ALTER TABLE tests ADD COLUMN sent INTEGER NOT NULL DEFAULT 0"),
            QStringLiteral("ALTER TABLE submissions ADD COLUMN sent INTEGER NOT NULL DEFAULT 0"),
            QStringLiteral("CREATE INDEX tests_unsent ON tests (id) WHERE sent = 0"),
            QStringLiteral("CREATE INDEX submissions_unsent ON submissions (id) WHERE sent = 0"),
            // The server knows a row by the computer id and the row's id. An
            // emptied record gives its ids out again from 1, so it takes a new
            // computer id: its new rows are never mistaken for ones sent before.
            QStringLiteral("CREATE TRIGGER computer_renamed_when_emptied AFTER DELETE ON tests"
                           " WHEN NOT EXISTS (SELECT 1 FROM tests)"
                           " BEGIN UPDATE computer SET uuid = " QUIZ_RANDOM_UUID_SQL " WHERE id = 1; END"),
        }},
        {4, {
            // Who writes a test (computer, boot, process and its start): a
            // test left open by a copy that is gone is closed by the next
            // copy to open the record, and one a running copy still plays is
            // not. Open tests have an index of their own for that look.
            QStringLiteral("ALTER TABLE tests ADD COLUMN writer TEXT"),
            QStringLiteral("CREATE INDEX tests_open ON tests (id) WHERE ended_at IS NULL"),
        }},
        {5, {
            // Pupils sharing one account: the pupil chosen at the start, by the
            // id that travels with the class list and the name as shown. NULL
            // where the account is the pupil.
            QStringLiteral("ALTER TABLE tests ADD COLUMN pupil_id TEXT"),
            QStringLiteral("ALTER TABLE tests ADD COLUMN pupil_name TEXT"),
        }},
        {6, {
            // What the class server made of a row it did not simply store:
            // 'conflict' (its key held other content there, kept aside) or
            // 'refused'. Such a row is marked sent all the same, so that it
            // is reported once and never offered again.
            QStringLiteral("ALTER TABLE tests ADD COLUMN send_outcome TEXT"),
            QStringLiteral("ALTER TABLE submissions ADD COLUMN send_outcome TEXT"),
        }},
        {7, {
            // Review tests bring a pupil's missed and slow questions back:
            // the test says it was one, and each answer which item, if any,
            // it reviewed ("addition 12 7"), so that what is kept by review
            // can be told from chance.
            QStringLiteral("ALTER TABLE tests ADD COLUMN review INTEGER NOT NULL DEFAULT 0"),
            QStringLiteral("ALTER TABLE submissions ADD COLUMN review_item TEXT"),
        }},
        {8, {
            // Why each wrong answer was wrong and which one-digit facts each
            // answer used, kept as the answer is written (answerdiagnosis.h);
            // answers written before are filled in by the writer in C++ as it
            // opens the record, found by `diagnosed`. Causes are the
            // catalogue's pattern keys, the more specific first, space
            // separated; 'not-recognised' when none explains the answer; NULL
            // for a right answer and for a second judgement (the first is the
            // one diagnosed). Digit seconds are per place, units first,
            // space separated; estimated when shared out from the answer's
            // seconds rather than timed digit by digit.
            QStringLiteral("ALTER TABLE submissions ADD COLUMN diagnosed INTEGER NOT NULL DEFAULT 0"),
            QStringLiteral("ALTER TABLE submissions ADD COLUMN first_wrong_column INTEGER"),
            QStringLiteral("ALTER TABLE submissions ADD COLUMN causes TEXT"),
            QStringLiteral("ALTER TABLE submissions ADD COLUMN digit_seconds TEXT"),
            QStringLiteral("ALTER TABLE submissions ADD COLUMN digit_seconds_estimated INTEGER"),
            // The answer's digits that are right in their place, for the
            // digits correct per minute a test is timed by; NULL for a
            // second judgement.
            QStringLiteral("ALTER TABLE submissions ADD COLUMN digits_correct INTEGER"),
            QStringLiteral("CREATE INDEX submissions_undiagnosed ON submissions (id) WHERE diagnosed = 0"),
            // One row for each use of a fact in a first judgement: the facts
            // tab groups them by fact, so the index holds all it reads.
            QStringLiteral(
                "CREATE TABLE fact_uses ("
                " submission_id INTEGER NOT NULL REFERENCES submissions(id) ON DELETE CASCADE,"
                " operation TEXT NOT NULL,"
                " a INTEGER NOT NULL,"
                " b INTEGER NOT NULL,"
                " answer_column INTEGER NOT NULL,"
                " partial_row INTEGER NOT NULL,"
                " with_carry INTEGER NOT NULL,"
                " wrong INTEGER NOT NULL,"
                " seconds REAL,"
                " seconds_estimated INTEGER NOT NULL)"),
            QStringLiteral("CREATE INDEX fact_uses_by_submission ON fact_uses (submission_id)"),
            QStringLiteral("CREATE INDEX fact_uses_by_fact"
                           " ON fact_uses (operation, a, b, wrong, seconds, submission_id)"),
        }},
        {9, {
            // Each pupil's tallies, kept by the writer with each first
            // judgement (tallies.h): the facts tab and the systematic
            // mistakes add these up rather than every answer. A period is
            // '' for the whole record, '2024-05' for a month and
            // '2024-05-01' for a day, of the test's start in local time; a
            // pupil is the one chosen at the start, else the account.
            QStringLiteral(
                "CREATE TABLE fact_tallies ("
                " period TEXT NOT NULL,"
                " pupil TEXT NOT NULL,"
                " operation TEXT NOT NULL,"
                " a INTEGER NOT NULL,"
                " b INTEGER NOT NULL,"
                " uses INTEGER NOT NULL,"
                " wrong INTEGER NOT NULL,"
                " timed INTEGER NOT NULL,"
                " fluent INTEGER NOT NULL,"
                " seconds REAL NOT NULL,"
                " estimated INTEGER NOT NULL,"
                " PRIMARY KEY (period, pupil, operation, a, b)) WITHOUT ROWID"),
            // Seen: answers the pattern explains; chances: answers it would
            // have changed. The examples are the first answers (by id) it
            // explains best and the first it is one explanation of.
            QStringLiteral(
                "CREATE TABLE mistake_tallies ("
                " period TEXT NOT NULL,"
                " pupil TEXT NOT NULL,"
                " operation TEXT NOT NULL,"
                " pattern TEXT NOT NULL,"
                " seen INTEGER NOT NULL,"
                " chances INTEGER NOT NULL,"
                " best1 INTEGER, best2 INTEGER, other1 INTEGER, other2 INTEGER,"
                " PRIMARY KEY (period, pupil, operation, pattern)) WITHOUT ROWID"),
            // Present once every answer is tallied, with the seconds a fact's
            // use counted as fluent under; the writer counts them all again
            // when that school setting changes.
            QStringLiteral("CREATE TABLE tallies_kept ("
                           " id INTEGER PRIMARY KEY CHECK (id = 1),"
                           " fluent_seconds REAL NOT NULL)"),
            // A pupil's tests in order: the trigger below looks for the
            // pupil's last, and review items read them test by test.
            QStringLiteral("CREATE INDEX tests_by_pupil ON tests (coalesce(pupil_id, login), id)"),
            // Tests go only a whole pupil at a time (a record emptied, a
            // pupil's answers deleted): the pupil's tallies go with the last.
            QStringLiteral("CREATE TRIGGER tallies_gone_with_pupil AFTER DELETE ON tests"
                           " WHEN NOT EXISTS (SELECT 1 FROM tests"
                           " WHERE coalesce(pupil_id, login) = coalesce(OLD.pupil_id, OLD.login))"
                           " BEGIN"
                           " DELETE FROM fact_tallies WHERE pupil = coalesce(OLD.pupil_id, OLD.login);"
                           " DELETE FROM mistake_tallies WHERE pupil = coalesce(OLD.pupil_id, OLD.login);"
                           " END"),
            // The facts are read from the tallies now, not by fact.
            QStringLiteral("DROP INDEX fact_uses_by_fact"),
        }},
        {10, {
            // Review items are prepared from one pupil's first judgements
            // when the program starts: the pupil's tests are found by the
            // pupil, and their answers read from an index that holds all
            // that is read, in the order given within each test, so that the
            // wide rows of a long record are never read (the tests by pupil
            // come from the step before).
            QStringLiteral("CREATE INDEX IF NOT EXISTS submissions_for_review ON submissions"
                           " (test_id, judgement, id, operation, num1, num2, is_right, seconds, judged_at)"),
        }},
        {11, {
            // Each pupil's review items as last counted (review::Schedule),
            // so that a start counts in only the answers given since: the
            // item's key question, the question to ask, the day it is due
            // (days since 1970-01-01, the pupil's local days), its fluent
            // days and whether it is retired.
            QStringLiteral(
                "CREATE TABLE review_items ("
                " pupil TEXT NOT NULL,"
                " key_operation TEXT NOT NULL,"
                " key_num1 INTEGER NOT NULL,"
                " key_num2 INTEGER NOT NULL,"
                " operation TEXT NOT NULL,"
                " num1 INTEGER NOT NULL,"
                " num2 INTEGER NOT NULL,"
                " due_day INTEGER NOT NULL,"
                " fluent_days INTEGER NOT NULL,"
                " retired INTEGER NOT NULL,"
                " PRIMARY KEY (pupil, key_operation, key_num1, key_num2)) WITHOUT ROWID"),
            // The last of the pupil's answers counted in (by id) and the
            // seconds per answer digit they were counted under: under
            // another setting they are all counted again.
            QStringLiteral("CREATE TABLE review_kept ("
                           " pupil TEXT PRIMARY KEY,"
                           " last_answer_id INTEGER NOT NULL,"
                           " seconds_per_digit REAL NOT NULL) WITHOUT ROWID"),
            // Counted again once any of a pupil's tests goes: the items must
            // not keep answers the record no longer holds, and an emptied
            // record gives its ids out again from 1.
            QStringLiteral("CREATE TRIGGER review_items_gone_with_tests AFTER DELETE ON tests"
                           " BEGIN"
                           " DELETE FROM review_kept WHERE pupil = coalesce(OLD.pupil_id, OLD.login);"
                           " DELETE FROM review_items WHERE pupil = coalesce(OLD.pupil_id, OLD.login);"
                           " END"),
        }},
    };
    return list;
}

#undef QUIZ_RANDOM_UUID_SQL

MigrationError errorOf(const QSqlQuery &query)
{
    const QSqlError error = query.lastError();
    return {error.text().isEmpty() ? QStringLiteral("unknown SQLite error") : error.text(),
            error.nativeErrorCode()};
}

// Runs the steps the file lacks, up to `targetVersion`, in one transaction:
// a new record is made with one commit to the disk rather than one a step.
// BEGIN IMMEDIATE takes the write lock before the version is read, so two
// copies of the program never run the same step twice.
MigrationError runSteps(QSqlDatabase &db, int targetVersion)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return errorOf(query);
    int version = 0;
    bool ok = query.exec(QStringLiteral("PRAGMA user_version")) && query.next();
    if (ok)
        version = query.value(0).toInt();
    query.finish();
    for (const Step &step : steps()) {
        if (!ok || step.version > targetVersion)
            break;
        if (step.version <= version)
            continue;
        for (const QString &statement : step.statements) {
            if (!(ok = query.exec(statement)))
                break;
        }
        ok = ok && query.exec(QStringLiteral("PRAGMA user_version = %1").arg(step.version));
    }
    if (ok && query.exec(QStringLiteral("COMMIT")))
        return {};
    MigrationError error = errorOf(query);
    query.exec(QStringLiteral("ROLLBACK"));
    return error;
}

} // namespace

int currentVersion()
{
    return steps().back().version;
}

MigrationError migrate(QSqlDatabase &db, int targetVersion)
{
    // A file that has every step needs no write lock; the rest are checked
    // again under it.
    int version = 0;
    {
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
            return errorOf(query);
        version = query.value(0).toInt();
    }
    if (version >= std::min(targetVersion, currentVersion()))
        return {};
    return runSteps(db, targetVersion);
}

} // namespace record::schema
