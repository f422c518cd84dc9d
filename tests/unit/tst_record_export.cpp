// The record as CSV for a teacher's spreadsheet: its cells, its order, and
// what the export does when the record or the target cannot be used.

#include "csvexport.h"
#include "progressrecord.h"
#include "recordfixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <functional>

using namespace recordfixtures;
using namespace std::chrono_literals;

namespace {

using Maker = std::function<void(const QString &path)>;

// Every expected export begins with these three bytes, ahead of the header. A whole-file
// comparison therefore fails if the mark is dropped or written twice.
const QByteArray bom = "\xEF\xBB\xBF";
// This is the header the export writes, ending in CRLF. Its 17 names fix the cell order, and each
// expected row below has 17 cells to match, counting the empty ones.
const QByteArray headerLine =
    "test_started_utc,login,full_name,pupil_id,pupil_name,computer,operation,digits,question_number,num1,num2,answer_typed,"
    "answer_value,right,seconds_taken,judgement_number,test_ended_by\r\n";

} // namespace

class TestRecordExport : public QObject
{
    Q_OBJECT

private slots:
    void spreadsheetSafe_data();
    void spreadsheetSafe();
    void csvField_data();
    void csvField();
    void exportsEveryAnswerInOrder();
    void unusableRecordFails_data();
    void unusableRecordFails();
    void unwritableTargetFails();
    void commandLine();
};

// These rows cover record::spreadsheetSafe. A cell beginning with =, +, @, a tab, or a minus not
// followed by a number gets a leading apostrophe. Numbers, negative ones included, empty cells,
// Arabic text and text with = further in come back unchanged.
void TestRecordExport::spreadsheetSafe_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("safe");
    QTest::newRow("plain text") << "addition" << "addition";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("number") << "5535" << "5535";
    QTest::newRow("negative number") << "-12" << "-12";
    QTest::newRow("negative decimal") << "-12.5" << "-12.5";
    QTest::newRow("formula") << "=1+2" << "'=1+2";
    QTest::newRow("plus") << "+1" << "'+1";
    QTest::newRow("at") << "@SUM(A1)" << "'@SUM(A1)";
    // The leading minus here is followed by text that is not a number, so the cell is prefixed.
    // The negative numbers above are left alone, which shows the outcome depends on more than the
    // first character.
    QTest::newRow("minus formula") << "-1+cmd|' /C calc'!A0" << "'-1+cmd|' /C calc'!A0";
    // A minus on its own is not a number, so it is prefixed like a formula.
    QTest::newRow("lone minus") << "-" << "'-";
    QTest::newRow("tab") << "\t=1" << "'\t=1";
    QTest::newRow("equals inside") << "a=b" << "a=b";
    QTest::newRow("Arabic name") << QStringLiteral("سارة") << QStringLiteral("سارة");
}

void TestRecordExport::spreadsheetSafe()
{
    QFETCH(QString, cell);
    QFETCH(QString, safe);
    QCOMPARE(record::spreadsheetSafe(cell), safe);
}

// These rows cover record::csvField. A field holding a comma, a double quote, LF or CR is wrapped
// in double quotes, and each inner quote is doubled. Any other field, including an empty one,
// passes through unchanged.
void TestRecordExport::csvField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");
    QTest::newRow("plain") << "Sara Ali" << "Sara Ali";
    QTest::newRow("comma") << "Ali, Sara" << "\"Ali, Sara\"";
    // Worked example: the "best" gets both quotes doubled and is then wrapped. That gives "the
    // ""best""", whose doubled quote at the end closes into three quote characters.
    QTest::newRow("quote") << "the \"best\"" << "\"the \"\"best\"\"\"";
    QTest::newRow("line break") << "two\nlines" << "\"two\nlines\"";
    QTest::newRow("carriage return") << "a\rb" << "\"a\rb\"";
    QTest::newRow("empty") << "" << "";
}

void TestRecordExport::csvField()
{
    QFETCH(QString, text);
    QFETCH(QString, field);
    QCOMPARE(record::csvField(text), field);
}

