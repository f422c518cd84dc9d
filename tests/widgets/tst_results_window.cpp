// The results window on a small record made here: the tests as a table,
// newest first; the date and operation filters; the three charts, checked by
// their pixels; the most-missed questions; deleting behind a yes; a record
// that cannot be read; and the PDF report, read back with pdftotext.

#include "charts.h"
#include "fonts.h"
#include "liveness.h"
#include "movedaside.h"
#include "recordfile.h"
#include "recordcopy.h"
#include "recordfixtures.h"
#include "results.h"
#include "resultsrecord.h"
#include "teststablemodel.h"
#include "texts.h"
#include "windowchild.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace resultsfixture;
using results::ResultsWindow;

namespace {

using testsupport::child;

// The prompts here also count their calls. A test can then check that a click asked its question
// exactly once, or asked nothing at all.
class AnsweringPrompts : public results::ResultsPrompts
{
public:
    bool answer = false;
    QString fileName;
    int confirmations = 0;
    int fileQuestions = 0;

    bool confirm(QWidget *, const QString &, const QString &) override
    {
        ++confirmations;
        return answer;
    }
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &) override
    {
        ++fileQuestions;
        return fileName;
    }
};

// Builds a local time in one fixed month. The table shows starts as local times, so a test made at
// localTime(10, 15) is listed as 15:00 on day 10.
QDateTime localTime(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2024, 3, day), QTime(hour, minute));
}

// Five tests over ten days: two additions, a subtraction, a multiplication
// and a division still open.
void writeKnownRecord(const QString &path)
{
    // The five tests hold 4 + 5 + 4 + 4 + 1 = 18 answers. That is the count the deletion and CSV
    // tests expect in the submissions table.
    Record record(path);
    Test t1;
    t1.start = localTime(1, 10);
    t1.operation = QStringLiteral("addition");
    t1.digits1 = 2;
    t1.questionCount = 4;
    t1.secondsUsed = 300;
    t1.endReason = QStringLiteral("full-score");
    t1.fullName = QStringLiteral("سارة أحمد");
    // Every answer is right, so this test sits at the top of the score chart at its left edge.
    t1.answers = {{12, 30, true}, {45, 11, true}, {20, 20, true}, {5, 5, true}};
    record.add(t1);

    Test t2;
    t2.start = localTime(2, 11);
    t2.operation = QStringLiteral("subtraction");
    t2.digits1 = 2;
    t2.questionCount = 5;
    t2.minutes = 2;
    t2.secondsUsed = 120;
    t2.endReason = QStringLiteral("time-up");
    // The fourth field 2 marks a second judgement of the first question. The table counts the
    // question once, so 4 questions are asked and 3 of them right (75 %).
    t2.answers = {{50, 17, false}, {50, 17, true, 2}, {40, 12, true}, {33, 9, true}, {61, 20, true}};
    record.add(t2);

    Test t3;
    t3.start = localTime(5, 9, 30);
    t3.operation = QStringLiteral("multiplication");
    t3.digits1 = 2;
    t3.digits2 = 1;
    t3.questionCount = 4;
    t3.secondsUsed = 75;
    // 7 × 8 is missed twice and 6 × 9 once. These are the "2 of 2" and "1 of 1" rows of the
    // most-missed list.
    t3.answers = {{7, 8, false}, {6, 9, false}, {7, 8, false}, {3, 4, true}};
    record.add(t3);

    Test t4;
    t4.start = localTime(10, 14);
    t4.operation = QStringLiteral("addition");
    t4.digits1 = 3;
    t4.questionCount = 10;
    // 3725 s is 1 h 2 min 5 s, shown in the table as 1:02:05.
    t4.secondsUsed = 3725;
    t4.endReason = QStringLiteral("window-closed");
    // 345 + 178 is answered three times and missed twice, giving the "2 of 3" row that heads the
    // most-missed list.
    t4.answers = {{345, 178, false}, {345, 178, false}, {345, 178, true}, {100, 200, true}};
    record.add(t4);

    Test t5;
    t5.start = localTime(10, 15);
    t5.operation = QStringLiteral("division");
    t5.digits1 = 2;
    t5.digits2 = 1;
    t5.questionCount = 5;
    // With no end reason the test stays open. Its row shows a dash for time used and the
    // not-finished ending, unless its writer is found gone.
    t5.endReason.clear(); // still open
    t5.answers = {{17, 5, false}};
    record.add(t5);
}

// A class as the teacher's copy holds it: أمل on two of the lab's
// computers, badr (no full name) on a third.
void writeClassRecord(const QString &path)
{
    // Two logins across three computers. amal's two tests come from different hosts, so her entry
    // in the pupil choice lists both computers.
    Record record(path);
    Test amalAdds;
    amalAdds.start = localTime(1, 10);
    amalAdds.login = QStringLiteral("amal");
    amalAdds.fullName = QStringLiteral("أمل سالم");
    amalAdds.host = QStringLiteral("lab-pc-03");
    amalAdds.answers = {{12, 30, false}, {12, 30, false}, {5, 5, true}};
    record.add(amalAdds);

    Test badrMultiplies;
    badrMultiplies.start = localTime(2, 10);
    badrMultiplies.operation = QStringLiteral("multiplication");
    badrMultiplies.login = QStringLiteral("badr");
    badrMultiplies.host = QStringLiteral("lab-pc-05");
    badrMultiplies.answers = {{7, 8, false}, {6, 9, true}};
    record.add(badrMultiplies);

    // Copies login, full name and the other fields, then changes only what differs, so both tests
    // belong to the same pupil.
    Test amalSubtracts = amalAdds;
    amalSubtracts.start = localTime(3, 10);
    amalSubtracts.operation = QStringLiteral("subtraction");
    amalSubtracts.host = QStringLiteral("lab-pc-07");
    amalSubtracts.answers = {{50, 17, false}};
    record.add(amalSubtracts);
}

// The teacher's copy of a class as the class server fills it: where each
// test came from and what the server made of it. One test of each kind.
void writeClassCopy(const QString &path)
{
    // Writes through RecordCopy in one transaction: begin, one addTest per row, then commit. The
    // server's columns are filled this way and not through Record.
    record::RecordCopy copy(path);
    QVERIFY(copy.begin());
    // host, sent_by, certified, disputed, clock_suspect
    const QList<QVariantList> stamps = {
        {QStringLiteral("lab-pc-03"), QStringLiteral("pc_lab03"), 1, 0, 0},
        {QStringLiteral("lab-pc-05"), QStringLiteral("pc_lab05"), 0, 1, 0},
        {QStringLiteral("lab-pc-07"), QVariant(), 0, 0, 1},
        {QStringLiteral(""), QStringLiteral("pc_lab09"), 1, 1, 1}, // an older computer sent no name
    };
    // One test per stamp row, on days 1 to 4 at 10:00 and lasting five minutes each. The newest
    // row in the table is therefore the last stamp.
    for (int i = 0; i < stamps.size(); ++i) {
        const QString started = record::recordTime(localTime(1 + i, 10));
        const QString ended = record::recordTime(localTime(1 + i, 10, 5));
        QVariantList test = {i + 1, started, ended, QStringLiteral("full-score"), QStringLiteral("addition"), 2,
                             QVariant(), 4, QVariant(), 4, 4, QStringLiteral("amal"), QStringLiteral("أمل سالم")};
        // Each test gets a distinct id that ends in its index. The stamp's host, sender and three
        // flags go to their places in the row, between the ending time and the two trailing empty
        // values.
        test << stamps[i].at(0) << QStringLiteral("5d6b7c1e-0000-4000-8000-00000000000%1").arg(i) << i + 1
             << QVariant() << ended << stamps[i].at(1) << stamps[i].at(2) << stamps[i].at(3) << stamps[i].at(4)
             << QVariant() << QVariant(); // no pupil: the account is the pupil
        QVERIFY2(copy.addTest(test), qPrintable(copy.error().english()));
    }
    QVERIFY(copy.commit());
}

QStringList itemTexts(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// Fetches every row first. A model that loads lazily counts only the rows it has fetched, so a
// bare rowCount could end the list early.
QStringList columnTexts(QAbstractItemModel *model, int column)
{
    while (model->canFetchMore({}))
        model->fetchMore({});
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->index(row, column).data().toString();
    return texts;
}

// Wraps expected text the way the window wraps its cells. The comparisons therefore include the
// direction marks and not just the visible characters.
QString ltr(const QString &text)
{
    return results::leftToRight(text);
}

QColor colourOf(quiz::Operation op)
{
    return results::operationColour(op);
}

// Allows 8 levels per channel, so antialiasing and blending at a mark's edge still count as the
// operation's colour.
bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8
           && std::abs(a.blue() - b.blue()) <= 8;
}

