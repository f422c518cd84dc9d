// A pupil who does anything at all: tens of thousands of random clicks, keys,
// pasted texts, list picks, pad strokes, countdown ticks and prompt answers on
// the real window, with the board's invariants checked after every single one.
//
// The run prints its seed; QUIZ_SOAK_SEED=<n> replays it and
// QUIZ_SOAK_ACTIONS=<n> changes the number of actions.

#include "controls.h"
#include "fakes.h"
#include "picturebox.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTimer>
#include <QtTest>

#include <array>
#include <cmath>
#include <deque>
#include <functional>
#include <optional>
#include <random>

namespace {

// These four texts are matched against the current text of list Co2. planRightAnswer computes a+b,
// a-b, a*b or a/b from them, and any other text falls through to division. check forbids the L2
// and L3 sign lines while the third or fourth is chosen.
const QString kAddition = QStringLiteral("الجمع");
const QString kSubtraction = QStringLiteral("الطرح");
const QString kMultiplication = QStringLiteral("الضرب");
const QString kDivision = QStringLiteral("القسمة");

// The keypad key that types each digit.
const char *const kDigitKeys[] = {"Command3", "Command4", "Command5", "Command9", "Command8",
                                  "Command7", "Command6", "C0", "Command11", "Command10"};

// Counts Unicode code points rather than UTF-16 units. A high surrogate followed by a low one
// counts once, so a face emoji (two units) gives 1 while "12" gives 2; a lone surrogate counts as
// one. check uses this to allow each answer box at most one character, wide or narrow.
int codePoints(const QString &text)
{
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++count)
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    return count;
}

// Accepts empty text or ASCII digits without a leading zero. So "0" and "705" pass, while "07",
// "-3", "1E10" or Arabic-Indic digits fail. check applies this to qno, min and max whenever the
// program, not the soak, wrote them last.
bool plainDecimal(const QString &text)
{
    if (text.isEmpty())
        return true;
    if (text.size() > 1 && text.at(0) == u'0')
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// Maps a digit count chosen in list Co1 or co5 to the bound check compares drawn operands against.
// For example "1" gives 9, "3" gives 900 and "5" gives 90000. Text that is not a whole number from
// 1 to 5 gives 0, which makes any positive operand fail the check.
int rangeFor(const QString &digitCount)
{
    static const std::array<int, 6> ranges{0, 9, 90, 900, 9000, 90000};
    bool ok = false;
    const int n = digitCount.toInt(&ok);
    return ok && n >= 1 && n <= 5 ? ranges[static_cast<size_t>(n)] : 0;
}

// Events the soak sends on purpose that nothing takes (a right click on a
// button, a letter typed on a key) make QtTest warn; they are part of the game.
QtMessageHandler previousHandler = nullptr;
// Drops only warnings containing one of the two texts named here. Every other message, including
// other warnings, goes on to the handler run saved before installing this one.
void quietUnacceptedInput(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg
        && (message.contains(QLatin1String("not accepted by receiving widget"))
            || message.contains(QLatin1String("does not support propagateSizeHints"))))
        return; // the second: each fresh window on the offscreen platform
    previousHandler(type, context, message);
}

// Falls back when the variable is unset or not a number. A set value of "0" is kept, so
// QUIZ_SOAK_ACTIONS=0 runs no actions at all.
int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

// Snapshot of everything a click on a control without a handler must leave alone.
struct Observable
{
    // Only the seven fields compared in operator== take part, so other fields of the state may
    // change without the snapshots differing.
    QuizState state;
    QStringList texts;
    QString clock;
    // Sizes of the lists the fakes record into, so any new sound cue or prompt during a click
    // makes two snapshots differ.
    size_t cues = 0, prompts = 0;
    qsizetype pages = 0;
    int exits = 0;
    bool padShown = false, timerActive = false;
    QRgb padColour = 0;
    // Whether L1(0), L2 and L3 are shown, in that order.
    std::array<bool, 3> lines{};
    // Compares the state field by field through the lambda, then every other member, so each
    // recorded part of the board must match exactly.
    bool operator==(const Observable &o) const
    {
        auto same = [](const QuizState &a, const QuizState &b) {
            return a.num1 == b.num1 && a.num2 == b.num2 && a.knum == b.knum && a.ok == b.ok
                && a.theno == b.theno && a.score == b.score && a.ttt == b.ttt;
        };
        return same(state, o.state) && texts == o.texts && clock == o.clock && cues == o.cues
            && prompts == o.prompts && pages == o.pages && exits == o.exits && padShown == o.padShown
            && timerActive == o.timerActive && padColour == o.padColour && lines == o.lines;
    }
};

// Drives one seeded run: run() loops over the actions, calling act() and then check() for each
// one. Every random choice comes from m_rng, so a seed and an action count replay the same actions
// as long as no wall-clock event reaches the board.
class Soak
{
public:
    // The generator is seeded only here; every later choice, operand values included, follows from
    // m_seed.
    Soak(quint32 seed, int actions) : m_seed(seed), m_actions(actions), m_rng(seed) {}

    bool run();
    QString summary() const;

private:
    // --- the board --------------------------------------------------------
    void freshBoard();
    // Hooks one of qno, min or max so m_typedInto[slot] says whether the soak's typing, rather
    // than the program, changed it last.
    void trackDisplay(QLineEdit *box, size_t slot);
    // Keeps the fake random source stocked from the seed before each action.
    void topUpRandom();
    // Returns null for an unknown name; box and list cast the result without checking its type.
    QWidget *widget(const char *name) const { return m_byName.value(QString::fromLatin1(name)); }
    QLineEdit *box(const char *name) const { return static_cast<QLineEdit *>(widget(name)); }
    QComboBox *list(const char *name) const { return static_cast<QComboBox *>(widget(name)); }
    bool padOpen() const { return !m_pic->isHidden(); }

