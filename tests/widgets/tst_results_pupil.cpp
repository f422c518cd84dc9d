// The results window of an account pupils share, kept to the pupil who said
// who they are as it opened: only that pupil's tests are shown, exported as
// CSV and PDF, and deleted; the other pupils' stay.

#include "recordfixtures.h"
#include "results.h"
#include "resultsrecord.h"
#include "windowchild.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace resultsfixture;
using results::ResultsWindow;

namespace {

using testsupport::child;

// Replaces the window's dialogs with scripted replies. confirm returns answer and keeps the
// question it was shown. saveFileName returns fileName, so an empty name reads as a cancelled
// save. A test sets these fields before it clicks, and no modal dialog ever opens.
class AnsweringPrompts : public results::ResultsPrompts
{
public:
    bool answer = false;
    QString fileName;
    // Holds the text of the last confirm call, so a test can check the wording of the deletion
    // question after the click, whatever the answer was.
    QString question;

    bool confirm(QWidget *, const QString &, const QString &asked) override
    {
        question = asked;
        return answer;
    }
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &) override
    {
        return fileName;
    }
};

// The two ids differ in form, one a UUID and one a short word. The window is only given these ids
// through keepToPupil, and the tests expect it to match the pupil_id column exactly.
const QString layla = QStringLiteral("5f0c3a1e-8d2b-4c6e-9a7f-1b2c3d4e5f60");
const QString yusuf = QStringLiteral("here-7");

// The shared account "lab": ليلى's two tests (3 and 2 answers), يوسف's one
// (2 answers), and one of the account's own from before pupils shared it.
void writeSharedRecord(const QString &path)
{
    {
        Record record(path);
        // Each call adds one test on its own day at 10:00 under the shared login lab. Answer a
        // asks 10 + a and 5 and is right when a is even, so three answers run right, wrong, right.
        const auto add = [&record](int day, int answers) {
            Test test;
            test.start = QDateTime(QDate(2024, 3, day), QTime(10, 0));
            test.login = QStringLiteral("lab");
            for (int a = 0; a < answers; ++a)
                test.answers.append({10 + a, 5, a % 2 == 0});
            return record.add(test);
        };
        // The tests get ids 1 to 4 in the order added. The UPDATEs below rely on this: ids 2 and 3
        // are the tests with 3 and 2 answers, and id 4 is the one with 2.
        add(1, 1);
        add(2, 3);
        add(3, 2);
        add(4, 2);
    }
    // The Record is destroyed at the closing brace above before this raw connection opens. Its
    // writes are then in the file when the pupil columns are set.
    recordfixtures::RawConnection raw(path);
    raw.exec(QStringLiteral("UPDATE tests SET pupil_id = '%1', pupil_name = 'ليلى' WHERE id IN (2, 3)").arg(layla));
    raw.exec(QStringLiteral("UPDATE tests SET pupil_id = '%1', pupil_name = 'يوسف' WHERE id = 4").arg(yusuf));
}

// Gives name:answers for each test in id order, joined by spaces. It falls back to the login where
// a test has no pupil name, so the fresh record reads lab:1 followed by the three pupils' tests.
QString whoseTests(const QString &path)
{
    recordfixtures::RawConnection raw(path);
    return raw.scalar(QStringLiteral("SELECT group_concat(coalesce(pupil_name, login) || ':' ||"
                                     " (SELECT count(*) FROM submissions s WHERE s.test_id = t.id), ' ')"
                                     " FROM (SELECT * FROM tests ORDER BY id) t"))
        .toString();
}

} // namespace

class ResultsOfOnePupilTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void showsOnlyThePupil();
    void exportsOnlyThePupil();
    void deletesOnlyThePupil_data();
    void deletesOnlyThePupil();
    void aPupilWithoutTestsSeesNothingRecorded();

private:

    QTemporaryDir m_dir;
    QString m_path;
    AnsweringPrompts m_prompts;
};

void ResultsOfOnePupilTest::init()
{
    // A new file for each test function and each data row, because init runs before every row. A
    // deletion in one row never shows in the next.
    static int n = 0;
    m_path = m_dir.filePath(QStringLiteral("record-%1.sqlite").arg(++n));
    // Resets answer, fileName and question so that no reply left by an earlier test is used.
    m_prompts = AnsweringPrompts();
    writeSharedRecord(m_path);
}

