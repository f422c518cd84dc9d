#include "reviewanswers.h"

#include "sqlitestatement.h"
#include "vocabulary.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <limits>
#include <optional>
#include <span>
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

const std::string &operationKeyText(quiz::Operation op)
{
    static const auto keys = [] {
        std::array<std::string, std::size(kAllOperations)> list;
        for (const quiz::Operation each : kAllOperations)
            list[static_cast<std::size_t>(each)] = operationKey(each).toStdString();
        return list;
    }();
    return keys[static_cast<std::size_t>(op)];
}

// Columns 1 to 6 of a row: operation, num1, num2, is_right, seconds,
// judged_at; nothing for an operation or a stamp this program does not know.
std::optional<review::JudgedAnswer> answerOfRow(const SqliteStatement &row, LocalDays &localDays)
{
    const auto operation = operationOfKey(row.textAt(1));
    const auto day = localDays.of(row.textAt(6));
    if (!operation || !day)
        return std::nullopt;
    review::JudgedAnswer answer;
    answer.question = {*operation, std::int32_t(row.intAt(2)), std::int32_t(row.intAt(3))};
    answer.right = row.intAt(4) != 0;
    answer.seconds = row.doubleAt(5);
    answer.answerDigits = review::answerDigitCount(answer.question);
    answer.day = *day;
    return answer;
}

// Every pupil's answers (kAnswerColumns with `more` after it), each handed
// to `each` with its pupil.
template<typename Each>
void forEachAnswer(const QSqlDatabase &db, const char *more, Each each)
{
    SqliteStatement statement(db, (std::string(kAnswerColumns) + more).c_str());
    LocalDays localDays;
    while (statement.next()) {
        if (const auto answer = answerOfRow(statement, localDays))
            each(statement.textAt(0), *answer);
    }
}

// One pupil's first judgements after a given answer id, test by test: the
// pupil's tests through their index by pupil, each test's answers from an
// index that holds every column read (schema step 10), so the wide rows of
// the answers are never read and nothing is sorted.
constexpr const char *kAnswersOfPupilByTest =
    "SELECT s.id, s.operation, s.num1, s.num2, s.is_right, s.seconds, s.judged_at"
    " FROM tests t JOIN submissions s ON s.test_id = t.id"
    " WHERE coalesce(t.pupil_id, t.login) = ?1 AND s.judgement = 1 AND s.id > ?2 ORDER BY t.id, s.id";

// The same in the order the answers were given, for a record whose tests
// overlap (two copies of the program writing for one pupil at once).
constexpr const char *kAnswersOfPupilInOrder =
    "SELECT s.id, s.operation, s.num1, s.num2, s.is_right, s.seconds, s.judged_at"
    " FROM tests t JOIN submissions s ON s.test_id = t.id"
    " WHERE coalesce(t.pupil_id, t.login) = ?1 AND s.judgement = 1 AND s.id > ?2 ORDER BY s.id";

// The same from the answers after the id, everyone's, in the order given:
// when few answers came since, reading them is cheaper than looking into
// each of the pupil's tests.
constexpr const char *kAnswersOfPupilAmongTheLatest =
    "SELECT s.id, s.operation, s.num1, s.num2, s.is_right, s.seconds, s.judged_at"
    " FROM submissions s CROSS JOIN tests t ON t.id = s.test_id"
    " WHERE s.id > ?2 AND s.judgement = 1 AND coalesce(t.pupil_id, t.login) = ?1 ORDER BY s.id";

// At most this many answers since (everyone's; a class's week on a shared
// computer) are read one by one rather than through the pupil's tests.
constexpr std::int64_t kFewAnswersSince = 5000;

enum class Read { ToTheEnd, OutOfOrder, Failed };