    // --- choosing ---------------------------------------------------------
    int pick(int n) { return static_cast<int>(m_rng() % static_cast<quint32>(n)); }
    // True for rolls 0 to percent-1 of 0 to 99, so chance(10) holds about 10 times in 100.
    bool chance(int percent) { return pick(100) < percent; }
    QString randomText();
    QString randomPiece();

    // --- actions ----------------------------------------------------------
    void act();
    void clickControl(QWidget *target);
    void clickAt(QPoint formPoint, const QString &aim);
    void pressAndSlideOff();
    void typeText();
    void pasteText();
    void pressSpecialKey();
    void pickFromList();
    void navigateList();
    void tick();
    void stroke();
    void planRightAnswer(bool thenNextQuestion);
    void sendKey(Qt::Key key, Qt::KeyboardModifiers modifiers, const QString &text);
    QWidget *keyboardTarget() const;

    // --- checking ---------------------------------------------------------
    Observable observe() const;
    bool check(const QString &context);
    bool fail(const QString &what);
    void note(const QString &what);

    quint32 m_seed;
    int m_actions;
    std::mt19937 m_rng;
    // Index of the current action, shown in failures; after a full run it equals m_actions.
    int m_index = 0;

    std::unique_ptr<Board> m_board;
    PictureBox *m_pic = nullptr;
    std::vector<QWidget *> m_targets; // every control a click can aim at
    QHash<QString, QWidget *> m_byName;
    // The boxes named r1 to r7, filled in by freshBoard.
    std::array<QLineEdit *, 7> m_answerBoxes{};
    std::array<QLineEdit *, 3> m_displays{}; // qno, min, max
    // Steps run one per action, ahead of any new random choice, so each step is checked on its
    // own.
    std::deque<std::function<void()>> m_plan; // the next steps of a multi-step plan

    // Displays the soak typed into since the program last wrote them.
    std::array<bool, 3> m_typedInto{};
    // True only while the soak is sending an event, so trackDisplay can tell a pupil's edit from a
    // write by the program.
    bool m_deliveringInput = false;

    // Per-action bookkeeping for the checks.
    int m_drawsBefore = 0;
    bool m_timerWasActive = false;
    int m_startsBefore = 0;
    int m_starts = 0;
    QString m_minutesAtStart;
    // Set when an action aims at something no handler takes; check then demands the board equal
    // this snapshot.
    std::optional<Observable> m_mustNotChange;

    // The last 20 action descriptions, printed oldest first when a check fails.
    std::deque<QString> m_log;
    // Description of the action in progress, built up by note().
    QString m_current;

    // Totals for the summary.
    int m_boards = 0, m_ends = 0, m_draws = 0, m_ticks = 0, m_timeUps = 0,
        m_strokes = 0, m_prompts = 0, m_skipped = 0;
    // Counts sound cues whose literal is the right-answer cue text matched in run.
    qsizetype m_rights = 0;
    QMap<QString, int> m_promptTexts;
    // Counts only the firings of the real timer; the soak never relies on them.
    int m_wallClockTicks = 0;
    bool m_testEnded = false; // an end-of-test prompt came up during the action
};

// Destroys the old board before building the new one, so two windows never exist at once. Every
// connection below uses the form or a box as its context object, so each one ends with the board
// it was made for.
void Soak::freshBoard()
{
    m_board.reset();
    m_board = std::make_unique<Board>(true);
    ++m_boards;
    m_pic = m_board->get<PictureBox>("pic");
    m_targets.clear();
    m_byName.clear();
    // Only controls that are widgets become click targets and name lookups.
    for (const Form1::Control &c : m_board->form->controls()) {
        if (auto *w = qobject_cast<QWidget *>(c.object)) {
            m_targets.push_back(w);
            m_byName.insert(c.name, w);
        }
    }
    // Fills slot i with the box named r(i+1), so slot 0 holds r1.
    for (size_t i = 0; i < m_answerBoxes.size(); ++i)
        m_answerBoxes[i] = box(qPrintable(QStringLiteral("r%1").arg(i + 1)));
    m_displays = {box("qno"), box("min"), box("max")};
    // The new displays start as written by the program, not typed into.
    m_typedInto = {};
    for (size_t i = 0; i < m_displays.size(); ++i)
        trackDisplay(m_displays[i], i);
    // Records each start click and the minutes chosen at that moment. check later requires a
    // countdown that began in the same action to hold minutes*60000, for example "3" giving
    // 180000.
    QObject::connect(static_cast<QPushButton *>(widget("Comm1(0)")), &QPushButton::clicked, m_board->form.get(),
            [this] {
                ++m_starts;
                m_minutesAtStart = list("Co4")->currentText();
            });
    // The soak delivers every tick itself; a tick of the real timer would
    // depend on wall-clock time and break replaying a seed.
    QObject::connect(m_board->form->countdownTimer(), &QTimer::timeout, m_board->form.get(),
                     [this] { ++m_wallClockTicks; });
    // Called while each prompt is shown. It marks the test as ended for this action and counts the
    // prompt's text for the summary.
    m_board->prompter.whilePrompting = [this] {
        m_testEnded = true;
        ++m_prompts;
        ++m_promptTexts[m_board->prompter.prompts.back().text];
    };
    // A plan made for the old window's question is dropped.
    m_plan.clear();
}

