// Qt 6.4's moc cannot read <concepts>, which <compare> brings in; it needs
// none of these headers.
#ifndef Q_MOC_RUN
#include "day.h"
#include "questionsource.h"
#include "rules.h"
#include "schedule.h"
#endif

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using quiz::Operation;
using review::Day;
using review::Question;

// A Clock whose today() is whatever the test last set, so answers can be placed on chosen days and
// due items judged against a chosen day.
class FakeClock final : public review::Clock
{
public:
    explicit FakeClock(int day = 0) : m_day{day} {}
    Day today() const override { return m_day; }
    void set(int day) { m_day = Day{day}; }

private:
    Day m_day;
};

// Hands out the prepared values in turn, then 0.5, and writes down every
// call, so two sources fed alike can be compared call by call.
class ScriptedRandom final : public quiz::RandomSource
{
public:
    explicit ScriptedRandom(QList<double> values = {}) : m_values(std::move(values)) {}

    // Reseeding only writes 'R' to the log and leaves the prepared values where they were.
    void reseed() override { m_log += 'R'; }

    double next() override
    {
        m_log += 'N';
        // Once the prepared values run out every call returns 0.5. Two sources built from the same
        // list therefore keep giving equal values, and their logs can be compared.
        return m_values.isEmpty() ? 0.5 : m_values.takeFirst();
    }

    QString log() const { return m_log; }

private:
    QList<double> m_values;
    QString m_log;
};

const Question k34plus25{Operation::Addition, 34, 25}; // answer 59: 6 s at 3 s a digit

// "4w": wrong on day 4; "f" right in 4 s, "e" right in exactly 6 s, "s" right in 7 s.
review::JudgedAnswer answerOf(const QString &event, const Question &question)
{
    review::JudgedAnswer answer;
    answer.question = question;
    // The event's last character is its kind and everything before it is the day: "11f" gives day
    // 11, a right answer, 4 s.
    answer.day = Day{event.chopped(1).toInt()};
    answer.answerDigits = review::answerDigitCount(question);
    const QChar kind = event.back();
    answer.right = kind != 'w';
    // A wrong answer 'w' also gets 4 s; only 'e' and 's' change the time.
    answer.seconds = kind == 'e' ? 6.0 : kind == 's' ? 7.0 : 4.0;
    return answer;
}

std::string_view view(const QByteArray &bytes)
{
    // The view borrows the array's buffer, so the QByteArray must outlive every use of the view;
    // the tests keep the arrays in locals for that.
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

review::ReviewQuestion reviewOf(const Question &question)
{
    // Pairs a question with its own key from itemKeyOf; noTwoOfTheSameKeyInARow builds entries
    // with shared keys by hand instead.
    return {review::itemKeyOf(question), question};
}

review::TestChoice additionOf(std::string_view digits)
{
    // An addition choice with the given first digit count, second count "1" and the sign hidden.
    return {quiz::kAdditionName, digits, "1", false};
}

// "R" for a random question, else the num1 of the review question drawn.
QString drawnSequence(review::QuestionSource &source, const review::TestChoice &choice, int count)
{
    QStringList drawn;
    for (int i = 0; i < count; ++i) {
        const review::DrawnQuestion q = source.draw(choice);
        // For example three draws may come out as "R 34 90".
        drawn << (q.reviewItem ? QString::number(q.operands.num1) : QStringLiteral("R"));
    }
    return drawn.join(' ');
}

} // namespace

// Lets Question travel through QTest data columns and QFETCH.
Q_DECLARE_METATYPE(Question)

class TestReview : public QObject
{
    Q_OBJECT

private slots:
    void schedule_data();
    void schedule();
    void dueMostOverdueFirst();
    void dueItemsByPupil();
    void manyItemsAreEachKeptApart();
    void goesOnFromKeptItemsAsIfNeverStopped();
    void answerDigitCount_data();
    void answerDigitCount();
    void days();
    void couldHaveBeenDrawn_data();
    void couldHaveBeenDrawn();
    void nothingDueDrawsAsMakeOperands_data();
    void nothingDueDrawsAsMakeOperands();
    void reviewItemsAtMostTwoThirds();
    void noTwoOfTheSameKeyInARow();
    void unfittingItemsAreNotDrawn();
};

