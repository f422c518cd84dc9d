// A pupil's road through a test: questions, answer entry, judging, the end of
// a test by count, by score and by time, and the farewell.

#include "controls.h"
#include "twips.h"
#include "fakes.h"

#include <QClipboard>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

// Title expected on every yes/no prompt; the start button's warning is checked against a title
// that differs in one letter's case, so the two are not interchangeable.
const QString kYesNoTitle = QStringLiteral("Narvo Kelim's Math");
// Operation names as the Co2 list shows them; passed to choose() and also compared with a QString
// to decide which rows need a second digit count.
const char *const kAddition = "الجمع";
const char *const kSubtraction = "الطرح";
const char *const kMultiplication = "الضرب";
const char *const kDivision = "القسمة";

// Clicks the named control with the left button, as a pupil would.
void click(const Board &b, const char *name) { QTest::mouseClick(b.get(name), Qt::LeftButton); }

// The key that types digit d.
const char *keyFor(int digit)
{
    // Indexed by the digit typed: keyFor(7) is "C0" and keyFor(8) is "Command11"; digit must be 0
    // to 9, since the array has no other entries.
    static const char *const keys[] = {"Command3", "Command4", "Command5", "Command9", "Command8",
                                       "Command7", "Command6", "C0", "Command11", "Command10"};
    return keys[digit];
}

// Asks the next question with operands a and b, drawn with digit count `digits`.
void ask(Board &b, int a, int bValue, int digits = 5, int second = 0)
{
    // Indexed by digit count 1 to 5; the same index picks the range handed to the scripted draw.
    static const int range[] = {0, 9, 90, 900, 9000, 90000};
    b.choose("Co1", QString::number(digits));
    if (second) {
        b.choose("co5", QString::number(second));
        // With a second count the first operand is queued with a zero second value, and that last
        // queued value is then replaced by hand.
        b.random.queueDraw(a, 0, range[digits]);
        b.random.values.pop_back();
        // The replacement makes value × range land halfway between bValue − 1 and bValue, away
        // from rounding edges: for 47 with count 2 it is 46.5 / 90 ≈ 0.5167.
        b.random.values.push_back((bValue - 1 + 0.5) / range[second]);
    } else {
        b.random.queueDraw(a, bValue, range[digits]);
    }
    // Com1 asks a new question, consuming the values queued above, so the queue must be filled
    // before the click.
    click(b, "Com1");
}

// Types a whole answer on the keypad, units first.
void enter(const Board &b, int value)
{
    // value must be zero or more: a minus sign would give a digit value of −1 and index outside
    // the key table.
    const QString digits = QString::number(value);
    // Reversed so the units are typed first, matching the keypad's units-first filling: 17 clicks
    // the key for 7, then the key for 1.
    for (auto it = digits.rbegin(); it != digits.rend(); ++it)
        click(b, keyFor(it->digitValue()));
}

// A countdown started with `minutes`, a question on the board, and the
// minutes list emptied since, so that the start button now only warns.
void countdownWithMinutesEmptiedSince(Board &b, const char *minutes)
{
    // Minutes are chosen and the countdown started while they are still there; the question is
    // then asked under a running countdown.
    b.choose("Co4", minutes);
    click(b, "Comm1(0)");
    ask(b, 5, 4, 1);
    // Index −1 leaves the minutes list with no current text, the same state as never having chosen
    // minutes.
    b.combo("Co4")->setCurrentIndex(-1);
}

QStringList answerBoxes(const Board &b)
{
    // r1 holds the units, so the list reads from the units upwards, the reverse of how the number
    // is written.
    QStringList out;
    for (int i = 1; i <= 7; ++i)
        out << b.text(qPrintable(QStringLiteral("r%1").arg(i)));
    return out;
}

} // namespace

// Each test builds its own Board with scripted random draws, sounds, prompts and record, so no
// state carries from one test to the next.
class tst_QuizFlow : public QObject
{
    Q_OBJECT
private slots:
    // --- Questions --------------------------------------------------------------

    void questionIsLaidOutInColumns()
    {
        Board b;
        b.choose("Co2", kSubtraction);
        ask(b, 305, 47, 3);
        QCOMPARE(b.sound.literals(), QStringList({"\\new"}));
        // 305 is laid out units first in n1 to n3 and 47 in n11 and n12; the boxes beyond each
        // operand's digits stay empty.
        QCOMPARE(b.text("n1"), QStringLiteral("5"));
        QCOMPARE(b.text("n2"), QStringLiteral("0"));
        QCOMPARE(b.text("n3"), QStringLiteral("3"));
        QCOMPARE(b.text("n11"), QStringLiteral("7"));
        QCOMPARE(b.text("n12"), QStringLiteral("4"));
        for (const char *empty : {"n4", "n5", "n6", "n7", "n13", "n14", "n15", "n16", "n17"})
            QVERIFY2(b.text(empty).isEmpty(), empty);
        QCOMPARE(b.text("qno"), QStringLiteral("1"));
        QCOMPARE(b.text("min"), QStringLiteral("0"));
        QCOMPARE(b.state().ok, 0);
        // After a new question the focus sits on the key that types 0, ready for the first digit.
        QCOMPARE(QApplication::focusWidget(), b.get("Command3"));
        QCOMPARE(b.random.reseeds, 1);
    }