// The colour the chart shows at a point of its own coordinates.
QColor chartPixel(const QImage &shot, QPointF at)
{
    // grab returns an image in device pixels, while plotArea is in logical coordinates. At a ratio
    // of 2, the logical point (10, 20) is read from pixel (20, 40).
    const qreal ratio = shot.devicePixelRatio();
    return shot.pixelColor(int(at.x() * ratio), int(at.y() * ratio));
}

// The report's text as pdftotext reads it, in logical order. Its letters
// come back in their shaped presentation forms and its runs wrapped in
// embedding marks; both are undone so that the words compare as typed.
QString pdfText(const QString &pdf)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    // The result of the wait is not checked. If pdftotext is missing or too slow, the text comes
    // back empty and the contains checks that follow fail.
    process.waitForFinished(30000);
    QString text = QString::fromUtf8(process.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    text.removeIf([](QChar c) {
        return (c.unicode() >= 0x202a && c.unicode() <= 0x202e) || (c.unicode() >= 0x2066 && c.unicode() <= 0x2069);
    });
    return text;
}

// The report's lines as pdftotext -bbox places their glyphs, each line read
// from its right edge to its left, without spaces: a right-to-left table's
// first column comes first.
QStringList pdfLinesFromTheRight(const QString &pdf)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    process.waitForFinished(30000);
    // Captures each word's left edge, its top edge and its text from the bounding-box output.
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
    // Lines are keyed by the rounded top edge, so the words of one row group together. Within a
    // line the key is minus the left edge, so ascending order runs right to left: words at x 300
    // and 100 get keys −300 and −100, and the first comes first.
    QMap<int, QMultiMap<double, QString>> lines; // by height, then by x
    for (const auto &match : word.globalMatch(QString::fromUtf8(process.readAllStandardOutput())))
        lines[qRound(match.captured(2).toDouble())].insert(
            -match.captured(1).toDouble(), match.captured(3).normalized(QString::NormalizationForm_KC));
    QStringList texts;
    for (const auto &glyphs : std::as_const(lines))
        texts << QStringList(glyphs.values()).join(QString());
    return texts;
}

bool popplerFound()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
           && !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty();
}

int pdfPages(const QString &pdf)
{
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), {pdf});
    process.waitForFinished(30000);
    const QString info = QString::fromUtf8(process.readAllStandardOutput());
    static const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    const auto match = pages.match(info);
    // Returns −1 when pdfinfo prints no page count, for instance when the file was never written,
    // so no expected count can match by chance.
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

} // namespace

class ResultsWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void tableListsTestsNewestFirst();
    void tableShowsATestInWords();
    void testOfAGoneCopyShownStopped_data();
    void testOfAGoneCopyShownStopped();
    void filtersChangeTheRows_data();
    void filtersChangeTheRows();
    void scoreChartPlacesEachTest();
    void scoreChartFollowsTheFilter();
    void dailyChartBarsPerDay();
    void speedChartPlacesEachTest_data();
    void speedChartPlacesEachTest();
    void mostMissedQuestions_data();
    void mostMissedQuestions();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void nothingRecordedYet_data();
    void nothingRecordedYet();
    void unreadableRecordOffersNothingThatWrites_data();
    void unreadableRecordOffersNothingThatWrites();
    void pupilChoiceShownForMoreThanOnePupil_data();
    void pupilChoiceShownForMoreThanOnePupil();
    void pupilChoiceFilters_data();
    void pupilChoiceFilters();
    void classViewListsThePupilsAndDeletesNothing();
    void classPdfFollowsThePupil();
    void classTableShowsWhereEachTestCameFrom_data();
    void classTableShowsWhereEachTestCameFrom();
    void classNoticeStaysOverTheTable();
    void pupilLineFitsItsRoom_data();
    void pupilLineFitsItsRoom();
    void pdfReportReadsInOrder();
    void pdfFromTheWindowFollowsTheFilter();
    void pdfTablesRunRightToLeft_data();
    void pdfTablesRunRightToLeft();
    void pdfCommandOnePagePerPupil();
    void mixedTestFilteredAlikeInWindowAndPdf_data();
    void mixedTestFilteredAlikeInWindowAndPdf();
    void pdfCommandFailsWithoutWriting_data();
    void pdfCommandFailsWithoutWriting();
    void csvExport();
    void everyControlHasAnArabicName();
    void fitsTheScreen_data();
    void fitsTheScreen();

private:
    QStringList tableColumn(ResultsWindow &window, int column)
    {
        return columnTexts(child<QTableView>(window, "tests")->model(), column);
    }
    QStringList missedColumn(ResultsWindow &window, int column)
    {
        return columnTexts(child<QTableWidget>(window, "missed")->model(), column);
    }
    // Shows the window, waits until it is exposed and switches to the chart tab at index 1.
    // Processing events then lets the charts lay out, so plotArea and grab give real sizes.
    void showCharts(ResultsWindow &window)
    {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        child<QTabWidget>(window, "tabs")->setCurrentIndex(1);
        QCoreApplication::processEvents();
    }

    QTemporaryDir m_dir;
    QString m_path;
    AnsweringPrompts m_prompts;
};

void ResultsWindowTest::initTestCase()
{
    // Every test writes its records and exports into this directory, so a directory that could not
    // be made stops the whole run here.
    QVERIFY(m_dir.isValid());
    installFontSubstitutions(); // as main() does before any window
}

void ResultsWindowTest::init()
{
    // A counter that keeps rising across all test functions and data rows. Each row gets its own
    // record file, and nothing written by an earlier row is read again.
    static int n = 0;
    m_path = m_dir.filePath(QStringLiteral("record-%1.sqlite").arg(++n));
    m_prompts = AnsweringPrompts();
}

void ResultsWindowTest::tableListsTestsNewestFirst()
{
    writeKnownRecord(m_path);
    ResultsWindow window(m_path, m_prompts);
    // Newest first: the day-10 division at 15:00, the day-10 addition at 14:00, then the
    // multiplication, the subtraction and the first addition.
    QCOMPARE(tableColumn(window, 1),
             QStringList({QStringLiteral("القسمة"), QStringLiteral("الجمع"), QStringLiteral("الضرب"),
                          QStringLiteral("الطرح"), QStringLiteral("الجمع")}));
    QCOMPARE(tableColumn(window, 0).first(), ltr(QStringLiteral("2024-03-10 15:00")));
    QCOMPARE(tableColumn(window, 0).last(), ltr(QStringLiteral("2024-03-01 10:00")));
    // With tests to show, the message label stays hidden and the table is shown in its place.
    QVERIFY(child<QLabel>(window, "message")->isHidden());
    QCOMPARE(window.windowTitle(), QStringLiteral("النتائج — مسابقات الحساب"));
}

void ResultsWindowTest::tableShowsATestInWords()
{
    writeKnownRecord(m_path);
    ResultsWindow window(m_path, m_prompts);
    auto *model = child<QTableView>(window, "tests")->model();
    // Nine columns for an account's own record. The class test checks that an account's count
    // stops at the Computer column plus the two speed columns.
    QCOMPARE(model->columnCount(), 9);
    QCOMPARE(model->headerData(6, Qt::Horizontal).toString(), QStringLiteral("كيف انتهى"));
    QCOMPARE(model->headerData(7, Qt::Horizontal).toString(), QStringLiteral("أرقام صحيحة في الدقيقة"));
    auto row = [&](int r) {
        QStringList texts;
        for (int c = 0; c < model->columnCount(); ++c)
            texts << model->index(r, c).data().toString();
        return texts;
    };
    // The subtraction: four questions of five asked before the time was up,
    // the second judgement of the first not counted again.
    QCOMPARE(row(3), QStringList({ltr(QStringLiteral("2024-03-02 11:00")), QStringLiteral("الطرح"),
                                  QStringLiteral("2"), QStringLiteral("4 من 5"),
                                  QStringLiteral("3 (%1)").arg(ltr(QStringLiteral("75%"))),
                                  ltr(QStringLiteral("2:00")), QStringLiteral("انتهى الوقت"),
                                  // 34 for 33, then three right: 7 digits right in 4 × 4.5 s; the
                                  // second judgement not counted.
                                  QStringLiteral("23.3"), QStringLiteral("4.5")}));
    // The open division: no time used, no ending yet; two digit counts.
    QCOMPARE(row(0).mid(2, 1), QStringList({QStringLiteral("2 و 1")}));
    // Row 0 is the open division. It has no time used and no ending, and it shows both of its
    // digit counts joined.
    QCOMPARE(row(0).mid(5, 2), QStringList({QStringLiteral("—"), QStringLiteral("لم ينتهِ")}));
    // Row 1 is the day-10 addition, whose 3725 s are shown in hours, minutes and seconds.
    QCOMPARE(row(1)[5], ltr(QStringLiteral("1:02:05")));
    QCOMPARE(row(1)[6], QStringLiteral("أُغلقت النافذة"));
}