// Each row replays "day+kind" answers to 34 + 25 and inspects the item on day today. For the
// 2-digit answer 59, 3 s a digit gives a 6 s limit: 4 s and 6 s are fluent, 7 s is slow. At 5 s a
// digit the limit is 10 s, so 7 s is fluent. A miss is due the next day. Fluent answers on or
// after the due day move it 3 days, then 7 days, and the third such day retires it.
void TestReview::schedule_data()
{
    QTest::addColumn<QString>("events");
    QTest::addColumn<double>("secondsPerDigit");
    QTest::addColumn<int>("today");
    QTest::addColumn<int>("due"); // -1: no item
    QTest::addColumn<int>("fluentDays");
    QTest::addColumn<bool>("retired");
    QTest::addColumn<bool>("dueToday");

    QTest::newRow("nothing answered") << "" << 3.0 << 0 << -1 << 0 << false << false;
    QTest::newRow("right and fluent: no item") << "0f" << 3.0 << 1 << -1 << 0 << false << false;
    QTest::newRow("exactly at the threshold is fluent") << "0e" << 3.0 << 1 << -1 << 0 << false << false;
    QTest::newRow("miss: due the next day") << "0w" << 3.0 << 0 << 1 << 0 << false << false;
    QTest::newRow("miss: due on that day") << "0w" << 3.0 << 1 << 1 << 0 << false << true;
    QTest::newRow("miss: still due days later") << "0w" << 3.0 << 9 << 1 << 0 << false << true;
    QTest::newRow("slow right answer counts as a miss") << "0s" << 3.0 << 1 << 1 << 0 << false << true;
    QTest::newRow("slow is fluent for a slower setting") << "0s" << 5.0 << 1 << -1 << 0 << false << false;
    QTest::newRow("right again the same day: not yet due") << "0w 0f" << 3.0 << 1 << 1 << 0 << false << true;
    QTest::newRow("first right when due: 3 days on") << "0w 1f" << 3.0 << 3 << 4 << 1 << false << false;
    QTest::newRow("first gap ends") << "0w 1f" << 3.0 << 4 << 4 << 1 << false << true;
    QTest::newRow("twice on one day counts once") << "0w 1f 1f" << 3.0 << 4 << 4 << 1 << false << true;
    QTest::newRow("before it is due changes nothing") << "0w 1f 2f" << 3.0 << 4 << 4 << 1 << false << true;
    // Missed on day 0 and due on day 1, answered on day 5: 5 + 3 = 8.
    QTest::newRow("late answer counts from its own day") << "0w 5f" << 3.0 << 5 << 8 << 1 << false << false;
    QTest::newRow("second right when due: 7 days on") << "0w 1f 4f" << 3.0 << 10 << 11 << 2 << false << false;
    // Days 1, 4 and 11 make three fluent days; the item keeps due day 11 and is retired, so it is
    // not due on day 30.
    QTest::newRow("third day retires it") << "0w 1f 4f 11f" << 3.0 << 30 << 11 << 3 << true << false;
    QTest::newRow("right after retirement changes nothing") << "0w 1f 4f 11f 20f" << 3.0 << 30 << 11 << 3 << true << false;
    // A miss or slow answer when due sets fluentDays back to 0 and makes the item due the next
    // day.
    QTest::newRow("miss when due starts again") << "0w 1f 4w" << 3.0 << 5 << 5 << 0 << false << true;
    QTest::newRow("slow when due starts again") << "0w 1f 4s" << 3.0 << 5 << 5 << 0 << false << true;
    QTest::newRow("after a restart, 3 days again") << "0w 1f 4w 5f" << 3.0 << 5 << 8 << 1 << false << false;
    QTest::newRow("a miss before it is due also counts") << "0w 1f 2w" << 3.0 << 3 << 3 << 0 << false << true;
    // A miss on day 20 brings the retired item back: due day 21, no longer retired.
    QTest::newRow("back on a miss after retirement") << "0w 1f 4f 11f 20w" << 3.0 << 21 << 21 << 0 << false << true;
    QTest::newRow("back when slow after retirement") << "0w 1f 4f 11f 20s" << 3.0 << 21 << 21 << 0 << false << true;
}