// A display holds the soak's own typing from the pupil's edit until the
// program writes it again.
void Soak::trackDisplay(QLineEdit *box, size_t slot)
{
    // textEdited is emitted only for user edits, so the soak's typing always sets the flag.
    QObject::connect(box, &QLineEdit::textEdited, box, [this, slot] { m_typedInto[slot] = true; });
    // textChanged also fires for the program's own writes. The flag survives only when the change
    // happens while the soak delivers input and this box has the focus, so a handler writing the
    // box during a button click clears it.
    QObject::connect(box, &QLineEdit::textChanged, box, [this, slot, box] {
        m_typedInto[slot] = m_deliveringInput && QApplication::focusWidget() == box;
    });
}

// Operands come from the seed, edges included, so a run replays exactly.
void Soak::topUpRandom()
{
    // Keeps at least four values queued before each action. One pick in 20 is 0.0, one is the
    // largest double below 1.0, and the rest are uniform in [0, 1).
    auto &values = m_board->random.values;
    while (values.size() < 4) {
        const int kind = pick(20);
        if (kind == 0)
            values.push_back(0.0);
        else if (kind == 1)
            values.push_back(std::nextafter(1.0, 0.0));
        else
            values.push_back(std::uniform_real_distribution<double>(0.0, 1.0)(m_rng));
    }
}

// Returns one of 14 kinds of piece, weighted by the switch. Four in 14 are ASCII digits. Case 12
// returns a four-character text, and the default, case 13, is an uppercase ASCII letter. Case 9
// yields a surrogate pair of two UTF-16 units, and every other case yields a single unit.
QString Soak::randomPiece()
{
    switch (pick(14)) {
    case 0: case 1: case 2: case 3:
        return QString(QChar(u'0' + pick(10)));
    case 4:
        return QString(QChar(char16_t(0x0660 + pick(10)))); // Arabic-Indic digits
    case 5:
        return QString(QChar(char16_t(0x06F0 + pick(10)))); // extended Arabic-Indic digits
    case 6: {
        static const QString letters = QStringLiteral("aEeDdxzQ");
        return QString(letters.at(pick(static_cast<int>(letters.size()))));
    }
    case 7: {
        static const QString signs = QStringLiteral("+-.,  ÷×%/*");
        return QString(signs.at(pick(static_cast<int>(signs.size()))));
    }
    case 8: {
        static const QString arabic = QStringLiteral("ابتثجحخدذرزسشصضطظعغفقكلمنهوي");
        return QString(arabic.at(pick(static_cast<int>(arabic.size()))));
    }
    case 9: {
        // Outside the BMP: a face, a mathematical digit, a musical sign.
        static const char32_t wide[] = {0x1F600, 0x1D7CF, 0x1D11E, 0x10FFFD};
        const char32_t cp = wide[pick(4)];
        return QString::fromUcs4(&cp, 1);
    }
    case 10: {
        // Marks that join the character before them, and direction marks.
        static const char16_t marks[] = {0x0301, 0x064B, 0x0651, 0x200D, 0x200F, 0x202E, 0xFEFF};
        return QString(QChar(marks[pick(7)]));
    }
    case 11:
        return QString(QChar(char16_t(0xFF10 + pick(10)))); // full-width digits
    case 12:
        return QStringLiteral("1E10");
    default:
        return QString(QChar(char16_t(0x0041 + pick(26))));
    }
}

QString Soak::randomText()
{
    // About one text in 10 is long, 20 to 219 pieces, and the rest have 1 to 3 pieces. The length
    // counts pieces, not characters, since "1E10" adds four.
    const int length = chance(10) ? 20 + pick(200) : 1 + pick(3);
    QString text;
    for (int i = 0; i < length; ++i)
        text += randomPiece();
    return text;
}

// --- actions -----------------------------------------------------------------

void Soak::act()
{
    // A pending plan step always comes before a new roll, so a plan spans several consecutive
    // actions.
    if (!m_plan.empty()) {
        auto step = std::move(m_plan.front());
        m_plan.pop_front();
        step();
        return;
    }
    // The roll picks a band, and some bands also need a condition. With the pad closed, roll 1
    // falls into the random-click band. Roll 80 with no countdown running goes to a stroke if the
    // pad is open, and otherwise to planRightAnswer. Roll 95 with no countdown clicks Com1 or
    // Com2.
    const int roll = pick(100);
    // Read before the action, so a countdown started by this very action gets no tick until the
    // next one.
    const bool running = m_board->form->countdownTimer()->isActive();
    if (roll < 3 && padOpen())
        clickControl(widget("Image2")); // the pupil is done with the pad
    else if (roll < 40)
        clickControl(m_targets[static_cast<size_t>(pick(static_cast<int>(m_targets.size())))]);
    else if (roll < 44)
        clickAt(QPoint(pick(m_board->form->width()), pick(m_board->form->height())), QStringLiteral("anywhere"));
    else if (roll < 46)
        pressAndSlideOff();
    else if (roll < 54)
        typeText();
    else if (roll < 58)
        pasteText();
    else if (roll < 66)
        pressSpecialKey();
    else if (roll < 72)
        pickFromList();
    else if (roll < 75)
        navigateList();
    else if (roll < 83 && running)
        tick();
    else if (roll < 90 && padOpen())
        stroke();
    else if (roll < 93)
        planRightAnswer(chance(60));
    else if (roll < 95) {
        // A pupil who knows every answer: a full test, ending by score.
        for (int i = 0; i < 12; ++i)
            m_plan.push_back([this] { planRightAnswer(true); });
        // Each queued step calls planRightAnswer at its own turn, so it reads the question shown
        // then. Its steps go in front of the remaining ones, so the twelve answers run one after
        // another.
        note(QStringLiteral("plan: a dozen right answers"));
    }
    else if (roll < 97 && running) {
        // Let a whole minute go by.
        for (int i = 0; i < 60; ++i)
            m_plan.push_back([this] { tick(); });
        note(QStringLiteral("plan: a minute of ticks"));
    } else
        clickControl(widget(chance(50) ? "Com1" : "Com2"));
}

