// How long the board takes to answer a pupil: one keypad press, a new
// question, a judged answer (also with the progress record on), one dot on the
// scratch pad, one second of the countdown and the first opening of a list
// (which builds the open list), each with the repaint it causes. Figures only;
// run by bench/run.sh.

#include "fakes.h"
#include "progressrecord.h"
#include "soundplayer.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QtTest>

#include <array>

namespace {

constexpr int kDigitRange = 900; // three-digit operands

void click(const Board &b, const char *name) { QTest::mouseClick(b.get(name), Qt::LeftButton); }

// Delivers what the handler left behind, repaints included.
void settle() { QCoreApplication::processEvents(); }

void askQuestion(Board &b, int a, int bValue)
{
    b.choose("Co1", QStringLiteral("3"));
    b.random.queueDraw(a, bValue, kDigitRange);
    click(b, "Com1");
    settle();
}

// Counts the paints a widget gets and keeps the last painted area.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget *w) { w->installEventFilter(this); }
    int paints = 0;
    QRect lastArea;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            lastArea = static_cast<QPaintEvent *>(event)->rect();
        }
        return false;
    }
};

void dragTo(QWidget *box, QPoint at)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(box->mapToGlobal(at)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(box, &move);
}

} // namespace

class bench_Handlers : public QObject
{
    Q_OBJECT
private slots:
    void keypadPress()
    {
        Board b;
        askQuestion(b, 123, 45);
        auto *units = b.get<QLineEdit>("r1");
        PaintWatch watch(units);
        QBENCHMARK {
            {
                const QSignalBlocker quiet(units); // undoes the last press unseen
                units->clear();
            }
            b.sound.clear();
            click(b, "Command4"); // the key of 1
            settle();
        }
        QCOMPARE(units->text(), QStringLiteral("1"));
        QVERIFY(watch.paints > 0);
    }

    // The same press as the program makes it: each press plays its click
    // twice through the real player, whose every play looks at the cue's file
    // in case a school replaced it.
    void keypadPressWithSound()
    {
        QtSoundPlayer player(QStringLiteral(QUIZ_PROGRAM_DIR));
        FakePrompter prompter;
        FakePages pages;
        FakeExit exit;
        NoRecord record;
        ScriptedRandom random;
        installFontSubstitutions();
        Form1 form(Platform{player, prompter, pages, exit, record}, random, {});
        form.load();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        settle(); // the cues are read once the window is up
        auto *digits = form.findChild<QComboBox *>(QStringLiteral("Co1"));
        digits->setCurrentIndex(digits->findText(QStringLiteral("3")));
        emit digits->activated(digits->currentIndex());
        random.queueDraw(123, 45, kDigitRange);
        QTest::mouseClick(form.findChild<QWidget *>(QStringLiteral("Com1")), Qt::LeftButton);
        settle();
        auto *units = form.findChild<QLineEdit *>(QStringLiteral("r1"));
        auto *key = form.findChild<QWidget *>(QStringLiteral("Command4"));
        const int loaded = player.effectsLoaded();
        QBENCHMARK {
            {
                const QSignalBlocker quiet(units);
                units->clear();
            }
            QTest::mouseClick(key, Qt::LeftButton);
            settle();
        }
        QCOMPARE(units->text(), QStringLiteral("1"));
        QCOMPARE(player.effectsLoaded(), loaded); // played from memory
    }

    void newQuestion()
    {
        Board b;
        b.choose("Co1", QStringLiteral("3"));
        QBENCHMARK {
            b.state().theno = 1; // never the end of the test
            b.random.queueDraw(123, 45, kDigitRange);
            b.sound.clear();
            click(b, "Com1");
            settle();
        }
        QCOMPARE(b.text("n1"), QStringLiteral("3"));
        QCOMPARE(b.text("n11"), QStringLiteral("5"));
    }

