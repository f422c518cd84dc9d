#include "form1.h"

#include "accessibility.h"
#include "fixedouterheight.h"
#include "controls.h"
#include "rules.h"
#include "picturebox.h"
#include "scratchpad.h"
#include "twips.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <optional>

#ifndef QUIZ_NOTES_HOST
#define QUIZ_NOTES_HOST "www.example.org"
#endif

namespace {

const QString kPromptTitle = QStringLiteral("Narvo Kelim's Math");
const QString kWarningTitle = QStringLiteral("Narvo kelim's Math");

QString qs(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

// The first Unicode code point of a text, never half of a surrogate pair.
QString firstCodePoint(const QString &text)
{
    if (text.size() >= 2 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate())
        return text.left(2);
    return text.left(1);
}

bool longerThanOneCodePoint(const QString &text) { return text.size() > firstCodePoint(text).size(); }

// Qt 6.4 centres a line edit's text by the height of its line, the faces it
// falls back to included, but keeps the baseline by the box's own font: the
// tall Naskh face that draws Arabic-Indic digits lifts them well above the
// line Western digits stand on. A bottom margin of minus the difference puts
// them back on it, without clipping them at the top.
void keepBaselineAcrossFaces(QLineEdit *box)
{
    QTextLayout layout(box->text(), box->font(), box);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    const int extra = line.isValid() ? qRound(line.height()) - box->fontMetrics().height() : 0;
    box->setTextMargins(0, 0, 0, -std::max(0, extra));
}

// The same for the clock's labels, which grow to that taller line and centre
// their caption in it: the label goes up by the extra ascent, so that its
// caption stands on the line Western digits stand on. The lift is kept on the
// label, so that each new caption starts from the designed place.
void setCaptionOnItsBaseline(ClickLabel *label, const QString &caption)
{
    static const char *const kLift = "baselineLift";
    QTextLayout layout(caption, label->font(), label);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    const int lift = std::max(0, line.isValid() ? qRound(line.ascent()) - label->fontMetrics().ascent() : 0);
    const int designedTop = label->y() + label->property(kLift).toInt();
    label->setCaption(caption);
    label->move(label->x(), designedTop - lift);
    label->setProperty(kLift, lift);
}

} // namespace

Form1::Form1(const Platform &platform, quiz::RandomSource &random, SplashRunner showSplash,
             QWidget *parent)
    : QWidget(parent), m_platform(platform), m_random(random), m_showSplash(std::move(showSplash))
{
    createControls();
    arrangeControls();
    setTabOrderFromDesign();
    nameControlsForScreenReaders(*this);
    connectHandlers();
    setFixedSize(twips::toPixels(kDesignClientWidthTwips), twips::toPixels(kDesignClientHeightTwips));
}

Form1::~Form1() = default;

void Form1::setDigitSet(quiz::DigitSet set)
{
    m_digitSet = set;
    for (int digit = 0; digit < 10; ++digit)
        m_digitKeys[static_cast<size_t>(digit)]->setText(digits(digit));
    if (set == quiz::DigitSet::Western)
        return;
    std::vector<QLineEdit *> boxes{qno, min, max};
    for (const auto &row : {n_upper, n_lower, r})
        boxes.insert(boxes.end(), row.begin(), row.end());
    for (QLineEdit *box : boxes) {
        connect(box, &QLineEdit::textChanged, box, [box] { keepBaselineAcrossFaces(box); });
        keepBaselineAcrossFaces(box);
    }
}

QString Form1::digits(std::int64_t value) const { return qs(quiz::digitText(value, m_digitSet)); }

QString Form1::digits(const char *westernText) const { return qs(quiz::inDigitSet(westernText, m_digitSet)); }

QUrl Form1::notesUrl()
{
    return QUrl(QStringLiteral("http://" QUIZ_NOTES_HOST "/vb/showthread.php?t=1734"));
}

void Form1::connectHandlers()
{
    connect(Com1, &QPushButton::clicked, this, whileRunning(&Form1::onNewQuestion));
    connect(Com2, &QPushButton::clicked, this, whileRunning(&Form1::onSubmit));
    connect(Comm1_0, &QPushButton::clicked, this, whileRunning(&Form1::onStart));
    connect(Command2, &QPushButton::clicked, this, whileRunning(&Form1::onClearKey));
    connect(m_timer1, &QTimer::timeout, this, whileRunning(&Form1::onTick));
    // A pupil's pick runs the handler every time, even of the item already shown.
    connect(Co2, &QComboBox::activated, this, whileRunning(&Form1::onOperationChosen));
    connect(Co3, &QComboBox::activated, this, whileRunning(&Form1::onQuestionCountChosen));
    for (int digit = 0; digit < 10; ++digit) {
        QPushButton *key = m_digitKeys[static_cast<size_t>(digit)];
        connect(key, &QPushButton::clicked, this, [this, digit, key] {
            if (!m_ended)
                onDigitKey(digit, key);
        });
    }
    for (int i = 0; i < 7; ++i) {
        connect(r[static_cast<size_t>(i)], &QLineEdit::textChanged, this, [this, i] {
            if (!m_ended)
                onAnswerBoxChanged(i);
        });
    }
    connect(Label9, &ClickLabel::clicked, this, whileRunning(&Form1::onNotesClicked));

    ScratchPad::Controls pad;
    pad.pic = pic;
    pad.pic2 = pic2;
    pad.lon = lon;
    pad.image1 = Image1;
    pad.image2 = Image2;
    pad.label10 = Label10;
    m_pad = new ScratchPad(pad, this);
}

// --- Start-up and shutdown -------------------------------------------------

void Form1::load()
{
    hideFeedbackPictures();
    m_timer1->stop();
    if (m_showSplash)
        m_showSplash(); // modal: returns once the splash has closed
    m_timer1->setInterval(1000);

    for (const char *item : {"1", "2", "3", "4", "5"})
        Co1->addItem(digits(item));
    for (std::string_view name : {quiz::kAdditionName, quiz::kSubtractionName, quiz::kMultiplicationName,
                                  quiz::kDivisionName})
        Co2->addItem(qs(name));
    for (const char *item : {"10", "20", "30", "40", "50"})
        Co3->addItem(digits(item));
    for (int minutes = 1; minutes <= 10; ++minutes)
        Co4->addItem(digits(minutes));
    for (const char *item : {"1", "2"})
        co5->addItem(digits(item));
    // A filled list shows nothing until an item is chosen.
    for (QComboBox *list : {Co1, Co2, Co3, Co4, co5})
        list->setCurrentIndex(-1);

    L2->hide();
    L3->hide();
    L1_0->hide();

    // Selections made here run the same effects as a pupil's pick.
    Co1->setCurrentIndex(0);
    Co2->setCurrentIndex(0);
    onOperationChosen();
    Co3->setCurrentIndex(0);
    onQuestionCountChosen();

    applyOuterHeight();
    L2->hide();
    L3->hide();
    setCaptionOnItsBaseline(Label7, digits("00"));
    setCaptionOnItsBaseline(Label8, digits("00"));
    max->setText(digits("10"));
    min->setText(digits("0"));
    m_state.score = 0;
    qno->setText(digits("0"));

    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    Co1->setFocus();
}

// The window's outer height, title bar and borders included, is fixed in the
// design; the client area is what is left once the frame is known. The
// window manager is asked for its frame before the window is mapped, and a
// frame it tells later, or changes, is applied when it comes.
void Form1::applyOuterHeight()
{
    if (!m_outerHeight)
        m_outerHeight = new FixedOuterHeight(this, twips::toPixels(kOuterHeightTwips));
    m_outerHeight->apply();
}

void Form1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    applyOuterHeight(); // before mapping, so that the window shows at its final height
    if (std::exchange(m_shownOnce, true))
        return;
    QTimer::singleShot(0, this, [this] {
        applyOuterHeight(); // window managers that tell the frame only by framing the window
        m_platform.sound.prepare();
    });
}