void ResultsWindowTest::testOfAGoneCopyShownStopped_data()
{
    QTest::addColumn<bool>("writerRunning");
    QTest::newRow("its copy killed") << false;
    QTest::newRow("its copy still playing") << true;
}

// The open division's copy was killed (its pid now another process's) or
// plays on: the window closes the first, ended with its last answer, and
// leaves the second open.
void ResultsWindowTest::testOfAGoneCopyShownStopped()
{
    QFETCH(bool, writerRunning);
    writeKnownRecord(m_path);
    // The running case keeps this process's own mark, so the writer looks alive. Only the killed
    // case changes the fourth space-separated field to 1.
    QStringList mark = record::ownWriterMark().split(QLatin1Char(' '));
    if (!writerRunning)
        mark[3] = QStringLiteral("1");
    {
        // The raw connection lives only in this scope, so its update is written and the connection
        // closed before the window reads the file.
        recordfixtures::RawConnection raw(m_path);
        // Only the open division has no end time, so it alone gets the writer mark.
        QVERIFY(raw.exec(QStringLiteral("UPDATE tests SET writer = ? WHERE ended_at IS NULL"),
                         {mark.join(QLatin1Char(' '))}));
    }
    ResultsWindow window(m_path, m_prompts);
    auto *model = child<QTableView>(window, "tests")->model();
    QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("القسمة"));
    // Both cases show 1 question of 5 asked. When the window ends the killed test, it ends it at
    // its last answer and adds none.
    QCOMPARE(model->index(0, 3).data().toString(), QStringLiteral("1 من 5"));
    QCOMPARE(model->index(0, 6).data().toString(),
             writerRunning ? QStringLiteral("لم ينتهِ") : QStringLiteral("توقّف البرنامج فجأة"));
}

void ResultsWindowTest::filtersChangeTheRows_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<int>("operation"); // 0: all, then the four in order
    QTest::addColumn<QStringList>("dates");

    const QString d1 = ltr(QStringLiteral("2024-03-01 10:00")), d2 = ltr(QStringLiteral("2024-03-02 11:00")),
                  d5 = ltr(QStringLiteral("2024-03-05 09:30")), d10a = ltr(QStringLiteral("2024-03-10 14:00")),
                  d10b = ltr(QStringLiteral("2024-03-10 15:00"));
    // The whole month with no operation chosen: all five tests, newest first.
    QTest::newRow("everything") << QDate(2024, 3, 1) << QDate(2024, 3, 31) << 0
                                << QStringList({d10b, d10a, d5, d2, d1});
    QTest::newRow("addition") << QDate(2024, 3, 1) << QDate(2024, 3, 31) << 1 << QStringList({d10a, d1});
    QTest::newRow("division") << QDate(2024, 3, 1) << QDate(2024, 3, 31) << 4 << QStringList({d10b});
    QTest::newRow("days 2 to 5, both included") << QDate(2024, 3, 2) << QDate(2024, 3, 5) << 0
                                                << QStringList({d5, d2});
    QTest::newRow("one day") << QDate(2024, 3, 10) << QDate(2024, 3, 10) << 0 << QStringList({d10b, d10a});
    QTest::newRow("one day, another operation") << QDate(2024, 3, 10) << QDate(2024, 3, 10) << 3
                                                << QStringList();
    // A start after the end is not swapped; it matches no test at all.
    QTest::newRow("range backwards") << QDate(2024, 3, 9) << QDate(2024, 3, 2) << 0 << QStringList();
}

void ResultsWindowTest::filtersChangeTheRows()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(int, operation);
    QFETCH(QStringList, dates);
    writeKnownRecord(m_path);
    ResultsWindow window(m_path, m_prompts);
    // Each setter fires the control's change signal and the window refilters. The table is read
    // only after all three are set, so it shows their combined effect.
    child<QDateEdit>(window, "from")->setDate(from);
    child<QDateEdit>(window, "to")->setDate(to);
    child<QComboBox>(window, "operation")->setCurrentIndex(operation);
    QCOMPARE(tableColumn(window, 0), dates);
}

void ResultsWindowTest::scoreChartPlacesEachTest()
{
    writeKnownRecord(m_path);
    ResultsWindow window(m_path, m_prompts);
    showCharts(window);
    auto *chart = child<results::ChartView>(window, "scoreChart");
    const QImage shot = chart->grab().toImage();
    const QRectF plot = chart->plotArea();
    // Guards the pixel checks below: a chart that was never laid out would have a plot area of
    // almost nothing.
    QVERIFY(plot.width() > 100 && plot.height() > 50);
    // The first test, all right, at the top left; the last, none right, at
    // the bottom right; the multiplication's 25 % a quarter up, on the 5th of ten days.
    QVERIFY(near(chartPixel(shot, plot.topLeft()), colourOf(quiz::Operation::Addition)));
    // The point is one pixel in from the bottom right corner so that it lands inside the grabbed
    // image. The open division has none right and is the last test.
    QVERIFY(near(chartPixel(shot, plot.bottomRight() - QPointF(1, 1)), colourOf(quiz::Operation::Division)));
    // Tests run from day 1 10:00 to day 10 15:00, 221 hours. The multiplication starts 95.5 hours
    // in, so its x lies about 0.43 of the width from the left.
    const qreal fifth = plot.width() * QDateTime(localTime(1, 10)).msecsTo(localTime(5, 9, 30))
                        / QDateTime(localTime(1, 10)).msecsTo(localTime(10, 15));
    // One of four right is 25 %, a quarter of the plot height above the bottom.
    QVERIFY(near(chartPixel(shot, QPointF(plot.left() + fifth, plot.bottom() - plot.height() / 4)),
                 colourOf(quiz::Operation::Multiplication)));
    // Nothing of the addition's colour at the bottom left.
    QVERIFY(!near(chartPixel(shot, plot.bottomLeft() + QPointF(2, -2)), colourOf(quiz::Operation::Addition)));
}

void ResultsWindowTest::scoreChartFollowsTheFilter()
{
    writeKnownRecord(m_path);
    ResultsWindow window(m_path, m_prompts);
    showCharts(window);
    // With only the subtraction left there is a single point. It is expected at the centre of the
    // width.
    child<QComboBox>(window, "operation")->setCurrentIndex(2); // subtraction alone: one test, 4 of 5 asked, 3 right
    auto *chart = child<results::ChartView>(window, "scoreChart");
    const QImage shot = chart->grab().toImage();
    const QRectF plot = chart->plotArea();
    // 3 right of 4 asked is 75 %, three quarters of the way up.
    QVERIFY(near(chartPixel(shot, QPointF(plot.center().x(), plot.bottom() - plot.height() * 0.75)),
                 colourOf(quiz::Operation::Subtraction)));
    // The first addition, all right, no longer appears at the top left once it is filtered out.
    QVERIFY(!near(chartPixel(shot, plot.topLeft()), colourOf(quiz::Operation::Addition)));
}

void ResultsWindowTest::dailyChartBarsPerDay()
{
    writeKnownRecord(m_path);
    ResultsWindow window(m_path, m_prompts);
    showCharts(window);
    auto *chart = child<results::ChartView>(window, "dailyChart");
    const QImage shot = chart->grab().toImage();
    const QRectF plot = chart->plotArea();
    // Ten days, 1 to 10 March: 4, 4, 0, 0, 4, 0, 0, 0, 0 and 5 questions answered.
    const qreal slot = plot.width() / 10;
    auto centre = [&](int day) { return plot.left() + slot * (day - 0.5); };
    const QColor bar = results::barColour();
    // Day 10 has the most answers, 5, so its bar reaches the top of the plot.
    QVERIFY(near(chartPixel(shot, QPointF(centre(10), plot.top() + 2)), bar));
    QVERIFY(!near(chartPixel(shot, QPointF(centre(1), plot.top() + 2)), bar));
    // Day 1 has 4 of the highest 5, so its bar stands 80 % high. The check just below that height
    // sees the bar, and the one just above it does not.
    QVERIFY(near(chartPixel(shot, QPointF(centre(1), plot.bottom() - plot.height() * 0.8 + 2)), bar));
    QVERIFY(!near(chartPixel(shot, QPointF(centre(1), plot.bottom() - plot.height() * 0.8 - 2)), bar));
    // Day 3 has no tests, so no bar is drawn at its base.
    QVERIFY(!near(chartPixel(shot, QPointF(centre(3), plot.bottom() - 2)), bar));
}

