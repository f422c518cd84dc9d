// Start-up, the board reset and switching the operation.

#include "controls.h"
#include "fakes.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

// Texts of every item in index order, so a list's whole contents compare in one QCOMPARE.
QStringList items(QComboBox *combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

} // namespace

class tst_Form1Startup : public QObject
{
    Q_OBJECT
private slots:
    // Checks each list's items, in order, after loading.
    void listsAreFilledOnceInOrder()
    {
        Board b;
        QCOMPARE(items(b.combo("Co1")), QStringList({"1", "2", "3", "4", "5"}));
        QCOMPARE(items(b.combo("Co2")), QStringList({"الجمع", "الطرح", "الضرب", "القسمة"}));
        QCOMPARE(items(b.combo("Co3")), QStringList({"10", "20", "30", "40", "50"}));
        QCOMPARE(items(b.combo("Co4")),
                 QStringList({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
        QCOMPARE(items(b.combo("co5")), QStringList({"1", "2"}));
        // Switching the operation back and forth adds nothing.
        b.choose("Co2", "الضرب");
        b.choose("Co2", "الجمع");
        QCOMPARE(b.combo("co5")->count(), 2);
    }

    void stateRightAfterStartUp()
    {
        // Built with false, unlike the other tests, and checked before anything else is done to
        // it.
        Board b(false);
        QCOMPARE(b.splashShown, 1);
        QCOMPARE(b.combo("Co1")->currentText(), QStringLiteral("1"));
        QCOMPARE(b.combo("Co2")->currentText(), QStringLiteral("الجمع"));
        QCOMPARE(b.combo("Co3")->currentText(), QStringLiteral("10"));
        // Co4 and co5 have items but nothing chosen, so their current text is empty.
        QCOMPARE(b.combo("Co4")->currentText(), QString());
        QCOMPARE(b.combo("co5")->currentText(), QString());
        QCOMPARE(b.text("max"), QStringLiteral("10"));
        QCOMPARE(b.text("min"), QStringLiteral("0"));
        QCOMPARE(b.text("qno"), QStringLiteral("0"));
        QCOMPARE(b.get<ClickLabel>("Label7")->text(), QStringLiteral("00"));
        QCOMPARE(b.get<ClickLabel>("Label8")->text(), QStringLiteral("00"));
        for (const char *name : {"Imn", "Imy", "Imhn", "Imhy", "L1(0)", "L2", "L3", "ly", "lx", "co5"})
            QVERIFY2(!b.shown(name), name);
        // The timer, active as built, has been stopped by loading but keeps its interval.
        QVERIFY(!b.form->countdownTimer()->isActive());
        QCOMPARE(b.form->countdownTimer()->interval(), 1000);
        QCOMPARE(b.state().theno, 0);
        QCOMPARE(b.state().score, 0);
        QCOMPARE(b.state().ok, 0);
        QVERIFY(!b.state().num1 && !b.state().num2 && !b.state().knum);
        QVERIFY(b.sound.cues.empty()); // nothing sounds while loading
    }

    void windowHasItsFixedSize()
    {
        Board b;
        // The outer height is fixed; the client area is what the frame leaves.
        QCOMPARE(b.form->width(), 971);
        // Only the width and the outer height are fixed; a minimum equal to the maximum means the
        // window cannot be resized.
        QCOMPARE(b.form->frameGeometry().height(), 533);
        QCOMPARE(b.form->minimumSize(), b.form->maximumSize());
    }

    // The callback given to Form1 records, at the moment it runs, the window's visibility, Co1's
    // item count and the timer; load() must call it before the window shows and before Co1 is
    // filled, and after the built-in timer has been stopped.
    void splashComesBeforeTheListsAndTheWindow()
    {
        installFontSubstitutions();
        FakeDesktop desktop;
        ScriptedRandom random;
        // Declared before the lambda that reads it; the lambda runs only inside load(), after
        // make_unique has set the pointer.
        std::unique_ptr<Form1> form;
        bool visibleDuringSplash = true;
        int itemsDuringSplash = -1;
        bool timerDuringSplash = true;
        form = std::make_unique<Form1>(desktop.platform(), random, [&] {
            visibleDuringSplash = form->isVisible();
            itemsDuringSplash = form->findChild<QComboBox *>("Co1")->count();
            timerDuringSplash = form->countdownTimer()->isActive();
        });
        form->load();
        QVERIFY(!visibleDuringSplash);
        QCOMPARE(itemsDuringSplash, 0);
        QVERIFY(!timerDuringSplash);
        QCOMPARE(form->findChild<QComboBox *>("Co1")->count(), 5);
    }

    void closingTheWindowEndsTheProgram()
    {
        Board b;
        b.choose("Co4", "1");
        // Choosing Co4 and pressing Comm1(0) starts the countdown, so closing is checked against a
        // running timer.
        QTest::mouseClick(b.get("Comm1(0)"), Qt::LeftButton);
        QVERIFY(b.form->countdownTimer()->isActive());
        b.form->close();
        // The fake exit counts its calls: exactly one per close.
        QCOMPARE(b.exit.calls, 1);
        QVERIFY(b.prompter.prompts.empty()); // no confirmation asked
        QVERIFY(!b.form->countdownTimer()->isActive());
    }

    void clearBoardEmptiesEveryTextBox()
    {
        // Every text box is set to 7 and the counters to odd values, so each check below tells
        // what clearBoard reset and what it left.
        Board b;
        b.choose("Co3", "30");
        for (const Form1::Control &c : b.form->controls())
            if (c.kind == Form1::Kind::TextBox)
                static_cast<QLineEdit *>(c.object)->setText("7");
        b.get("L1(0)")->show();
        b.get("L2")->show();
        b.get("L3")->show();
        b.get("Imy")->show();
        b.state().theno = 4;
        b.state().score = 3;
        b.state().ok = -1;
        b.state().num1 = 12;
        b.state().num2 = 5;
        b.state().knum = 2;

        Form1TestAccess::clearBoard(*b.form);

        for (const Form1::Control &c : b.form->controls()) {
            if (c.kind != Form1::Kind::TextBox)
                continue;
            // max was overwritten with 7 like the others, yet must show the Co3 choice again, so
            // clearBoard writes it back from the list.
            const QString expected = c.name == "max" ? QStringLiteral("30") : QString();
            QCOMPARE(static_cast<QLineEdit *>(c.object)->text(), expected);
        }
        QVERIFY(!b.shown("L1(0)") && !b.shown("L2") && !b.shown("L3"));
        QVERIFY(b.shown("Imy")); // pictures stay as they were
        QCOMPARE(b.get<ClickLabel>("Label7")->text(), QStringLiteral("00"));
        // Counters and operands keep their values; num1, num2 and knum are dereferenced, so they
        // must still be set.
        QCOMPARE(b.state().theno, 4);
        QCOMPARE(b.state().score, 3);
        QCOMPARE(b.state().ok, -1);
        QCOMPARE(*b.state().num1, 12);
        QCOMPARE(*b.state().num2, 5);
        QCOMPARE(*b.state().knum, 2);
    }

    void switchingTheOperation_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("plusBar");  // L2
        QTest::addColumn<bool>("minusBar"); // L3
        QTest::addColumn<QString>("sign");  // "" = lx, ly and co5 hidden
        QTest::newRow("addition") << "الجمع" << true << true << "";
        QTest::newRow("subtraction") << "الطرح" << false << true << "";
        QTest::newRow("multiplication") << "الضرب" << false << false << "x";
        QTest::newRow("division") << "القسمة" << false << false << "÷";
    }

    void switchingTheOperation()
    {
        QFETCH(QString, operation);
        QFETCH(bool, plusBar);
        QFETCH(bool, minusBar);
        QFETCH(QString, sign);
        Board b;
        // From the opposite kind of operation, so every switch changes something.
        b.choose("Co2", sign.isEmpty() ? "القسمة" : "الجمع");
        b.choose("Co2", operation);
        // L2 shows only for addition; L3 shows for addition and subtraction.
        QCOMPARE(b.shown("L2"), plusBar);
        QCOMPARE(b.shown("L3"), minusBar);
        QCOMPARE(b.shown("lx"), !sign.isEmpty());
        QCOMPARE(b.shown("ly"), !sign.isEmpty());
        QCOMPARE(b.shown("co5"), !sign.isEmpty());
        // When a sign is shown, both labels carry it and co5 starts on its first item.
        if (!sign.isEmpty()) {
            QCOMPARE(b.get<ClickLabel>("lx")->text(), sign);
            QCOMPARE(b.get<ClickLabel>("ly")->text(), sign);
            QCOMPARE(b.combo("co5")->currentText(), QStringLiteral("1"));
        }
    }

    // Whatever max held is replaced by the chosen count, and theno stays 0.
    void choosingTheQuestionCountCopiesIt()
    {
        Board b;
        b.get<QLineEdit>("max")->setText("anything");
        b.choose("Co3", "40");
        QCOMPARE(b.text("max"), QStringLiteral("40"));
        QCOMPARE(b.state().theno, 0);
    }
};

QTEST_MAIN(tst_Form1Startup)
#include "tst_form1_startup.moc"