void TestReview::schedule()
{
    QFETCH(QString, events);
    QFETCH(double, secondsPerDigit);
    QFETCH(int, today);
    QFETCH(int, due);
    QFETCH(int, fluentDays);
    QFETCH(bool, retired);
    QFETCH(bool, dueToday);

    FakeClock clock;
    review::Schedule schedule(clock, secondsPerDigit);
    // The clock follows each event's day. It then moves to the inspected day, because dueItems is
    // judged against the clock: the same events give different due lists on days 3 and 4.
    for (const QString &event : events.split(' ', Qt::SkipEmptyParts)) {
        clock.set(event.chopped(1).toInt());
        schedule.answered(answerOf(event, k34plus25));
    }
    clock.set(today);

    const review::Item *item = schedule.find(review::itemKeyOf(k34plus25));
    // -1 stands for "no item", matching the due column of the data rows.
    QCOMPARE(item ? item->due.sinceEpoch : -1, due);
    if (item) {
        QCOMPARE(item->fluentDays, fluentDays);
        QCOMPARE(item->retired, retired);
    }
    const std::vector<review::Item> dueItems = schedule.dueItems();
    QCOMPARE(dueItems.size(), std::size_t(dueToday ? 1 : 0));
    if (dueToday)
        QCOMPARE(dueItems.front().question, k34plus25);
}

void TestReview::dueMostOverdueFirst()
{
    FakeClock clock(10);
    review::Schedule schedule(clock);
    const Question missedDay5{Operation::Addition, 50, 5};
    const Question missedDay2b{Operation::Subtraction, 20, 2};
    const Question missedDay2a{Operation::Addition, 20, 2};
    const Question missedDay8{Operation::Multiplication, 8, 8};
    // The miss on day 10 falls due on day 11, after the clock's today.
    const Question missedToday{Operation::Addition, 10, 10};
    for (const auto &[day, question] : std::vector<std::pair<int, Question>>{
             {2, missedDay2b}, {2, missedDay2a}, {5, missedDay5}, {8, missedDay8}, {10, missedToday}})
        schedule.answered(answerOf(QString::number(day) + 'w', question));

    const std::vector<review::Item> due = schedule.dueItems();
    // Four are due, but all five are kept, as the size check shows.
    QCOMPARE(due.size(), std::size_t(4));
    // Equal days go by key: addition before subtraction.
    QCOMPARE(due[0].question, missedDay2a);
    QCOMPARE(due[1].question, missedDay2b);
    QCOMPARE(due[2].question, missedDay5);
    QCOMPARE(due[3].question, missedDay8);
    QCOMPARE(schedule.size(), std::size_t(5));
}

void TestReview::dueItemsByPupil()
{
    FakeClock clock(3);
    const Question q1{Operation::Addition, 34, 25};
    const Question q2{Operation::Division, 81, 9};
    const std::vector<review::PupilAnswer> answers{
        {"amal", answerOf("0w", q1)}, {"badr", answerOf("0w", q2)}, {"amal", answerOf("1f", q1)},
        {"badr", answerOf("1w", q1)}, {"amal", answerOf("2w", q2)},
    };
    // All pupils' answers arrive in one list and are grouped by pupil name. Amal: 34 + 25 missed
    // on day 0, right on day 1, so due on day 4; 81 ÷ 9 missed on day 2, so due on day 3. Badr: 81
    // ÷ 9 is due on day 1 and 34 + 25 on day 2, both due on day 3 with 81 ÷ 9 first.
    const auto due = review::dueItemsByPupil(answers, clock);
    QCOMPARE(due.size(), std::size_t(2));
    // Amal's first item waits until day 4; Badr's two are due, most overdue first.
    QCOMPARE(due.at("amal").size(), std::size_t(1));
    QCOMPARE(due.at("amal")[0].question, q2);
    QCOMPARE(due.at("badr").size(), std::size_t(2));
    QCOMPARE(due.at("badr")[0].question, q2);
    QCOMPARE(due.at("badr")[1].question, q1);
}