// One mark the speed chart is expected to draw: where it goes in time, its height in digits per
// minute and the colour of its operation.
struct SpeedShown
{
    QDateTime start;
    double digitsPerMinute;
    quiz::Operation operation;
};

void ResultsWindowTest::speedChartPlacesEachTest_data()
{
    QTest::addColumn<int>("operation"); // 0: all, then the four in order
    QTest::addColumn<QList<SpeedShown>>("points");
    QTest::addColumn<QStringList>("said"); // in the chart's description
    QTest::addColumn<QStringList>("unsaid");
    // Every answer takes 4.5 s; digits right in their place: the first
    // addition all 8 in 4 answers; the subtraction 7 in its 4 first
    // judgements (34 for 33 has its tens), the second judgement not timed;
    // the multiplication 57, 55, 57 for 56, 54, 56 (the tens) and 12, 5 in
    // all; the later addition 524 twice for 523 (2 each), 523 and 300, 10;
    // the division 4 for 3, none.
    const SpeedShown add1 {localTime(1, 10), 8 * 60 / 18.0, quiz::Operation::Addition};
    // Four answers at 4.5 s each take 18 s, so digits × 60 / 18: 7 digits give 23.3, the figure in
    // the tests table.
    const SpeedShown sub {localTime(2, 11), 7 * 60 / 18.0, quiz::Operation::Subtraction};
    // 5 digits in 18 s give 16.7 a minute.
    const SpeedShown mul {localTime(5, 9, 30), 5 * 60 / 18.0, quiz::Operation::Multiplication};
    // 10 digits give 33.3, the latest addition speed named in the description.
    const SpeedShown add2 {localTime(10, 14), 10 * 60 / 18.0, quiz::Operation::Addition};
    const SpeedShown div {localTime(10, 15), 0, quiz::Operation::Division};
    // Two additions were recorded, and the figure named is that of the later one, 33.3.
    const QString adds = QStringLiteral("الجمع: 2 اختبارات، آخر سرعة 33.3 رقمًا صحيحًا في الدقيقة");
    const QString subtracts = QStringLiteral("الطرح: 1 اختبارات، آخر سرعة 23.3 رقمًا صحيحًا في الدقيقة");
    QTest::newRow("every operation") << 0 << QList<SpeedShown>({add1, sub, mul, add2, div})
                                     << QStringList({adds, subtracts, QStringLiteral("الضرب: 1 اختبارات، آخر سرعة 16.7"),
                                                     QStringLiteral("القسمة: 1 اختبارات، آخر سرعة 0.0")})
                                     << QStringList();
    QTest::newRow("addition alone") << 1 << QList<SpeedShown>({add1, add2}) << QStringList({adds})
                                    << QStringList({QStringLiteral("الطرح")});
    QTest::newRow("subtraction alone, one test in the middle")
        << 2 << QList<SpeedShown>({sub}) << QStringList({subtracts}) << QStringList({QStringLiteral("الجمع")});
}

// Each test a mark at its start and its digits correct per minute, the same
// figure as the tests table's, on a scale to 60 with the instructional
// ranges behind: 14 to 31 and 24 to 49.
void ResultsWindowTest::speedChartPlacesEachTest()
{
    QFETCH(int, operation);
    QFETCH(QList<SpeedShown>, points);
    QFETCH(QStringList, said);
    QFETCH(QStringList, unsaid);
    writeKnownRecord(m_path);
    ResultsWindow window(m_path, m_prompts);
    showCharts(window);
    child<QComboBox>(window, "operation")->setCurrentIndex(operation);
    auto *chart = child<results::ChartView>(window, "speedChart");
    const QImage shot = chart->grab().toImage();
    const QRectF plot = chart->plotArea();
    QVERIFY(plot.width() > 100 && plot.height() > 50);
    // The first and last points set the time span that the x positions are measured against.
    const QDateTime first = points.front().start, last = points.back().start;
    const qint64 span = first.msecsTo(last);
    auto yOf = [&](double speed) { return plot.bottom() - plot.height() * speed / 60; };
    for (const SpeedShown &point : points) {
        // A lone point is centred, since there is no span to divide by. The subtraction-only row
        // takes this branch.
        const qreal x = span == 0 ? plot.center().x() : plot.left() + plot.width() * first.msecsTo(point.start) / span;
        // A speed of 0 sits on the plot's bottom edge, so its colour is sampled one pixel above
        // it.
        QVERIFY2(near(chartPixel(shot, QPointF(x, yOf(point.digitsPerMinute) - (point.digitsPerMinute == 0 ? 1 : 0))),
                      colourOf(point.operation)),
                 qPrintable(point.start.toString()));
    }
    const QString description = chart->accessibleDescription();
    for (const QString &text : said)
        QVERIFY2(description.contains(text), qPrintable(description));
    for (const QString &text : unsaid)
        QVERIFY2(!description.contains(text), qPrintable(description));
    // The ranges, away from the lines: the lower alone at 18, the higher
    // alone at 45, both at 27; nothing above 49 or below 14.
    const qreal clear = plot.left() + plot.width() * 0.85;
    const QColor lower = chartPixel(shot, QPointF(clear, yOf(18))), higher = chartPixel(shot, QPointF(clear, yOf(45)));
    QVERIFY(!near(lower, Qt::white));
    QVERIFY(!near(higher, Qt::white));
    // 18 lies only in the lower range and 45 only in the higher, so the two bands must look
    // different.
    QVERIFY(!near(lower, higher));
    // 27 lies in both ranges, so the overlap must show in a colour unlike the lower range alone.
    QVERIFY(!near(chartPixel(shot, QPointF(clear, yOf(27))), lower));
    // 55 is above both ranges and 8 below them, so both are white.
    QVERIFY(near(chartPixel(shot, QPointF(clear, yOf(55))), Qt::white));
    QVERIFY(near(chartPixel(shot, QPointF(clear, yOf(8))), Qt::white));
}

void ResultsWindowTest::mostMissedQuestions_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<bool>("tabFirst"); // the list shown before the filter changes, or after
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("misses");
    // The expected order: 345 + 178 missed 2 of 3, 7 × 8 2 of 2, then 50 − 17 (a miss and a right
    // second judgement), 6 × 9 and 17 ÷ 5.
    const QStringList all = {ltr(QStringLiteral("345 + 178")), ltr(QStringLiteral("7 × 8")),
                             ltr(QStringLiteral("50 − 17")), ltr(QStringLiteral("6 × 9")),
                             ltr(QStringLiteral("17 ÷ 5"))};
    const QStringList allAnswers = {ltr(QStringLiteral("523")), ltr(QStringLiteral("56")), ltr(QStringLiteral("33")),
                                    ltr(QStringLiteral("54")), ltr(QStringLiteral("3"))};
    const QStringList allMisses = {QStringLiteral("2 من 3"), QStringLiteral("2 من 2"), QStringLiteral("1 من 2"),
                                   QStringLiteral("1 من 1"), QStringLiteral("1 من 1")};
    const QStringList times = {ltr(QStringLiteral("7 × 8")), ltr(QStringLiteral("6 × 9"))};
    const QStringList timesAnswers = {ltr(QStringLiteral("56")), ltr(QStringLiteral("54"))};
    const QStringList timesMisses = {QStringLiteral("2 من 2"), QStringLiteral("1 من 1")};
    QTest::newRow("all") << 0 << true << all << allAnswers << allMisses;
    QTest::newRow("multiplication, chosen while shown") << 3 << true << times << timesAnswers << timesMisses;
    QTest::newRow("multiplication, chosen before") << 3 << false << times << timesAnswers << timesMisses;
}

void ResultsWindowTest::mostMissedQuestions()
{
    QFETCH(int, operation);
    QFETCH(bool, tabFirst);
    QFETCH(QStringList, questions);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, misses);
    writeKnownRecord(m_path);
    ResultsWindow window(m_path, m_prompts);
    auto *tabs = child<QTabWidget>(window, "tabs");
    // When the tab is shown first, the list must refresh while it is visible. Otherwise it must
    // catch up with the filter when the tab is opened.
    if (tabFirst)
        tabs->setCurrentIndex(2);
    child<QComboBox>(window, "operation")->setCurrentIndex(operation);
    tabs->setCurrentIndex(2);
    QCOMPARE(missedColumn(window, 0), questions);
    QCOMPARE(missedColumn(window, 1), answers);
    QCOMPARE(missedColumn(window, 2), misses);
}

void ResultsWindowTest::deleteAsksFirst_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("no keeps the record") << false;
    QTest::newRow("yes empties it") << true;
}