// Hands each of the pupil's answers after `afterId` read by `sql` to `each`
// with its id, stopping at the first that was given before the one handed
// in last.
template<typename Each>
Read forEachAnswerWhileInOrder(const QSqlDatabase &db, const char *sql, const QByteArray &pupil,
                               std::int64_t afterId, Each &each)
{
    SqliteStatement rows(db, sql);
    rows.bind(1, std::string_view(pupil.constData(), std::size_t(pupil.size())));
    rows.bind(2, afterId);
    LocalDays localDays;
    std::int64_t lastId = std::numeric_limits<std::int64_t>::min();
    while (rows.next()) {
        const std::int64_t id = rows.intAt(0);
        if (id < lastId)
            return Read::OutOfOrder;
        lastId = id;
        if (const auto answer = answerOfRow(rows, localDays))
            each(id, *answer);
    }
    return rows.error().isValid() ? Read::Failed : Read::ToTheEnd;
}

// The pupil's answers after `afterId` in the order they were given, each
// handed to `each` with its id; `highestId` is the record's highest answer
// id. When the pupil's tests overlap, `restart` is called and the answers
// are handed in again from the first, in order. False when they could not
// all be read.
template<typename Each, typename Restart>
bool forEachAnswerOf(const QSqlDatabase &db, const QByteArray &pupil, std::int64_t afterId,
                     std::int64_t highestId, Each each, Restart restart)
{
    if (highestId - afterId <= kFewAnswersSince)
        return forEachAnswerWhileInOrder(db, kAnswersOfPupilAmongTheLatest, pupil, afterId, each) == Read::ToTheEnd;
    const Read byTest = forEachAnswerWhileInOrder(db, kAnswersOfPupilByTest, pupil, afterId, each);
    if (byTest != Read::OutOfOrder)
        return byTest == Read::ToTheEnd;
    restart();
    return forEachAnswerWhileInOrder(db, kAnswersOfPupilInOrder, pupil, afterId, each) == Read::ToTheEnd;
}

// A pupil's review items as last counted (schema step 11), with the id of
// the last answer counted, and the record's highest answer id now.
struct KeptItems
{
    std::int64_t lastAnswerId = 0;
    std::int64_t highestAnswerId = 0;
    std::vector<review::Item> items;
};

std::string_view textOf(const QByteArray &utf8)
{
    return {utf8.constData(), std::size_t(utf8.size())};
}

// Nothing when none are kept, when they were counted under other seconds
// per digit, when the record no longer holds the last answer counted (the
// record emptied and filled again gives its ids out again), or when they
// cannot be read: then every answer is counted again.
std::optional<KeptItems> keptItemsOf(const QSqlDatabase &db, const QByteArray &pupil, double secondsPerDigit)
{
    SqliteStatement kept(db, "SELECT last_answer_id, seconds_per_digit, (SELECT coalesce(max(id), 0) FROM submissions)"
                             " FROM review_kept WHERE pupil = ?");
    kept.bind(1, textOf(pupil));
    if (!kept.next() || kept.doubleAt(1) != secondsPerDigit || kept.intAt(0) > kept.intAt(2))
        return std::nullopt;
    KeptItems result{kept.intAt(0), kept.intAt(2), {}};
    SqliteStatement rows(db, "SELECT key_operation, key_num1, key_num2, operation, num1, num2, due_day, fluent_days,"
                             " retired FROM review_items WHERE pupil = ?");
    rows.bind(1, textOf(pupil));
    while (rows.next()) {
        const auto keyOperation = operationOfKey(rows.textAt(0));
        const auto operation = operationOfKey(rows.textAt(3));
        if (!keyOperation || !operation)
            return std::nullopt;
        review::Item item;
        item.key.question = {*keyOperation, std::int32_t(rows.intAt(1)), std::int32_t(rows.intAt(2))};
        item.question = {*operation, std::int32_t(rows.intAt(4)), std::int32_t(rows.intAt(5))};
        item.due = review::Day{std::int32_t(rows.intAt(6))};
        item.fluentDays = int(rows.intAt(7));
        item.retired = rows.intAt(8) != 0;
        result.items.push_back(item);
    }
    if (rows.error().isValid())
        return std::nullopt;
    return result;
}