// As many items as a long record holds: each answer finds its own item.
void TestReview::manyItemsAreEachKeptApart()
{
    FakeClock clock(2);
    review::Schedule schedule(clock);
    std::vector<Question> questions;
    // 2 operations × 60 values of num1 × 25 values of num2 make 3000 questions, each missed on day
    // 1 and so due on day 2.
    for (const Operation op : {Operation::Addition, Operation::Multiplication})
        for (int num1 = 10; num1 < 70; ++num1) // answers of 2 digits or more: 4 s is in time
            for (int num2 = 1; num2 <= 25; ++num2)
                questions.push_back({op, num1, num2});
    for (const Question &question : questions)
        schedule.answered(answerOf(QStringLiteral("1w"), question));
    // Every other one answered when due, on day 2: it moves on to day 5.
    for (std::size_t i = 0; i < questions.size(); i += 2)
        schedule.answered(answerOf(QStringLiteral("2f"), questions[i]));

    QCOMPARE(schedule.size(), questions.size());
    // The 1500 odd-indexed items are still due on day 2; the even ones moved to 2 + 3 = 5.
    QCOMPARE(schedule.dueItems().size(), questions.size() / 2);
    for (std::size_t i = 0; i < questions.size(); ++i) {
        const review::Item *item = schedule.find(review::itemKeyOf(questions[i]));
        QVERIFY(item);
        QCOMPARE(item->question, questions[i]);
        QCOMPARE(item->due, Day{i % 2 == 0 ? 5 : 2});
    }
    // A question never answered has no item.
    QVERIFY(!schedule.find(review::itemKeyOf(Question{Operation::Subtraction, 1, 1})));
}

// Items kept after any answer and taken up again count the answers after it
// as the schedule that saw them all: the same items, in the same order.
void TestReview::goesOnFromKeptItemsAsIfNeverStopped()
{
    const Question q20plus2{Operation::Addition, 20, 2};
    const Question q20minus2{Operation::Subtraction, 20, 2};
    const Question q8times8{Operation::Multiplication, 8, 8};
    // 34 + 25 retired on day 11 and back on day 13; the others moved on, missed again or never missed.
    const std::vector<std::pair<const char *, Question>> events{
        {"0w", k34plus25}, {"0w", q20plus2}, {"0f", q20plus2}, {"1f", k34plus25}, {"1s", q20minus2},
        {"2f", q20plus2}, {"2f", q20minus2}, {"3e", q20plus2}, {"3f", q8times8}, {"4f", k34plus25},
        {"4w", q8times8}, {"5f", q20minus2}, {"5e", q8times8}, {"6f", q20plus2}, {"7w", q20plus2},
        {"8f", q20plus2}, {"8f", q8times8}, {"11f", k34plus25}, {"12f", q20minus2}, {"13w", k34plus25},
        {"14s", k34plus25}, {"15f", q8times8}};
    std::vector<review::JudgedAnswer> answers;
    for (const auto &[event, question] : events)
        answers.push_back(answerOf(QString::fromLatin1(event), question));
    FakeClock clock(20);
    // The reference schedule sees all 22 answers in one go.
    review::Schedule whole(clock);
    for (const review::JudgedAnswer &answer : answers)
        whole.answered(answer);
    // The due list must be non-empty, or comparing it below would prove little.
    QVERIFY(!whole.dueItems().empty());
    // Every cut from 0 to 22 is tried. The first cut answers go into one schedule, its items seed
    // a new schedule, and the rest go there. The final items and due list must equal the
    // reference's exactly.
    for (std::size_t cut = 0; cut <= answers.size(); ++cut) {
        review::Schedule before(clock);
        for (std::size_t i = 0; i < cut; ++i)
            before.answered(answers[i]);
        review::Schedule after(clock, review::kDefaultSecondsPerDigit,
                               std::vector<review::Item>(before.items().begin(), before.items().end()));
        for (std::size_t i = cut; i < answers.size(); ++i)
            after.answered(answers[i]);
        QVERIFY2(std::equal(after.items().begin(), after.items().end(), whole.items().begin(), whole.items().end()),
                 qPrintable(QStringLiteral("kept after %1 answers").arg(cut)));
        QVERIFY(after.dueItems() == whole.dueItems());
        // Retired on day 11: kept so, and brought back by the miss after.
        if (cut == 18)
            QVERIFY(before.find(review::itemKeyOf(k34plus25))->retired);
    }
}

void TestReview::answerDigitCount_data()
{
    QTest::addColumn<Question>("question");
    QTest::addColumn<int>("digits");
    // 99 + 9 = 108 has 3 digits, and 99 × 99 = 9801 has 4. An answer of 0 counts as 1 digit, and
    // 90000 × 90 = 8100000 has 7. 17 ÷ 5, which does not divide evenly, still counts 1.
    QTest::newRow("99 + 9") << Question{Operation::Addition, 99, 9} << 3;
    QTest::newRow("7 − 7") << Question{Operation::Subtraction, 7, 7} << 1;
    QTest::newRow("99 × 99") << Question{Operation::Multiplication, 99, 99} << 4;
    QTest::newRow("17 ÷ 5") << Question{Operation::Division, 17, 5} << 1;
    QTest::newRow("90000 × 90") << Question{Operation::Multiplication, 90000, 90} << 7;
}