// Aims at a random point of a control; what the click really hits is decided
// by the window, as for a real mouse (the open pad covers what lies beneath).
void Soak::clickControl(QWidget *target)
{
    // The control's rectangle is mapped into form coordinates and clipped to the window. A control
    // lying wholly outside the window is counted as skipped rather than clicked.
    QWidget *form = m_board->form.get();
    const QRect inForm(target->mapTo(form, QPoint(0, 0)), target->size());
    const QRect reachable = inForm.intersected(form->rect());
    if (reachable.isEmpty()) {
        ++m_skipped;
        note(QStringLiteral("aim at %1: outside the window").arg(target->objectName()));
        return;
    }
    // reachable is not empty here, so both widths are at least 1 and pick never gets zero. For
    // example, a 30x20 area at (10,5) gives a point from (10,5) to (39,24).
    const QPoint at(reachable.left() + pick(reachable.width()), reachable.top() + pick(reachable.height()));
    clickAt(at, target->objectName());
}

void Soak::clickAt(QPoint formPoint, const QString &aim)
{
    // childAt returns the topmost child at the point, so an open pad covering a control takes the
    // click instead. Points on no child or on a disabled one are counted as skipped.
    QWidget *hit = m_board->form->childAt(formPoint);
    if (!hit || !hit->isEnabled()) {
        ++m_skipped;
        note(QStringLiteral("aim at %1 (%2,%3): %4").arg(aim).arg(formPoint.x()).arg(formPoint.y())
                 .arg(hit ? hit->objectName() + QStringLiteral(" disabled") : QStringLiteral("bare window")));
        return;
    }
    const QString name = hit->objectName();
    const QPoint local = hit->mapFrom(m_board->form.get(), formPoint);
    // A list is not clicked with the mouse. The soak sets an index and emits activated itself,
    // standing for a pick from the popup without opening one.
    if (auto *picked = qobject_cast<QComboBox *>(hit)) {
        // A click opens the list; the pupil then picks one of its items.
        const int index = pick(static_cast<int>(picked->count()));
        note(QStringLiteral("click list %1, pick %2").arg(name, picked->itemText(index)));
        picked->setCurrentIndex(index);
        emit picked->activated(index);
        return;
    }
    // A click on the pad is delivered as a stroke of mouse moves instead.
    if (hit == m_pic) {
        note(QStringLiteral("click the pad's paper at (%1,%2)").arg(local.x()).arg(local.y()));
        stroke();
        return;
    }
    // Names of the labels and images that do have click handlers. Any other label or image, and
    // the two keys named below, is snapshotted before the click so check can demand no change.
    static const QSet<QString> handled{"Label9", "Label10", "Image1", "Image2", "lon(0)", "lon(1)",
                                       "lon(2)", "lon(3)", "lon(4)"};
    const bool label = qobject_cast<ClickLabel *>(hit) || qobject_cast<ImageControl *>(hit);
    const bool inertKey = name == QLatin1String("Command12(0)") || name == QLatin1String("Command13");
    if ((label && !handled.contains(name)) || inertKey)
        m_mustNotChange = observe();

    // Rolls 0 to 16 give the left button, 17 and 18 the right, and 19 the middle.
    const int buttonRoll = pick(20);
    const Qt::MouseButton button = buttonRoll < 17 ? Qt::LeftButton
        : buttonRoll < 19                           ? Qt::RightButton
                                                    : Qt::MiddleButton;
    // About 3 clicks in 100 are double clicks.
    const bool twice = chance(3);
    const QString buttonName = button == Qt::LeftButton ? QStringLiteral("left")
        : button == Qt::RightButton                       ? QStringLiteral("right")
                                                          : QStringLiteral("middle");
    note(QStringLiteral("%1 %2click on %3 (aimed at %4) at (%5,%6)")
             .arg(buttonName, twice ? QStringLiteral("double-") : QString(), name, aim)
             .arg(local.x()).arg(local.y()));
    // Set around the click so a box that takes the focus and changes counts as the pupil's edit.
    m_deliveringInput = true;
    if (twice)
        QTest::mouseDClick(hit, button, Qt::NoModifier, local);
    else
        QTest::mouseClick(hit, button, Qt::NoModifier, local);
    m_deliveringInput = false;
}