void ResultsWindowTest::deleteAsksFirst()
{
    QFETCH(bool, yes);
    writeKnownRecord(m_path);
    // A damaged record of this account put aside earlier, and another
    // program's file put aside.
    const QDateTime earlier(QDate(2025, 3, 1), QTime(8, 0));
    // Files set aside beside this record: one damaged copy of this account's record and one other
    // program's file.
    const QString damaged = record::asidePath(m_path, record::Problem::Corrupt, earlier);
    const QString foreign = record::asidePath(m_path, record::Problem::Foreign, earlier);
    recordfixtures::writeGarbage(damaged);
    recordfixtures::writeForeignDatabase(foreign);
    ResultsWindow window(m_path, m_prompts);
    m_prompts.answer = yes;
    auto *erase = child<QPushButton>(window, "deleteRecord");
    QVERIFY(erase->isEnabled());
    QTest::mouseClick(erase, Qt::LeftButton);
    // The click asks exactly once, whatever the answer.
    QCOMPARE(m_prompts.confirmations, 1);

    {
        recordfixtures::RawConnection raw(m_path);
        QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM tests")).toInt(), yes ? 0 : 5);
        // The record held 18 answers. Yes removes them all, no keeps every one.
        QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM submissions")).toInt(), yes ? 0 : 18);
        // Still this program's record, in its place.
        QCOMPARE(raw.scalar(QStringLiteral("PRAGMA application_id")).toInt(), record::schema::applicationId);
    }
    // Yes also removes the damaged copy of this account's record that was set aside. The other
    // program's file stays either way.
    QCOMPARE(QFileInfo::exists(damaged), !yes);
    QVERIFY(QFileInfo::exists(foreign));
    // Nor can the pupil's name be read from the file's free pages or its log.
    const QByteArray name = QStringLiteral("سارة أحمد").toUtf8();
    // Reads the record and its write-ahead log. Once the data is deleted, the name's bytes must
    // appear in neither, not even in free pages.
    const QByteArray onDisk = recordfixtures::fileBytes(m_path) + recordfixtures::fileBytes(m_path + "-wal");
    QCOMPARE(onDisk.contains(name), !yes);
    if (yes) {
        QVERIFY(child<QLabel>(window, "message")->isVisibleTo(&window));
        QVERIFY(child<QLabel>(window, "message")->text().contains(QStringLiteral("لم يُسجَّل أي اختبار بعد")));
        // Nothing is left to delete, so the button is disabled afterwards.
        QVERIFY(!erase->isEnabled());
    } else {
        QCOMPARE(tableColumn(window, 1).size(), 5);
    }
}

void ResultsWindowTest::nothingRecordedYet_data()
{
    QTest::addColumn<bool>("fileMade");
    QTest::newRow("no file") << false;
    QTest::newRow("a record without tests") << true;
}

void ResultsWindowTest::nothingRecordedYet()
{
    QFETCH(bool, fileMade);
    // The Record is made and destroyed at once, leaving a valid record file with no tests in it.
    if (fileMade)
        Record made(m_path);
    ResultsWindow window(m_path, m_prompts);
    auto *message = child<QLabel>(window, "message");
    QVERIFY(message->isVisibleTo(&window));
    QVERIFY(message->text().contains(QStringLiteral("لم يُسجَّل أي اختبار بعد")));
    QVERIFY(!child<QTableView>(window, "tests")->isVisibleTo(&window));
    for (const char *name : {"exportCsv", "exportPdf", "deleteRecord"})
        QVERIFY2(!child<QPushButton>(window, name)->isEnabled(), name);
    // The window must not create a record file when none exists.
    QCOMPARE(QFileInfo::exists(m_path), fileMade);
}

void ResultsWindowTest::unreadableRecordOffersNothingThatWrites_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<record::Problem>("problem");
    QTest::newRow("another program's database") << 0 << record::Problem::Foreign;
    QTest::newRow("not a database") << 1 << record::Problem::Corrupt;
    QTest::newRow("a newer version's record") << 2 << record::Problem::Newer;
}

void ResultsWindowTest::unreadableRecordOffersNothingThatWrites()
{
    QFETCH(int, kind);
    QFETCH(record::Problem, problem);
    switch (kind) {
    case 0:
        recordfixtures::writeForeignDatabase(m_path);
        break;
    case 1:
        recordfixtures::writeGarbage(m_path);
        break;
    default:
        recordfixtures::writeNewerRecord(m_path);
    }
    // Taken before the window opens and compared after it is destroyed. Opening an unreadable
    // record must leave its bytes unchanged.
    const QByteArray before = recordfixtures::fileBytes(m_path);
    {
        ResultsWindow window(m_path, m_prompts);
        const QString text = child<QLabel>(window, "message")->text();
        // The message starts with the same description of the problem that record::describeProblem
        // gives.
        QVERIFY2(text.startsWith(record::describeProblem(problem, m_path, {})), qPrintable(text));
        QVERIFY(!child<QTableView>(window, "tests")->isVisibleTo(&window));
        for (const char *name : {"exportCsv", "exportPdf", "deleteRecord"})
            QVERIFY2(!child<QPushButton>(window, name)->isEnabled(), name);
    }
    QCOMPARE(recordfixtures::fileBytes(m_path), before);
}

void ResultsWindowTest::pupilChoiceShownForMoreThanOnePupil_data()
{
    QTest::addColumn<bool>("classRecord");
    QTest::addColumn<ResultsWindow::View>("view");
    QTest::addColumn<bool>("shown");
    // The shared-lab record has two logins, so even an account's window offers the choice. The
    // class view offers it even for one pupil.
    QTest::newRow("an account's own record, one login") << false << ResultsWindow::View::Account << false;
    QTest::newRow("an account's record, two logins") << true << ResultsWindow::View::Account << true;
    QTest::newRow("a class of one pupil") << false << ResultsWindow::View::Class << true;
}

void ResultsWindowTest::pupilChoiceShownForMoreThanOnePupil()
{
    QFETCH(bool, classRecord);
    QFETCH(ResultsWindow::View, view);
    QFETCH(bool, shown);
    classRecord ? writeClassRecord(m_path) : writeKnownRecord(m_path);
    ResultsWindow window(m_path, m_prompts, view);
    QCOMPARE(child<QComboBox>(window, "pupil")->isVisibleTo(&window), shown);
}

void ResultsWindowTest::pupilChoiceFilters_data()
{
    QTest::addColumn<int>("pupil"); // 0: all, 1: أمل, 2: badr
    QTest::addColumn<bool>("missedFirst"); // the list shown before the pupil is chosen, or after
    QTest::addColumn<QStringList>("operations");
    QTest::addColumn<QStringList>("missed");
    const QString add = QStringLiteral("الجمع"), sub = QStringLiteral("الطرح"), times = QStringLiteral("الضرب");
    const QString q1 = ltr(QStringLiteral("12 + 30")), q2 = ltr(QStringLiteral("7 × 8")),
                  q3 = ltr(QStringLiteral("50 − 17"));
    QTest::newRow("the class") << 0 << false << QStringList({sub, times, add}) << QStringList({q1, q2, q3});
    QTest::newRow("أمل") << 1 << false << QStringList({sub, add}) << QStringList({q1, q3});
    QTest::newRow("badr, chosen while the list is shown") << 2 << true << QStringList({times})
                                                          << QStringList({q2});
}

void ResultsWindowTest::pupilChoiceFilters()
{
    QFETCH(int, pupil);
    QFETCH(bool, missedFirst);
    QFETCH(QStringList, operations);
    QFETCH(QStringList, missed);
    writeClassRecord(m_path);
    ResultsWindow window(m_path, m_prompts, ResultsWindow::View::Class);
    auto *tabs = child<QTabWidget>(window, "tabs");
    auto *choice = child<QComboBox>(window, "pupil");
    if (missedFirst)
        tabs->setCurrentIndex(2);
    // Picking index 1 first means the final choice has to replace an earlier filter. For the amal
    // row both calls set index 1.
    choice->setCurrentIndex(1); // another pupil first: a later choice must undo it
    choice->setCurrentIndex(pupil);
    // The table is read only after it is shown again. It must reflect the choice made while
    // another tab was current.
    tabs->setCurrentIndex(0); // the table follows when it is shown again
    QCOMPARE(tableColumn(window, 1), operations);
    tabs->setCurrentIndex(2);
    QCOMPARE(missedColumn(window, 0), missed);
    // The charts too: the score chart names each operation it draws.
    tabs->setCurrentIndex(1);
    const QString drawn = child<results::ChartView>(window, "scoreChart")->accessibleDescription();
    // Each operation's name appears in the score chart's description exactly when that operation
    // appears in the table.
    for (quiz::Operation op : results::kOperations)
        QVERIFY2(drawn.contains(results::operationName(op)) == operations.contains(results::operationName(op)),
                 qPrintable(drawn));
}