    void judgedAnswer_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("right");
        QTest::newRow("right") << 168 << true;
        QTest::newRow("wrong") << 169 << false;
    }

    void judgedAnswer()
    {
        QFETCH(int, answer);
        QFETCH(bool, right);
        Board b;
        askQuestion(b, 123, 45);
        const QString digits = QString::number(answer);
        for (int i = 0; i < digits.size(); ++i) // units first, into r1, r2, r3
            b.get<QLineEdit>(qPrintable(QStringLiteral("r%1").arg(i + 1)))->setText(digits.at(digits.size() - 1 - i));
        // A judgement follows a question, which took the last one's pictures away.
        const std::array<QWidget *, 4> pictures{b.get("Imy"), b.get("Imn"), b.get("Imhy"), b.get("Imhn")};
        QBENCHMARK {
            for (QWidget *p : pictures)
                p->hide();
            b.state().ok = 0;    // judge again
            b.state().score = 0; // never the end of the test
            b.sound.clear();
            click(b, "Com2");
            settle();
        }
        QCOMPARE(b.get("Imy")->isVisible(), right);
        QCOMPARE(b.get("Imn")->isVisible(), !right);
    }

    // The judgement as the program makes it with the record on: the handler
    // hands the answer over; the record's thread commits it meanwhile.
    void judgedAnswerRecorded()
    {
        QTemporaryDir folder;
        ProgressRecordOptions where;
        where.path = folder.filePath(QStringLiteral("record.sqlite"));
        ProgressRecord record(where);
        Board b(true, &record);
        askQuestion(b, 123, 45); // the test begins: the record opens its file
        for (const char *box : {"r1", "r2", "r3"})
            b.get<QLineEdit>(box)->setText(QStringLiteral("1"));
        const quint64 before = record.committedSubmissions();
        QBENCHMARK {
            b.state().ok = 0;    // judge again
            b.state().score = 0; // never the end of the test
            click(b, "Com2");
            settle();
        }
        QVERIFY(record.finish(std::chrono::seconds(30)));
        QVERIFY(record.committedSubmissions() > before);
    }

    void scratchPadDot()
    {
        Board b;
        QTest::mouseClick(b.get("Label10"), Qt::LeftButton); // opens the pad
        settle();
        QWidget *pad = b.get("pic");
        QVERIFY(pad->isVisible());
        PaintWatch watch(pad);
        int step = 0;
        QBENCHMARK {
            step = (step + 1) % 200;
            dragTo(pad, QPoint(100 + step, 100 + step / 2));
            settle();
        }
        QVERIFY(watch.paints > 0);
        // Only the dot's surroundings are repainted, not the whole pad.
        QVERIFY2(watch.lastArea.width() < pad->width() / 4, qPrintable(QStringLiteral("painted %1x%2")
                     .arg(watch.lastArea.width()).arg(watch.lastArea.height())));
    }

    void countdownSecond()
    {
        Board b;
        b.state().ttt = 10 * 60000;
        PaintWatch watch(b.get("Label8"));
        QBENCHMARK {
            if (b.state().ttt < 2000)
                b.state().ttt = 10 * 60000; // never the end of the countdown
            b.tick(); // the clock shows another second each time
            settle();
        }
        QVERIFY(watch.paints > 0);
    }

    // A list's first opening builds its open list; a fresh board each round.
    void firstListOpening()
    {
        Board b;
        auto *list = b.get<QComboBox>("Co2");
        QElapsedTimer timer; // one opening is below QBENCHMARK's millisecond
        timer.start();
        list->showPopup();
        settle();
        QTest::setBenchmarkResult(timer.nsecsElapsed() / 1e6, QTest::WalltimeMilliseconds);
        QVERIFY(list->view()->isVisible());
        list->hidePopup();
    }

    // One play of the click through the real player, as a press starts it.
    void soundCuePlay()
    {
        QtSoundPlayer player(QStringLiteral(QUIZ_PROGRAM_DIR));
        player.prepare();
        const int loaded = player.effectsLoaded();
        QBENCHMARK {
            player.play(QStringLiteral("\\klk.wav"), SoundPlayer::Mode::NoWait);
            settle(); // each play in a turn of its own, as presses come
        }
        QCOMPARE(player.effectsLoaded(), loaded); // played from memory
    }
};

QTEST_MAIN(bench_Handlers)
#include "bench_handlers.moc"