// Press on a control, change one's mind and let go outside it: no click.
void Soak::pressAndSlideOff()
{
    // The release point is always left of and below the pressed widget, 5 to 54 pixels past its
    // edges, so it lies outside it. Lists and the pad are skipped because pressing them means a
    // pick or a stroke.
    QWidget *form = m_board->form.get();
    const QPoint at(pick(form->width()), pick(form->height()));
    QWidget *hit = form->childAt(at);
    if (!hit || !hit->isEnabled() || qobject_cast<QComboBox *>(hit) || hit == m_pic) {
        ++m_skipped;
        note(QStringLiteral("press and slide off: nothing to press at (%1,%2)").arg(at.x()).arg(at.y()));
        return;
    }
    const QPoint local = hit->mapFrom(form, at);
    const QPoint off(-5 - pick(50), hit->height() + 5 + pick(50));
    m_mustNotChange = observe();
    note(QStringLiteral("press %1 and release outside it").arg(hit->objectName()));
    QTest::mousePress(hit, Qt::LeftButton, Qt::NoModifier, local);
    QTest::mouseRelease(hit, Qt::LeftButton, Qt::NoModifier, off);
    if (qobject_cast<QLineEdit *>(hit))
        m_mustNotChange.reset(); // a press in a box may select text, which is no change of state
}

// Falls back to the form when nothing has focus, so a key always has a receiver.
QWidget *Soak::keyboardTarget() const
{
    QWidget *focus = QApplication::focusWidget();
    return focus ? focus : m_board->form.get();
}

void Soak::sendKey(Qt::Key key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    // A real keyboard goes to whatever has the focus at that moment; the
    // answer boxes move it on after every character.
    QWidget *target = keyboardTarget();
    // Space, F4 and any Alt combination on a focused list are dropped.
    if (qobject_cast<QComboBox *>(target)
        && (key == Qt::Key_Space || key == Qt::Key_F4 || (modifiers & Qt::AltModifier))) {
        return; // would open the list's popup; picking from it is pickFromList()
    }
    m_deliveringInput = true;
    QTest::sendKeyEvent(QTest::Click, target, key, text, modifiers);
    m_deliveringInput = false;
}

// Clicks into a box first (when it can be reached), then types.
void Soak::typeText()
{
    // Four times in five a box is clicked first. Otherwise the text goes to whatever holds the
    // focus, possibly a button or the form.
    static const char *const boxes[] = {"r1", "r2", "r3", "r4", "r5", "r6", "r7", "qno", "min", "max", "n1", "n11"};
    if (chance(80))
        clickControl(widget(boxes[pick(std::size(boxes))]));
    const QString text = randomText();
    note(QStringLiteral("type %1 chars into %2: %3")
             .arg(text.size()).arg(keyboardTarget()->objectName(), text.left(40)));
    // The text is split by code point, so a surrogate pair is sent as one key event carrying two
    // UTF-16 units.
    const QList<uint> ucs4 = text.toUcs4();
    for (const uint cp : ucs4) {
        const char32_t c = cp;
        const QString one = QString::fromUcs4(&c, 1);
        // Only ASCII letters and digits get a key code, uppercased as Qt's letter key codes are. A
        // space gets Key_Space, and everything else is sent as Key_unknown with its text.
        const Qt::Key key = one.size() == 1 && one.at(0).unicode() < 0x80 && one.at(0).isLetterOrNumber()
            ? Qt::Key(one.at(0).toUpper().unicode())
            : Qt::Key_unknown;
        sendKey(one == QStringLiteral(" ") ? Qt::Key_Space : key, Qt::NoModifier, one);
    }
}

void Soak::pasteText()
{
    static const char *const boxes[] = {"r1", "r2", "r4", "r7", "qno", "min", "max"};
    if (chance(80))
        clickControl(widget(boxes[pick(std::size(boxes))]));
    const QString text = randomText();
    QGuiApplication::clipboard()->setText(text);
    QWidget *target = keyboardTarget();
    note(QStringLiteral("paste %1 chars into %2: %3").arg(text.size()).arg(target->objectName(), text.left(40)));
    // Reading the clipboard back shows whether the platform keeps its text. If it does, Ctrl+V
    // goes to the focus. If not, the text is inserted straight into a focused line edit, and any
    // other target gets nothing.
    if (QGuiApplication::clipboard()->text() == text) {
        sendKey(Qt::Key_V, Qt::ControlModifier, QString());
    } else if (auto *box = qobject_cast<QLineEdit *>(target)) {
        m_deliveringInput = true; // no clipboard on this platform: the same edit
        box->insert(text);
        m_deliveringInput = false;
    }
}

void Soak::pressSpecialKey()
{
    struct Key
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char *text;
    };
    // Twenty keys with the text a real keyboard event would carry. Shift+End selects to the end,
    // and the Ctrl keys select all, cut, copy, undo and redo.
    static const Key keys[] = {
        {Qt::Key_Backspace, Qt::NoModifier, "\b"}, {Qt::Key_Delete, Qt::NoModifier, "\x7f"},
        {Qt::Key_Left, Qt::NoModifier, ""},        {Qt::Key_Right, Qt::NoModifier, ""},
        {Qt::Key_Home, Qt::NoModifier, ""},        {Qt::Key_End, Qt::ShiftModifier, ""},
        {Qt::Key_Tab, Qt::NoModifier, "\t"},       {Qt::Key_Backtab, Qt::ShiftModifier, ""},
        {Qt::Key_Space, Qt::NoModifier, " "},      {Qt::Key_Return, Qt::NoModifier, "\r"},
        {Qt::Key_Escape, Qt::NoModifier, "\x1b"},  {Qt::Key_A, Qt::ControlModifier, ""},
        {Qt::Key_X, Qt::ControlModifier, ""},      {Qt::Key_C, Qt::ControlModifier, ""},
        {Qt::Key_Z, Qt::ControlModifier, ""},      {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, ""},
        {Qt::Key_Y, Qt::ControlModifier, ""},      {Qt::Key_Up, Qt::NoModifier, ""},
        {Qt::Key_Down, Qt::NoModifier, ""},        {Qt::Key_PageDown, Qt::NoModifier, ""},
    };
    const Key &k = keys[pick(std::size(keys))];
    note(QStringLiteral("key %1 (modifiers %2) on %3")
             .arg(QKeySequence(k.key).toString()).arg(int(k.modifiers)).arg(keyboardTarget()->objectName()));
    sendKey(k.key, k.modifiers, QString::fromLatin1(k.text));
}

