#pragma once

// Stand-ins for the desktop: they record the cues asked for, answer prompts
// from a script, record the pages asked for and the end of the program.

#include "fonts.h"
#include "form1.h"
#include "platform.h"
#include "rules.h"

#include <QComboBox>
#include <QTest>
#include <QLineEdit>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

struct FakeSound final : SoundPlayer
{
    struct Cue
    {
        QString literal;
        Mode mode;
    };
    std::vector<Cue> cues;
    void play(const QString &literal, Mode mode) override { cues.push_back({literal, mode}); }
    QStringList literals() const
    {
        QStringList out;
        for (const Cue &c : cues)
            out << c.literal;
        return out;
    }
    void clear() { cues.clear(); }
};

struct FakePrompter final : Prompter
{
    struct Prompt
    {
        QString text;
        QString title;
        bool question;
    };
    std::vector<Prompt> prompts;
    std::deque<bool> answers; // next yes/no answers; "no" when none is left
    std::function<void()> whilePrompting; // runs inside a yes/no prompt, like a modal loop
    std::function<void()> whileWarning;   // runs inside a warning
    bool askYesNo(QWidget *, const QString &text, const QString &title) override
    {
        prompts.push_back({text, title, true});
        if (whilePrompting)
            whilePrompting();
        if (answers.empty())
            return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void warn(QWidget *, const QString &text, const QString &title) override
    {
        prompts.push_back({text, title, false});
        if (whileWarning)
            whileWarning();
    }
};

struct FakePages final : PageOpener
{
    QList<QUrl> opened;
    bool result = true;
    bool open(const QUrl &url) override
    {
        opened << url;
        return result;
    }
};

struct FakeExit final : ProgramExit
{
    int calls = 0;
    void exitNow() override { ++calls; }
};

// Keeps every event the board hands the progress record, in order.
struct FakeRecord final : TestRecorder
{
    std::vector<TestStarted> starts;
    std::vector<AnswerJudged> judged;
    std::vector<TestEnded> ends;
    std::vector<DigitEntered> digits; // kept apart: the board's other events keep their order
    QStringList events; // "start", "judged", "end" in the order they came
    void testStarted(const TestStarted &event) override
    {
        starts.push_back(event);
        events << QStringLiteral("start");
    }
    void answerJudged(const AnswerJudged &event) override
    {
        judged.push_back(event);
        events << QStringLiteral("judged");
    }
    void testEnded(const TestEnded &event) override
    {
        ends.push_back(event);
        events << QStringLiteral("end");
    }
    void digitEntered(const DigitEntered &event) override { digits.push_back(event); }
};

// The whole desktop in fakes, for a board built by hand.
struct FakeDesktop
{
    FakeSound sound;
    FakePrompter prompter;
    FakePages pages;
    FakeExit exit;
    FakeRecord record;
    Platform platform() { return Platform{sound, prompter, pages, exit, record}; }
};

// Hands out scripted values; reseeds are counted.
struct ScriptedRandom final : quiz::RandomSource
{
    std::deque<double> values;
    int reseeds = 0;
    void reseed() override { ++reseeds; }
    double next() override
    {
        if (values.empty())
            return 0.0;
        const double v = values.front();
        values.pop_front();
        return v;
    }
    // Values that draw exactly `a` and `b` with multiplier r.
    void queueDraw(int a, int b, int r)
    {
        values.push_back((a - 1 + 0.5) / r);
        values.push_back((b - 1 + 0.5) / r);
    }
};

// Reaches the board's private procedures and state from tests.
struct Form1TestAccess
{
    static void clearBoard(Form1 &f) { f.ClearBoard(); }
    static QuizState &state(Form1 &f) { return f.m_state; }
    // One second of the countdown, as the running timer would deliver it.
    static void tick(Form1 &f) { f.onTick(); }
};

// A loaded board with fakes, as the program starts it but without a splash.
struct Board : FakeDesktop
{
    ScriptedRandom random;
    std::unique_ptr<Form1> form;
    int splashShown = 0;

    // `recorder`: a real progress record instead of the fake one.
    explicit Board(bool show = true, TestRecorder *recorder = nullptr)
    {
        installFontSubstitutions();
        const Platform services = recorder ? Platform{sound, prompter, pages, exit, *recorder} : platform();
        form = std::make_unique<Form1>(services, random, [this] { ++splashShown; });
        form->load();
        if (show) {
            form->show();
            form->activateWindow();
            if (!QTest::qWaitForWindowActive(form.get()))
                qWarning("the board's window did not become active");
        }
    }
    template <class T = QWidget> T *get(const char *name) const
    {
        return form->findChild<T *>(QString::fromLatin1(name));
    }
    QString text(const char *name) const { return get<QLineEdit>(name)->text(); }
    bool shown(const char *name) const { return !get(name)->isHidden(); }
    QuizState &state() { return Form1TestAccess::state(*form); }
    QComboBox *combo(const char *name) const { return get<QComboBox>(name); }
    // Picks an item as a pupil does: the list's handler runs even for the item shown.
    void choose(const char *list, const QString &item) const
    {
        QComboBox *c = combo(list);
        const int index = c->findText(item);
        Q_ASSERT(index >= 0);
        c->setCurrentIndex(index);
        emit c->activated(index);
    }
    void tick() { Form1TestAccess::tick(*form); }
};