// A test is played through ProgressRecord and an older test is then added by raw SQL. The check is
// that exportCsv writes one row per judgement, ordered by test start rather than by insertion.
// Identity cells must be escaped for both spreadsheets and CSV.
void TestRecordExport::exportsEveryAnswerInOrder()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    // A test played now, through the program...
    {
        ProgressRecordOptions options;
        options.path = path;
        // The login starting with = and the full name holding a comma and quotes exercise both
        // helpers. The login becomes '=cmd and the name becomes "Ali, ""Sara""", as the sara
        // prefix below expects.
        options.identity = record::Identity {QStringLiteral("=cmd"), QStringLiteral("Ali, \"Sara\""),
                                             QStringLiteral("lab-3")};
        ProgressRecord record(options);
        // Chosen at the start on a shared account.
        auto started = startOf(quiz::Operation::Multiplication, 3, 2, 2, 5);
        started.pupilId = QStringLiteral("5f0c3a1e-8d2b-4c6e-9a7f-1b2c3d4e5f60");
        // This name starts with = and contains a comma. It is therefore first given the apostrophe
        // and then wrapped in quotes, which is exactly what laylas spells out.
        started.pupilName = QStringLiteral("=ليلى, 3");
        record.testStarted(started);
        record.answerJudged(answerOf(1, 123, 45, quiz::Operation::Multiplication, QStringLiteral("5535"), 5535,
                                     true, 12.25));
        // An empty typed answer with no value exports as two empty cells, with 0 in the right
        // column.
        record.answerJudged(answerOf(2, 321, 12, quiz::Operation::Multiplication, QStringLiteral(""),
                                     std::nullopt, false, 30.5));
        // Question 2 is judged a second time, with a trailing 2 that appears in the
        // judgement_number cell. Both judgements of the question become separate rows.
        record.answerJudged(answerOf(2, 321, 12, quiz::Operation::Multiplication, QStringLiteral("3852"), 3852,
                                     true, 7, 2));
        record.testEnded(endOf(TestEnd::WindowClosed, 2, 1));
        // The record must finish within ten seconds before the file is read here, because the raw
        // connection and the export below open the same file.
        QVERIFY(record.finish(10s));
    }
    // ...and one from last year, written later into the file: it comes first.
    {
        RawConnection raw(path);
        // This test is inserted after the program's test but started earlier. Its row coming first
        // in the export shows that rows are sorted by start time, not by insertion order.
        QVERIFY(raw.exec(QStringLiteral(
            "INSERT INTO tests (started_at, operation, digits1, question_count, login, full_name, host)"
            " VALUES ('2024-05-01T09:00:00.000Z', 'subtraction', 2, 1, 'omar', '', 'lab-1')")));
        QVERIFY(raw.exec(QStringLiteral(
            "INSERT INTO submissions (test_id, judged_at, question_number, num1, num2, operation,"
            " answer_text, answer_value, is_right, seconds, judgement)"
            " VALUES (last_insert_rowid(), '2024-05-01T09:00:05.000Z', 1, 10, 25, 'subtraction', '-15', -15, 1, 0.75, 1)")));
    }
    // The start time is stored by the record itself when the test starts, so it cannot be
    // predicted. It is read back here and used verbatim in the expected rows.
    const QString started = [&path] {
        RawConnection raw(path);
        return raw.scalar(QStringLiteral("SELECT started_at FROM tests WHERE login = '=cmd'")).toString();
    }();

    const QString laylas = QStringLiteral("5f0c3a1e-8d2b-4c6e-9a7f-1b2c3d4e5f60,\"'=ليلى, 3\"");
    const QString out = dir.filePath(QStringLiteral("answers.csv"));
    const record::ExportResult result = record::exportCsv(path, out);
    QVERIFY2(result.ok, qPrintable(result.message));
    // The four rows are the raw insert's single answer plus the three judgements, counting
    // question 2 twice.
    QCOMPARE(result.rows, 4);
    const QString sara = started + QStringLiteral(",'=cmd,\"Ali, \"\"Sara\"\"\",") + laylas + QStringLiteral(",lab-3,");
    // The older row's full_name, pupil_id, pupil_name and test_ended_by cells are blank because
    // the insert set none of them. Its digits cell shows 2, while the program's test shows 3×2.
    const QByteArray expected = bom + headerLine
        + "2024-05-01T09:00:00.000Z,omar,,,,lab-1,subtraction,2,1,10,25,-15,-15,1,0.75,1,\r\n"
        + (sara + QStringLiteral("multiplication,3×2,1,123,45,5535,5535,1,12.25,1,window-closed\r\n")).toUtf8()
        + (sara + QStringLiteral("multiplication,3×2,2,321,12,,,0,30.5,1,window-closed\r\n")).toUtf8()
        + (sara + QStringLiteral("multiplication,3×2,2,321,12,3852,3852,1,7,2,window-closed\r\n")).toUtf8();
    QCOMPARE(fileBytes(out), expected);
}

