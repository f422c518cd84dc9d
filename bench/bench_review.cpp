// Review items: figures, not a test.
//
//  (a) Preparing every pupil's due items from a record of 100,000 answers,
//      the work done off the board's thread at start (goal: 50 ms or less),
//      and drawing one question of a review test (goal: under 1 ms).
//  (c) The same from a record file as the program prepares them at start, on
//      the writer's connection, for an account's record of one pupil's
//      100,000 answers and for a shared one of 40 pupils (goal: 50 ms or
//      less): the first start counts every one of the pupil's first
//      judgements and keeps the pupil's items in the record; each later
//      start reads the items kept and counts in only the answers given
//      since. Every answer counted again is printed beside them.
//
// The machine's load average is printed first: on a busy machine the
// elapsed times include waits for a core, the CPU times do not.
//  (b) A simulated pupil: 30 two-digit additions missed on day 0; twenty
//      school days, one 20-question test a day, review tests against ordinary
//      random ones; the expected share of the 30 answered right and fluently
//      on day 21 (goal: review at least twice random's).
//
//   bench_review [runs of the simulation, 4000]

#include "connection.h"
#include "day.h"
#include "questionsource.h"
#include "recordwriter.h"
#include "reviewanswers.h"
#include "vocabulary.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimeZone>
#include "rules.h"
#include "schedule.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using review::Day;
using review::Question;

class FixedClock final : public review::Clock
{
public:
    Day today() const override { return day; }
    Day day;
};

// The same questions on every run of the bench: seeded once, never from the clock.
class SeededRandom final : public quiz::RandomSource
{
public:
    explicit SeededRandom(std::uint64_t seed) : m_engine(seed) {}
    void reseed() override {}
    double next() override { return static_cast<double>(m_engine() >> 11) * 0x1.0p-53; }

private:
    std::mt19937_64 m_engine;
};

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// This thread's CPU time: what the work costs, however busy the machine.
double threadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// --- (a) Preparing the due items ---------------------------------------------

constexpr int kPupils = 40;
constexpr int kAnswers = 100'000;
constexpr int kTestLength = 20;
constexpr int kRecordDays = 250;

const char *const kOperationNames[] = {"الجمع", "الطرح", "الضرب", "القسمة"};