    void operatorSignAndBar_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("num1");
        QTest::addColumn<int>("num2");
        // Only x1 varies between rows; x2 is the same for every operation and operand.
        QTest::addColumn<int>("x1"); // -1: no bar
        QTest::addColumn<bool>("plus");
        QTest::addColumn<bool>("signLabel");
        QTest::newRow("876 + 345") << kAddition << 876 << 345 << 2805 << true << false;
        QTest::newRow("9 + 1") << kAddition << 9 << 1 << 4005 << true << false;
        QTest::newRow("305 - 47") << kSubtraction << 305 << 47 << 3405 << false << false;
        QTest::newRow("305 x 47") << kMultiplication << 305 << 47 << -1 << false << true;
        QTest::newRow("305 / 47") << kDivision << 305 << 47 << -1 << false << true;
    }

    void operatorSignAndBar()
    {
        QFETCH(QString, operation);
        QFETCH(int, num1);
        QFETCH(int, num2);
        QFETCH(int, x1);
        QFETCH(bool, plus);
        QFETCH(bool, signLabel);
        Board b;
        b.choose("Co2", operation);
        if (signLabel)
            ask(b, num1, num2, 3, 2); // second digit count "2" gives 1..90
        else
            ask(b, num1, num2, 3);
        // L1(0) is the bar under the operands; its coordinates are checked only when it is shown.
        auto *bar = b.get<LineControl>("L1(0)");
        QCOMPARE(b.shown("L1(0)"), x1 >= 0);
        if (x1 >= 0)
            QCOMPARE(bar->x1(), x1);
        QCOMPARE(bar->x2(), 5205);
        // L2 follows the plus sign: shown for addition only.
        QCOMPARE(b.shown("L2"), plus);
        QCOMPARE(b.shown("L3"), x1 >= 0);
        // Multiplication and division show their sign in the lx label, and no bar or minus line is
        // drawn.
        QCOMPARE(b.shown("lx"), signLabel);
    }

    void multiplicationPutsTheLargerOperandOnTop()
    {
        Board b;
        b.choose("Co2", kMultiplication);
        // 7 is drawn with one digit and 63 with two, yet the state holds 63 on top, laid out units
        // first as 3 then 6.
        ask(b, 7, 63, 1, 2);
        QCOMPARE(*b.state().num1, 63);
        QCOMPARE(*b.state().num2, 7);
        QCOMPARE(b.text("n1"), QStringLiteral("3"));
        QCOMPARE(b.text("n2"), QStringLiteral("6"));
        QCOMPARE(b.text("n11"), QStringLiteral("7"));
    }

    // A pupil may change the operation with a question on the board: the
    // digits stay where they are and only the signs follow the new choice.
    void switchingTheOperationKeepsTheDigits_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("plus");
        QTest::addColumn<bool>("minusLine");
        QTest::addColumn<QString>("signLabel"); // empty: no sign label
        QTest::newRow("to subtraction") << kSubtraction << false << true << QString();
        QTest::newRow("to multiplication") << kMultiplication << false << false << "x";
        QTest::newRow("to division") << kDivision << false << false << QString::fromUtf8("÷");
    }

    void switchingTheOperationKeepsTheDigits()
    {
        QFETCH(QString, operation);
        QFETCH(bool, plus);
        QFETCH(bool, minusLine);
        QFETCH(QString, signLabel);
        Board b;
        // No operation is chosen first, so the question starts as addition.
        ask(b, 876, 345, 3);
        const QStringList digitsBefore = {b.text("n1"), b.text("n2"), b.text("n3"), b.text("n11"),
                                          b.text("n12"), b.text("n13")};
        b.choose("Co2", operation);
        QCOMPARE(QStringList({b.text("n1"), b.text("n2"), b.text("n3"), b.text("n11"), b.text("n12"),
                              b.text("n13")}),
                 digitsBefore);
        // Changing the operation does not count as asking another question.
        QCOMPARE(b.text("qno"), QStringLiteral("1"));
        QCOMPARE(b.shown("L2"), plus);
        QCOMPARE(b.shown("L3"), minusLine);
        QCOMPARE(b.shown("lx"), !signLabel.isEmpty());
        if (!signLabel.isEmpty())
            QCOMPARE(b.get<ClickLabel>("lx")->text(), signLabel);
    }

    // Both buttons that begin something new take the last judgement's pictures away.
    void newQuestionAndStartHideThePictures_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("right");
        QTest::newRow("new question after a right answer") << "Com1" << true;
        QTest::newRow("new question after a wrong answer") << "Com1" << false;
        QTest::newRow("start after a right answer") << "Comm1(0)" << true;
        QTest::newRow("start after a wrong answer") << "Comm1(0)" << false;
    }

    void newQuestionAndStartHideThePictures()
    {
        QFETCH(QString, button);
        QFETCH(bool, right);
        Board b;
        // Minutes are chosen so that the start button begins a countdown instead of only warning.
        b.choose("Co4", "2");
        ask(b, 5, 4, 1);
        // 5 + 4 = 9, so 9 is judged right and 8 wrong.
        enter(b, right ? 9 : 8);
        click(b, "Com2");
        QCOMPARE(b.shown("Imy"), right);
        QCOMPARE(b.shown("Imn"), !right);
        click(b, qPrintable(button));
        for (const char *picture : {"Imy", "Imn", "Imhy", "Imhn"})
            QVERIFY2(!b.shown(picture), picture);
    }

    void everyPressCountsAsAQuestion()
    {
        Board b;
        // A question counts when Com1 is pressed, answered or not.
        for (int i = 1; i <= 3; ++i)
            ask(b, 5, 4, 1);
        QCOMPARE(b.state().theno, 3);
        QCOMPARE(b.text("qno"), QStringLiteral("3"));
    }

    void endOfTestByCount_data()
    {
        QTest::addColumn<bool>("again");
        QTest::addColumn<bool>("timed");
        QTest::newRow("yes") << true << false;
        QTest::newRow("no") << false << false;
        // A countdown that has greyed the start button is no reason to keep it grey.
        QTest::newRow("yes, countdown running") << true << true;
        QTest::newRow("no, countdown running") << false << true;
    }

    void endOfTestByCount()
    {
        QFETCH(bool, again);
        QFETCH(bool, timed);
        Board b;
        if (timed) {
            b.choose("Co4", "5");
            click(b, "Comm1(0)");
            b.tick(); // greys the start button
            QVERIFY(!b.get("Comm1(0)")->isEnabled());
        }
        // Ten presses fill the default count of ten without ending the test; the eleventh press
        // ends it.
        for (int i = 0; i < 10; ++i)
            ask(b, 5, 4, 1);
        QCOMPARE(b.text("qno"), QStringLiteral("10"));
        QVERIFY(b.prompter.prompts.empty());
        b.prompter.answers = {again};
        QString qnoDuringPrompt;
        QStringList digitsDuringPrompt;
        bool barDuringPrompt = false;
        bool countdownDuringPrompt = true;
        // Runs while the end-of-test question is open, so what the board shows at that moment can
        // be checked after the prompt returns.
        b.prompter.whilePrompting = [&] {
            qnoDuringPrompt = b.text("qno");
            digitsDuringPrompt = QStringList({b.text("n1"), b.text("n11"), b.text("r1")});
            barDuringPrompt = b.shown("L1(0)");
            countdownDuringPrompt = b.form->countdownTimer()->isActive();
        };
        b.sound.clear();
        ask(b, 5, 4, 1);

        QCOMPARE(b.prompter.prompts.size(), size_t(1));
        QCOMPARE(b.prompter.prompts[0].text, QStringLiteral("انتهاء الاختبار هل تريد الاعاده?"));
        QCOMPARE(b.prompter.prompts[0].title, kYesNoTitle);
        QCOMPARE(qnoDuringPrompt, QStringLiteral("10"));
        QCOMPARE(digitsDuringPrompt, QStringList({"", "", ""})); // the board is cleared before asking
        QVERIFY(barDuringPrompt); // the sign and bar of that press stay until the answer
        QVERIFY(!countdownDuringPrompt); // no tick behind the question
        QVERIFY(b.text("n1").isEmpty());
        QCOMPARE(b.text("qno"), QStringLiteral("0"));
        QCOMPARE(b.text("min"), QStringLiteral("0"));
        QCOMPARE(b.state().theno, 0);
        QCOMPARE(b.get<ClickLabel>("Label7")->text(), QStringLiteral("00"));
        QVERIFY(!b.form->countdownTimer()->isActive());
        // The start button stays greyed only when a countdown had greyed it and the pupil declined
        // to go again.
        QCOMPARE(b.get("Comm1(0)")->isEnabled(), again || !timed);
        if (again) {
            QCOMPARE(b.sound.literals(), QStringList({"\\new"}));
            QCOMPARE(b.exit.calls, 0);
        } else {
            // On "no" the board plays two farewells, the first waiting for its end and the second
            // not, then exits once.
            QCOMPARE(b.sound.literals(), QStringList({"\\new", "\\bye", "\\goodbye"}));
            QCOMPARE(b.sound.cues[1].mode, SoundPlayer::Mode::Wait);
            QCOMPARE(b.sound.cues[2].mode, SoundPlayer::Mode::NoWait);
            QCOMPARE(b.exit.calls, 1);
        }
    }

    void loweringTheCountDuringATestMeansNoEndByCount()
    {
        Board b;
        // With the count raised to 20, twelve questions pass without an end.
        b.choose("Co3", "20");
        for (int i = 0; i < 12; ++i)
            ask(b, 5, 4, 1);
        b.choose("Co3", "10");
        // The thirteenth press is already past the lowered count of 10, and still no end of test
        // is asked.
        ask(b, 5, 4, 1);
        QVERIFY(b.prompter.prompts.empty());
        QCOMPARE(b.text("qno"), QStringLiteral("13"));
    }

    void questionCounterStopsAtItsLargestValue()
    {
        Board b;
        // Two presses from 32766 would reach 32768; the counter stops at 32767 instead of
        // wrapping, and the program does not exit.
        b.state().theno = 32766;
        ask(b, 5, 4, 1);
        ask(b, 5, 4, 1);
        QCOMPARE(b.state().theno, 32767);
        QCOMPARE(b.text("qno"), QStringLiteral("32767"));
        QCOMPARE(b.exit.calls, 0);
    }

    // --- Answer entry -----------------------------------------------------------

    void keyWithoutAQuestionOnlyClicks()
    {
        Board b;
        // With no question asked, knum is still empty, and a key does nothing but click; ok is set
        // to show that it is left alone.
        b.state().ok = -1;
        click(b, "C0");
        QCOMPARE(b.sound.literals(), QStringList({"\\klk.wav"}));
        QCOMPARE(b.state().ok, -1);
        QVERIFY(!b.state().knum);
        QVERIFY(b.text("r1").isEmpty());
    }

    void keypadFillsUnitsFirst()
    {
        Board b;
        ask(b, 12, 5, 2);
        b.sound.clear();
        click(b, "C0");
        click(b, "Command4");
        QCOMPARE(answerBoxes(b), QStringList({"7", "1", "", "", "", "", ""}));
        // Two accepted keys give four clicks.
        QCOMPARE(b.sound.literals(), QStringList(4, "\\klk.wav")); // each accepted key clicks twice
        QCOMPARE(*b.state().knum, 1);
        QCOMPARE(QApplication::focusWidget(), b.get("Command4"));
    }

    void keyWithAllBoxesFull()
    {
        Board b;
        ask(b, 12, 5, 2);
        for (int i = 0; i < 7; ++i)
            click(b, "C0");
        // With all seven boxes full, a key writes nothing and clicks once, yet still sets ok back
        // to 0.
        b.state().ok = -1;
        b.sound.clear();
        click(b, "Command5");
        QCOMPARE(answerBoxes(b), QStringList(7, "7"));
        QCOMPARE(b.sound.literals(), QStringList({"\\klk.wav", "\\klk.wav"}));
        QCOMPARE(b.state().ok, 0);
        QCOMPARE(*b.state().knum, 2);
    }

    void keypadFillsAGapFirst()
    {
        Board b;
        ask(b, 12, 5, 2);
        // A box filled by hand leaves a gap at r2; the keypad fills the lowest empty box, r1,
        // before r2.
        b.get<QLineEdit>("r3")->setText("4");
        click(b, "Command9");
        QCOMPARE(answerBoxes(b), QStringList({"3", "", "4", "", "", "", ""}));
        click(b, "Command9");
        QCOMPARE(answerBoxes(b), QStringList({"3", "3", "4", "", "", "", ""}));
    }

    void clearKey_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("focus"); // "" = the clear key keeps it
        const QString e;
        // The clear key empties the last box of the unbroken run from r1 and moves the focus
        // there: 7, empty, 4 clears r1 and keeps the 4.
        QTest::newRow("all empty") << QStringList(7, e) << QStringList(7, e) << "r1";
        QTest::newRow("two digits") << QStringList({"7", "1", e, e, e, e, e})
                                    << QStringList({"7", e, e, e, e, e, e}) << "r2";
        QTest::newRow("gap at r2") << QStringList({"7", e, "4", e, e, e, e})
                                   << QStringList({e, e, "4", e, e, e, e}) << "r1";
        QTest::newRow("six digits") << QStringList({"1", "2", "3", "4", "5", "6", e})
                                    << QStringList({"1", "2", "3", "4", "5", e, e}) << "r6";
        // When all seven boxes are full, r7 is cleared and the focus stays on the clear key
        // itself.
        QTest::newRow("all full") << QStringList(7, "9")
                                  << QStringList({"9", "9", "9", "9", "9", "9", e}) << "";
    }

    void clearKey()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(QString, focus);
        Board b;
        for (int i = 0; i < 7; ++i)
            b.get<QLineEdit>(qPrintable(QStringLiteral("r%1").arg(i + 1)))->setText(before[i]);
        b.state().ok = -1;
        b.sound.clear();
        click(b, "Command2");
        QCOMPARE(answerBoxes(b), after);
        QCOMPARE(QApplication::focusWidget()->objectName(), focus.isEmpty() ? QStringLiteral("Command2") : focus);
        // Clearing makes no sound and leaves ok as it was.
        QVERIFY(b.sound.cues.empty());
        QCOMPARE(b.state().ok, -1);
    }

    void typingMovesFromBoxToBox()
    {
        Board b;
        // Each character typed moves the focus on one box; a letter is accepted just as a digit
        // is.
        b.get("r1")->setFocus();
        for (const char c : {'2', 'a', '5'})
            QTest::keyClick(QApplication::focusWidget(), c);
        QCOMPARE(answerBoxes(b), QStringList({"2", "a", "5", "", "", "", ""}));
        QCOMPARE(QApplication::focusWidget(), b.get("r4"));
    }

    void pastingKeepsOneCharacter_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("kept");
        // Exactly one character is kept: a character outside the BMP keeps both halves of its
        // surrogate pair, and an Arabic-Indic digit is kept as typed.
        QTest::newRow("two digits") << "12" << "1";
        QTest::newRow("long text") << "9876543210abc" << "9";
        QTest::newRow("outside the BMP") << QString::fromUtf8("😀7") << QString::fromUtf8("😀");
        QTest::newRow("Arabic-Indic") << QString::fromUtf8("٣٤") << QString::fromUtf8("٣");
    }

    void pastingKeepsOneCharacter()
    {
        QFETCH(QString, pasted);
        QFETCH(QString, kept);
        Board b;
        auto *r1 = b.get<QLineEdit>("r1");
        r1->setFocus();
        QGuiApplication::clipboard()->setText(pasted);
        r1->paste();
        if (r1->text().isEmpty())
            r1->insert(pasted); // a platform without a clipboard: the same edit
        QCOMPARE(r1->text(), kept);
        QCOMPARE(QApplication::focusWidget(), b.get("r2"));
    }

    // --- Judging ----------------------------------------------------------------

    void judging_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("num1");
        QTest::addColumn<int>("num2");
        QTest::addColumn<int>("answer"); // -1: submit the boxes empty
        QTest::addColumn<bool>("right");
        QTest::newRow("876 + 345 = 1221") << kAddition << 876 << 345 << 1221 << true;
        QTest::newRow("876 + 345 = 1211") << kAddition << 876 << 345 << 1211 << false;
        QTest::newRow("305 - 47 = 258") << kSubtraction << 305 << 47 << 258 << true;
        // Empty boxes are judged as zero: 5 − 5 is right and 6 − 5 is wrong.
        QTest::newRow("5 - 5 empty") << kSubtraction << 5 << 5 << -1 << true;
        QTest::newRow("6 - 5 empty") << kSubtraction << 6 << 5 << -1 << false;
        QTest::newRow("89 x 12 = 1068") << kMultiplication << 89 << 12 << 1068 << true;
        // Division is judged by the whole quotient: 17 / 5 takes 3 as right and 4 as wrong.
        QTest::newRow("17 / 5 = 3") << kDivision << 17 << 5 << 3 << true;
        QTest::newRow("17 / 5 = 4") << kDivision << 17 << 5 << 4 << false;
    }

    void judging()
    {
        QFETCH(QString, operation);
        QFETCH(int, num1);
        QFETCH(int, num2);
        QFETCH(int, answer);
        QFETCH(bool, right);
        Board b;
        b.choose("Co2", operation);
        // Multiplication and division use a second digit count of 2, so num2 is drawn from 1 to
        // 90.
        const bool signLabel = operation == kMultiplication || operation == kDivision;
        ask(b, num1, num2, 3, signLabel ? 2 : 0);
        if (answer >= 0)
            enter(b, answer);
        b.sound.clear();
        click(b, "Com2");
        QCOMPARE(b.sound.literals(), QStringList({right ? "\\yes" : "\\no"}));
        QCOMPARE(b.shown("Imy"), right);
        QCOMPARE(b.shown("Imhy"), right);
        QCOMPARE(b.shown("Imn"), !right);
        QCOMPARE(b.shown("Imhn"), !right);
        // The min box shows the score, not minutes.
        QCOMPARE(b.text("min"), QString::number(right ? 1 : 0));
        QCOMPARE(b.state().ok, -1);
        if (answer >= 0)
            QCOMPARE(b.text("r1"), QString::number(answer % 10)); // the answer stays on the board

        // Judged once: submitting again does nothing.
        b.sound.clear();
        // The question is already judged (ok is −1), so submitting again is silent and the score
        // stays.
        click(b, "Com2");
        QVERIFY(b.sound.cues.empty());
        QCOMPARE(b.state().score, right ? 1 : 0);
    }

    void answerBoxesReadLeniently_data()
    {
        QTest::addColumn<QStringList>("boxes"); // r1..r3
        QTest::addColumn<bool>("right");        // the true result is 17
        // The boxes read as one number from r3 down to r1: 7, 1, 0 reads as 017, which is 17.
        QTest::newRow("leading zeros") << QStringList({"7", "1", "0"}) << true;
        QTest::newRow("empty box between") << QStringList({"7", "", "1"}) << true;
        QTest::newRow("space between") << QStringList({"7", " ", "1"}) << true;
        // x, 7, 1 reads as 17x, so the number stops at 17; 7, x, 1 reads as 1x7, which stops at 1
        // and is wrong.
        QTest::newRow("letter in units ends the number") << QStringList({"x", "7", "1"}) << true;
        QTest::newRow("letter in tens ends the number") << QStringList({"7", "x", "1"}) << false;
        QTest::newRow("Arabic-Indic digits") << QStringList({"٧", "١", ""}) << true;
        // 9, E, 1 reads as 1E9, too large to be taken as the answer.
        QTest::newRow("exponent too large") << QStringList({"9", "E", "1"}) << false;
    }

    void answerBoxesReadLeniently()
    {
        QFETCH(QStringList, boxes);
        QFETCH(bool, right);
        Board b;
        ask(b, 12, 5, 2); // 12 + 5 = 17
        for (int i = 0; i < boxes.size(); ++i)
            b.get<QLineEdit>(qPrintable(QStringLiteral("r%1").arg(i + 1)))->setText(boxes[i]);
        click(b, "Com2");
        QCOMPARE(b.state().score, right ? 1 : 0);
        QCOMPARE(b.shown("Imy"), right);
    }

    void nothingIsJudgedBeforeTheFirstQuestion()
    {
        Board b;
        // With no question yet, submitting makes no sound and shows no picture.
        click(b, "Com2");
        QVERIFY(b.sound.cues.empty());
        QVERIFY(!b.shown("Imy") && !b.shown("Imn"));
    }

    void aKeyPressReopensAJudgedAnswer()
    {
        Board b;
        ask(b, 12, 5, 2);
        enter(b, 17);
        click(b, "Com2");
        click(b, "C0");     // reopens, r3 = 7
        click(b, "Command2"); // takes it back
        click(b, "Com2");
        // The reopened answer is judged again, and the score counts the same question twice.
        QCOMPARE(b.state().score, 2); // judged and counted again
    }

    void endOfTestByScore_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("again");
        QTest::addColumn<QString>("question");
        QTest::addColumn<bool>("focusOnNewQuestion");
        // Addition asks in Arabic and leaves the focus on Com1; subtraction and division ask in
        // English and do not move the focus there.
        const QString arabic = QStringLiteral("انتهاء الاختبار هل تريد اعادة المحاوله?");
        const QString english = QStringLiteral("The test is done..Do you want to try again?");
        QTest::newRow("addition, yes") << kAddition << true << arabic << true;
        QTest::newRow("addition, no") << kAddition << false << arabic << true;
        QTest::newRow("subtraction, yes") << kSubtraction << true << english << false;
        QTest::newRow("division, no") << kDivision << false << english << false;
    }

    void endOfTestByScore()
    {
        QFETCH(QString, operation);
        QFETCH(bool, again);
        QFETCH(QString, question);
        QFETCH(bool, focusOnNewQuestion);
        Board b;
        b.choose("Co2", operation);
        b.choose("Co4", "5");
        click(b, "Comm1(0)");
        b.tick(); // greys the start button
        QVERIFY(!b.get("Comm1(0)")->isEnabled());
        // Division uses a second count of 1, so the divisor 4 comes from 1 to 9.
        const bool signLabel = operation == kDivision;
        for (int i = 0; i < 10; ++i) {
            ask(b, 8, 4, 1, signLabel ? 1 : 0);
            // With 8 and 4, the right answers are 12, 4 and 2.
            const int result = operation == kAddition ? 12 : operation == kSubtraction ? 4 : 2;
            enter(b, result);
            if (i == 9) {
                b.prompter.answers = {again};
                b.sound.clear();
                // The focus is put on Com2 before the last judgement, so the later focus check
                // shows whether ending the test moved it.
                b.get("Com2")->setFocus();
            }
            click(b, "Com2");
        }
        QCOMPARE(b.prompter.prompts.size(), size_t(1));
        QCOMPARE(b.prompter.prompts[0].text, question);
        QCOMPARE(b.prompter.prompts[0].title, kYesNoTitle);
        QCOMPARE(b.state().theno, 0);
        QCOMPARE(b.state().score, 0);
        QCOMPARE(b.state().ok, 0);
        QCOMPARE(b.text("min"), QStringLiteral("0"));
        QCOMPARE(b.text("qno"), QStringLiteral("0"));
        QVERIFY(b.text("r1").isEmpty());
        QCOMPARE(b.get<ClickLabel>("Label8")->text(), QStringLiteral("00"));
        QVERIFY(!b.form->countdownTimer()->isActive());
        QCOMPARE(b.get("Comm1(0)")->isEnabled(), again);
        QCOMPARE(QApplication::focusWidget() == b.get("Com1"), focusOnNewQuestion);
        const QStringList expectedCues = again ? QStringList({"\\yes"})
                                               : QStringList({"\\yes", "\\bye", "\\goodbye"});
        QCOMPARE(b.sound.literals(), expectedCues);
        QCOMPARE(b.exit.calls, again ? 0 : 1);
    }

    void aQuestionCountThatIsNoNumberNeverEndsByScore()
    {
        Board b;
        ask(b, 5, 4, 1);
        // max is written by hand at each stage; the last text before judging, 1x, is not a whole
        // number.
        b.get<QLineEdit>("max")->setText("ten");
        enter(b, 9);
        b.state().score = 0;
        b.choose("Co3", "10");
        b.get<QLineEdit>("max")->setText("1x");
        click(b, "Com2");
        // The score reaches 1; read leniently, 1x would equal it and end the test, but no question
        // about ending is asked.
        QCOMPARE(b.state().score, 1);
        QVERIFY(b.prompter.prompts.empty());
    }

    void scoreStopsAtItsLargestValue()
    {
        Board b;
        ask(b, 5, 4, 1);
        enter(b, 9);
        // One more right answer would pass 32767; the score stays there and the program does not
        // exit.
        b.state().score = 32767;
        click(b, "Com2");
        QCOMPARE(b.state().score, 32767);
        QCOMPARE(b.exit.calls, 0);
    }

    // --- Timed test -------------------------------------------------------------

    void startWithoutMinutesOnlyWarns()
    {
        Board b;
        ask(b, 5, 4, 1);
        b.sound.clear();
        click(b, "Comm1(0)");
        QCOMPARE(b.sound.literals(), QStringList({"\\new"}));
        QCOMPARE(b.prompter.prompts.size(), size_t(1));
        // question false marks an information message rather than a yes/no question.
        QCOMPARE(b.prompter.prompts[0].question, false);
        QCOMPARE(b.prompter.prompts[0].text, QStringLiteral("الافضل ان تختار وقت لكن يمكنك البداء دون تحديد وقت!!"));
        QCOMPARE(b.prompter.prompts[0].title, QStringLiteral("Narvo kelim's Math"));
        QCOMPARE(QApplication::focusWidget(), b.get("Com1"));
        QCOMPARE(b.text("n1"), QStringLiteral("5")); // nothing else changes
        QVERIFY(!b.form->countdownTimer()->isActive());
    }

    void clock_data()
    {
        QTest::addColumn<QString>("minutes");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<QString>("shownMinutes");
        QTest::addColumn<QString>("shownSeconds");
        // Each tick is one second off the countdown: one minute reads 00:59 after the first tick
        // and 00:01 after the 59th.
        QTest::newRow("1 minute, first tick") << "1" << 1 << "00" << "59";
        QTest::newRow("1 minute, 59th tick") << "1" << 59 << "00" << "01";
        QTest::newRow("10 minutes, first tick") << "10" << 1 << "09" << "59";
        // Ten minutes read 09:00 after 60 ticks and 08:59 after 61; Label7 shows minutes and
        // Label8 seconds.
        QTest::newRow("10 minutes, 9:00 left") << "10" << 60 << "09" << "00";
        QTest::newRow("10 minutes, 8:59 left") << "10" << 61 << "08" << "59";
    }

    void clock()
    {
        QFETCH(QString, minutes);
        QFETCH(int, ticks);
        QFETCH(QString, shownMinutes);
        QFETCH(QString, shownSeconds);
        Board b;
        b.choose("Co4", minutes);
        click(b, "Comm1(0)");
        // Starting does not write the clock; only the ticks do.
        QCOMPARE(b.get<ClickLabel>("Label7")->text(), QStringLiteral("00")); // untouched until the first tick
        for (int i = 0; i < ticks; ++i) {
            QVERIFY(b.form->countdownTimer()->isActive());
            b.tick();
        }
        QCOMPARE(b.get<ClickLabel>("Label7")->text(), shownMinutes);
        QCOMPARE(b.get<ClickLabel>("Label8")->text(), shownSeconds);
        QVERIFY(!b.get("Comm1(0)")->isEnabled());
        QVERIFY(b.prompter.prompts.empty());
    }

    void timeUp_data()
    {
        QTest::addColumn<bool>("again");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }

    void timeUp()
    {
        QFETCH(bool, again);
        Board b;
        b.choose("Co4", "1");
        click(b, "Comm1(0)");
        ask(b, 5, 4, 1);
        bool timerDuringPrompt = true;
        b.prompter.whilePrompting = [&] { timerDuringPrompt = b.form->countdownTimer()->isActive(); };
        b.prompter.answers = {again};
        b.sound.clear();
        // A one-minute countdown needs sixty ticks, and the time-up question comes on the
        // sixtieth.
        for (int i = 0; i < 60; ++i) {
            QVERIFY(b.form->countdownTimer()->isActive());
            b.tick();
        }
        QVERIFY(!timerDuringPrompt);
        QCOMPARE(b.prompter.prompts.size(), size_t(1));
        QCOMPARE(b.prompter.prompts[0].text, QStringLiteral("انتهاء الاختبار هل تريد اعادة المحاوله?"));
        QCOMPARE(b.prompter.prompts[0].title, kYesNoTitle);
        QVERIFY(!b.form->countdownTimer()->isActive());
        QVERIFY(b.text("n1").isEmpty());
        QCOMPARE(b.text("qno"), QStringLiteral("0"));
        QCOMPARE(b.get<ClickLabel>("Label7")->text(), QStringLiteral("00"));
        QCOMPARE(b.get<ClickLabel>("Label8")->text(), QStringLiteral("00"));
        QCOMPARE(b.get("Comm1(0)")->isEnabled(), again);
        // The minutes chosen survive the end of the test.
        QCOMPARE(b.combo("Co4")->currentText(), QStringLiteral("1"));
        const QStringList expected = again ? QStringList({"\\fin.wav"})
                                           : QStringList({"\\fin.wav", "\\bye", "\\goodbye"});
        QCOMPARE(b.sound.literals(), expected);
        QCOMPARE(b.exit.calls, again ? 0 : 1);
    }

    void startAgainRestartsTheFullTime()
    {
        Board b;
        b.choose("Co4", "2");
        click(b, "Comm1(0)");
        ask(b, 5, 4, 1);
        click(b, "Comm1(0)"); // within the first second: the button is not greyed yet
        QVERIFY(b.text("n1").isEmpty());
        // Pressing start again resets the remaining time to the full two minutes, 2 × 60 000.
        QCOMPARE(b.state().ttt, 120000);
        b.tick();
        // One tick after the restart shows 01:59, counted from the full time again.
        QCOMPARE(b.get<ClickLabel>("Label7")->text(), QStringLiteral("01"));
        QCOMPARE(b.get<ClickLabel>("Label8")->text(), QStringLiteral("59"));
    }

    // Pressed again without minutes before the first tick, while the button is
    // still enabled: only the warning, and the countdown goes on behind it.
    void startWithoutMinutesKeepsARunningCountdown()
    {
        Board b;
        countdownWithMinutesEmptiedSince(b, "3");
        bool countdownDuringWarning = false;
        b.prompter.whileWarning = [&] { countdownDuringWarning = b.form->countdownTimer()->isActive(); };
        click(b, "Comm1(0)");
        QCOMPARE(b.prompter.prompts.size(), size_t(1));
        QVERIFY(!b.prompter.prompts[0].question);
        QVERIFY(countdownDuringWarning);
        QVERIFY(b.form->countdownTimer()->isActive());
        // The warning leaves the time already set, 3 × 60 000, untouched.
        QCOMPARE(b.state().ttt, 180000);
        QCOMPARE(b.text("n1"), QStringLiteral("5")); // the question stays
        b.tick();
        QCOMPARE(b.get<ClickLabel>("Label8")->text(), QStringLiteral("59"));
    }

    // The time runs out while the start button's warning is open and the
    // pupil answers "no": one farewell, then nothing of the board runs again,
    // neither the rest of the start handler nor any later press.
    void endingInsideTheWarningIsTheLastThingTheBoardDoes()
    {
        Board b;
        countdownWithMinutesEmptiedSince(b, "1");
        b.prompter.answers = {false};
        // The ticks run inside the warning until the board exits, so time runs out while the
        // warning is still open.
        b.prompter.whileWarning = [&] {
            for (int second = 0; second < 60 && b.exit.calls == 0; ++second)
                b.tick();
        };
        b.sound.clear();
        click(b, "Comm1(0)");

        // The warning's sound, the time-up sound, then both farewells, each only once.
        QCOMPARE(b.sound.literals(), QStringList({"\\new", "\\fin.wav", "\\bye", "\\goodbye"}));
        QCOMPARE(b.prompter.prompts.size(), size_t(2)); // the warning and the time-up question
        QCOMPARE(b.exit.calls, 1);
        QVERIFY(QApplication::focusWidget() != b.get("Com1")); // the start handler went no further

        // None of these presses, nor the change of operation, makes a sound, a prompt or a change
        // on the board.
        for (const char *button : {"Com1", "Com2", "Comm1(0)", "Command3"})
            click(b, button);
        b.choose("Co2", kMultiplication);
        QCOMPARE(b.sound.literals().size(), 4);
        QCOMPARE(b.prompter.prompts.size(), size_t(2));
        QCOMPARE(b.text("qno"), QStringLiteral("0"));
        QVERIFY(b.text("r1").isEmpty());
        QVERIFY(!b.shown("lx"));
        QCOMPARE(b.exit.calls, 1);
    }

    // --- What the progress record hears ------------------------------------------

    // Each way a test ends reaches the record once, after its start, with the
    // questions asked and the score as the board counts them.
    void recordHearsEachEnd_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<int>("how");
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("score");
        QTest::addColumn<QStringList>("events");
        // Only the full-score road judges answers: ten judgements between the start and the end.
        const QStringList tenRight = QStringList{"start"} + QStringList(10, "judged") + QStringList{"end"};
        // Eleven presses end the test by count, with ten questions asked.
        QTest::newRow("by count") << "count" << int(TestEnd::ByCount) << 10 << 0 << QStringList{"start", "end"};
        QTest::newRow("by full score") << "score" << int(TestEnd::FullScore) << 10 << 10 << tenRight;
        QTest::newRow("by time") << "time" << int(TestEnd::TimeUp) << 1 << 0 << QStringList{"start", "end"};
        QTest::newRow("window closed") << "close" << int(TestEnd::WindowClosed) << 2 << 0
                                       << QStringList{"start", "end"};
        QTest::newRow("a new start") << "restart" << int(TestEnd::NewStart) << 3 << 0
                                     << QStringList{"start", "end", "start"};
    }

    void recordHearsEachEnd()
    {
        QFETCH(QString, road);
        QFETCH(int, how);
        QFETCH(int, asked);
        QFETCH(int, score);
        QFETCH(QStringList, events);
        Board b;
        // Every end-of-test question is answered yes, so no road exits the program.
        b.prompter.answers = {true};
        if (road == u"count") {
            for (int i = 0; i < 11; ++i)
                ask(b, 5, 4, 1);
        } else if (road == u"score") {
            for (int i = 0; i < 10; ++i) {
                ask(b, 5, 4, 1);
                enter(b, 9);
                click(b, "Com2");
            }
        } else if (road == u"time") {
            b.choose("Co4", "1");
            click(b, "Comm1(0)");
            ask(b, 5, 4, 1);
            for (int second = 0; second < 60; ++second)
                b.tick();
        } else if (road == u"close") {
            ask(b, 5, 4, 1);
            ask(b, 5, 4, 1);
            // Closing the window ends the open test with the two questions asked so far.
            b.form->close();
        } else {
            for (int i = 0; i < 3; ++i)
                ask(b, 5, 4, 1);
            b.choose("Co4", "2");
            // Starting a countdown during a test ends the old test and opens a new one with two
            // minutes.
            click(b, "Comm1(0)");
        }
        QCOMPARE(b.record.events, events);
        QCOMPARE(int(b.record.ends[0].how), how);
        QCOMPARE(b.record.ends[0].questionsAsked, asked);
        QCOMPARE(b.record.ends[0].score, score);
        QCOMPARE(b.record.starts[0].operation, quiz::Operation::Addition);
        QCOMPARE(b.record.starts[0].digits1, 1);
        QCOMPARE(b.record.starts[0].questionCount, 10);
        // Minutes are recorded only for a test begun under a countdown; the restart's second test
        // carries its two minutes.
        QCOMPARE(b.record.starts[0].minutes, road == u"time" ? std::optional<int>(1) : std::nullopt);
        if (road == u"restart")
            QCOMPARE(b.record.starts[1].minutes, std::optional<int>(2));
    }

    // A judged answer as typed, its value, and a second judgement of the same
    // question after a key reopened it, which the board counts again.
    void recordHearsEachJudgement()
    {
        Board b;
        b.choose("Co2", kMultiplication);
        // 12 × 5 with a second count of 1; the right answer is 60.
        ask(b, 12, 5, 2, 1);
        // An empty answer is still recorded, with no text and no value, as judgement 1.
        click(b, "Com2"); // nothing typed yet
        enter(b, 60);
        click(b, "Com2");
        // The reopened question is judged a third time, still with the text 60, because the key's
        // 7 was taken back.
        click(b, "C0");       // reopens, a 7 in the hundreds
        click(b, "Command2"); // and takes it back
        click(b, "Com2");

        QCOMPARE(b.record.judged.size(), size_t(3));
        const AnswerJudged &empty = b.record.judged[0];
        QCOMPARE(empty.answerText, QString());
        QCOMPARE(empty.answerValue, std::nullopt);
        QVERIFY(!empty.right);
        QCOMPARE(empty.judgement, 1);
        for (size_t i = 1; i < 3; ++i) {
            const AnswerJudged &j = b.record.judged[i];
            QCOMPARE(j.questionNumber, 1);
            QCOMPARE(j.num1, 12);
            QCOMPARE(j.num2, 5);
            QCOMPARE(j.operation, quiz::Operation::Multiplication);
            QCOMPARE(j.answerText, QStringLiteral("60"));
            QCOMPARE(j.answerValue, std::optional<double>(60));
            QVERIFY(j.right);
            QVERIFY(j.seconds >= 0 && j.seconds < 60);
        }
        QCOMPARE(b.record.judged[1].judgement, 2);
        // Judgements are numbered in the order they are made, across the reopening of the same
        // question.
        QCOMPARE(b.record.judged[2].judgement, 3);
        QCOMPARE(b.state().score, 2);
        QCOMPARE(b.record.starts.size(), size_t(1));
        QCOMPARE(b.record.starts[0].digits1, 2);
        // digits2 is set because a second digit count was used.
        QCOMPARE(b.record.starts[0].digits2, std::optional<int>(1));
    }

    // Each digit that lands in a box, from the keypad or the keyboard, is
    // handed on with its place; a box emptied, a second character pasted or
    // a letter is not a digit entered.
    void recordHearsEachDigit()
    {
        Board b;
        ask(b, 47, 38, 2);
        // Entering 85 records 5 at place 0 and 8 at place 1, both for question 1.
        enter(b, 85);               // keypad: units, then tens
        // Clearing a box records nothing.
        click(b, "Command2");       // takes the tens back
        b.get("r2")->setFocus();
        // Typing 8 into r2 records place 1 again.
        QTest::keyClick(QApplication::focusWidget(), '8');
        // Of 12 only one character is kept, and it is recorded at place 2; the letter in r4 is not
        // recorded.
        b.get<QLineEdit>("r3")->setText(QStringLiteral("12"));   // pasted: one character kept
        b.get<QLineEdit>("r4")->setText(QStringLiteral("a"));    // not a digit
        // The new question numbers the next digit 2; the 9 lands at place 0.
        ask(b, 5, 4, 1);
        enter(b, 9);

        QStringList heard;
        for (const DigitEntered &digit : b.record.digits)
            heard << QStringLiteral("%1:%2").arg(digit.questionNumber).arg(digit.place);
        QCOMPARE(heard, QStringList({"1:0", "1:1", "1:1", "1:2", "2:0"}));
        QCOMPARE(answerBoxes(b).first(), QStringLiteral("9"));
    }

    // A board with no test open tells the record nothing.
    void noDigitsWithoutATest()
    {
        Board b;
        b.get("r1")->setFocus();
        // A key typed into a box before any question is asked is not recorded.
        QTest::keyClick(QApplication::focusWidget(), '4');
        QVERIFY(b.record.digits.empty());
    }
};

QTEST_MAIN(tst_QuizFlow)
#include "tst_quiz_flow.moc"
