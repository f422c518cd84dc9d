// The board in the digits a school asks for in its settings: what a pupil
// sees after a question, a keypad press, a judged answer and a countdown
// tick, for each setting and a few desktop languages; and the setting read
// from the school's file, a misspelt value included.

#include "controls.h"
#include "fakes.h"
#include "systemsettings.h"

#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QtTest>

Q_DECLARE_METATYPE(quiz::DigitSet)

namespace {

const char *const kAddition = "الجمع";
const char *const kMultiplication = "الضرب";

// A loaded and shown board whose numbers are written in `set`, with fakes
// for the desktop.
struct DigitBoard : Board
{
    explicit DigitBoard(quiz::DigitSet set) : Board(false)
    {
        // The school's setting reaches the board before its lists are filled,
        // so this board is built again with it.
        form = std::make_unique<Form1>(platform(), random, [] {});
        form->setDigitSet(set);
        form->load();
        form->show();
        form->activateWindow();
        if (!QTest::qWaitForWindowActive(form.get()))
            qWarning("the board's window did not become active");
    }
};

// What a Western text looks like in the board's digits.
QString written(const QString &western, quiz::DigitSet set)
{
    return QString::fromStdString(quiz::inDigitSet(western.toStdString(), set));
}

void click(const Board &b, const char *name) { QTest::mouseClick(b.get(name), Qt::LeftButton); }

const char *keyFor(int digit)
{
    static const char *const keys[] = {"Command3", "Command4", "Command5", "Command9", "Command8",
                                       "Command7", "Command6", "C0", "Command11", "Command10"};
    return keys[digit];
}

QStringList items(const QComboBox *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->itemText(i);
    return out;
}

QStringList writtenAll(const QStringList &western, quiz::DigitSet set)
{
    QStringList out;
    for (const QString &text : western)
        out << written(text, set);
    return out;
}

// The rows from the top and the bottom of a box's dark pixels (its text).
struct Ink
{
    int top = -1;
    int bottom = -1;
};

Ink inkIn(const QImage &image, bool dark)
{
    Ink ink;
    // Two pixels in from every edge: a box's own frame is no text.
    for (int y = 2; y < image.height() - 2; ++y)
        for (int x = 2; x < image.width() - 2; ++x)
            if (dark ? qGray(image.pixel(x, y)) < 100 : qGray(image.pixel(x, y)) > 200) {
                if (ink.top < 0)
                    ink.top = y;
                ink.bottom = y;
            }
    return ink;
}

Ink inkOf(QWidget *box) { return inkIn(box->grab().toImage(), true); }

// The clock's seconds, white on the window's grey: the clock's frame right
// of the colon, in the board's pixels.
Ink secondsInk(const Board &b) { return inkIn(b.form->grab(QRect(850, 118, 83, 66)).toImage(), false); }

QString settingsFolder(const QTemporaryDir &dir) { return dir.filePath(QStringLiteral("etc")); }

// The school's settings file with `content`, none for a null one; the
// configuration folders point at it for the rest of the test.
QString schoolSettings(const QTemporaryDir &dir, const QByteArray &content)
{
    const QString folder = settingsFolder(dir) + QStringLiteral("/column-arithmetic-quiz");
    qputenv("XDG_CONFIG_DIRS", settingsFolder(dir).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("home")).toLocal8Bit());
    if (content.isNull())
        return {};
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/settings.conf"));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write the settings file");
    return file.fileName();
}

} // namespace