// Tests of 20 answers, the pupils' tests interleaved as a shared record holds
// them, each pupil on about one test a day; a fifth of the answers wrong and
// many of the right ones slow, so that there are items to keep.
std::vector<review::PupilAnswer> generatedRecord(int pupils = kPupils)
{
    SeededRandom operands(7);
    std::mt19937 engine(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<review::PupilAnswer> record;
    record.reserve(kAnswers);
    const int tests = kAnswers / kTestLength;
    for (int test = 0; test < tests; ++test) {
        const std::string pupil = "pupil-" + std::to_string(test % pupils);
        const Day day{20000 + test * kRecordDays / tests};
        const int op = static_cast<int>(unit(engine) * 4);
        const std::string digits = std::to_string(1 + static_cast<int>(unit(engine) * 3));
        const bool sign = op >= 2;
        for (int i = 0; i < kTestLength; ++i) {
            const quiz::Operands drawn = quiz::makeOperands(digits, sign ? "1" : "", sign, operands);
            review::JudgedAnswer answer;
            answer.question = {*quiz::operationFromName(kOperationNames[op]), drawn.num1, drawn.num2};
            answer.right = unit(engine) < 0.8;
            answer.seconds = 1.0 + unit(engine) * 14.0;
            answer.answerDigits = review::answerDigitCount(answer.question);
            answer.day = day;
            record.push_back({pupil, answer});
        }
    }
    return record;
}

void benchPreparation()
{
    const std::vector<review::PupilAnswer> record = generatedRecord();
    FixedClock clock;
    clock.day = record.back().answer.day + 1;

    std::vector<double> times;
    std::vector<double> cpuTimes;
    std::map<std::string, std::vector<review::Item>> due;
    for (int run = 0; run < 21; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadCpuMilliseconds();
        due = review::dueItemsByPupil(record, clock);
        cpuTimes.push_back(threadCpuMilliseconds() - cpuStart);
        times.push_back(millisecondsSince(start));
    }
    std::size_t dueCount = 0;
    std::size_t mostDue = 0;
    std::string busiest;
    for (const auto &[pupil, items] : due) {
        dueCount += items.size();
        if (items.size() > mostDue) {
            mostDue = items.size();
            busiest = pupil;
        }
    }
    std::printf("(a) Due items from %d answers of %d pupils over %d days: median %.1f ms, max %.1f ms,"
                " CPU median %.1f ms (21 runs; goal 50 ms); %zu items due, up to %zu for one pupil\n",
                kAnswers, kPupils, kRecordDays, median(times), *std::max_element(times.begin(), times.end()),
                median(cpuTimes), dueCount, mostDue);

    // Drawing from the busiest pupil's list, as a review test would.
    SeededRandom random(3);
    review::QuestionSource source(random);
    const review::TestChoice choice{"الجمع", "2", "", false};
    std::vector<double> draws;
    for (int test = 0; test < 200; ++test) {
        source.setDueQuestions(review::reviewQuestionsOf(due[busiest]));
        source.startTest();
        for (int i = 0; i < kTestLength; ++i) {
            const auto start = std::chrono::steady_clock::now();
            const review::DrawnQuestion drawn = source.draw(choice);
            draws.push_back(millisecondsSince(start) * 1000.0);
            if (drawn.operands.num1 < 0)
                std::abort(); // keeps the draw from being optimised away
        }
    }
    std::printf("    One question of a review test from %zu due items: median %.2f µs, max %.1f µs"
                " (%zu draws; goal under 1000 µs)\n",
                mostDue, median(draws), *std::max_element(draws.begin(), draws.end()), draws.size());
}

// --- (c) From a record file -----------------------------------------------------

// The answers written as the program writes them: a test row for every 20,
// one transaction for the lot. Answers at noon local time of their day.
void writeAnswers(QSqlDatabase db, const std::vector<review::PupilAnswer> &answers)
{
    QSqlQuery query(db);
    query.exec(QStringLiteral("BEGIN"));
    QSqlQuery test(db), answer(db);
    test.prepare(QStringLiteral("INSERT INTO tests (started_at, operation, digits1, question_count, login, host)"
                                " VALUES (?, ?, 2, 20, ?, 'bench')"));
    answer.prepare(QStringLiteral("INSERT INTO submissions (test_id, judged_at, question_number, num1, num2,"
                                  " operation, answer_text, is_right, seconds, judgement)"
                                  " VALUES (?, ?, ?, ?, ?, ?, '', ?, ?, 1)"));
    qint64 testId = 0;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        const review::JudgedAnswer &a = answers[i].answer;
        const QString stamp = QDateTime(QDate(1970, 1, 1).addDays(a.day.sinceEpoch), QTime(12, 0))
                                  .toUTC().toString(Qt::ISODateWithMs);
        const QString operation = record::operationKey(a.question.operation);
        if (i % kTestLength == 0) {
            test.addBindValue(stamp);
            test.addBindValue(operation);
            test.addBindValue(QString::fromStdString(answers[i].pupil));
            test.exec();
            testId = test.lastInsertId().toLongLong();
        }
        for (const QVariant &value : {QVariant(testId), QVariant(stamp), QVariant(int(i % kTestLength) + 1),
                                      QVariant(a.question.num1), QVariant(a.question.num2), QVariant(operation),
                                      QVariant(a.right ? 1 : 0), QVariant(a.seconds)})
            answer.addBindValue(value);
        answer.exec();
    }
    query.exec(QStringLiteral("COMMIT"));
}

void writeRecordFile(const QString &path, const std::vector<review::PupilAnswer> &answers)
{
    record::Connection connection(QStringLiteral("bench-review"));
    record::WriterSettings settings;
    settings.path = path;
    if (record::openForWriting(settings, connection).problem != record::Problem::None)
        std::abort();
    writeAnswers(connection.db(), answers);
}

// One more test of the pupil's, today: its last test's questions again.
std::vector<review::PupilAnswer> testOfToday(const std::vector<review::PupilAnswer> &record,
                                             const std::string &pupil, Day today)
{
    std::vector<review::PupilAnswer> test;
    for (auto it = record.rbegin(); it != record.rend() && test.size() < std::size_t(kTestLength); ++it) {
        if (it->pupil == pupil)
            test.push_back(*it);
    }
    for (review::PupilAnswer &answer : test)
        answer.answer.day = today;
    return test;
}

