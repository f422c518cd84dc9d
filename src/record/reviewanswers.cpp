#include "reviewanswers.h"

#include "vocabulary.h"

#include <QByteArray>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace record {

namespace {

constexpr const char *kAnswerColumns =
    "SELECT coalesce(t.pupil_id, t.login), s.operation, s.num1, s.num2, s.is_right, s.seconds, s.judged_at"
    " FROM submissions s JOIN tests t ON t.id = s.test_id WHERE s.judgement = 1";

// The moment of a stamp as the writer makes it ("2025-03-01T08:01:00.000Z"),
// in seconds since the epoch; nothing for any other form.
std::optional<std::int64_t> utcSecondsOf(std::string_view stamp)
{
    if (stamp.size() < 20 || stamp[4] != '-' || stamp[7] != '-' || stamp[10] != 'T' || stamp[13] != ':'
        || stamp[16] != ':')
        return std::nullopt;
    bool ok = true;
    const auto number = [&stamp, &ok](std::size_t at, std::size_t length) {
        int value = 0;
        for (std::size_t i = at; i < at + length; ++i) {
            ok = ok && stamp[i] >= '0' && stamp[i] <= '9';
            value = value * 10 + (stamp[i] - '0');
        }
        return value;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    if (!ok || month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    const review::Day date = review::dayOfDate(year, unsigned(month), unsigned(day));
    return std::int64_t(date.sinceEpoch) * 86400 + hour * 3600 + minute * 60 + second;
}

// The pupil's local day of each stamp. Every time zone's offset is a whole
// number of quarter hours, so one look at the zone serves a quarter hour of
// answers, which a test's answers mostly share; a stamp in the same minute as
// the last one read needs only its seconds checked.
class LocalDays
{
public:
    std::optional<review::Day> of(std::string_view stamp)
    {
        if (sameMinuteAsLast(stamp))
            return m_day;
        const auto seconds = utcSecondsOf(stamp);
        if (!seconds)
            return std::nullopt;
        stamp.copy(m_minute.data(), m_minute.size());
        const std::int64_t quarter = *seconds >= 0 ? *seconds / 900 : (*seconds - 899) / 900;
        if (quarter != m_quarter) {
            m_quarter = quarter;
            m_day = review::localDayOf(static_cast<std::time_t>(quarter * 900));
        }
        return m_day;
    }

private:
    // "2025-03-01T08:01" as last read, and ":00.000Z" or the like after it.
    bool sameMinuteAsLast(std::string_view stamp) const
    {
        const auto digit = [](char c) { return c >= '0' && c <= '9'; };
        return m_quarter != std::numeric_limits<std::int64_t>::min() && stamp.size() >= 20
               && stamp.compare(0, m_minute.size(), std::string_view(m_minute.data(), m_minute.size())) == 0
               && stamp[16] == ':' && digit(stamp[17]) && digit(stamp[18]);
    }

    std::int64_t m_quarter = std::numeric_limits<std::int64_t>::min();
    std::array<char, 16> m_minute{};
    review::Day m_day;
};

// The SQLite connection under Qt's: a whole record's answers are read at
// start, and SQLite's own calls read them several times faster than a
// QVariant for every value would.
sqlite3 *handleOf(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

std::optional<quiz::Operation> operationOfKey(std::string_view key)
{
    static const auto keys = [] {
        std::vector<std::pair<std::string, quiz::Operation>> list;
        for (const quiz::Operation op : kAllOperations)
            list.emplace_back(operationKey(op).toStdString(), op);
        return list;
    }();
    for (const auto &[text, op] : keys) {
        if (text == key)
            return op;
    }
    return std::nullopt; // a later version's operation
}

std::string_view textColumn(sqlite3_stmt *statement, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
                : std::string_view();
}

// A statement of SQLite's own, finalized when it goes; one that could not be
// prepared gives no rows.
class Statement
{
public:
    Statement(sqlite3 *handle, const char *sql)
    {
        if (handle && sqlite3_prepare_v2(handle, sql, -1, &m_statement, nullptr) != SQLITE_OK) {
            sqlite3_finalize(m_statement);
            m_statement = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    void bind(int index, const QByteArray &text)
    {
        if (m_statement)
            sqlite3_bind_text(m_statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    bool step() { return m_statement && sqlite3_step(m_statement) == SQLITE_ROW; }
    sqlite3_stmt *get() const { return m_statement; }

private:
    sqlite3_stmt *m_statement = nullptr;
};

// Columns 1 to 6 of a row: operation, num1, num2, is_right, seconds,
// judged_at; nothing for an operation or a stamp this program does not know.
std::optional<review::JudgedAnswer> answerOfRow(sqlite3_stmt *row, LocalDays &localDays)
{
    const auto operation = operationOfKey(textColumn(row, 1));
    const auto day = localDays.of(textColumn(row, 6));
    if (!operation || !day)
        return std::nullopt;
    review::JudgedAnswer answer;
    answer.question = {*operation, sqlite3_column_int(row, 2), sqlite3_column_int(row, 3)};
    answer.right = sqlite3_column_int(row, 4) != 0;
    answer.seconds = sqlite3_column_double(row, 5);
    answer.answerDigits = review::answerDigitCount(answer.question);
    answer.day = *day;
    return answer;
}

// Every pupil's answers (kAnswerColumns with `more` after it), each handed
// to `each` with its pupil.
template<typename Each>
void forEachAnswer(const QSqlDatabase &db, const char *more, Each each)
{
    Statement statement(handleOf(db), (std::string(kAnswerColumns) + more).c_str());
    LocalDays localDays;
    while (statement.step()) {
        if (const auto answer = answerOfRow(statement.get(), localDays))
            each(textColumn(statement.get(), 0), *answer);
    }
}

// One pupil's first judgements, test by test: the pupil's tests through their
// index by pupil, each test's answers from an index that holds every column
// read (schema step 10), so the wide rows of the answers are never read and
// nothing is sorted.
constexpr const char *kAnswersOfPupilByTest =
    "SELECT s.id, s.operation, s.num1, s.num2, s.is_right, s.seconds, s.judged_at"
    " FROM tests t JOIN submissions s ON s.test_id = t.id"
    " WHERE coalesce(t.pupil_id, t.login) = ? AND s.judgement = 1 ORDER BY t.id, s.id";

// The same in the order the answers were given, for a record whose tests
// overlap (two copies of the program writing for one pupil at once).
constexpr const char *kAnswersOfPupilInOrder =
    "SELECT s.id, s.operation, s.num1, s.num2, s.is_right, s.seconds, s.judged_at"
    " FROM tests t JOIN submissions s ON s.test_id = t.id"
    " WHERE coalesce(t.pupil_id, t.login) = ? AND s.judgement = 1 ORDER BY s.id";

// Hands each of the pupil's answers read by `sql` to `each`, stopping with
// false at the first that was given before the one handed in last.
template<typename Each>
bool forEachAnswerWhileInOrder(sqlite3 *handle, const char *sql, const QByteArray &pupil, Each &each)
{
    Statement rows(handle, sql);
    rows.bind(1, pupil);
    LocalDays localDays;
    sqlite3_int64 lastId = std::numeric_limits<sqlite3_int64>::min();
    while (rows.step()) {
        const sqlite3_int64 id = sqlite3_column_int64(rows.get(), 0);
        if (id < lastId)
            return false;
        lastId = id;
        if (const auto answer = answerOfRow(rows.get(), localDays))
            each(*answer);
    }
    return true;
}

// One pupil's answers in the order they were given, each handed to `each`.
// When the pupil's tests overlap, `restart` is called and the answers are
// handed in again from the first, in order.
template<typename Each, typename Restart>
void forEachAnswerOf(const QSqlDatabase &db, const QString &pupil, Each each, Restart restart)
{
    sqlite3 *handle = handleOf(db);
    const QByteArray key = pupil.toUtf8();
    if (forEachAnswerWhileInOrder(handle, kAnswersOfPupilByTest, key, each))
        return;
    restart();
    forEachAnswerWhileInOrder(handle, kAnswersOfPupilInOrder, key, each);
}

} // namespace

std::vector<review::PupilAnswer> reviewAnswersOfEveryone(const QSqlDatabase &db)
{
    std::vector<review::PupilAnswer> answers;
    forEachAnswer(db, " ORDER BY coalesce(t.pupil_id, t.login), s.id",
                  [&answers](std::string_view pupil, const review::JudgedAnswer &answer) {
                      answers.push_back({std::string(pupil), answer});
                  });
    return answers;
}

std::vector<review::PupilAnswer> reviewedAnswersOfEveryone(const QSqlDatabase &db)
{
    std::vector<review::PupilAnswer> answers;
    forEachAnswer(db, " AND s.review_item IS NOT NULL ORDER BY coalesce(t.pupil_id, t.login), s.id",
                  [&answers](std::string_view pupil, const review::JudgedAnswer &answer) {
                      answers.push_back({std::string(pupil), answer});
                  });
    return answers;
}

std::vector<review::Item> dueItemsOn(const QSqlDatabase &db, const QString &pupil, const review::Clock &clock,
                                     double secondsPerDigit)
{
    std::optional<review::Schedule> schedule(std::in_place, clock, secondsPerDigit);
    forEachAnswerOf(
        db, pupil, [&schedule](const review::JudgedAnswer &answer) { schedule->answered(answer); },
        [&] { schedule.emplace(clock, secondsPerDigit); });
    return schedule->dueItems();
}

} // namespace record