// Writes the items of `now` that differ from `before` (its first items as
// they were read), and the last answer counted. `countedAgain`: every answer
// was counted, and the items kept before go.
bool keepItems(const QSqlDatabase &db, const QByteArray &pupil, std::span<const review::Item> before,
               std::span<const review::Item> now, bool countedAgain, std::int64_t lastAnswerId,
               double secondsPerDigit)
{
    if (countedAgain) {
        SqliteStatement clear(db, "DELETE FROM review_items WHERE pupil = ?");
        clear.bind(1, textOf(pupil));
        if (!clear.run())
            return false;
    }
    SqliteStatement put(db, "INSERT OR REPLACE INTO review_items (pupil, key_operation, key_num1, key_num2,"
                            " operation, num1, num2, due_day, fluent_days, retired)"
                            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    put.bind(1, textOf(pupil));
    for (std::size_t at = 0; at < now.size(); ++at) {
        const review::Item &item = now[at];
        if (at < before.size() && item == before[at])
            continue;
        put.bind(2, std::string_view(operationKeyText(item.key.question.operation)));
        put.bind(3, item.key.question.num1);
        put.bind(4, item.key.question.num2);
        put.bind(5, std::string_view(operationKeyText(item.question.operation)));
        put.bind(6, item.question.num1);
        put.bind(7, item.question.num2);
        put.bind(8, item.due.sinceEpoch);
        put.bind(9, item.fluentDays);
        put.bind(10, item.retired ? 1 : 0);
        if (!put.run())
            return false;
    }
    SqliteStatement kept(db, "INSERT OR REPLACE INTO review_kept (pupil, last_answer_id, seconds_per_digit)"
                             " VALUES (?, ?, ?)");
    kept.bind(1, textOf(pupil));
    kept.bind(2, lastAnswerId);
    kept.bind(3, secondsPerDigit);
    return kept.run();
}

// One transaction on the connection, rolled back unless committed: a
// failure leaves the writer's connection as it found it.
class Transaction
{
public:
    explicit Transaction(const QSqlDatabase &db) : m_db(db), m_open(m_db.transaction()) {}
    ~Transaction()
    {
        if (m_open)
            m_db.rollback();
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    bool isOpen() const { return m_open; }
    bool commit()
    {
        m_open = m_open && !m_db.commit();
        return !m_open;
    }

private:
    QSqlDatabase m_db;
    bool m_open;
};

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
    // Read and written in one transaction, so that the items kept and the
    // answers read are of one moment, and the items written go with their id.
    Transaction transaction(db);
    const QByteArray key = pupil.toUtf8();
    std::optional<KeptItems> kept = keptItemsOf(db, key, secondsPerDigit);
    const std::int64_t keptLastId = kept ? kept->lastAnswerId : 0;
    const std::int64_t highestId = kept ? kept->highestAnswerId : std::numeric_limits<std::int64_t>::max();
    const std::vector<review::Item> before = kept ? std::move(kept->items) : std::vector<review::Item>();
    std::optional<review::Schedule> schedule;
    std::int64_t lastId = keptLastId;
    const auto fromKept = [&] {
        schedule.emplace(clock, secondsPerDigit, before);
        lastId = keptLastId;
    };
    fromKept();
    const bool readAll = forEachAnswerOf(
        db, key, keptLastId, highestId,
        [&](std::int64_t id, const review::JudgedAnswer &answer) {
            schedule->answered(answer);
            lastId = std::max(lastId, id);
        },
        fromKept);
    // Nothing is kept when the answers could not all be read or the items not
    // written: the next start goes on from what was kept before. A read
    // transaction is not made to wait for another copy's write lock (SQLite
    // refuses it at once), so the due items never wait on another's write.
    if (readAll && transaction.isOpen() && (!kept || lastId != keptLastId)
        && keepItems(db, key, before, schedule->items(), !kept, lastId, secondsPerDigit))
        transaction.commit();
    return schedule->dueItems();
}

std::vector<review::Item> dueItemsReplayedOn(const QSqlDatabase &db, const QString &pupil,
                                             const review::Clock &clock, double secondsPerDigit)
{
    std::optional<review::Schedule> schedule(std::in_place, clock, secondsPerDigit);
    forEachAnswerOf(
        db, pupil.toUtf8(), 0, std::numeric_limits<std::int64_t>::max(),
        [&schedule](std::int64_t, const review::JudgedAnswer &answer) { schedule->answered(answer); },
        [&] { schedule.emplace(clock, secondsPerDigit); });
    return schedule->dueItems();
}

} // namespace record