struct Timed
{
    std::vector<double> times, cpuTimes;
    std::size_t due = 0;
};

// Runs `prepare` 21 times, `before` ahead of each run and not timed.
template<typename Prepare, typename Before>
Timed timed(Prepare prepare, Before before)
{
    Timed result;
    for (int run = 0; run < 21; ++run) {
        before();
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadCpuMilliseconds();
        result.due = prepare().size();
        result.cpuTimes.push_back(threadCpuMilliseconds() - cpuStart);
        result.times.push_back(millisecondsSince(start));
    }
    return result;
}

void printTimed(const char *what, const Timed &timed)
{
    std::printf("    %s: median %.1f ms, max %.1f ms, CPU median %.1f ms, min %.1f ms (21 runs; goal 50 ms); %zu due\n",
                what, median(timed.times), *std::max_element(timed.times.begin(), timed.times.end()),
                median(timed.cpuTimes), *std::min_element(timed.cpuTimes.begin(), timed.cpuTimes.end()), timed.due);
}

void benchPreparationFromFile(int pupils)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    const std::vector<review::PupilAnswer> answers = generatedRecord(pupils);
    writeRecordFile(path, answers);
    FixedClock clock;
    clock.day = answers.back().answer.day + 1;

    // The writer opens the record once, with its checks, for the first event
    // of the run, be it this or a test's start: not part of the preparation.
    record::Connection connection(QStringLiteral("bench-review-writer"));
    record::WriterSettings settings;
    settings.path = path;
    const auto openStart = std::chrono::steady_clock::now();
    if (record::openForWriting(settings, connection).problem != record::Problem::None)
        std::abort();
    const double opening = millisecondsSince(openStart);

    const QString pupil = QStringLiteral("pupil-0");
    const auto prepare = [&] {
        return record::dueItemsOn(connection.db(), pupil, clock, review::kDefaultSecondsPerDigit);
    };
    const auto replay = [&] {
        return record::dueItemsReplayedOn(connection.db(), pupil, clock, review::kDefaultSecondsPerDigit);
    };
    const Timed replayed = timed(replay, [] {});

    const auto recordBytes = [&connection] {
        QSqlQuery size(connection.db());
        size.exec(QStringLiteral("SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()"));
        return size.next() ? size.value(0).toDouble() : 0.0;
    };
    const double bytesBefore = recordBytes();
    // The first start with this program counts every answer and keeps the items.
    const auto firstStart = std::chrono::steady_clock::now();
    const double firstCpuStart = threadCpuMilliseconds();
    const std::size_t firstDue = prepare().size();
    const double firstCpu = threadCpuMilliseconds() - firstCpuStart;
    const double first = millisecondsSince(firstStart);
    QSqlQuery count(connection.db());
    count.exec(QStringLiteral("SELECT count(*) FROM review_items WHERE pupil = 'pupil-0'"));
    count.next();
    const int kept = count.value(0).toInt();
    count.finish();

    std::printf("(c) Due items of one pupil from a record file of %d answers by %d pupil%s, on the writer's open"
                " connection (the writer's opening with its checks, once a run: %.1f ms):\n",
                kAnswers, pupils, pupils == 1 ? "" : "s", opening);
    std::printf("    First start, every answer of the pupil's counted, %d items kept: %.1f ms, CPU %.1f ms;"
                " %zu due; the record %.1f MB, %.2f MB more with the items\n", kept, first, firstCpu, firstDue,
                bytesBefore / 1e6, (recordBytes() - bytesBefore) / 1e6);
    printTimed("Each later start, nothing answered since", timed(prepare, [] {}));
    const std::vector<review::PupilAnswer> today = testOfToday(answers, "pupil-0", clock.day);
    printTimed("Each later start, after one more test of 20 answers",
               timed(prepare, [&] { writeAnswers(connection.db(), today); }));
    printTimed("For comparison, every answer of the pupil's counted again (no items kept)", replayed);
}

// --- (b) The simulated pupil --------------------------------------------------

