// A window closed at an awkward moment: by the window system rather than by a
// button, while the countdown runs or the farewell plays, and a prompt closed
// instead of answered.

#include "qtplatform.h"
#include "fakes.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <QtTest>

namespace {

const QString kPromptTitle = QStringLiteral("Narvo Kelim's Math");

// Ways to be rid of a yes/no prompt.
enum class Dismissal { CloseWindow, Escape, NoButton, YesButton };

// Closes a window as the window manager's close button does: through the
// window system, so that the toolkit treats it as the user's own request.
void closeLikeTheWindowManager(QWidget *widget)
{
    QVERIFY(widget->windowHandle());
    widget->windowHandle()->close();
}

// Deals with the next modal message box as soon as it is on screen, from
// inside its own event loop, and notes what it was asked.
class PromptDismisser
{
public:
    explicit PromptDismisser(Dismissal how)
    {
        m_poll.setInterval(10);
        QObject::connect(&m_poll, &QTimer::timeout, &m_poll, [this, how] { dismissShownPrompt(how); });
        m_poll.start();
    }
    int dismissed() const { return m_dismissed; }
    QString lastTitle() const { return m_lastTitle; }

private:
    void dismissShownPrompt(Dismissal how)
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        ++m_dismissed;
        m_lastTitle = box->windowTitle();
        switch (how) {
        case Dismissal::CloseWindow:
            closeLikeTheWindowManager(box);
            break;
        case Dismissal::Escape:
            QTest::keyClick(box, Qt::Key_Escape);
            break;
        case Dismissal::NoButton:
            box->button(QMessageBox::No)->click();
            break;
        case Dismissal::YesButton:
            box->button(QMessageBox::Yes)->click();
            break;
        }
    }

    QTimer m_poll;
    int m_dismissed = 0;
    QString m_lastTitle;
};

// Records the cues; a waiting cue can run something while it "plays".
struct SoundWithHook final : SoundPlayer
{
    FakeSound record;
    std::function<void()> whileWaiting;
    void play(const QString &literal, Mode mode) override
    {
        record.play(literal, mode);
        if (mode == Mode::Wait && whileWaiting)
            whileWaiting();
    }
};

// A loaded, shown board whose prompts are either scripted or real message boxes.
struct FaultBoard
{
    SoundWithHook sound;
    FakePrompter scriptedPrompts; // answers "no" unless told otherwise
    MessageBoxPrompter realPrompts;
    FakePages pages;
    FakeExit exit;
    NoRecord record;
    ScriptedRandom random;
    std::unique_ptr<Form1> form;

    explicit FaultBoard(bool withRealPrompts)
    {
        installFontSubstitutions();
        Prompter &prompter = withRealPrompts ? static_cast<Prompter &>(realPrompts) : scriptedPrompts;
        form = std::make_unique<Form1>(Platform{sound, prompter, pages, exit, record}, random, [] {});
        form->load();
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get()))
            qWarning("the board's window was not exposed");
    }
    QWidget *get(const char *name) const { return form->findChild<QWidget *>(QString::fromLatin1(name)); }
    void click(const char *name) const { QTest::mouseClick(get(name), Qt::LeftButton); }
    void chooseMinutes(const QString &minutes) const
    {
        auto *list = form->findChild<QComboBox *>(QStringLiteral("Co4"));
        list->setCurrentIndex(list->findText(minutes));
    }
    // One question and ten more presses of the new-question button: the last
    // one is past the tenth question and ends the test.
    void runTestToItsEndByCount() const
    {
        for (int press = 0; press < 11; ++press)
            click("Com1");
    }
    void runCountdownToZero()
    {
        chooseMinutes(QStringLiteral("1"));
        click("Comm1(0)");
        for (int second = 0; second < 60; ++second)
            Form1TestAccess::tick(*form);
    }
    QStringList lastCues(int count) const { return sound.record.literals().mid(sound.record.literals().size() - count); }
};

} // namespace

Q_DECLARE_METATYPE(Dismissal)

class tst_Faults : public QObject
{
    Q_OBJECT
private slots:
    void closingAPromptAnswersNo_data()
    {
        QTest::addColumn<Dismissal>("how");
        QTest::addColumn<bool>("answer");
        QTest::newRow("window closed") << Dismissal::CloseWindow << false;
        QTest::newRow("escape") << Dismissal::Escape << false;
        QTest::newRow("no button") << Dismissal::NoButton << false;
        QTest::newRow("yes button") << Dismissal::YesButton << true;
    }

    void closingAPromptAnswersNo()
    {
        QFETCH(Dismissal, how);
        QFETCH(bool, answer);
        QWidget owner;
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        PromptDismisser dismisser(how);
        MessageBoxPrompter prompter;
        QCOMPARE(prompter.askYesNo(&owner, QStringLiteral("انتهاء الاختبار هل تريد الاعاده?"), kPromptTitle),
                 answer);
        QCOMPARE(dismisser.dismissed(), 1);
        QCOMPARE(dismisser.lastTitle(), kPromptTitle);
        QVERIFY(!QApplication::activeModalWidget());
    }