void TestReview::answerDigitCount()
{
    QFETCH(Question, question);
    QFETCH(int, digits);
    QCOMPARE(review::answerDigitCount(question), digits);
}

// Three hours ahead of UTC a local day starts at 21:00 UTC.
void TestReview::days()
{
    // The POSIX TZ value puts local time three hours east of UTC, and tzset makes the C library
    // read it again. The setting stays in force after this test.
    qputenv("TZ", "XST-3");
    tzset();
    QCOMPARE(review::dayOfDate(1970, 1, 1).sinceEpoch, 0);
    // 10957 days from 1970 to 2000, plus 31 for January and 28 for February, gives 11016.
    QCOMPARE(review::dayOfDate(2000, 2, 29).sinceEpoch, 11016);
    QCOMPARE(review::dayOfDate(2026, 12, 13).sinceEpoch, 20800);
    // 21 × 3600 = 75600 s is midnight local time, so the last second of day 0 is 75599.
    QCOMPARE(review::localDayOf(21 * 3600 - 1).sinceEpoch, 0);
    QCOMPARE(review::localDayOf(21 * 3600).sinceEpoch, 1);
    // Adding 7 to a Day and subtracting the first Day gives the number of days between them.
    QCOMPARE(review::dayOfDate(2026, 12, 13) + 7 - review::dayOfDate(2026, 12, 13), 7);
}

void TestReview::couldHaveBeenDrawn_data()
{
    QTest::addColumn<Question>("question");
    QTest::addColumn<QByteArray>("operation");
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<bool>("signVisible");
    QTest::addColumn<bool>("fits");

    // Each row pairs a question with a choice: operation name, first and second digit counts as
    // text, whether the sign shows. fits says whether the choice could have produced the question.
    // With "2" and "1" for addition, num1 may go up to 90 but not 91. num1 may not be below num2,
    // and no operand may be 0. The sign setting must match too.
    const QByteArray add(quiz::kAdditionName.data());
    const QByteArray sub(quiz::kSubtractionName.data());
    const QByteArray mul(quiz::kMultiplicationName.data());
    const QByteArray div(quiz::kDivisionName.data());
    QTest::newRow("34 + 25, two digits") << Question{Operation::Addition, 34, 25} << add << QByteArray("2") << QByteArray("1") << false << true;
    QTest::newRow("90 + 1 is the largest draw") << Question{Operation::Addition, 90, 1} << add << QByteArray("2") << QByteArray("1") << false << true;
    QTest::newRow("91 + 1 is no draw of \"2\"") << Question{Operation::Addition, 91, 1} << add << QByteArray("2") << QByteArray("1") << false << false;
    QTest::newRow("34 + 25 is no one-digit draw") << Question{Operation::Addition, 34, 25} << add << QByteArray("1") << QByteArray("1") << false << false;
    QTest::newRow("5 + 3 can come from \"2\"") << Question{Operation::Addition, 5, 3} << add << QByteArray("2") << QByteArray("1") << false << true;
    QTest::newRow("larger operand below") << Question{Operation::Addition, 25, 34} << add << QByteArray("2") << QByteArray("1") << false << false;
    QTest::newRow("no operand is 0") << Question{Operation::Addition, 25, 0} << add << QByteArray("2") << QByteArray("1") << false << false;
    QTest::newRow("another operation") << Question{Operation::Subtraction, 34, 25} << add << QByteArray("2") << QByteArray("1") << false << false;
    QTest::newRow("subtraction ignores co5") << Question{Operation::Subtraction, 34, 25} << sub << QByteArray("2") << QByteArray("x") << false << true;
    QTest::newRow("sign shown for addition") << Question{Operation::Addition, 34, 25} << add << QByteArray("2") << QByteArray("2") << true << false;
    QTest::newRow("46 × 5 from \"2\" by \"1\"") << Question{Operation::Multiplication, 46, 5} << mul << QByteArray("2") << QByteArray("1") << true << true;
    // For multiplication and division the operands may have come from the two digit counts either
    // way round.
    QTest::newRow("46 × 5 from \"1\" by \"2\", exchanged") << Question{Operation::Multiplication, 46, 5} << mul << QByteArray("1") << QByteArray("2") << true << true;
    QTest::newRow("46 × 46 is no draw of \"1\" by \"2\"") << Question{Operation::Multiplication, 46, 46} << mul << QByteArray("1") << QByteArray("2") << true << false;
    QTest::newRow("46 × 12 is no draw of \"2\" by \"1\"") << Question{Operation::Multiplication, 46, 12} << mul << QByteArray("2") << QByteArray("1") << true << false;
    QTest::newRow("90000 ÷ 9 from \"5\" by \"1\"") << Question{Operation::Division, 90000, 9} << div << QByteArray("5") << QByteArray("1") << true << true;
    QTest::newRow("90000 ÷ 10 is no draw of \"5\" by \"1\"") << Question{Operation::Division, 90000, 10} << div << QByteArray("5") << QByteArray("1") << true << false;
    QTest::newRow("90 ÷ 9 from \"1\" by \"2\", exchanged") << Question{Operation::Division, 90, 9} << div << QByteArray("1") << QByteArray("2") << true << true;
    QTest::newRow("co5 offers only 1 and 2") << Question{Operation::Division, 900, 100} << div << QByteArray("3") << QByteArray("3") << true << false;
    QTest::newRow("sign hidden for division") << Question{Operation::Division, 81, 9} << div << QByteArray("2") << QByteArray("1") << false << false;
}