constexpr int kMissedItems = 30;
constexpr int kSchoolDays = 20;
constexpr int kMeasuredDay = 21;
constexpr double kStartHalfLife = 0.5;

// A question's memory: right and fluent with chance 2^(-Δt/h), Δt days after
// the last practice. Practice with feedback on a later day doubles h, on the
// same day adds 0.1.
struct Memory
{
    double halfLife = kStartHalfLife;
    int lastPractice = 0;

    double recall(int day) const { return std::exp2(-(day - lastPractice) / halfLife); }

    void practise(int day)
    {
        halfLife = day > lastPractice ? halfLife * 2.0 : halfLife + 0.1;
        lastPractice = day;
    }
};

struct ArmResult
{
    double share = 0.0;          // expected share right and fluent on day 21
    double practices = 0.0;      // practices of the 30 items over the 20 days
};

// One pupil's twenty days. The review arm draws its tests through the review
// items' question source; the random arm draws every question as makeOperands does.
ArmResult simulatePupil(bool reviewTests, std::uint64_t seed)
{
    SeededRandom itemDraws(seed);
    std::map<Question, Memory> memories;
    while (memories.size() < kMissedItems) {
        const quiz::Operands drawn = quiz::makeOperands("2", "", false, itemDraws);
        memories.try_emplace(Question{quiz::Operation::Addition, drawn.num1, drawn.num2});
    }

    FixedClock clock;
    review::Schedule schedule(clock);
    for (const auto &[question, memory] : memories)
        schedule.answered({question, false, 10.0, review::answerDigitCount(question), Day{0}});

    SeededRandom questions(seed ^ 0x5DEECE66DULL);
    std::mt19937_64 pupil(seed * 31 + 1);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    review::QuestionSource source(questions);
    const review::TestChoice choice{"الجمع", "2", "", false};
    ArmResult result;
    for (int day = 1; day <= kSchoolDays; ++day) {
        clock.day = Day{day};
        source.setDueQuestions(reviewTests ? review::reviewQuestionsOf(schedule.dueItems())
                                           : std::vector<review::ReviewQuestion>{});
        source.startTest();
        for (int i = 0; i < kTestLength; ++i) {
            const quiz::Operands drawn = source.draw(choice).operands;
            const Question question{quiz::Operation::Addition, drawn.num1, drawn.num2};
            bool rightAndFluent = true; // every other addition the pupil knows
            if (const auto memory = memories.find(question); memory != memories.end()) {
                rightAndFluent = unit(pupil) < memory->second.recall(day);
                memory->second.practise(day);
                result.practices += 1.0;
            }
            const double seconds = rightAndFluent ? 4.0 : 10.0;
            schedule.answered({question, rightAndFluent, seconds, review::answerDigitCount(question), Day{day}});
        }
    }
    for (const auto &[question, memory] : memories)
        result.share += memory.recall(kMeasuredDay) / kMissedItems;
    return result;
}

ArmResult simulateArm(bool reviewTests, int runs)
{
    ArmResult mean;
    for (int run = 0; run < runs; ++run) {
        const ArmResult one = simulatePupil(reviewTests, 1000 + static_cast<std::uint64_t>(run));
        mean.share += one.share / runs;
        mean.practices += one.practices / runs;
    }
    return mean;
}

void benchSimulation(int runs)
{
    const ArmResult review = simulateArm(true, runs);
    const ArmResult random = simulateArm(false, runs);
    std::printf("(b) Expected share of the %d missed two-digit additions right and fluent on day %d"
                " (%d simulated pupils a side):\n",
                kMissedItems, kMeasuredDay, runs);
    std::printf("    review tests: %.4f (%.1f practices of the items in %d days)\n", review.share,
                review.practices, kSchoolDays);
    std::printf("    random tests: %.6f (%.2f practices of the items in %d days)\n", random.share,
                random.practices, kSchoolDays);
    if (random.share > 0.0)
        std::printf("    review / random: %.0fx (goal: at least 2x)\n", review.share / random.share);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4000;
    double load[3] = {};
    if (getloadavg(load, 3) == 3)
        std::printf("Load average: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    benchPreparation();
    benchPreparationFromFile(1);
    benchPreparationFromFile(kPupils);
    benchSimulation(runs);
    return 0;
}