// A handler that runs only while the program has not ended: once the farewell
// is over, no event still queued or delivered by a loop further down the
// stack reaches the board.
std::function<void()> Form1::whileRunning(void (Form1::*handler)())
{
    return [this, handler] {
        if (!m_ended)
            (this->*handler)();
    };
}

void Form1::closeEvent(QCloseEvent *event)
{
    // The farewell holds the window until "bye" has sounded; a close asked
    // for meanwhile is carried out by the farewell's own end.
    if (m_farewellPlaying) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
    endOpenTest(TestEnd::WindowClosed, AndThen::EndProgram);
}

void Form1::endOpenTest(TestEnd how, AndThen then)
{
    recordTestEnd(how, m_state.theno);
    // Once the farewell plays, no test is open and it ends the program itself.
    if (then == AndThen::EndProgram && !m_farewellPlaying)
        endProgram();
}

// The one way the board ends the program. The exit returns here with every
// event loop told to end; the board stays ended, and every handler further
// down the stack returns as soon as it gets control back.
void Form1::endProgram()
{
    if (std::exchange(m_ended, true))
        return;
    m_timer1->stop();
    m_platform.exit.exitNow();
}

void Form1::playCue(const char *literal, SoundPlayer::Mode mode)
{
    m_platform.sound.play(QString::fromLatin1(literal), mode);
}