// Picks an item of a list the pupil can see and reach: the list's popup,
// then a click on the item.
void Soak::pickFromList()
{
    static const char *const lists[] = {"Co1", "Co2", "Co3", "Co4", "co5"};
    QComboBox *chosen = list(lists[pick(5)]);
    if (chosen->isHidden()) {
        ++m_skipped;
        note(QStringLiteral("pick from %1: hidden").arg(chosen->objectName()));
        return;
    }
    clickControl(chosen);
}

// Gives a list the focus as the tab key would and walks it with the keyboard.
void Soak::navigateList()
{
    static const char *const lists[] = {"Co1", "Co2", "Co3", "Co4", "co5"};
    QComboBox *walked = list(lists[pick(5)]);
    if (walked->isHidden() || !walked->isEnabled()) {
        ++m_skipped;
        note(QStringLiteral("walk %1: hidden").arg(walked->objectName()));
        return;
    }
    walked->setFocus(Qt::TabFocusReason);
    static const Qt::Key keys[] = {Qt::Key_Up, Qt::Key_Down, Qt::Key_Home, Qt::Key_End, Qt::Key_PageUp,
                                   Qt::Key_PageDown};
    const bool typeAChar = chance(20);
    const QString text = typeAChar ? randomPiece() : QString();
    const Qt::Key key = typeAChar ? Qt::Key_unknown : keys[pick(std::size(keys))];
    note(QStringLiteral("walk %1 with %2").arg(walked->objectName(), typeAChar ? text : QKeySequence(key).toString()));
    sendKey(key, Qt::NoModifier, text);
}

// Ticks are sent only while the countdown runs. A tick that leaves ttt at zero or below counts as
// a time-up.
void Soak::tick()
{
    if (!m_board->form->countdownTimer()->isActive()) {
        note(QStringLiteral("tick: the countdown is not running"));
        return;
    }
    ++m_ticks;
    note(QStringLiteral("tick at ttt=%1").arg(m_board->state().ttt));
    m_board->tick();
    if (m_board->state().ttt <= 0)
        ++m_timeUps;
}

// Moves over the open pad with some button state, now and then beyond its edges.
void Soak::stroke()
{
    // Each move lands from 40 pixels before to 39 after the pad on each axis, plus a fraction. For
    // a pad 200 wide, x runs from -40 to 239.99. Only moves are sent, never a press or a release;
    // the held buttons travel in the event itself.
    if (!padOpen())
        return;
    static const Qt::MouseButtons states[] = {Qt::NoButton, Qt::LeftButton, Qt::LeftButton, Qt::LeftButton,
                                              Qt::RightButton, Qt::MiddleButton,
                                              Qt::LeftButton | Qt::RightButton,
                                              Qt::LeftButton | Qt::MiddleButton};
    const Qt::MouseButtons buttons = states[pick(std::size(states))];
    const Qt::KeyboardModifiers modifiers = chance(20) ? Qt::ShiftModifier : Qt::NoModifier;
    const int moves = 1 + pick(8);
    note(QStringLiteral("stroke of %1 moves, buttons %2").arg(moves).arg(int(buttons)));
    ++m_strokes;
    for (int i = 0; i < moves; ++i) {
        const QPointF at(pick(m_pic->width() + 80) - 40 + pick(100) / 100.0,
                         pick(m_pic->height() + 80) - 40 + pick(100) / 100.0);
        // Sent to the pad directly, so points beyond its edges still reach it.
        QMouseEvent move(QEvent::MouseMove, at, m_pic->mapToGlobal(at), Qt::NoButton, buttons, modifiers);
        QCoreApplication::sendEvent(m_pic, &move);
    }
}

// A pupil who knows the answer: wipes the boxes, keys it in units first,
// submits and sometimes asks for the next question. Every step is a click
// through the window, so the open pad still gets in the way.
void Soak::planRightAnswer(bool thenNextQuestion)
{
    // With no question, or a second operand of 0, the pupil asks for a question with Com1 instead.
    // This also keeps a/b from dividing by zero.
    const QuizState &s = m_board->state();
    if (!s.num1 || !s.num2 || *s.num2 == 0) {
        clickControl(widget("Com1"));
        return;
    }
    const QString op = list("Co2")->currentText();
    const qint64 a = *s.num1, b = *s.num2;
    // Integer division truncates, so for 17 and 5 the division answer is 3.
    const qint64 answer = op == kAddition ? a + b
        : op == kSubtraction             ? a - b
        : op == kMultiplication          ? a * b
                                         : a / b;
    note(QStringLiteral("plan: answer %1 for %2 %3 %4").arg(answer).arg(a).arg(op).arg(b));
    std::vector<std::function<void()>> steps;
    // Seven clicks on Command2 come first, before any digit.
    for (int i = 0; i < 7; ++i)
        steps.push_back([this] { clickControl(widget("Command2")); });
    // Digits are queued last to first, so 305 is keyed as 5, 0, then 3.
    const QString digits = QString::number(answer);
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        const char *key = kDigitKeys[it->digitValue()];
        steps.push_back([this, key] { clickControl(widget(key)); });
    }
    steps.push_back([this] { clickControl(widget("Com2")); });
    if (thenNextQuestion)
        steps.push_back([this] { clickControl(widget("Com1")); });
    // The steps go in front, so a plan of a dozen answers finishes this answer before the next one
    // starts.
    m_plan.insert(m_plan.begin(), steps.begin(), steps.end()); // before the rest of a longer plan
}