void ResultsWindowTest::classViewListsThePupilsAndDeletesNothing()
{
    writeClassRecord(m_path);
    ResultsWindow window(m_path, m_prompts, ResultsWindow::View::Class);
    QCOMPARE(window.windowTitle(), QStringLiteral("نتائج الصف — مسابقات الحساب"));
    // The class view builds no delete button at all, so the lookup by name finds nothing.
    QVERIFY(!window.findChild<QPushButton *>(QStringLiteral("deleteRecord")));
    auto *choice = child<QComboBox>(window, "pupil");
    QVERIFY(choice->isVisibleTo(&window));
    const auto fsi = [](const char *text) { return results::isolated(QString::fromUtf8(text)); };
    // First an entry for all pupils, then each pupil with the computers they used. amal used two,
    // so hers are joined with a comma; every piece is isolated.
    QCOMPARE(itemTexts(choice),
             QStringList({QStringLiteral("كل التلاميذ"),
                          QStringLiteral("%1 — %2، %3").arg(fsi("أمل سالم"), fsi("lab-pc-03"), fsi("lab-pc-07")),
                          QStringLiteral("%1 — %2").arg(fsi("badr"), fsi("lab-pc-05"))}));
    QCOMPARE(choice->currentIndex(), 0);
    for (const char *name : {"exportCsv", "exportPdf"})
        QVERIFY2(child<QPushButton>(window, name)->isEnabled(), name);
    // The CSV holds the whole class, whichever pupil is chosen.
    choice->setCurrentIndex(2);
    m_prompts.fileName = m_dir.filePath(QStringLiteral("class.csv"));
    QTest::mouseClick(child<QPushButton>(window, "exportCsv"), Qt::LeftButton);
    const QByteArray csv = recordfixtures::fileBytes(m_prompts.fileName);
    // One header line and every answer of the class, whichever pupil is chosen: amal 3 + 1 and
    // badr 2, so 6.
    QCOMPARE(csv.count('\n'), 1 + 6);
    QVERIFY(csv.contains("lab-pc-07") && csv.contains("badr"));
}

void ResultsWindowTest::classTableShowsWhereEachTestCameFrom_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QStringList>("texts"); // newest first
    const auto fsi = [](const char *text) { return results::isolated(QString::fromUtf8(text)); };
    const QString disputed = QStringLiteral("نسخة أخرى منه تنتظر على الخادم");
    const QString serverTime = QStringLiteral("وقته وقت وصوله إلى الخادم");
    using M = results::TestsTableModel;
    // Newest first. The last stamp's host is empty, so only its sender is shown; the third has no
    // sender; where both are known, the sender follows the host in brackets.
    QTest::newRow("the computer") << int(M::Computer) << QStringLiteral("الحاسوب")
                                  << QStringList({fsi("pc_lab09"), fsi("lab-pc-07"),
                                                  QStringLiteral("%1 (%2)").arg(fsi("lab-pc-05"), fsi("pc_lab05")),
                                                  QStringLiteral("%1 (%2)").arg(fsi("lab-pc-03"), fsi("pc_lab03"))});
    // The certified flags of stamps 1 to 4 were 1, 0, 0, 1, and the table reads them newest first.
    QTest::newRow("stamped by a known certificate")
        << int(M::Certified) << QStringLiteral("بشهادة معروفة")
        << QStringList({QStringLiteral("نعم"), QStringLiteral("لا"), QStringLiteral("لا"), QStringLiteral("نعم")});
    // A disputed test gets the first remark and a suspect clock the second. The newest test has
    // both, joined by a semicolon; the oldest has neither and shows nothing.
    QTest::newRow("the server's remarks")
        << int(M::Remarks) << QStringLiteral("ملاحظة")
        << QStringList({disputed + QStringLiteral("؛ ") + serverTime, serverTime, disputed, QString()});
}

void ResultsWindowTest::classTableShowsWhereEachTestCameFrom()
{
    QFETCH(int, column);
    QFETCH(QString, header);
    QFETCH(QStringList, texts);
    writeClassCopy(m_path);
    ResultsWindow window(m_path, m_prompts, ResultsWindow::View::Class);
    QAbstractItemModel *model = child<QTableView>(window, "tests")->model();
    // The tests' own columns, then the two speed columns.
    constexpr int speedColumns = 2;
    QCOMPARE(model->columnCount(), int(results::TestsTableModel::ColumnCount) + speedColumns);
    QCOMPARE(model->headerData(column, Qt::Horizontal).toString(), header);
    QCOMPARE(tableColumn(window, column), texts);
    // An account's record says nothing of computers or certificates.
    writeKnownRecord(m_dir.filePath(QStringLiteral("own.sqlite")));
    ResultsWindow own(m_dir.filePath(QStringLiteral("own.sqlite")), m_prompts);
    // An account's table ends just before the Computer column, then adds the two speed columns.
    QCOMPARE(child<QTableView>(own, "tests")->model()->columnCount(),
             int(results::TestsTableModel::Computer) + speedColumns);
}

void ResultsWindowTest::classNoticeStaysOverTheTable()
{
    writeClassCopy(m_path);
    ResultsWindow window(m_path, m_prompts, ResultsWindow::View::Class);
    auto *notice = child<QLabel>(window, "notice");
    // The notice stays hidden until one is set.
    QVERIFY(!notice->isVisibleTo(&window));
    const QString leftOut = QStringLiteral("تُرك 2 من صفوف خادم الصف (الخدمة lab) لا يمكن عرضها");
    window.setNotice(leftOut);
    // A reload keeps a notice that was set. The notice then shows above a table that is still
    // visible, with all four tests.
    window.reload();
    QVERIFY(notice->isVisibleTo(&window));
    QCOMPARE(notice->text(), leftOut);
    QVERIFY(child<QTableView>(window, "tests")->isVisibleTo(&window));
    QCOMPARE(tableColumn(window, 0).size(), 4);
}

void ResultsWindowTest::pupilLineFitsItsRoom_data()
{
    // room is a percentage of the width the whole line needs: 100 gives the full width and 20 a
    // fifth of it.
    QTest::addColumn<int>("room"); // in widths of the line in full; 0: unbounded
    QTest::addColumn<bool>("nameWhole");
    QTest::addColumn<int>("hostsShown");
    QTest::newRow("room for all") << 100 << true << 2;
    QTest::newRow("the name gives up its middle") << 80 << false << 2;
    QTest::newRow("then the computers") << 20 << false << 0;
}

// A long name whose own letters run right to left, and a computer name
// that runs left to right: each stays isolated however little room there is.
void ResultsWindowTest::pupilLineFitsItsRoom()
{
    QFETCH(int, room);
    QFETCH(bool, nameWhole);
    QFETCH(int, hostsShown);
    const QString name = QStringLiteral("عبد الرحمن بن محمد بن عبد العزيز آل سعود");
    const QStringList hosts = {QStringLiteral("lab-pc-03"), QStringLiteral("lab-pc-07")};
    const QFontMetrics metrics(QFont(QStringLiteral("Tahoma"), 10));
    const QString whole = results::pupilLine(name, hosts);
    const int pixels = metrics.horizontalAdvance(whole) * room / 100;
    const QString line = results::pupilLine(name, hosts, &metrics, pixels);
    // Whatever it gives up, the line must fit within the pixels it was given.
    QVERIFY2(metrics.horizontalAdvance(line) <= pixels, qPrintable(line));
    QCOMPARE(line.contains(name), nameWhole);
    // The line begins with a first-strong isolate and the name's first letter. At 80 % only the
    // name's middle is cut, so its start and end both remain.
    QVERIFY2(line.startsWith(QString(QChar(0x2068)) + name.front()), qPrintable(line)); // its start,
    QVERIFY2(line.contains(QString(name.back()) + QChar(0x2069)), qPrintable(line));   // its end
    // One isolate pair for the name and one for each host still shown, so 3 pairs at full room and
    // 1 once the computers are gone.
    QCOMPARE(line.count(QChar(0x2068)), 1 + hostsShown);
    QCOMPARE(line.count(QChar(0x2069)), 1 + hostsShown);
    // The line ends in an ellipsis exactly when some hosts were dropped.
    QCOMPARE(line.endsWith(QStringLiteral("…")), hostsShown < hosts.size());
}