void TestReview::couldHaveBeenDrawn()
{
    QFETCH(Question, question);
    QFETCH(QByteArray, operation);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(bool, signVisible);
    QFETCH(bool, fits);
    // The fetched QByteArrays stay alive for the whole call, so the views stay valid.
    const review::TestChoice choice{view(operation), view(first), view(second), signVisible};
    QCOMPARE(review::couldHaveBeenDrawn(question, choice), fits);
}

void TestReview::nothingDueDrawsAsMakeOperands_data()
{
    QTest::addColumn<QByteArray>("operation");
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<bool>("signVisible");
    QTest::addColumn<QList<double>>("draws");
    QTest::addColumn<bool>("unfittingItems");

    // The same eight values feed every row. unfittingItems adds due items that none of these
    // choices can draw, so the source must act as if nothing were due.
    const QList<double> draws{0.5, 0.25, 0.0, 0.999, 0.75, 0.1, 0.9, 0.3};
    const QByteArray add(quiz::kAdditionName.data());
    const QByteArray mul(quiz::kMultiplicationName.data());
    QTest::newRow("addition, nothing due") << add << QByteArray("3") << QByteArray("1") << false << draws << false;
    QTest::newRow("multiplication 1 by 2, nothing due") << mul << QByteArray("1") << QByteArray("2") << true << draws << false;
    QTest::newRow("unknown digit count, nothing due") << add << QByteArray("6") << QByteArray("1") << false << draws << false;
    QTest::newRow("only the second drawn, nothing due") << mul << QByteArray() << QByteArray("2") << true << draws << false;
    QTest::newRow("addition, nothing that fits") << add << QByteArray("1") << QByteArray("1") << false << draws << true;
    QTest::newRow("multiplication, nothing that fits") << mul << QByteArray("1") << QByteArray("1") << true << draws << true;
}

// The random source sees exactly the calls makeOperands makes, question by
// question, so the rules' seeds still give the same questions.
void TestReview::nothingDueDrawsAsMakeOperands()
{
    QFETCH(QByteArray, operation);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(bool, signVisible);
    QFETCH(QList<double>, draws);
    QFETCH(bool, unfittingItems);

    // Two sources get the same values. One drives makeOperands directly; the other sits behind the
    // QuestionSource. After every question their logs must match: the same reseeds and the same
    // number of draws, in the same order.
    ScriptedRandom alone(draws);
    ScriptedRandom behindSource(draws);
    review::QuestionSource source(behindSource);
    if (unfittingItems)
        source.setDueQuestions({reviewOf({Operation::Addition, 34, 25}), reviewOf({Operation::Subtraction, 5, 3}),
                                reviewOf({Operation::Multiplication, 12, 7})});
    // startTest comes before the first draw, as it does in each test below.
    source.startTest();
    const review::TestChoice choice{view(operation), view(first), view(second), signVisible};
    for (int question = 0; question < 5; ++question) {
        const quiz::Operands expected = quiz::makeOperands(choice.firstDigitCount, choice.secondDigitCount,
                                                           choice.signVisible, alone);
        const review::DrawnQuestion drawn = source.draw(choice);
        QVERIFY(!drawn.reviewItem);
        QCOMPARE(drawn.operands.num1, expected.num1);
        QCOMPARE(drawn.operands.num2, expected.num2);
        QCOMPARE(behindSource.log(), alone.log());
    }
}