// The end-of-test question; anything but "yes" counts as "no". The countdown
// stops while it is open: either answer stops it anyway, and a tick behind the
// box would open the time-up question on top of this one.
bool Form1::askToRepeat(const QString &question)
{
    m_timer1->stop();
    return m_platform.prompter.askYesNo(this, question, kPromptTitle);
}

std::string Form1::operationText() const { return Co2->currentText().toStdString(); }

// --- Board reset -------------------------------------------------------------

void Form1::ClearBoard()
{
    for (const Control &c : m_controls)
        if (c.kind == Kind::TextBox)
            static_cast<QLineEdit *>(c.object)->setText(QString());
    max->setText(Co3->currentText());
    if (Co3->currentText().isEmpty())
        max->setText(digits("10"));
    L2->hide();
    L3->hide();
    L1_0->hide();
}

// --- Questions ----------------------------------------------------------------

void Form1::MakeOperands()
{
    const std::string first = Co1->currentText().toStdString();
    const std::string second = co5->currentText().toStdString();
    const bool signVisible = !ly->isHidden();
    m_reviewedItem.reset();
    // The press that ends a test draws a question nobody sees: it takes no review item.
    if (!m_reviewMode || pressEndsTest()) {
        const quiz::Operands drawn = quiz::makeOperands(first, second, signVisible, m_random);
        m_state.num1 = drawn.num1;
        m_state.num2 = drawn.num2;
        return;
    }
    if (m_state.theno == 0)
        m_reviewSource.startTest();
    const std::string operation = operationText();
    const review::DrawnQuestion drawn = m_reviewSource.draw({operation, first, second, signVisible});
    m_state.num1 = drawn.operands.num1;
    m_state.num2 = drawn.operands.num2;
    m_reviewedItem = drawn.reviewItem;
}

bool Form1::pressEndsTest() const
{
    const auto count = quiz::strictConvert(Co3->currentText().toStdString());
    return count && m_state.theno + 1 == *count + 1;
}

// --- Review tests ---------------------------------------------------------------

void Form1::setReviewMode(bool on)
{
    m_reviewMode = on;
    updateWindowTitle();
}

void Form1::setDueItems(const std::vector<review::Item> &due)
{
    m_reviewSource.setDueQuestions(review::reviewQuestionsOf(due));
}