void ResultsWindowTest::classPdfFollowsThePupil()
{
    // The report is read back with poppler's tools, so this fails here instead of skipping when
    // they are absent.
    QVERIFY2(popplerFound(), "pdftotext and pdfinfo (Debian package poppler-utils) read the report back");
    writeClassRecord(m_path);
    ResultsWindow window(m_path, m_prompts, ResultsWindow::View::Class);
    // Index 2 is badr. His one test fills one page, and amal's name must not appear in it.
    child<QComboBox>(window, "pupil")->setCurrentIndex(2); // badr
    m_prompts.fileName = m_dir.filePath(QStringLiteral("badr.pdf"));
    QTest::mouseClick(child<QPushButton>(window, "exportPdf"), Qt::LeftButton);
    QCOMPARE(pdfPages(m_prompts.fileName), 1);
    const QString text = pdfText(m_prompts.fileName);
    QVERIFY2(text.contains(QStringLiteral("badr")), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("أمل")));
}

void ResultsWindowTest::pdfReportReadsInOrder()
{
    QVERIFY2(popplerFound(), "pdftotext and pdfinfo (Debian package poppler-utils) read the report back");
    writeKnownRecord(m_path);
    const QString pdf = m_dir.filePath(QStringLiteral("report.pdf"));
    QString errors;
    QTextStream err(&errors);
    // The command returns 0 on success and writes any errors to the stream, which must then stay
    // empty.
    QCOMPARE(exportPdfCommand(m_path, pdf, err), 0);
    QCOMPARE(errors, QString());
    QCOMPARE(pdfPages(pdf), 1);
    const QString text = pdfText(pdf);
    for (const QString &expected : {QStringLiteral("سارة أحمد"), QStringLiteral("الأسئلة الأكثر خطأ"),
                                    QStringLiteral("المجموع لكل عملية"), QStringLiteral("الضرب"),
                                    QStringLiteral("345 + 178"), QStringLiteral("17 ÷ 5"),
                                    QStringLiteral("2024-03-01"), QStringLiteral("2024-03-10")})
        QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" not in:\n") + text));
    // The most missed first, each question on one line with its right answer.
    QVERIFY(text.indexOf(QStringLiteral("345 + 178")) < text.indexOf(QStringLiteral("50 − 17")));
    // Questions keep the order they were asked in, so 345 + 178 never appears reversed.
    QVERIFY(!text.contains(QStringLiteral("178 + 345")));
    // pdftotext may drop the spaces around × though the page has them.
    const QString compact = QString(text).remove(QLatin1Char(' '));
    QVERIFY(compact.indexOf(QStringLiteral("345+178")) < compact.indexOf(QStringLiteral("7×8")));
    QVERIFY(compact.indexOf(QStringLiteral("7×8")) < compact.indexOf(QStringLiteral("50−17")));
    QVERIFY(!compact.contains(QStringLiteral("8×7")));
}

void ResultsWindowTest::pdfFromTheWindowFollowsTheFilter()
{
    QVERIFY2(popplerFound(), "pdftotext and pdfinfo (Debian package poppler-utils) read the report back");
    writeKnownRecord(m_path);
    ResultsWindow window(m_path, m_prompts);
    // Index 1 keeps only the two additions. The exported report must leave out the multiplication
    // and the division too.
    child<QComboBox>(window, "operation")->setCurrentIndex(1); // addition
    m_prompts.fileName = m_dir.filePath(QStringLiteral("window.pdf"));
    QTest::mouseClick(child<QPushButton>(window, "exportPdf"), Qt::LeftButton);
    // The PDF export asks for a file name once, and the status label then names the file written.
    QCOMPARE(m_prompts.fileQuestions, 1);
    QVERIFY(child<QLabel>(window, "status")->text().contains(m_prompts.fileName));
    const QString text = pdfText(m_prompts.fileName);
    QVERIFY2(text.contains(QStringLiteral("345 + 178")), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("7 × 8")));
    QVERIFY(!text.contains(QStringLiteral("القسمة")));
}

void ResultsWindowTest::pdfTablesRunRightToLeft_data()
{
    QTest::addColumn<QStringList>("headings"); // from the right
    QTest::newRow("totals") << QStringList({QStringLiteral("العملية"), QStringLiteral("الاختبارات"),
                                            QStringLiteral("الأسئلة"), QStringLiteral("الإجاباتالصحيحة"),
                                            QStringLiteral("النسبة")});
    QTest::newRow("most missed") << QStringList({QStringLiteral("السؤال"), QStringLiteral("الجوابالصحيح"),
                                                 QStringLiteral("مراتالخطأ")});
}

void ResultsWindowTest::pdfTablesRunRightToLeft()
{
    QVERIFY2(popplerFound(), "pdftotext and pdfinfo (Debian package poppler-utils) read the report back");
    QFETCH(QStringList, headings);
    writeKnownRecord(m_path);
    const QString pdf = m_dir.filePath(QStringLiteral("columns.pdf"));
    QString errors;
    QTextStream err(&errors);
    QCOMPARE(exportPdfCommand(m_path, pdf, err), 0);
    const QStringList lines = pdfLinesFromTheRight(pdf);
    // Looks for the first line that contains every heading. The line keeps its right-to-left order
    // from pdfLinesFromTheRight.
    const auto heading = std::find_if(lines.begin(), lines.end(), [&](const QString &line) {
        return std::all_of(headings.begin(), headings.end(), [&](const QString &h) { return line.contains(h); });
    });
    QVERIFY2(heading != lines.end(), qPrintable(lines.join(QLatin1Char('\n'))));
    // Each heading must come before the next in that order, so the first column is the rightmost.
    for (qsizetype i = 1; i < headings.size(); ++i)
        QVERIFY2(heading->indexOf(headings[i - 1]) < heading->indexOf(headings[i]), qPrintable(*heading));
}

void ResultsWindowTest::pdfCommandOnePagePerPupil()
{
    QVERIFY2(popplerFound(), "pdftotext and pdfinfo (Debian package poppler-utils) read the report back");
    {
        Record record(m_path);
        // Two pupils on the same day. badr has no full name, so his page is titled by his login.
        for (const auto &[login, name] : {std::pair{"amal", "أمل"}, std::pair{"badr", ""}}) {
            Test test;
            test.start = localTime(4, 9);
            test.login = QString::fromUtf8(login);
            test.fullName = QString::fromUtf8(name);
            test.answers = {{11, 22, false}, {3, 4, true}};
            record.add(test);
        }
    }
    const QString pdf = m_dir.filePath(QStringLiteral("pupils.pdf"));
    QString errors;
    QTextStream err(&errors);
    QCOMPARE(exportPdfCommand(m_path, pdf, err), 0);
    // One page per pupil, in the order of the logins added here.
    QCOMPARE(pdfPages(pdf), 2);
    const QString text = pdfText(pdf);
    // pdftotext separates pages with a form feed.
    const QStringList pages = text.split(QChar(u'\f'));
    QVERIFY(pages.size() >= 2);
    QVERIFY2(pages[0].contains(QStringLiteral("أمل")), qPrintable(pages[0]));
    QVERIFY2(pages[1].contains(QStringLiteral("badr")), qPrintable(pages[1])); // no full name: the login
}

void ResultsWindowTest::mixedTestFilteredAlikeInWindowAndPdf_data()
{
    QTest::addColumn<int>("operation"); // 0: all, then the four in order
    QTest::addColumn<QStringList>("operations"); // the table's column
    QTest::addColumn<QStringList>("missed");
    const QString mixed = QStringLiteral("مختلط");
    QTest::newRow("every operation") << 0 << QStringList({QStringLiteral("الطرح"), mixed})
                                     << QStringList({QStringLiteral("12 + 30"), QStringLiteral("7 × 8"),
                                                     QStringLiteral("50 − 17")});
    QTest::newRow("addition") << 1 << QStringList({mixed}) << QStringList({QStringLiteral("12 + 30")});
    QTest::newRow("multiplication") << 3 << QStringList({mixed}) << QStringList({QStringLiteral("7 × 8")});
}