// --- checking ------------------------------------------------------------------

Observable Soak::observe() const
{
    // Box texts are collected in control order, and only for text boxes.
    Observable o;
    Form1 &f = *m_board->form;
    o.state = Form1TestAccess::state(f);
    for (const Form1::Control &c : f.controls())
        if (c.kind == Form1::Kind::TextBox)
            o.texts << static_cast<QLineEdit *>(c.object)->text();
    // Both clock labels are joined into one text.
    o.clock = static_cast<ClickLabel *>(widget("Label7"))->text() + static_cast<ClickLabel *>(widget("Label8"))->text();
    o.cues = m_board->sound.cues.size();
    o.prompts = m_board->prompter.prompts.size();
    o.pages = m_board->pages.opened.size();
    o.exits = m_board->exit.calls;
    o.padShown = padOpen();
    o.padColour = m_pic->fillColor().rgb();
    o.timerActive = f.countdownTimer()->isActive();
    o.lines = {!widget("L1(0)")->isHidden(), !widget("L2")->isHidden(), !widget("L3")->isHidden()};
    return o;
}

// Parts of one action are joined with " / " into a single log line.
void Soak::note(const QString &what)
{
    m_current += (m_current.isEmpty() ? QString() : QStringLiteral(" / ")) + what;
}

// Always returns false so check can end with return fail(...). It prints the seed and the logged
// actions, at most 20.
bool Soak::fail(const QString &what)
{
    qCritical().noquote() << QStringLiteral("soak failure with QUIZ_SOAK_SEED=%1 at action %2: %3")
                                 .arg(m_seed).arg(m_index).arg(what);
    qCritical().noquote() << "last actions, oldest first:";
    for (const QString &line : m_log)
        qCritical().noquote() << "  " << line;
    return false;
}

// Checks the board after each action. Answer boxes hold at most one code point, new draws fit the
// chosen digit counts, counters stay non-negative, and displays the program wrote are plain
// decimals. The countdown must only start through a start click and stop with the test. Sign lines
// stay hidden for multiplication and division, and clicks that nothing handles change nothing.
bool Soak::check(const QString &context)
{
    Form1 &f = *m_board->form;
    const QuizState &s = Form1TestAccess::state(f);

    for (QLineEdit *answerBox : m_answerBoxes) {
        const QString text = answerBox->text();
        if (codePoints(text) > 1)
            return fail(QStringLiteral("%1 holds %2 code points: %3")
                            .arg(answerBox->objectName()).arg(codePoints(text)).arg(text));
    }

    // A changed reseed count means the action drew a new question.
    if (m_board->random.reseeds != m_drawsBefore) {
        ++m_draws;
        const QString first = list("Co1")->currentText();
        // When ly is shown, the second operand's digit count comes from co5; otherwise both use
        // Co1's.
        const bool product = !widget("ly")->isHidden();
        const QString second = product ? list("co5")->currentText() : first;
        if (!first.isEmpty() && !second.isEmpty()) {
            const int r1 = rangeFor(first), r2 = rangeFor(second);
            const int a = s.num1.value_or(0), b = s.num2.value_or(0);
            // For counts "2" and "1" the bounds are 90 and 9, so a must be at most 90 and b from 1
            // to min(9, a). A missing operand reads as 0 and fails b >= 1.
            if (!(1 <= b && b <= a && a <= 90000 && a <= std::max(r1, r2) && b <= std::min(r1, r2)))
                return fail(QStringLiteral("drawn operands %1 and %2 for digit counts %3 and %4")
                                .arg(a).arg(b).arg(first, second));
        }
    }

    if (s.theno < 0 || s.score < 0)
        return fail(QStringLiteral("theno %1, score %2").arg(s.theno).arg(s.score));
    if (s.ok != 0 && s.ok != -1)
        return fail(QStringLiteral("ok is %1").arg(s.ok));

    // A display may hold anything the soak typed into it; once the program writes it again, it
    // must be plain decimal.
    for (size_t i = 0; i < m_displays.size(); ++i) {
        const QString text = m_displays[i]->text();
        if (!m_typedInto[i] && !plainDecimal(text))
            return fail(QStringLiteral("%1 shows \"%2\" though the program wrote it last")
                            .arg(m_displays[i]->objectName(), text));
    }

    const bool active = f.countdownTimer()->isActive();
    if (active && s.ttt <= 0)
        return fail(QStringLiteral("the countdown runs with ttt %1").arg(s.ttt));
    // A countdown that started during this action needs a Comm1(0) click in the same action and
    // ttt equal to the chosen minutes times 60000, for example "2" giving 120000.
    if (active && !m_timerWasActive) {
        bool minutesOk = false;
        const int minutes = m_minutesAtStart.toInt(&minutesOk);
        if (m_starts == m_startsBefore || !minutesOk || s.ttt != minutes * 60000)
            return fail(QStringLiteral("the countdown began without a start with minutes (ttt %1, minutes \"%2\")")
                            .arg(s.ttt).arg(m_minutesAtStart));
    }
    if (active && m_board->exit.calls > 0)
        return fail(QStringLiteral("the countdown runs after the program ended"));
    if (active && m_testEnded)
        return fail(QStringLiteral("the countdown runs on after the end of the test"));

    const QString op = list("Co2")->currentText();
    if ((op == kMultiplication || op == kDivision) && (!widget("L2")->isHidden() || !widget("L3")->isHidden()))
        return fail(QStringLiteral("a sign line shows while %1 is chosen").arg(op));

    // Compares only when the action took a snapshot.
    if (m_mustNotChange && !(*m_mustNotChange == observe()))
        return fail(QStringLiteral("%1 changed the board though nothing handles it").arg(context));
    return true;
}