// The board's own title, then who plays on a shared computer, then whether
// this is a review test.
void Form1::updateWindowTitle()
{
    QString title = designTitle();
    if (!m_pupilName.isEmpty())
        title += QStringLiteral(" — ") + m_pupilName;
    if (m_reviewMode)
        title += QStringLiteral(" — مراجعة");
    setWindowTitle(title);
}

void Form1::DrawAnswerLine()
{
    const auto op = quiz::operationFromName(operationText());
    if (!op || !m_state.num1 || !m_state.num2)
        return;
    const auto left = quiz::answerBarLeft(*op, *m_state.num1, *m_state.num2);
    if (!left)
        return; // multiplication and division have no bar
    L1_0->setX1(*left);
    L2->setVisible(*op == quiz::Operation::Addition);
    L3->show();
    L1_0->show();
}

void Form1::onNewQuestion()
{
    hideFeedbackPictures();
    playCue("\\new");
    ClearBoard();
    MakeOperands();
    DrawAnswerLine();
    min->setText(digits(m_state.score));
    m_state.theno = quiz::countUp(m_state.theno);
    qno->setText(digits(m_state.theno));

    const auto count = quiz::strictConvert(Co3->currentText().toStdString());
    if (count && m_state.theno == *count + 1) {
        qno->setText(digits(m_state.theno - 1));
        recordTestEnd(TestEnd::ByCount, m_state.theno - 1);
        const auto again = askToRepeatAndReset(QStringLiteral("انتهاء الاختبار هل تريد الاعاده?"));
        if (again && !*again)
            farewell();
        return;
    }
    if (!m_testOpen)
        recordTestStart(); // the first question after start-up or after a reset
    layOutOperands();
}

void Form1::layOutOperands()
{
    if (Co1->currentText().isEmpty())
        return;
    for (int box = 0; box < 5; ++box) {
        const std::string upper = quiz::operandDigit(m_state.num1.value_or(0), box, m_digitSet);
        const std::string lower = quiz::operandDigit(m_state.num2.value_or(0), box, m_digitSet);
        if (!upper.empty())
            n_upper[static_cast<size_t>(box)]->setText(qs(upper));
        if (!lower.empty())
            n_lower[static_cast<size_t>(box)]->setText(qs(lower));
    }
    Command3->setFocus();
    m_state.ok = 0;
    m_judgements = 0;
    m_questionShown.start();
}

void Form1::onOperationChosen()
{
    ly->hide();
    co5->hide();
    const auto op = quiz::operationFromName(operationText());
    if (!op)
        return;
    switch (*op) {
    case quiz::Operation::Addition:
        L2->show();
        L3->show();
        lx->hide();
        break;
    case quiz::Operation::Subtraction:
        L2->hide();
        L3->show();
        lx->hide();
        break;
    case quiz::Operation::Multiplication:
    case quiz::Operation::Division: {
        const QString sign = *op == quiz::Operation::Multiplication ? QStringLiteral("x") : QStringLiteral("÷");
        ly->show();
        co5->show();
        co5->setCurrentIndex(0);
        ly->setCaption(sign);
        L2->hide();
        L3->hide();
        lx->show();
        lx->setCaption(sign);
        break;
    }
    }
}

void Form1::onQuestionCountChosen()
{
    max->setText(Co3->currentText());
    if (Co3->currentText().isEmpty())
        max->setText(digits("10"));
}

// --- Answer entry ---------------------------------------------------------------

void Form1::onDigitKey(int digit, QPushButton *key)
{
    playCue("\\klk.wav");
    if (n_upper[0]->text().isEmpty())
        return; // no question on the board
    m_state.ok = 0;
    m_state.knum = static_cast<std::int16_t>(digit);
    PutDigit();
    key->setFocus();
}

void Form1::PutDigit()
{
    playCue("\\klk.wav");
    for (QLineEdit *box : r) {
        if (box->text().isEmpty()) {
            box->setText(digits(m_state.knum.value_or(0)));
            return;
        }
    }
}