void TestReview::reviewItemsAtMostTwoThirds()
{
    std::vector<review::ReviewQuestion> due;
    for (int i = 1; i <= 30; ++i)
        due.push_back(reviewOf({Operation::Addition, 60 + i, i}));
    ScriptedRandom random;
    review::QuestionSource source(random);
    source.setDueQuestions(due);
    source.startTest();

    int reviewed = 0;
    int expectedNext = 61; // most overdue first: in the order given
    for (int drawnSoFar = 1; drawnSoFar <= 20; ++drawnSoFar) {
        const review::DrawnQuestion q = source.draw(additionOf("2"));
        if (q.reviewItem) {
            ++reviewed;
            QCOMPARE(q.operands.num1, expectedNext);
            QCOMPARE(q.operands.num2, expectedNext - 60);
            ++expectedNext;
        }
        // After each draw, reviewed items may be at most two thirds of the draws. On the first
        // draw a review item would give 3 > 2, so it is random.
        QVERIFY2(3 * reviewed <= 2 * drawnSoFar, qPrintable(QString("%1 of %2").arg(reviewed).arg(drawnSoFar)));
    }
    // As many as the limit allows: 13 of 20, with 30 due.
    QCOMPARE(reviewed, 13);
    // The random questions were drawn as makeOperands draws them: seven questions, two draws each.
    QCOMPARE(random.log(), QString("RNN").repeated(7));

    // The next test counts afresh and goes on with the items not yet asked.
    source.startTest();
    // The count starts again, so the first draw is random. The next two items follow on from 61 +
    // 13 = 74.
    QCOMPARE(drawnSequence(source, additionOf("2"), 3), QString("R 74 75"));
}

void TestReview::noTwoOfTheSameKeyInARow()
{
    // Items that share a key, as questions of one fact will.
    const Question a1{Operation::Addition, 11, 1};
    const Question a2{Operation::Addition, 12, 2};
    const Question a3{Operation::Addition, 13, 3};
    const Question b{Operation::Addition, 20, 2};
    const review::ItemKey keyA = review::itemKeyOf(a1);
    ScriptedRandom random;
    review::QuestionSource source(random);
    // a1, a2 and a3 are entered under one key, b under its own. Draws 4 and 6 are random because
    // of the two-thirds limit and the shared key. The last two are random because no item is left.
    source.setDueQuestions({{keyA, a1}, {keyA, a2}, {keyA, a3}, reviewOf(b)});
    source.startTest();
    // 11, 12 and 13 share a key: after 11 comes 20, and after 12 a random
    // question although it is a review item's turn.
    QCOMPARE(drawnSequence(source, additionOf("2"), 9), QString("R 11 20 R 12 R 13 R R"));
}

void TestReview::unfittingItemsAreNotDrawn()
{
    ScriptedRandom random;
    review::QuestionSource source(random);
    // Only 34 + 25 and 90 + 90 fit a two-digit addition choice, and they come out in the order
    // given. Once both are drawn, every later question is random.
    source.setDueQuestions({
        reviewOf({Operation::Addition, 340, 25}),     // three digits
        reviewOf({Operation::Subtraction, 34, 25}),   // another operation
        reviewOf({Operation::Addition, 34, 25}),
        reviewOf({Operation::Addition, 25, 34}),      // never drawn in this order
        reviewOf({Operation::Multiplication, 4, 3}),  // another operation
        reviewOf({Operation::Addition, 90, 90}),
    });
    source.startTest();
    QCOMPARE(drawnSequence(source, additionOf("2"), 8), QString("R 34 90 R R R R R"));
}

// Runs the tests with no application object, since none is needed.
QTEST_APPLESS_MAIN(TestReview)
#include "tst_review.moc"