// The Restore object puts the earlier message handler back on every return, including a failed
// check.
bool Soak::run()
{
    previousHandler = qInstallMessageHandler(quietUnacceptedInput);
    struct Restore
    {
        ~Restore() { qInstallMessageHandler(previousHandler); }
    } restore;

    freshBoard();
    for (m_index = 0; m_index < m_actions; ++m_index) {
        topUpRandom();
        // The answer to any prompt in this action is chosen from the seed, yes or no with equal
        // odds.
        m_board->prompter.answers = {chance(50)};
        m_drawsBefore = m_board->random.reseeds;
        m_timerWasActive = m_board->form->countdownTimer()->isActive();
        m_startsBefore = m_starts;
        m_mustNotChange.reset();
        m_testEnded = false;
        const int exitsBefore = m_board->exit.calls;
        const size_t promptsBefore = m_board->prompter.prompts.size();
        const size_t cuesBefore = m_board->sound.cues.size();
        m_current.clear();

        act();

        // Only cues added during this action are counted.
        for (size_t i = cuesBefore; i < m_board->sound.cues.size(); ++i)
            m_rights += m_board->sound.cues[i].literal == QLatin1String("\\yes");

        // A question prompt counts as answered no when the program's exit was called during the
        // action.
        if (m_board->prompter.prompts.size() != promptsBefore) {
            const auto &last = m_board->prompter.prompts.back();
            note(QStringLiteral("prompt \"%1\"%2").arg(last.text,
                 last.question ? (m_board->exit.calls > exitsBefore ? QStringLiteral(" answered no")
                                                                    : QStringLiteral(" answered"))
                               : QString()));
        }
        m_log.push_back(QStringLiteral("#%1 %2").arg(m_index).arg(m_current));
        // Keeps the log at the last 20 actions.
        if (m_log.size() > 20)
            m_log.pop_front();
        if (!check(m_current))
            return false;

        // Closed after the check, so a stray popup cannot catch the next action's input.
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close(); // the pupil closes whatever opened by accident

        // An exit call ends the board; the next action starts on a fresh window.
        if (m_board->exit.calls > exitsBefore) {
            ++m_ends;
            freshBoard(); // the program has ended; the next pupil starts it again
        } else if (m_index % 64 == 63) {
            // Posted events only (repaints, deferred calls): running the event
            // loop would let the real one-second timer tick at wall-clock
            // times, and a seed would no longer replay.
            QCoreApplication::sendPostedEvents();
        }
    }
    return true;
}

// QString::arg fills the lowest-numbered placeholder left, so the twelve values land in order %1
// to %12, and m_actions, passed last, fills %12.
QString Soak::summary() const
{
    return QStringLiteral("%1 of %12 actions on %2 windows: %3 program ends, %4 prompts, %5 draws, %6 ticks, "
                          "%7 time-ups, %8 right answers, %9 pad strokes, %10 aims that hit nothing clickable, "
                          "%11 ticks of the real timer")
        .arg(m_index).arg(m_boards).arg(m_ends).arg(m_prompts).arg(m_draws).arg(m_ticks).arg(m_timeUps)
        .arg(m_rights).arg(m_strokes).arg(m_skipped).arg(m_wallClockTicks).arg(m_actions)
        + [this] {
              // Appends each prompt text with its count, in the key order QMap keeps.
              QString texts;
              for (auto it = m_promptTexts.cbegin(); it != m_promptTexts.cend(); ++it)
                  texts += QStringLiteral("; %1 x \"%2\"").arg(it.value()).arg(it.key());
              return texts;
          }();
}

} // namespace

class tst_Soak : public QObject
{
    Q_OBJECT
private slots:
    // Without QUIZ_SOAK_SEED, the seed is a system random number below 2^30, so it fits an int for
    // envInt and can be printed for a replay.
    void randomPupil()
    {
        const quint32 seed = static_cast<quint32>(
            envInt("QUIZ_SOAK_SEED", static_cast<int>(QRandomGenerator::system()->bounded(1u << 30))));
        // Runs 20000 actions unless QUIZ_SOAK_ACTIONS says otherwise.
        const int actions = envInt("QUIZ_SOAK_ACTIONS", 20000);
        qInfo().noquote() << QStringLiteral("soak seed %1 (replay with QUIZ_SOAK_SEED=%1), %2 actions")
                                 .arg(seed).arg(actions);
        QElapsedTimer clock;
        clock.start();
        Soak soak(seed, actions);
        const bool passed = soak.run();
        qInfo().noquote() << soak.summary() << QStringLiteral("in %1 ms").arg(clock.elapsed());
        // The summary is printed before this, so it appears whether or not the run passed.
        QVERIFY2(passed, qPrintable(QStringLiteral("soak failed; replay with QUIZ_SOAK_SEED=%1").arg(seed)));
    }
};

// Creates the application object the widgets need and runs the test's slots.
QTEST_MAIN(tst_Soak)
#include "tst_soak.moc"