// A pupil began an addition test and went on in multiplication; a
// subtraction the day after. The window and its report show the same
// questions for each operation (the report asks pupil by pupil, the window
// for everyone at once).
void ResultsWindowTest::mixedTestFilteredAlikeInWindowAndPdf()
{
    QVERIFY2(popplerFound(), "pdftotext and pdfinfo (Debian package poppler-utils) read the report back");
    QFETCH(int, operation);
    QFETCH(QStringList, operations);
    QFETCH(QStringList, missed);
    {
        Record record(m_path);
        Test switched;
        switched.start = localTime(4, 9);
        const QString times = QStringLiteral("multiplication");
        // The third and fourth answers carry the multiplication operation. One test then holds
        // answers of two operations and is listed as mixed; the second answer is a second
        // judgement of the first.
        switched.answers = {{12, 30, false}, {12, 30, false, 2}, {7, 8, false, 1, times}, {3, 4, true, 1, times}};
        record.add(switched);
        Test after;
        after.start = localTime(5, 9);
        after.operation = QStringLiteral("subtraction");
        after.answers = {{50, 17, false}};
        record.add(after);
    }
    ResultsWindow window(m_path, m_prompts);
    child<QComboBox>(window, "operation")->setCurrentIndex(operation);
    QCOMPARE(tableColumn(window, 1), operations);
    child<QTabWidget>(window, "tabs")->setCurrentIndex(2);
    QStringList listed;
    for (QString question : missedColumn(window, 0))
        listed << question.remove(QChar(0x2066)).remove(QChar(0x2069));
    QCOMPARE(listed, missed);

    m_prompts.fileName = m_dir.filePath(QStringLiteral("mixed.pdf"));
    QTest::mouseClick(child<QPushButton>(window, "exportPdf"), Qt::LeftButton);
    // Spaces are removed on both sides, since pdftotext may drop the ones around the operator
    // signs.
    const QString text = QString(pdfText(m_prompts.fileName)).remove(QLatin1Char(' '));
    for (const QString &question : {QStringLiteral("12 + 30"), QStringLiteral("50 − 17"), QStringLiteral("7 × 8")})
        QVERIFY2(text.contains(QString(question).remove(QLatin1Char(' '))) == missed.contains(question),
                 qPrintable(question + QStringLiteral(" in the report:\n") + text));
}

void ResultsWindowTest::pdfCommandFailsWithoutWriting_data()
{
    QTest::addColumn<bool>("recordMade");
    QTest::addColumn<QString>("outFile");
    QTest::addColumn<bool>("olderReport");
    // With no record to read, the command fails and leaves the existing report as it was.
    QTest::newRow("no record yet, an older report kept") << false << QStringLiteral("report.pdf") << true;
    // The folder is missing, so no file can be written and nothing is left in the output
    // directory.
    QTest::newRow("a folder that is not there") << true << QStringLiteral("no-such-folder/report.pdf") << false;
}

void ResultsWindowTest::pdfCommandFailsWithoutWriting()
{
    QFETCH(bool, recordMade);
    QFETCH(QString, outFile);
    QFETCH(bool, olderReport);
    if (recordMade)
        writeKnownRecord(m_path);
    QTemporaryDir outDir;
    const QString out = outDir.filePath(outFile);
    if (olderReport)
        recordfixtures::writeBytes(out, "an older report");
    QString errors;
    QTextStream err(&errors);
    // Exit status 1 means failure, and some error text must explain it.
    QCOMPARE(exportPdfCommand(m_path, out, err), 1);
    QVERIFY(!errors.trimmed().isEmpty());
    QCOMPARE(QFileInfo::exists(out), olderReport);
    if (olderReport)
        QCOMPARE(recordfixtures::fileBytes(out), QByteArray("an older report"));
    // Nothing half-written beside it either.
    QCOMPARE(QDir(outDir.path()).entryList(QDir::Files).size(), olderReport ? 1 : 0);
}

void ResultsWindowTest::csvExport()
{
    writeKnownRecord(m_path);
    ResultsWindow window(m_path, m_prompts);
    auto *button = child<QPushButton>(window, "exportCsv");
    // fileName is still empty here, so the save reads as cancelled: one question asked, no status
    // and no file.
    QTest::mouseClick(button, Qt::LeftButton); // cancelled: no file name
    QCOMPARE(m_prompts.fileQuestions, 1);
    QCOMPARE(child<QLabel>(window, "status")->text(), QString());

    m_prompts.fileName = m_dir.filePath(QStringLiteral("record.csv"));
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(child<QLabel>(window, "status")->text().contains(m_prompts.fileName));
    const QByteArray csv = recordfixtures::fileBytes(m_prompts.fileName);
    // One header line and one line per judged answer, second judgements included, so 1 + 18.
    QCOMPARE(csv.count('\n'), 1 + 18); // the header and every judged answer
}

void ResultsWindowTest::everyControlHasAnArabicName()
{
    writeKnownRecord(m_path);
    ResultsWindow window(m_path, m_prompts);
    QStringList named;
    for (QWidget *control : window.findChildren<QWidget *>()) {
        // Only these kinds of widgets count as controls that need a name a screen reader can
        // speak.
        const bool interactive = qobject_cast<QAbstractButton *>(control) || qobject_cast<QComboBox *>(control)
                                 || qobject_cast<QDateEdit *>(control)
                                 || qobject_cast<QAbstractItemView *>(control)
                                 || qobject_cast<QTabWidget *>(control)
                                 || qobject_cast<results::ChartView *>(control);
        // Qt's own parts of a control (a date's line edit, a tab bar's scroll
        // buttons) are read as part of the control around them.
        if (!interactive || control->objectName().isEmpty() || control->objectName().startsWith(u"qt_")
            || qobject_cast<QTabBar *>(control->parentWidget()))
            continue;
        const QString name = control->accessibleName();
        // The accessible name must contain at least one character from the Arabic block, U+0600 to
        // U+06FF.
        QVERIFY2(std::any_of(name.begin(), name.end(),
                             [](QChar c) { return c.unicode() >= 0x0600 && c.unicode() <= 0x06ff; }),
                 qPrintable(control->objectName()));
        named << control->objectName();
    }
    named.sort();
    // The full sorted list of named controls. A new named control fails this check until it is
    // added here.
    QCOMPARE(named, QStringList({"dailyChart", "deleteRecord", "exportCsv", "exportPdf", "factsOperation", "from",
                                 "missed", "mostMissedFacts", "operation", "practiseMistakes", "pupil", "review",
                                 "scoreChart", "speedChart", "systematicMistakes", "tabs", "tests",
                                 "to"}));
}

void ResultsWindowTest::fitsTheScreen_data()
{
    QTest::addColumn<ResultsWindow::View>("view");
    QTest::newRow("a pupil's record") << ResultsWindow::View::Account;
    QTest::newRow("a class, with its list of pupils") << ResultsWindow::View::Class;
}

// CTest runs this on the smallest screens the window is for: 1024 × 768, and
// 1280 × 1024 at twice the scale (640 × 512 to the window). Whole, with its
// frame, and every tab's text readable: nothing below its least size.
void ResultsWindowTest::fitsTheScreen()
{
    QFETCH(ResultsWindow::View, view);
    // A very long full name and a long host name make the pupil choice as wide as it is likely to
    // get.
    if (view == ResultsWindow::View::Class) {
        // A long name with its computers.
        Record record(m_path);
        for (const QString &host : {QStringLiteral("computer-room-b-workstation-17"), QStringLiteral("lab-pc-03")}) {
            Test test;
            test.start = localTime(4, 9);
            test.fullName = QStringLiteral("عبد الرحمن بن محمد بن عبد العزيز آل سعود");
            test.host = host;
            record.add(test);
        }
    } else {
        writeKnownRecord(m_path);
    }
    ResultsWindow window(m_path, m_prompts, view);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QSize screen = window.screen()->availableGeometry().size();
    const QSize least = window.minimumSizeHint();
    const QString sizes = QStringLiteral("screen %1×%2, window %3×%4, least %5×%6")
                              .arg(screen.width()).arg(screen.height()).arg(window.width()).arg(window.height())
                              .arg(least.width()).arg(least.height());
    qInfo("%s", qPrintable(sizes));
    // A title bar and a panel of the desktop's take some 60 of the height.
    QVERIFY2(least.width() <= screen.width() && least.height() <= screen.height() - 60, qPrintable(sizes));
    QVERIFY2(window.width() <= screen.width() && window.height() <= screen.height() - 60, qPrintable(sizes));
    auto *tabs = child<QTabWidget>(window, "tabs");
    for (int tab = 0; tab < tabs->count(); ++tab) {
        tabs->setCurrentIndex(tab);
        QCoreApplication::processEvents();
        // On each tab, every visible named widget must be at least its minimum size hint, with one
        // pixel of slack for rounding at fractional scales.
        for (QWidget *part : window.findChildren<QWidget *>())
            if (part->isVisible() && !part->objectName().isEmpty() && !part->objectName().startsWith(u"qt_"))
                QVERIFY2(part->width() >= part->minimumSizeHint().width() - 1
                             && part->height() >= part->minimumSizeHint().height() - 1,
                         qPrintable(part->objectName() + QLatin1Char(' ') + sizes));
    }
}

QTEST_MAIN(ResultsWindowTest)
#include "tst_results_window.moc"