class tst_BoardDigits : public QObject
{
    Q_OBJECT
private slots:
    void settingAndLocale_data()
    {
        QTest::addColumn<QByteArray>("settings"); // null: no file
        QTest::addColumn<QString>("locale");
        QTest::addColumn<quiz::DigitSet>("expected");
        QTest::addColumn<QString>("warning"); // what stderr gets; the file's name is added

        const auto western = quiz::DigitSet::Western;
        const auto arabic = quiz::DigitSet::ArabicIndic;
        QTest::newRow("no file, ar_EG") << QByteArray() << "ar_EG" << western << "";
        QTest::newRow("no digits setting, ar_SA")
            << QByteArray("[record]\nenabled=true\n") << "ar_SA" << western << "";
        QTest::newRow("western, ar_EG") << QByteArray("[board]\ndigits=western\n") << "ar_EG" << western << "";
        QTest::newRow("arabic-indic, en_US")
            << QByteArray("[board]\ndigits=arabic-indic\n") << "en_US" << arabic << "";
        QTest::newRow("Arabic-Indic with blanks, ar_MA")
            << QByteArray("[board]\ndigits = Arabic-Indic \n") << "ar_MA" << arabic << "";
        QTest::newRow("locale, ar_EG") << QByteArray("[board]\ndigits=locale\n") << "ar_EG" << arabic << "";
        QTest::newRow("locale, ar_SA") << QByteArray("[board]\ndigits=locale\n") << "ar_SA" << arabic << "";
        QTest::newRow("locale, ar_IQ") << QByteArray("[board]\ndigits=locale\n") << "ar_IQ" << arabic << "";
        QTest::newRow("locale, fa_IR (Persian digits)")
            << QByteArray("[board]\ndigits=locale\n") << "fa_IR" << arabic << "";
        QTest::newRow("locale, ar_AE") << QByteArray("[board]\ndigits=locale\n") << "ar_AE" << western << "";
        QTest::newRow("locale, ar_MA") << QByteArray("[board]\ndigits=locale\n") << "ar_MA" << western << "";
        QTest::newRow("locale, ar_TN") << QByteArray("[board]\ndigits=locale\n") << "ar_TN" << western << "";
        QTest::newRow("locale, en_US") << QByteArray("[board]\ndigits=locale\n") << "en_US" << western << "";
        QTest::newRow("misspelt, ar_EG")
            << QByteArray("[board]\ndigits=arabic-indian\n") << "ar_EG" << western
            << ": [board] digits=\"arabic-indian\" is none of western, arabic-indic, locale; numbers are written in "
               "Western digits\n";
        QTest::newRow("empty value, ar_EG")
            << QByteArray("[board]\ndigits=\n") << "ar_EG" << western
            << ": [board] digits=\"\" is none of western, arabic-indic, locale; numbers are written in Western digits\n";
    }