void Form1::onClearKey()
{
    // The first empty box among r2..r7 tells which digit was placed last.
    for (size_t i = 1; i < r.size(); ++i) {
        if (r[i]->text().isEmpty()) {
            r[i - 1]->setText(QString());
            r[i - 1]->setFocus();
            return;
        }
    }
    r[6]->setText(QString());
}

void Form1::onAnswerBoxChanged(int index)
{
    QLineEdit *box = r[static_cast<size_t>(index)];
    if (longerThanOneCodePoint(box->text())) {
        box->setText(firstCodePoint(box->text())); // runs this handler once more
        return;
    }
    if (m_testOpen && !box->text().isEmpty() && box->text().front().isDigit())
        m_platform.record.digitEntered(DigitEntered{m_state.theno, index});
    if (index < 6)
        r[static_cast<size_t>(index) + 1]->setFocus();
}

// --- Judging ----------------------------------------------------------------------

void Form1::onSubmit()
{
    if (m_state.ok == -1 || m_state.theno == 0)
        return;
    const auto op = quiz::operationFromName(operationText());
    if (op && m_state.num1 && m_state.num2) {
        QString answer;
        for (auto it = r.rbegin(); it != r.rend(); ++it)
            answer += (*it)->text();
        const quiz::Judgement judgement = quiz::judgeAnswer(*op, *m_state.num1, *m_state.num2, answer.toStdString());
        showJudgement(judgement.right);
        recordJudgement(*op, answer, judgement);
        if (judgement.right) {
            const auto target = quiz::strictConvert(max->text().toStdString());
            if (target && *target == m_state.score) {
                recordTestEnd(TestEnd::FullScore, m_state.theno);
                const QString question = *op == quiz::Operation::Addition
                    ? QStringLiteral("انتهاء الاختبار هل تريد اعادة المحاوله?")
                    : QStringLiteral("The test is done..Do you want to try again?");
                const auto again = askToRepeatAndReset(question);
                if (!again)
                    return;
                if (*op == quiz::Operation::Addition)
                    Com1->setFocus();
                if (!*again)
                    farewell();
                return; // ok stays 0
            }
        }
    }
    m_state.ok = -1;
}

void Form1::showJudgement(bool right)
{
    if (right) {
        m_state.score = quiz::countUp(m_state.score);
        min->setText(digits(m_state.score));
        Imy->show();
        Imn->hide();
        Imhy->show();
        Imhn->hide();
        playCue("\\yes");
    } else {
        Imn->show();
        Imy->hide();
        Imhn->show();
        Imhy->hide();
        playCue("\\no");
    }
}

// The end-of-test question, then the board cleared and the test reset as
// either answer asks. No answer when the program ended while it was open.
std::optional<bool> Form1::askToRepeatAndReset(const QString &question)
{
    const bool again = askToRepeat(question);
    if (m_ended)
        return std::nullopt;
    ClearBoard();
    resetTest(again);
    return again;
}

// The resets at the end of a test, after the board was cleared.
void Form1::resetTest(bool enableStart)
{
    if (enableStart)
        Comm1_0->setEnabled(true);
    setCaptionOnItsBaseline(Label7, digits("00"));
    setCaptionOnItsBaseline(Label8, digits("00"));
    m_state.theno = 0;
    min->setText(digits("0"));
    qno->setText(digits("0"));
    m_state.score = 0;
    m_timer1->stop();
    m_state.ok = 0;
}

void Form1::farewell()
{
    m_farewellPlaying = true;
    playCue("\\bye", SoundPlayer::Mode::Wait);
    m_farewellPlaying = false;
    playCue("\\goodbye");
    endProgram();
}

void Form1::hideFeedbackPictures()
{
    Imn->hide();
    Imy->hide();
    Imhn->hide();
    Imhy->hide();
}

// --- Timed test -------------------------------------------------------------------

