// The class view's pupils by operation, on a small class made here: who
// needs help first, each cell's share right, speed and systematic mistakes,
// coloured as the facts grid; the class's systematic mistakes; the filter;
// and a class copy as the class server fills it, diagnosed as it is made.
#include "classgrid.h"
#include "factstab.h"
#include "recordcopy.h"
#include "recordfixtures.h"
#include "noprompts.h"
#include "results.h"
#include "resultsrecord.h"
#include "texts.h"
#include "windowchild.h"

#include <QComboBox>
#include <QDateEdit>
#include <QTableWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace resultsfixture;
using results::ResultsWindow;

namespace {

const QString kLongName = QStringLiteral("عبد الرحمن بن محمد بن عبد العزيز بن فيصل آل سعود");

Test additionTest(const char *login, const QString &name, int day, const QList<Answer> &answers)
{
    Test test;
    test.start = QDateTime(QDate(2024, 3, day), QTime(9, 0));
    test.login = QString::fromLatin1(login);
    test.fullName = name;
    test.answers = answers;
    return test;
}

// أمل forgets the carry three times of four (25 % right), هالة three times
// of five (40 %); badr slips on 7 × 8 (50 % of his multiplication) and adds
// well; the last pupil, with a long name, makes no mistake.
void writeClass(const QString &path)
{
    Record record(path);
    record.add(additionTest("amal", QStringLiteral("أمل سالم"), 1,
                            {{47, 38, false, 1, {}, QStringLiteral("75")}, {56, 29, false, 1, {}, QStringLiteral("75")},
                             {28, 14, false, 1, {}, QStringLiteral("32")}, {12, 30, true}}));
    Test amalSubtracts = additionTest("amal", QStringLiteral("أمل سالم"), 2, {{50, 17, true}, {40, 12, true}});
    amalSubtracts.operation = QStringLiteral("subtraction");
    record.add(amalSubtracts);
    record.add(additionTest("hala", QStringLiteral("هالة يوسف"), 1,
                            {{19, 23, false, 1, {}, QStringLiteral("32")}, {38, 45, false, 1, {}, QStringLiteral("73")},
                             {27, 16, false, 1, {}, QStringLiteral("33")}, {11, 11, true}, {21, 30, true}}));
    record.add(additionTest("badr", QString(), 3, {{20, 30, true}, {41, 17, true}}));
    Test badrMultiplies = additionTest("badr", QString(), 4, {{7, 8, false, 1, {}, QStringLiteral("54")}, {6, 9, true}});
    badrMultiplies.operation = QStringLiteral("multiplication");
    badrMultiplies.digits1 = 1;
    badrMultiplies.digits2 = 1;
    record.add(badrMultiplies);
    record.add(additionTest("ziad", kLongName, 5, {{12, 13, true}, {30, 40, true}, {25, 25, true}}));
}

using testsupport::child;

void showGrid(ResultsWindow &window)
{
    child<QTabWidget>(window, "tabs")->setCurrentWidget(child<QWidget>(window, "classGridPage"));
}

QStringList column(const QTableWidget *table, int column)
{
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts << (table->item(row, column) ? table->item(row, column)->text() : QString());
    return texts;
}

// All that the tab shows and says: every cell's text, what it says to a
// screen reader and on hover, and the class's mistakes.
QStringList shown(const ResultsWindow &window)
{
    QStringList texts;
    for (const char *name : {"classGrid", "classMistakes"}) {
        const auto *table = child<QTableWidget>(window, name);
        for (int row = 0; row < table->rowCount(); ++row)
            for (int column = 0; column < table->columnCount(); ++column)
                if (const QTableWidgetItem *item = table->item(row, column))
                    texts << item->text() << item->data(Qt::AccessibleTextRole).toString() << item->toolTip();
    }
    return texts;
}

} // namespace

class ResultsClassTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        results::setShownDigits(quiz::DigitSet::Western);
        m_path = m_dir.filePath(QStringLiteral("class-%1.sqlite").arg(++m_count));
    }

    // The lowest share right in any operation first; each name isolated,
    // a long one shortened in its middle.
    void whoNeedsHelpFirst()
    {
        writeClass(m_path);
        NoPrompts prompts;
        ResultsWindow window(m_path, prompts, ResultsWindow::View::Class);
        showGrid(window);
        auto *grid = child<QTableWidget>(window, "classGrid");
        QCOMPARE(column(grid, 0), QStringList({results::isolated(QStringLiteral("أمل سالم")),
                                               results::isolated(QStringLiteral("هالة يوسف")),
                                               results::isolated(QStringLiteral("badr")), results::isolated(kLongName)}));
        QCOMPARE(grid->textElideMode(), Qt::ElideMiddle);
        QVERIFY(!grid->wordWrap());
    }

    // Share right · digits correct per minute, then the mistakes named; the
    // colour of the facts grid; a dash where the pupil did none.
    void cells_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("operation"); // column: 1 addition ... 4 division
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("share"); // negative: no colour
        const QString sep = QStringLiteral(" · ");
        // 1 + 1 + 1 + 2 digits right in 4 × 4.5 s: 16.7 a minute.
        QTest::newRow("أمل adds, forgetting the carry")
            << 0 << 1 << results::percentText(25) + sep + QStringLiteral("17\nينسى الحمل في الجمع") << 0.25;
        QTest::newRow("أمل subtracts well") << 0 << 2 << results::percentText(100) + sep + QStringLiteral("27") << 1.0;
        // 1 + 2 digits right in 9 s: 20 a minute.
        QTest::newRow("one slip on 7 × 8 is no habit") << 2 << 3 << results::percentText(50) + sep + QStringLiteral("20")
                                                         << 0.5;
        QTest::newRow("no division") << 0 << 4 << QStringLiteral("—") << -1.0;
    }

    void cells()
    {
        QFETCH(int, row);
        QFETCH(int, operation);
        QFETCH(QString, text);
        QFETCH(double, share);
        writeClass(m_path);
        NoPrompts prompts;
        ResultsWindow window(m_path, prompts, ResultsWindow::View::Class);
        showGrid(window);
        const QTableWidgetItem *item = child<QTableWidget>(window, "classGrid")->item(row, operation);
        QVERIFY(item);
        QCOMPARE(item->text(), text);
        if (share < 0)
            QCOMPARE(item->background().style(), Qt::NoBrush);
        else
            QCOMPARE(item->background().color(), results::accuracyColour(share));
    }

    // What a screen reader says of a cell: the figures in words and each
    // mistake with two of the pupil's answers.
    void cellForAScreenReader()
    {
        writeClass(m_path);
        NoPrompts prompts;
        ResultsWindow window(m_path, prompts, ResultsWindow::View::Class);
        showGrid(window);
        const QString said =
            child<QTableWidget>(window, "classGrid")->item(0, 1)->data(Qt::AccessibleTextRole).toString();
        for (const QString &part : {QStringLiteral("الجمع"), QStringLiteral("صحيح 1 من 4"),
                                    QStringLiteral("17 رقمًا صحيحًا في الدقيقة"), QStringLiteral("ينسى الحمل في الجمع"),
                                    results::leftToRight(QStringLiteral("47 + 38 = 75"))})
            QVERIFY2(said.contains(part), qPrintable(part + QStringLiteral(" not in: ") + said));
    }

    // The class's systematic mistakes: the cause, and how many pupils and who.
    void classMistakes()
    {
        writeClass(m_path);
        NoPrompts prompts;
        ResultsWindow window(m_path, prompts, ResultsWindow::View::Class);
        showGrid(window);
        auto *mistakes = child<QTableWidget>(window, "classMistakes");
        QCOMPARE(mistakes->rowCount(), 1);
        QCOMPARE(mistakes->item(0, 0)->text(), QStringLiteral("ينسى الحمل في الجمع"));
        QCOMPARE(mistakes->item(0, 2)->text(), QStringLiteral("2"));
        QCOMPARE(mistakes->item(0, 3)->text(), results::isolated(QStringLiteral("أمل سالم")) + QStringLiteral("، ")
                                                   + results::isolated(QStringLiteral("هالة يوسف")));
    }

    // The window's filter: multiplication alone leaves badr, the only one
    // who did any, and no addition; a pupil chosen, that pupil alone.
    void followsTheFilter_data()
    {
        QTest::addColumn<int>("operation"); // the window's list: 0 all, 3 multiplication
        QTest::addColumn<int>("pupil");     // 0 all
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("addition");
        const QString none = QStringLiteral("—");
        QTest::newRow("multiplication") << 3 << 0 << QStringList({QStringLiteral("badr")}) << QStringList({none});
        QTest::newRow("هالة chosen") << 0 << 3 << QStringList({QStringLiteral("هالة يوسف")})
                                     // 1 + 1 + 1 + 2 + 2 digits right in 22.5 s
                                     << QStringList({results::percentText(40) + QStringLiteral(" · 19\nينسى الحمل في الجمع")});
    }

    void followsTheFilter()
    {
        QFETCH(int, operation);
        QFETCH(int, pupil);
        QFETCH(QStringList, names);
        QFETCH(QStringList, addition);
        writeClass(m_path);
        NoPrompts prompts;
        ResultsWindow window(m_path, prompts, ResultsWindow::View::Class);
        showGrid(window); // shown first: each change of filter must reach it
        child<QComboBox>(window, "operation")->setCurrentIndex(operation);
        auto *pupils = child<QComboBox>(window, "pupil");
        pupils->setCurrentIndex(pupil);
        if (pupil > 0)
            QVERIFY(pupils->currentText().contains(names.first()));
        auto *grid = child<QTableWidget>(window, "classGrid");
        QStringList isolatedNames;
        for (const QString &name : names)
            isolatedNames << results::isolated(name);
        QCOMPARE(column(grid, 0), isolatedNames);
        QCOMPARE(column(grid, 1), addition);
    }

    // A record whose tallies are not complete has its mistakes found in the
    // answers themselves: the same grid, examples and class's mistakes, under
    // any filter (a range of days takes the days' tallies).
    void sameWithoutTallies_data()
    {
        QTest::addColumn<int>("operation"); // the window's list: 0 all, 1 addition
        QTest::addColumn<int>("pupil");     // 0 all
        QTest::addColumn<QDate>("to");      // invalid: the window's own
        QTest::newRow("the whole record") << 0 << 0 << QDate();
        QTest::newRow("addition") << 1 << 0 << QDate();
        QTest::newRow("هالة chosen") << 0 << 3 << QDate();
        QTest::newRow("the first day alone") << 0 << 0 << QDate(2024, 3, 1);
    }

    void sameWithoutTallies()
    {
        QFETCH(int, operation);
        QFETCH(int, pupil);
        QFETCH(QDate, to);
        writeClass(m_path);
        const auto shownUnderTheFilter = [&] {
            NoPrompts prompts;
            ResultsWindow window(m_path, prompts, ResultsWindow::View::Class);
            showGrid(window);
            child<QComboBox>(window, "operation")->setCurrentIndex(operation);
            child<QComboBox>(window, "pupil")->setCurrentIndex(pupil);
            if (to.isValid())
                child<QDateEdit>(window, "to")->setDate(to);
            return shown(window);
        };
        const QStringList fromTallies = shownUnderTheFilter();
        QVERIFY(fromTallies.join(QLatin1Char(' ')).contains(results::leftToRight(QStringLiteral("47 + 38 = 75")))
                || fromTallies.join(QLatin1Char(' ')).contains(results::leftToRight(QStringLiteral("19 + 23 = 32"))));
        {
            recordfixtures::RawConnection raw(m_path);
            QVERIFY2(raw.exec(QStringLiteral("DELETE FROM tallies_kept")), qPrintable(raw.lastError()));
        }
        QCOMPARE(shownUnderTheFilter(), fromTallies);
    }

    // Enter on a pupil's row chooses that pupil for the whole window.
    void enterChoosesThePupil()
    {
        writeClass(m_path);
        NoPrompts prompts;
        ResultsWindow window(m_path, prompts, ResultsWindow::View::Class);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        showGrid(window);
        auto *grid = child<QTableWidget>(window, "classGrid");
        grid->setFocus();
        grid->setCurrentCell(1, 2); // هالة, her subtraction
        QTest::keyClick(grid, Qt::Key_Return);
        QVERIFY(child<QComboBox>(window, "pupil")->currentText().contains(QStringLiteral("هالة يوسف")));
        QCOMPARE(window.currentFilter().login, QStringLiteral("hala"));
        QCOMPARE(column(grid, 0), QStringList({results::isolated(QStringLiteral("هالة يوسف"))}));
    }

    // An account's own window has no class grid.
    void onlyInTheClassView()
    {
        writeClass(m_path);
        NoPrompts prompts;
        ResultsWindow window(m_path, prompts, ResultsWindow::View::Account);
        QVERIFY(!window.findChild<QWidget *>(QStringLiteral("classGridPage")));
    }

    // The class server keeps answers without their diagnoses: the copy made
    // for the teacher diagnoses them, so the speed and the facts are there.
    void classCopyIsDiagnosed()
    {
        {
            record::RecordCopy copy(m_path);
            QVERIFY(copy.begin());
            const QString started = record::recordTime(QDateTime(QDate(2024, 3, 4), QTime(9, 0)));
            QVERIFY(copy.addTest({1, started, started, QStringLiteral("count"), QStringLiteral("addition"), 2,
                                  QVariant(), 4, QVariant(), 4, 1, QStringLiteral("amal"), QStringLiteral("أمل سالم"),
                                  QStringLiteral("lab-pc-03"), QStringLiteral("5d6b7c1e-0000-4000-8000-000000000001"),
                                  1, QVariant(), started, QStringLiteral("pc_lab03"), 1, 0, 0, QVariant(), QVariant()}));
            const QList<QVariantList> answers = {{47, 38, QStringLiteral("75"), 0}, {56, 29, QStringLiteral("75"), 0},
                                                 {28, 14, QStringLiteral("32"), 0}, {12, 30, QStringLiteral("42"), 1}};
            for (int i = 0; i < answers.size(); ++i) {
                const QVariantList &a = answers[i];
                QVERIFY2(copy.addSubmission({i + 1, 1, started, i + 1, a[0], a[1], QStringLiteral("addition"), a[2],
                                             a[2].toInt(), a[3], 6.0, 1, QStringLiteral("5d6b7c1e-0000-4000-8000-000000000001"),
                                             i + 1, QVariant(), started, QStringLiteral("pc_lab03"), 1, 0, 0}),
                         qPrintable(copy.error().english()));
            }
            QVERIFY2(copy.commit(), qPrintable(copy.error().english()));
        }
        NoPrompts prompts;
        ResultsWindow window(m_path, prompts, ResultsWindow::View::Class);
        showGrid(window);
        // 5 digits right in 24 s.
        QCOMPARE(child<QTableWidget>(window, "classGrid")->item(0, 1)->text(),
                 results::percentText(25) + QStringLiteral(" · 13\nينسى الحمل في الجمع"));
        child<QTabWidget>(window, "tabs")->setCurrentWidget(child<QWidget>(window, "facts"));
        QVERIFY2(child<results::FactGrid>(window, "factGrid")->cellText(7, 8).contains(QStringLiteral("صحيح 1 من 1")),
                 qPrintable(child<results::FactGrid>(window, "factGrid")->cellText(7, 8)));
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
    int m_count = 0;
};

QTEST_MAIN(ResultsClassTest)
#include "tst_results_class.moc"