    // The school's file, found where the program looks for it, read with the
    // desktop's language; one line on stderr for a value it cannot read.
    void settingAndLocale()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, locale);
        QFETCH(quiz::DigitSet, expected);
        QFETCH(QString, warning);
        const QTemporaryDir dir;
        const QString file = schoolSettings(dir, settings);
        QCOMPARE(record::systemSettingsFile(), file);
        QString errors;
        QTextStream err(&errors);
        QCOMPARE(record::digitSetFromFile(record::systemSettingsFile(), QLocale(locale), err), expected);
        QCOMPARE(errors, warning.isEmpty() ? QString() : file + warning);
    }

    void boardShowsTheSchoolsDigits_data()
    {
        QTest::addColumn<quiz::DigitSet>("set");
        QTest::newRow("Western") << quiz::DigitSet::Western;
        QTest::newRow("Arabic-Indic") << quiz::DigitSet::ArabicIndic;
    }

    // Start-up: the lists, the keypad, the counters and the clock.
    void boardShowsTheSchoolsDigits()
    {
        QFETCH(quiz::DigitSet, set);
        DigitBoard b(set);
        QCOMPARE(items(b.combo("Co1")), writtenAll({"1", "2", "3", "4", "5"}, set));
        QCOMPARE(items(b.combo("Co3")), writtenAll({"10", "20", "30", "40", "50"}, set));
        QCOMPARE(items(b.combo("Co4")), writtenAll({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, set));
        b.choose("Co2", kMultiplication);
        QCOMPARE(items(b.combo("co5")), writtenAll({"1", "2"}, set));
        QCOMPARE(b.combo("co5")->currentText(), written("1", set));
        for (int digit = 0; digit < 10; ++digit)
            QCOMPARE(b.get<QPushButton>(keyFor(digit))->text(), written(QString::number(digit), set));
        QCOMPARE(b.get<QPushButton>("Command2")->text(), QStringLiteral("مسح"));
        QCOMPARE(b.text("qno"), written("0", set));
        QCOMPARE(b.text("min"), written("0", set));
        QCOMPARE(b.text("max"), written("10", set));
        QCOMPARE(b.get<ClickLabel>("Label7")->text(), written("00", set));
        QCOMPARE(b.get<ClickLabel>("Label8")->text(), written("00", set));
    }

    void aQuestionInTheSchoolsDigits_data() { boardShowsTheSchoolsDigits_data(); }

    // A question, the keypad, a wrong and a right answer, the count read
    // back from the lists.
    void aQuestionInTheSchoolsDigits()
    {
        QFETCH(quiz::DigitSet, set);
        DigitBoard b(set);
        b.choose("Co2", kAddition);
        b.choose("Co1", written("3", set));
        b.random.queueDraw(305, 47, 900);
        click(b, "Com1");
        QCOMPARE(b.text("n1"), written("5", set));
        QCOMPARE(b.text("n2"), written("0", set));
        QCOMPARE(b.text("n3"), written("3", set));
        QCOMPARE(b.text("n11"), written("7", set));
        QCOMPARE(b.text("n12"), written("4", set));
        QVERIFY(b.text("n4").isEmpty() && b.text("n13").isEmpty());
        QCOMPARE(b.text("qno"), written("1", set));

        // 305 + 47 = 352; first 353, judged wrong.
        for (int digit : {3, 5, 3})
            click(b, keyFor(digit));
        QCOMPARE(b.text("r1"), written("3", set));
        QCOMPARE(b.text("r2"), written("5", set));
        QCOMPARE(b.text("r3"), written("3", set));
        click(b, "Com2");
        QVERIFY(b.shown("Imn"));
        QCOMPARE(b.text("min"), written("0", set));
        for (int i = 0; i < 3; ++i)
            click(b, "Command2");
        for (int digit : {2, 5, 3})
            click(b, keyFor(digit));
        click(b, "Com2");
        QVERIFY(b.shown("Imy"));
        QCOMPARE(b.text("min"), written("1", set));
        QCOMPARE(b.record.judged.size(), size_t(2));
        QCOMPARE(b.record.judged.back().answerText, written("352", set)); // kept as shown
        QCOMPARE(b.record.judged.back().answerValue, std::optional<double>(352.0));
        QCOMPARE(b.record.starts.size(), size_t(1));
        QCOMPARE(b.record.starts.front().digits1, 3);
        QCOMPARE(b.record.starts.front().questionCount, 10);
    }

    void aKeyTypedStaysAsTyped_data()
    {
        QTest::addColumn<quiz::DigitSet>("set");
        QTest::addColumn<QString>("typed"); // into r1, then r2
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<bool>("right");
        const auto arabic = quiz::DigitSet::ArabicIndic;
        QTest::newRow("Western keys on an Arabic-Indic board") << arabic << "75" << QStringList{"7", "5"} << true;
        QTest::newRow("Persian keys") << arabic << "۷۵" << QStringList{"۷", "۵"} << true;
        QTest::newRow("Arabic-Indic keys on a Western board")
            << quiz::DigitSet::Western << "٧٥" << QStringList{"٧", "٥"} << true;
        QTest::newRow("wrong Persian answer") << arabic << "۷۶" << QStringList{"۷", "۶"} << false;
    }

    // Keys typed on the keyboard are kept as typed and judged in either set;
    // the pupil types the units first, into r1.
    void aKeyTypedStaysAsTyped()
    {
        QFETCH(quiz::DigitSet, set);
        QFETCH(QString, typed);
        QFETCH(QStringList, boxes);
        QFETCH(bool, right);
        DigitBoard b(set);
        b.choose("Co2", kAddition);
        b.choose("Co1", written("2", set));
        b.random.queueDraw(50, 7, 90); // 50 + 7 = 57
        click(b, "Com1");
        b.get("r1")->setFocus();
        for (const QChar c : typed) {
            // A key of an Arabic or Persian keyboard layout: QTest's own key
            // names stop at ASCII.
            QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(c),
                                Qt::NoModifier);
        }
        QCOMPARE(b.text("r1"), boxes[0]);
        QCOMPARE(b.text("r2"), boxes[1]);
        click(b, "Com2");
        QCOMPARE(b.shown("Imy"), right);
        QCOMPARE(b.shown("Imn"), !right);
    }

    void countdownInTheSchoolsDigits_data()
    {
        QTest::addColumn<quiz::DigitSet>("set");
        QTest::addColumn<QString>("minutes");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<QString>("shownMinutes");
        QTest::addColumn<QString>("shownSeconds");
        const auto western = quiz::DigitSet::Western;
        const auto arabic = quiz::DigitSet::ArabicIndic;
        QTest::newRow("Western, 1 minute, first tick") << western << "1" << 1 << "00" << "59";
        QTest::newRow("Arabic-Indic, 1 minute, first tick") << arabic << "1" << 1 << "00" << "59";
        QTest::newRow("Arabic-Indic, 10 minutes, first tick") << arabic << "10" << 1 << "09" << "59";
        QTest::newRow("Arabic-Indic, 10 minutes, 9:00 left") << arabic << "10" << 60 << "09" << "00";
        QTest::newRow("Arabic-Indic, 2 minutes, 1:05 left") << arabic << "2" << 55 << "01" << "05";
    }

    // The minutes chosen in the list read back, the clock with its leading zero.
    void countdownInTheSchoolsDigits()
    {
        QFETCH(quiz::DigitSet, set);
        QFETCH(QString, minutes);
        QFETCH(int, ticks);
        QFETCH(QString, shownMinutes);
        QFETCH(QString, shownSeconds);
        DigitBoard b(set);
        b.choose("Co4", written(minutes, set));
        click(b, "Comm1(0)");
        QVERIFY(b.form->countdownTimer()->isActive());
        QCOMPARE(b.state().ttt, minutes.toInt() * 60000);
        for (int i = 0; i < ticks; ++i)
            b.tick();
        QCOMPARE(b.get<ClickLabel>("Label7")->text(), written(shownMinutes, set));
        QCOMPARE(b.get<ClickLabel>("Label8")->text(), written(shownSeconds, set));
        QCOMPARE(b.record.starts.front().minutes, std::optional<int>(minutes.toInt()));
    }

    // The Arabic-Indic digits stand on the line the Western ones stand on, in
    // the operand and answer boxes, the displays and the clock, whole and
    // neither lifted nor lowered by the taller face that draws them.
    void digitsStandWhereWesternOnesStand()
    {
        Ink ink[2][6];
        for (const quiz::DigitSet set : {quiz::DigitSet::Western, quiz::DigitSet::ArabicIndic}) {
            DigitBoard b(set);
            b.choose("Co2", kAddition);
            b.choose("Co1", written("1", set));
            b.random.queueDraw(7, 3, 9);
            click(b, "Com1");
            click(b, keyFor(2));
            int i = 0;
            for (const char *box : {"n1", "n11", "r1", "qno", "max"})
                ink[int(set)][i++] = inkOf(b.get(box));
            b.choose("Co4", written("2", set));
            click(b, "Comm1(0)");
            b.tick(); // 01:59
            ink[int(set)][i] = secondsInk(b);
        }
        for (int i = 0; i < 6; ++i) {
            const Ink western = ink[0][i];
            const Ink arabic = ink[1][i];
            QVERIFY2(western.top > 0 && arabic.top > 0, "every box shows its digit");
            QVERIFY2(qAbs(arabic.bottom - western.bottom) <= 2,
                     qPrintable(QStringLiteral("box %1: bottom %2, Western %3").arg(i).arg(arabic.bottom).arg(western.bottom)));
            QVERIFY2(arabic.top >= western.top - 2,
                     qPrintable(QStringLiteral("box %1: top %2, Western %3").arg(i).arg(arabic.top).arg(western.top)));
        }
    }

    // The number of questions read back from `max`: the right answer that
    // makes the score equal to it ends the test, and the resets write the
    // school's digits.
    void fullScoreEndsTheTestInArabicIndicDigits()
    {
        const auto set = quiz::DigitSet::ArabicIndic;
        DigitBoard b(set);
        b.choose("Co2", kMultiplication);
        b.choose("Co1", written("1", set));
        b.choose("co5", written("1", set));
        b.random.values = {(7 - 0.5) / 9, (3 - 0.5) / 9}; // 7 x 3
        click(b, "Com1");
        QCOMPARE(b.text("n1"), written("7", set));
        QCOMPARE(b.text("n11"), written("3", set));
        b.state().score = 9;
        b.prompter.answers = {true};
        for (int digit : {1, 2})
            click(b, keyFor(digit));
        click(b, "Com2");
        QCOMPARE(b.prompter.prompts.size(), size_t(1));
        QCOMPARE(b.text("min"), written("0", set));
        QCOMPARE(b.text("qno"), written("0", set));
        QCOMPARE(b.text("max"), written("10", set));
        QCOMPARE(b.get<ClickLabel>("Label7")->text(), written("00", set));
    }
};

QTEST_MAIN(tst_BoardDigits)
#include "tst_board_digits.moc"