    // The end-of-test prompt shut by its window's close button is a "no": the
    // farewell plays and the program ends, by count as by time.
    void closedEndOfTestPromptBidsFarewell_data()
    {
        QTest::addColumn<bool>("byTime");
        QTest::newRow("end by count") << false;
        QTest::newRow("end by time") << true;
    }

    void closedEndOfTestPromptBidsFarewell()
    {
        QFETCH(bool, byTime);
        FaultBoard b(true);
        PromptDismisser dismisser(Dismissal::CloseWindow);
        if (byTime)
            b.runCountdownToZero();
        else
            b.runTestToItsEndByCount();
        QCOMPARE(dismisser.dismissed(), 1);
        QCOMPARE(b.lastCues(2), QStringList({"\\bye", "\\goodbye"}));
        QCOMPARE(int(b.sound.record.cues.back().mode), int(SoundPlayer::Mode::NoWait));
        QCOMPARE(int(b.sound.record.cues.rbegin()[1].mode), int(SoundPlayer::Mode::Wait));
        QCOMPARE(b.exit.calls, 1);
        QVERIFY(!b.form->countdownTimer()->isActive());
    }

    // Closing the board by the window system ends the program once, asks
    // nothing and leaves no countdown behind, whatever is going on.
    void closingTheBoardEndsTheProgramOnce_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::newRow("idle") << "idle";
        QTest::newRow("question on the board") << "question";
        QTest::newRow("countdown running") << "countdown";
        QTest::newRow("farewell playing") << "farewell";
    }

    void closingTheBoardEndsTheProgramOnce()
    {
        QFETCH(QString, moment);
        FaultBoard b(false);
        if (moment == u"question") {
            b.click("Com1");
        } else if (moment == u"countdown") {
            b.chooseMinutes(QStringLiteral("2"));
            b.click("Comm1(0)");
            Form1TestAccess::tick(*b.form);
            QVERIFY(b.form->countdownTimer()->isActive());
        }
        if (moment == u"farewell") {
            // The window holds still while "bye" sounds; the close is carried
            // out when the farewell ends, which it does once.
            int exitsWhileWaiting = -1;
            b.sound.whileWaiting = [&b, &exitsWhileWaiting] {
                closeLikeTheWindowManager(b.form.get());
                exitsWhileWaiting = b.exit.calls;
            };
            b.runTestToItsEndByCount(); // the scripted prompt answers "no"
            QCOMPARE(exitsWhileWaiting, 0);
            QCOMPARE(b.scriptedPrompts.prompts.size(), size_t(1));
            QCOMPARE(b.lastCues(2), QStringList({"\\bye", "\\goodbye"}));
        } else {
            closeLikeTheWindowManager(b.form.get());
            QVERIFY(b.scriptedPrompts.prompts.empty());
            QVERIFY(!b.sound.record.literals().contains(QStringLiteral("\\bye")));
        }
        QCOMPARE(b.exit.calls, 1);
        if (moment != u"farewell")
            QVERIFY(!b.form->isVisible());
        QVERIFY(!b.form->countdownTimer()->isActive());
    }

    // A timed test ended early by count, its question left open: the real box
    // holds the countdown, so the time running out behind it never stacks a
    // second question on it, and "no" bids one farewell.
    void questionLeftOpenHoldsTheCountdown()
    {
        FaultBoard b(true);
        b.chooseMinutes(QStringLiteral("1"));
        b.click("Comm1(0)");
        QTimer *countdown = b.form->countdownTimer();
        countdown->setInterval(5);
        Form1TestAccess::state(*b.form).ttt = 100; // twenty quick ticks to zero

        int mostQuestionsOpen = 0;
        QElapsedTimer open;
        open.start();
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
            mostQuestionsOpen = std::max(mostQuestionsOpen, openQuestions());
            if (open.elapsed() < 400)
                return; // long past the countdown's zero
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                box->button(QMessageBox::No)->click();
        });
        watch.start();
        b.runTestToItsEndByCount();

        QCOMPARE(mostQuestionsOpen, 1);
        QCOMPARE(b.sound.record.literals().count(QStringLiteral("\\bye")), 1);
        QCOMPARE(b.lastCues(2), QStringList({"\\bye", "\\goodbye"}));
        QVERIFY(!b.sound.record.literals().contains(QStringLiteral("\\fin.wav")));
        QCOMPARE(b.exit.calls, 1);
        QVERIFY(!countdown->isActive());
    }

private:
    static int openQuestions()
    {
        int count = 0;
        for (QWidget *window : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox *>(window) && window->isVisible() && window->windowTitle() == kPromptTitle)
                ++count;
        return count;
    }
};

QTEST_MAIN(tst_Faults)
#include "tst_faults.moc"