void Form1::onStart()
{
    playCue("\\new");
    if (Co4->currentText().isEmpty()) {
        // The countdown, if one runs, goes on behind the warning.
        m_platform.prompter.warn(this, QStringLiteral("الافضل ان تختار وقت لكن يمكنك البداء دون تحديد وقت!!"),
                                 kWarningTitle);
        if (m_ended)
            return;
        Com1->setFocus();
        return;
    }
    if (m_testOpen)
        recordTestEnd(TestEnd::NewStart, m_state.theno);
    ClearBoard();
    min->setText(digits("0"));
    m_state.theno = 0;
    qno->setText(digits("0"));
    m_state.score = 0;
    hideFeedbackPictures();
    m_state.ok = 0;
    const auto minutes = quiz::strictConvert(Co4->currentText().toStdString());
    const auto ttt = minutes ? quiz::roundToInt32(*minutes * 60000.0) : std::nullopt;
    if (!ttt || *ttt <= 0)
        return; // the list only offers 1 to 10 minutes
    m_state.ttt = *ttt;
    m_timer1->start();
    recordTestStart();
}

void Form1::onTick()
{
    Comm1_0->setEnabled(false);
    m_state.ttt -= 1000;
    setCaptionOnItsBaseline(Label7, qs(quiz::clockMinutes(m_state.ttt, m_digitSet)));
    // The seconds go by the minutes the clock now shows, read back from it.
    const std::string minutesShown = Label7->caption().toStdString();
    setCaptionOnItsBaseline(Label8, qs(quiz::clockSeconds(m_state.ttt, minutesShown, m_digitSet)));
    if (m_state.ttt > 0)
        return;

    m_timer1->stop();
    recordTestEnd(TestEnd::TimeUp, m_state.theno);
    playCue("\\fin.wav");
    const auto again = askToRepeatAndReset(QStringLiteral("انتهاء الاختبار هل تريد اعادة المحاوله?"));
    if (again && !*again)
        farewell();
}

// --- The progress record ------------------------------------------------------
// The record hears of a test as it goes and never changes its course; handing
// an event over costs the handler next to nothing.

namespace {

std::optional<int> listNumber(const QComboBox *list)
{
    return quiz::strictConvert(list->currentText().toStdString());
}

} // namespace

void Form1::recordTestStart()
{
    const auto op = quiz::operationFromName(operationText());
    if (!op)
        return; // nothing a pupil can pick; such a test is not recorded
    TestStarted event{};
    event.operation = *op;
    event.digits1 = listNumber(Co1).value_or(0);
    if (*op == quiz::Operation::Multiplication || *op == quiz::Operation::Division)
        event.digits2 = listNumber(co5);
    event.questionCount = listNumber(Co3).value_or(0);
    if (m_timer1->isActive())
        event.minutes = listNumber(Co4);
    event.review = m_reviewMode;
    m_platform.record.testStarted(event);
    m_testOpen = true;
}

void Form1::recordTestEnd(TestEnd how, int questionsAsked)
{
    if (!std::exchange(m_testOpen, false))
        return;
    m_platform.record.testEnded(TestEnded{how, questionsAsked, m_state.score});
}

void Form1::recordJudgement(quiz::Operation op, const QString &answer, const quiz::Judgement &judgement)
{
    if (!m_testOpen)
        return;
    AnswerJudged event{};
    event.questionNumber = m_state.theno;
    event.num1 = *m_state.num1;
    event.num2 = *m_state.num2;
    event.operation = op;
    event.answerText = answer;
    event.answerValue = judgement.value;
    event.right = judgement.right;
    event.seconds = m_questionShown.isValid() ? m_questionShown.nsecsElapsed() / 1e9 : 0.0;
    event.judgement = ++m_judgements;
    if (m_reviewedItem) {
        const review::Question &item = m_reviewedItem->question;
        event.reviewItem = ReviewedItem{item.operation, item.num1, item.num2};
    }
    m_platform.record.answerJudged(event);
}

// --- Notes link -------------------------------------------------------------------

void Form1::onNotesClicked()
{
    m_platform.pages.open(notesUrl()); // whatever happens is the browser's business
}