void ResultsOfOnePupilTest::showsOnlyThePupil()
{
    ResultsWindow window(m_path, m_prompts);
    window.keepToPupil(layla);
    // Only ids 2 and 3 carry layla's id, so the table has two rows and not four.
    QCOMPARE(child<QTableView>(window, "tests")->model()->rowCount(), 2);
    QCOMPARE(window.currentFilter().login, layla);
    // No other pupil to choose.
    QVERIFY(!child<QWidget>(window, "pupil")->isVisibleTo(&window));

    // The same window can be kept to another pupil afterwards. The table then follows the new id,
    // and yusuf has one test.
    window.keepToPupil(yusuf);
    QCOMPARE(child<QTableView>(window, "tests")->model()->rowCount(), 1);
}

void ResultsOfOnePupilTest::exportsOnlyThePupil()
{
    ResultsWindow window(m_path, m_prompts);
    window.keepToPupil(layla);
    m_prompts.fileName = m_dir.filePath(QStringLiteral("layla.csv"));
    QTest::mouseClick(child<QPushButton>(window, "exportCsv"), Qt::LeftButton);
    const QByteArray csv = recordfixtures::fileBytes(m_prompts.fileName);
    // One header line, then one line per answer of her two tests: 1 + 3 + 2 = 6.
    QCOMPARE(csv.count('\n'), 1 + 3 + 2);
    // Her id appears once on each answer line, so 5 times in all.
    QCOMPARE(csv.count(layla.toUtf8()), 3 + 2);

    // One page: hers (the whole record makes three).
    m_prompts.fileName = m_dir.filePath(QStringLiteral("layla.pdf"));
    QTest::mouseClick(child<QPushButton>(window, "exportPdf"), Qt::LeftButton);
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {m_prompts.fileName});
    QVERIFY(info.waitForFinished(30000));
    const QString pages = QString::fromUtf8(info.readAllStandardOutput());
    QVERIFY2(pages.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))), qPrintable(pages));
}

void ResultsOfOnePupilTest::deletesOnlyThePupil_data()
{
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("left");
    QTest::newRow("no keeps everything") << false << QStringLiteral("lab:1 ليلى:3 ليلى:2 يوسف:2");
    QTest::newRow("yes deletes hers alone") << true << QStringLiteral("lab:1 يوسف:2");
}

void ResultsOfOnePupilTest::deletesOnlyThePupil()
{
    QFETCH(bool, yes);
    QFETCH(QString, left);
    ResultsWindow window(m_path, m_prompts);
    window.keepToPupil(layla);
    // The reply is set after the window opens but before the click, because confirm is only asked
    // when the button is pressed.
    m_prompts.answer = yes;
    QTest::mouseClick(child<QPushButton>(window, "deleteRecord"), Qt::LeftButton);
    // The question is checked in both rows, so it must name the pupil's own tests even when the
    // reply is no.
    QVERIFY2(m_prompts.question.contains(QStringLiteral("اختباراتك")), qPrintable(m_prompts.question));
    QCOMPARE(whoseTests(m_path), left);
    if (yes)
        QVERIFY(child<QLabel>(window, "message")->isVisibleTo(&window)); // nothing of hers left to show
    else
        QCOMPARE(child<QTableView>(window, "tests")->model()->rowCount(), 2);
}

void ResultsOfOnePupilTest::aPupilWithoutTestsSeesNothingRecorded()
{
    ResultsWindow window(m_path, m_prompts);
    // An id found on no test. The window behaves as for an empty record, though the file has four
    // tests.
    window.keepToPupil(QStringLiteral("new-pupil"));
    QVERIFY(child<QLabel>(window, "message")->isVisibleTo(&window));
    QVERIFY(child<QLabel>(window, "message")->text().contains(QStringLiteral("لم يُسجَّل أي اختبار بعد")));
    for (const char *name : {"exportCsv", "exportPdf", "deleteRecord"})
        QVERIFY2(!child<QPushButton>(window, name)->isEnabled(), name);
}

QTEST_MAIN(ResultsOfOnePupilTest)
#include "tst_results_pupil.moc"
