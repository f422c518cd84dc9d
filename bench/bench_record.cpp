// Figures of the progress record, printed one per line as "name value":
//   construct_us            ProgressRecord made (its thread started, no database)
//   first_commit_us         the first answer of a fresh process on disk: the
//                           driver loaded, the record made and migrated
//   answer_call_us_*        answerJudged() on the calling thread (median, p99, max),
//                           one answer at a time as a pupil gives them: the writer
//                           is idle and its thread is woken
//   answer_call_burst_us_*  the same, 200 calls back to back: the writer is busy
//   commit_us_*             an answer handed over until committed on disk by
//                           the writer (its INSERT with fsync, plus the thread hop)
//   finish_ms               finish(): the burst committed, the log checkpointed,
//                           the record closed
//   csv_100k_ms             exportCsv of 100,000 generated answers (and its size)
//   open_read_100k_ms       openForReading of that record, quick_check included
//
//   bench_record [ANSWERS]   (1000 timed answers by default)

#include "csvexport.h"
#include "progressrecord.h"
#include "recordfile.h"
#include "schema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace std::chrono_literals;

namespace {

AnswerJudged answer(int question)
{
    AnswerJudged event {};
    event.questionNumber = question;
    event.num1 = 1000 + question;
    event.num2 = 37;
    event.operation = quiz::Operation::Addition;
    event.answerText = QString::number(1037 + question);
    event.answerValue = 1037 + question;
    event.right = question % 3 != 0;
    event.seconds = 4.25;
    return event;
}

TestStarted additionTest(int questions)
{
    TestStarted event {};
    event.operation = quiz::Operation::Addition;
    event.digits1 = 4;
    event.questionCount = questions;
    return event;
}

void waitForCommits(const ProgressRecord &record, quint64 count)
{
    while (record.committedSubmissions() < count)
        QThread::usleep(20);
}

void printSpread(const char *name, std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const auto at = [&values](double share) { return values[std::size_t(share * double(values.size() - 1))]; };
    std::printf("%s_median %.1f\n%s_p99 %.1f\n%s_max %.1f\n", name, at(0.5), name, at(0.99), name, values.back());
}

void timeWriting(const QString &path, int answers)
{
    ProgressRecordOptions options;
    options.path = path;
    QElapsedTimer clock;
    clock.start();
    ProgressRecord record(options);
    std::printf("construct_us %.1f\n", double(clock.nsecsElapsed()) / 1000);

    clock.restart();
    record.testStarted(additionTest(answers + 1));
    record.answerJudged(answer(0));
    waitForCommits(record, 1);
    std::printf("first_commit_us %.1f\n", double(clock.nsecsElapsed()) / 1000);

    std::vector<double> calls, commits;
    for (int i = 1; i <= answers; ++i) {
        clock.restart();
        record.answerJudged(answer(i));
        calls.push_back(double(clock.nsecsElapsed()) / 1000);
        waitForCommits(record, quint64(i) + 1);
        commits.push_back(double(clock.nsecsElapsed()) / 1000);
    }
    printSpread("answer_call_us", calls);
    printSpread("commit_us", commits);

    // The same call while the writer is awake and busy: no thread to wake.
    calls.clear();
    for (int i = 1; i <= 200; ++i) {
        clock.restart();
        record.answerJudged(answer(answers + i));
        calls.push_back(double(clock.nsecsElapsed()) / 1000);
    }
    printSpread("answer_call_burst_us", calls);
    TestEnded end {};
    end.how = TestEnd::ByCount;
    end.questionsAsked = answers + 201;
    record.testEnded(end);
    clock.restart();
    const bool finished = record.finish(10s);
    std::printf("finish_ms %.2f%s\n", double(clock.nsecsElapsed()) / 1e6, finished ? "" : " (not finished)");
    if (!record.lastError().isEmpty())
        std::printf("error %s\n", qPrintable(record.lastError()));
}

// 5,000 tests of 20 answers, written straight into a record.
void writeLargeRecord(const QString &path)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("generate"));
    db.setDatabaseName(path);
    db.open();
    record::schema::migrate(db);
    QSqlQuery query(db);
    query.exec(QStringLiteral("BEGIN"));
    QSqlQuery test(db), submission(db);
    test.prepare(QStringLiteral("INSERT INTO tests (started_at, ended_at, end_reason, operation, digits1, digits2,"
                                " question_count, questions_asked, score, login, full_name, host)"
                                " VALUES (?, ?, 'count', 'multiplication', 3, 2, 20, 20, 15, ?, ?, 'lab-pc-07')"));
    submission.prepare(QStringLiteral("INSERT INTO submissions (test_id, judged_at, question_number, num1, num2,"
                                      " operation, answer_text, answer_value, is_right, seconds, judgement)"
                                      " VALUES (?, ?, ?, ?, ?, 'multiplication', ?, ?, ?, ?, 1)"));
    const QDateTime start = QDateTime::fromString(QStringLiteral("2025-09-01T07:30:00.000Z"), Qt::ISODateWithMs);
    for (int t = 0; t < 5000; ++t) {
        const QDateTime at = start.addSecs(qint64(t) * 600);
        test.addBindValue(at.toString(Qt::ISODateWithMs));
        test.addBindValue(at.addSecs(300).toString(Qt::ISODateWithMs));
        test.addBindValue(QStringLiteral("pupil%1").arg(t % 30));
        test.addBindValue(QStringLiteral("تلميذ رقم %1").arg(t % 30));
        test.exec();
        const qint64 id = test.lastInsertId().toLongLong();
        for (int q = 1; q <= 20; ++q) {
            const int num1 = 100 + (t * 7 + q * 13) % 900, num2 = 10 + (t + q) % 90;
            const bool right = (t + q) % 4 != 0;
            const int value = right ? num1 * num2 : num1 * num2 + 10;
            submission.addBindValue(id);
            submission.addBindValue(at.addSecs(q * 14).toString(Qt::ISODateWithMs));
            submission.addBindValue(q);
            submission.addBindValue(num1);
            submission.addBindValue(num2);
            submission.addBindValue(QString::number(value));
            submission.addBindValue(double(value));
            submission.addBindValue(right ? 1 : 0);
            submission.addBindValue(3.5 + q * 0.25);
            submission.exec();
        }
    }
    query.exec(QStringLiteral("COMMIT"));
    query = QSqlQuery();
    test = QSqlQuery();
    submission = QSqlQuery();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("generate"));
}

void timeReading(const QString &folder)
{
    const QString path = folder + QStringLiteral("/large.sqlite");
    writeLargeRecord(path);
    QElapsedTimer clock;
    clock.start();
    {
        const record::OpenedRecord opened = record::openForReading(path);
        std::printf("open_read_100k_ms %.2f%s\n", double(clock.nsecsElapsed()) / 1e6,
                    opened.error.failed() ? " (failed)" : "");
    }

    const QString out = folder + QStringLiteral("/large.csv");
    clock.restart();
    const record::ExportResult result = record::exportCsv(path, out);
    std::printf("csv_100k_ms %.1f\ncsv_100k_rows %lld\ncsv_100k_bytes %lld\n", double(clock.nsecsElapsed()) / 1e6,
                static_cast<long long>(result.rows), static_cast<long long>(QFileInfo(out).size()));
    if (!result.ok)
        std::printf("error %s\n", qPrintable(result.message));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int answers = argc > 1 ? std::max(10, QString::fromLocal8Bit(argv[1]).toInt()) : 1000;
    QTemporaryDir dir;
    timeWriting(dir.filePath(QStringLiteral("record.sqlite")), answers);
    timeReading(dir.path());
    return 0;
}