// Each row pairs a way to leave the record absent or unusable with the Problem the export must
// report.
void TestRecordExport::unusableRecordFails_data()
{
    QTest::addColumn<Maker>("make");
    QTest::addColumn<record::Problem>("problem");
    // Nothing to export, as the PDF report says too: most often the wrong
    // account or folder, which an empty file would hide from a script.
    QTest::newRow("no record yet") << Maker([](const QString &) {}) << record::Problem::Missing;
    QTest::newRow("not a database") << Maker(writeGarbage) << record::Problem::Corrupt;
    QTest::newRow("a damaged page") << Maker(writeRecordWithDamagedPage) << record::Problem::Corrupt;
    QTest::newRow("another program's") << Maker(writeForeignDatabase) << record::Problem::Foreign;
    QTest::newRow("a newer program's") << Maker(writeNewerRecord) << record::Problem::Newer;
}

// An older CSV is placed at the target, and then the export must fail, report the expected problem
// and name the record path. Afterwards the old CSV and the record must be byte-identical, and no
// record may appear where there was none.
void TestRecordExport::unusableRecordFails()
{
    QFETCH(Maker, make);
    QFETCH(record::Problem, problem);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    make(path);
    // This is remembered so the final check can show the export did not create a record file for
    // the "no record yet" row.
    const bool made = QFileInfo::exists(path);
    const QByteArray record = fileBytes(path);
    const QString out = dir.filePath(QStringLiteral("answers.csv"));
    // A stale export sitting at the target shows that a failed export neither truncates nor
    // replaces it.
    writeBytes(out, "last week's export\n");

    const record::ExportResult result = record::exportCsv(path, out);
    QVERIFY(!result.ok);
    QCOMPARE(result.error.problem, problem);
    QVERIFY2(result.message.contains(path), qPrintable(result.message));
    // Neither the old export nor the record is touched.
    QCOMPARE(fileBytes(out), QByteArray("last week's export\n"));
    QCOMPARE(fileBytes(path), record);
    QCOMPARE(QFileInfo::exists(path), made);
}

// The target's parent folders do not exist. The export must fail with a message naming the target,
// and it must not create the missing folders.
void TestRecordExport::unwritableTargetFails()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    // A valid record at the current schema version makes the target the only thing that can fail.
    writeRecordAtVersion(path, record::schema::currentVersion());
    const QString out = dir.filePath(QStringLiteral("no/such/folder/answers.csv"));
    const record::ExportResult result = record::exportCsv(path, out);
    QVERIFY(!result.ok);
    QVERIFY2(result.message.contains(out), qPrintable(result.message));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("no"))));
}

// exportCsvCommand finds the record through XDG_DATA_HOME and the application name. On success it
// returns 0 and writes nothing to err. On a damaged record it returns 1, writes an English message
// naming the record path and leaves no output file.
void TestRecordExport::commandLine()
{
    QTemporaryDir home;
    // Pointing the data home at the temporary folder keeps the command away from the running
    // account's real record.
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("share")).toLocal8Bit());
    QCoreApplication::setApplicationName(QStringLiteral("column-arithmetic-quiz"));
    const QString recordPath = home.filePath(QStringLiteral("share/column-arithmetic-quiz/record.sqlite"));
    // The data folder must exist before writeRecordAtVersion can write the file into it.
    QDir().mkpath(QFileInfo(recordPath).absolutePath());
    writeRecordAtVersion(recordPath, record::schema::currentVersion());

    QString errors;
    QTextStream err(&errors);
    const QString out = home.filePath(QStringLiteral("answers.csv"));
    QCOMPARE(record::exportCsvCommand(out, err), 0);
    QVERIFY(errors.isEmpty());
    QCOMPARE(fileBytes(out).count("\r\n"), 3);   // the header and two answers

    // Overwriting the record with bytes that are not a database makes the second run fail as
    // damaged.
    writeGarbage(recordPath);
    QCOMPARE(record::exportCsvCommand(home.filePath(QStringLiteral("again.csv")), err), 1);
    // errors was still empty after the first run, so whatever it holds now comes from the failed
    // second run alone.
    QVERIFY2(errors.contains(recordPath), qPrintable(errors));
    QVERIFY2(errors.contains(QStringLiteral("is damaged")), qPrintable(errors)); // in English, for a terminal
    QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("again.csv"))));
    qunsetenv("XDG_DATA_HOME");
}

QTEST_GUILESS_MAIN(TestRecordExport)
#include "tst_record_export.moc"
