#pragma once

// The quiz board. Builds every control of the design, runs the load and
// unload handlers and wires the quiz's handlers to the controls. The rules
// themselves live in quiz/rules.h; the desktop's services come in through
// Platform so that tests can stand in for them.

#include "platform.h"
#include "questionsource.h"
#include "quizstate.h"
#include "rules.h"

#include <QElapsedTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <vector>

class ClickLabel;
class ImageControl;
class LineControl;
class PictureBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTimer;
class ScratchPad;
class ShapeControl;
class FixedOuterHeight;

class Form1 : public QWidget
{
    Q_OBJECT
public:
    // What kind of control each entry of the window's control walk is.
    enum class Kind { CommandButton, TextBox, Label, ComboBox, Image, PictureBox, Line, Shape, Timer };
    struct Control
    {
        QString name;
        Kind kind;
        QObject *object;
    };

    using SplashRunner = std::function<void()>;

    Form1(const Platform &platform, quiz::RandomSource &random, SplashRunner showSplash,
          QWidget *parent = nullptr);
    ~Form1() override;

    // The digits the board writes its numbers in, as the school teaches
    // them; Western unless set. Set it before load(), which fills the lists.
    void setDigitSet(quiz::DigitSet set);

    // A review test brings the pupil's due items back among its questions;
    // only the window title tells it from an ordinary one. It stays on for
    // the tests that follow.
    void setReviewMode(bool on);
    bool reviewMode() const { return m_reviewMode; }
    // The pupil's due items, most overdue first, once the record has worked
    // them out; until then, and with none, every question is drawn at random.
    void setDueItems(const std::vector<review::Item> &due);

    // The load handler: runs once, before the window is first shown.
    void load();

    // Every control in the window's creation order, which is also the order of
    // the walk that empties the text boxes.
    const std::vector<Control> &controls() const { return m_controls; }
    const QuizState &state() const { return m_state; }
    QTimer *countdownTimer() const { return m_timer1; }

    // The program's end asked for from outside the window (a signal, the
    // session, the display gone): the open test is ended as `how` says, and
    // then the board plays on, or the program ends as closing the window ends it.
    enum class AndThen { PlayOn, EndProgram };
    void endOpenTest(TestEnd how, AndThen then);
    // The caption gains the first name of the pupil playing on a shared
    // computer, so that a teacher walking by sees who plays.
    void setPupilName(const QString &firstName);
    static QString designTitle();

    // The notes page; fixed when the program is built.
    static QUrl notesUrl();

    // Design size of the client area before the load handler shortens it.
    static constexpr int kDesignClientWidthTwips = 14565;
    static constexpr int kDesignClientHeightTwips = 8655;
    static constexpr int kOuterHeightTwips = 8000;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    friend struct Form1TestAccess;

    // Building the design (form1_design.cpp).
    void createControls();
    void arrangeControls();
    void setTabOrderFromDesign();
    void connectHandlers();
    template <class T> T *add(T *object, const QString &name, Kind kind);
    void applyOuterHeight();

    // Private procedures of the board.
    void ClearBoard();
    void MakeOperands();
    bool pressEndsTest() const;
    void updateWindowTitle();
    void DrawAnswerLine();
    void PutDigit();

    // Handlers.
    void onNewQuestion();              // Com1
    void onSubmit();                   // Com2
    void onStart();                    // Comm1(0)
    void onTick();                     // Timer1
    void onOperationChosen();          // Co2
    void onQuestionCountChosen();      // Co3
    void onDigitKey(int digit, QPushButton *key);
    void onClearKey();                 // Command2
    void onAnswerBoxChanged(int index); // r1..r7, index 0..6
    void onNotesClicked();             // Label9

    // Shared steps of the end of a test.
    void layOutOperands();
    void hideFeedbackPictures();
    void showJudgement(bool right);
    void resetTest(bool enableStart);
    void farewell();
    bool askToRepeat(const QString &question);
    std::optional<bool> askToRepeatAndReset(const QString &question);
    void endProgram();
    std::function<void()> whileRunning(void (Form1::*handler)());
    void playCue(const char *literal, SoundPlayer::Mode mode = SoundPlayer::Mode::NoWait);
    std::string operationText() const;
    QString digits(std::int64_t value) const; // a number in the board's digits
    QString digits(const char *westernText) const;

    // What the progress record hears of a test.
    void recordTestStart();
    void recordTestEnd(TestEnd how, int questionsAsked);
    void recordJudgement(quiz::Operation op, const QString &answer, const quiz::Judgement &judgement);

    Platform m_platform;
    quiz::RandomSource &m_random;
    SplashRunner m_showSplash;
    QuizState m_state;
    quiz::DigitSet m_digitSet = quiz::DigitSet::Western;
    std::vector<Control> m_controls;
    bool m_shownOnce = false;
    bool m_ended = false;
    bool m_farewellPlaying = false;
    bool m_testOpen = false;      // a test has begun and not yet ended, for the record
    int m_judgements = 0;         // of the question on the board
    QElapsedTimer m_questionShown; // since the question was laid out
    bool m_reviewMode = false;
    QString m_pupilName; // shown after the title on a computer whose pupils share the account
    review::QuestionSource m_reviewSource{m_random}; // the one seam a review test draws through
    std::optional<review::ItemKey> m_reviewedItem;  // the item the question on the board reviews

    // Controls the handlers reach by name.
    QComboBox *Co1 = nullptr, *Co2 = nullptr, *Co3 = nullptr, *Co4 = nullptr, *co5 = nullptr;
    QPushButton *Com1 = nullptr, *Com2 = nullptr, *Comm1_0 = nullptr, *Command2 = nullptr,
                *Command3 = nullptr;
    std::array<QPushButton *, 10> m_digitKeys{}; // by digit
    std::array<QLineEdit *, 7> n_upper{};        // n1..n7
    std::array<QLineEdit *, 7> n_lower{};        // n11..n17
    std::array<QLineEdit *, 7> r{};              // r1..r7
    QLineEdit *qno = nullptr, *min = nullptr, *max = nullptr;
    ClickLabel *Label7 = nullptr, *Label8 = nullptr, *Label9 = nullptr, *Label10 = nullptr,
               *lx = nullptr, *ly = nullptr;
    ImageControl *Imy = nullptr, *Imn = nullptr, *Imhy = nullptr, *Imhn = nullptr;
    LineControl *L1_0 = nullptr, *L2 = nullptr, *L3 = nullptr;
    PictureBox *pic = nullptr, *pic2 = nullptr;
    std::array<ClickLabel *, 10> lon{};
    ImageControl *Image1 = nullptr, *Image2 = nullptr;
    QTimer *m_timer1 = nullptr;
    ScratchPad *m_pad = nullptr;
    FixedOuterHeight *m_outerHeight = nullptr; // title bar and borders included
};
