/*
 * Tallies judged answers for the record's summary tables. TallyBook::add counts each fact use and
 * each mistake pattern, seen or only possible, under a packed key of day, pupil, operation and
 * code. addTo rolls those days up into their months and the whole record, then upserts every row
 * through the prepared statements of TallyStatements. Rows go in the order of each table's key,
 * ranked by UTF-8 bytes as SQLite compares text. The tallies_kept row marks the tallies complete
 * for a fluency threshold, and clearTallies empties all three tables.
 */
#include "tallies.h"

#include "recordqueries.h"
#include "sqlitestatement.h"
#include "vocabulary.h"

#include <QVariant>

#include <algorithm>
#include <array>
#include <string>
#include <tuple>

namespace record {

namespace {

constexpr quiz::Operation kOperations[] = {quiz::Operation::Addition, quiz::Operation::Subtraction,
                                           quiz::Operation::Multiplication, quiz::Operation::Division};

// A tally's place: the period (0 the whole record, 1 a month, 2 a day, with
// its month or Julian day), the pupil's index, the operation and the fact
// (a × 10 + b) or the pattern's code, in one number.
struct Place
{
    int kind = 2;
    qint64 period = 0;
    int pupil = 0;
    int operation = 0;
    int code = 0;
};

// 8192 codes take 13 bits, so multiplying by it is a shift by 13; the assertion keeps every
// pattern code below it.
constexpr quint64 kCodes = 1 << 13;
static_assert(diagnosis::kPatternCodes < int(kCodes));

quint64 packed(const Place &place)
{
    // From high bits to low: kind, 23 bits of period, 16 of pupil, 2 of operation and 13 of code,
    // 56 bits in all. A Julian day in the low millions and a month count of year × 12 both stay
    // below 2^23 = 8,388,608.
    return ((((quint64(place.kind) << 23 | quint64(place.period)) << 16 | quint64(place.pupil)) << 2
             | quint64(place.operation)) * kCodes) + quint64(place.code);
}

Place unpacked(quint64 key)
{
    Place place;
    // Undoes packed in reverse: code is the remainder by 8192, then operation, pupil and period
    // are masked off from the low end, and what is left is the kind.
    place.code = int(key % kCodes);
    key /= kCodes;
    place.operation = int(key & 3);
    key >>= 2;
    place.pupil = int(key & 0xFFFF);
    key >>= 16;
    place.period = qint64(key & ((1 << 23) - 1));
    place.kind = int(key >> 23);
    return place;
}

// The day's place and the month's and whole record's it adds to as well.
std::array<Place, 3> rolledUp(const Place &day)
{
    const QDate date = QDate::fromJulianDay(day.period);
    Place month = day, whole = day;
    month.kind = 1;
    // Month m of year y becomes y × 12 + m − 1, which periodText splits back into year period / 12
    // and month period % 12 + 1.
    month.period = qint64(date.year()) * 12 + date.month() - 1;
    whole.kind = 0;
    whole.period = 0;
    return {day, month, whole};
}

QString periodText(const Place &place)
{
    // These are the period column's texts: empty for the whole record, yyyy-MM for a month and
    // yyyy-MM-dd for a day, the same names periodsCovering gives.
    if (place.kind == 0)
        return QStringLiteral("");
    if (place.kind == 1)
        return QDate(int(place.period / 12), int(place.period % 12) + 1, 1).toString(QStringLiteral("yyyy-MM"));
    return QDate::fromJulianDay(place.period).toString(Qt::ISODate);
}

int operationIndex(quiz::Operation operation)
{
    for (int i = 0; i < 4; ++i)
        if (kOperations[i] == operation)
            return i;
    // An operation outside the four falls to the last index.
    return 3;
}

bool execute(QSqlQuery &query, const QVariantList &values, QSqlError &error)
{
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i));
    if (query.exec())
        return true;
    error = query.lastError();
    return false;
}

void keepFirstTwo(std::vector<qint64> &into, qint64 id)
{
    // Only the first two ids given are kept; later ones are dropped.
    if (into.size() < 2)
        into.push_back(id);
}

// A tally as a row of its table, with the key the table is ordered by.
template<typename Tally>
struct Row
{
    QByteArray period;
    int pupil = 0, operation = 0, code = 0;   // ranks in the table's order
    Place place;
    Tally tally;

    // Rows compare by period bytes first, then by the ranks, which is the order of the tables'
    // keys.
    auto key() const { return std::tie(period, pupil, operation, code); }
};

// Ranks of texts as SQLite orders them (bytes of UTF-8).
std::vector<int> ranksOf(const std::vector<QByteArray> &texts)
{
    std::vector<int> order(texts.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    // QByteArray compares bytes as SQLite's default collation does, so for {"b", "a", "c"} the
    // ranks come out as {1, 0, 2}.
    std::sort(order.begin(), order.end(), [&texts](int a, int b) { return texts[std::size_t(a)] < texts[std::size_t(b)]; });
    std::vector<int> ranks(texts.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        ranks[std::size_t(order[i])] = int(i);
    return ranks;
}

// The tallies in the order of their table's key, so that each page of it is
// written once rather than split and written again.
template<typename Tally, typename CodeRank>
std::vector<Row<Tally>> inTableOrder(std::unordered_map<quint64, Tally> &tallies, const std::vector<int> &pupilRanks,
                                     const std::vector<int> &operationRanks, CodeRank codeRank)
{
    QHash<qint64, QByteArray> periods;
    std::vector<Row<Tally>> rows;
    rows.reserve(tallies.size());
    for (auto &[key, tally] : tallies) {
        const Place place = unpacked(key);
        // Each distinct kind and period is turned into text once and shared among its rows.
        const qint64 periodKey = qint64(place.kind) << 32 | place.period;
        auto period = periods.find(periodKey);
        if (period == periods.end())
            period = periods.insert(periodKey, periodText(place).toUtf8());
        // The tally is moved out of the map, which holds only emptied values afterwards.
        rows.push_back({*period, pupilRanks[std::size_t(place.pupil)], operationRanks[std::size_t(place.operation)],
                        codeRank(place.code), place, std::move(tally)});
    }
    std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.key() < b.key(); });
    return rows;
}

} // namespace

QStringList periodsCovering(QDate from, QDate to)
{
    // Both ends open means the whole record, which is named by the empty period.
    if (!from.isValid() && !to.isValid())
        return {QStringLiteral("")};
    QStringList periods;
    if (!from.isValid() || !to.isValid())
        return periods;   // a range with one end open is bounded by the record's first or last day first
    // Whole months inside the range are named once as yyyy-MM, and other days one by one. From day
    // 30 of a month to day 2 of the month after next, this gives the first month's remaining days,
    // the middle month as yyyy-MM, then the last month's days 1 and 2.
    for (QDate day = from; day <= to;) {
        const QDate monthEnd = QDate(day.year(), day.month(), 1).addMonths(1).addDays(-1);
        if (day.day() == 1 && monthEnd <= to) {
            periods << day.toString(QStringLiteral("yyyy-MM"));
            day = monthEnd.addDays(1);
        } else {
            periods << day.toString(Qt::ISODate);
            day = day.addDays(1);
        }
    }
    return periods;
}

QDate testDay(const QString &startedAt)
{
    return fromRecordTime(startedAt).date();
}

int TallyBook::pupilIndex(const QString &pupil)
{
    const auto found = m_pupilIndex.constFind(pupil);
    if (found != m_pupilIndex.cend())
        return *found;
    // A record holds one account's pupils, a class at most: far below the
    // 65,536 a place can name.
    const int index = int(m_pupils.size()) & 0xFFFF;
    m_pupils << pupil;
    m_pupilIndex.insert(pupil, index);
    return index;
}

void TallyBook::add(const TalliedAnswer &answer)
{
    Place place;
    place.period = answer.day.toJulianDay();
    place.pupil = pupilIndex(answer.pupil);
    place.operation = operationIndex(answer.judged.question.operation);
    for (std::size_t i = 0; i < answer.uses.size(); ++i) {
        const diagnosis::FactUse &use = answer.uses[i];
        // Fact a × b gets code a × 10 + b, so 7 × 8 gives 78. addTo splits it back with / 10 and %
        // 10, which holds for single-digit a and b.
        place.code = use.fact.a * 10 + use.fact.b;
        FactTally &tally = m_facts[packed(place)];
        ++tally.uses;
        tally.wrong += use.wrong ? 1 : 0;
        tally.estimated += answer.estimated ? 1 : 0;
        // A use with no time of its own, where useSeconds is shorter or its entry is empty, counts
        // as a use but not as timed, and never as fluent.
        if (i < answer.useSeconds.size() && answer.useSeconds[i]) {
            ++tally.timed;
            tally.seconds += *answer.useSeconds[i];
            tally.fluent += *answer.useSeconds[i] < m_fluentSeconds ? 1 : 0;
        }
    }
    const diagnosis::AnswerTally found = diagnosis::tallyOf(answer.judged);
    const auto codeOf = [this](const diagnosis::Pattern &pattern) {
        const int code = diagnosis::patternCode(pattern);
        // The code-to-key table is sized when the first pattern is met, and each code keeps the
        // first key given for it.
        if (m_patternKeys.empty())
            m_patternKeys.resize(std::size_t(diagnosis::kPatternCodes));
        if (m_patternKeys[std::size_t(code)].empty())
            m_patternKeys[std::size_t(code)] = pattern.key();
        return code;
    };
    for (const diagnosis::Pattern &pattern : found.chances) {
        place.code = codeOf(pattern);
        // A pattern in chances adds a chance only; each seen pattern adds a sighting and offers
        // the submission as a best or other example.
        ++m_patterns[packed(place)].chances;
    }
    for (const diagnosis::AnswerTally::Seen &seen : found.seen) {
        place.code = codeOf(seen.pattern);
        PatternTally &tally = m_patterns[packed(place)];
        ++tally.seen;
        keepFirstTwo(seen.best ? tally.best : tally.other, answer.submissionId);
    }
}

// Answers are tallied in the order they were given: the examples kept are
// the first two, those already kept before any new.
TallyStatements::TallyStatements(const QSqlDatabase &db)
    : m_addFact(db,
        "INSERT INTO fact_tallies (period, pupil, operation, a, b, uses, wrong, timed, fluent, seconds, estimated)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (period, pupil, operation, a, b) DO UPDATE SET"
        " uses = uses + excluded.uses, wrong = wrong + excluded.wrong, timed = timed + excluded.timed,"
        " fluent = fluent + excluded.fluent, seconds = seconds + excluded.seconds,"
        " estimated = estimated + excluded.estimated"),
      m_addPattern(db,
        "INSERT INTO mistake_tallies (period, pupil, operation, pattern, seen, chances, best1, best2, other1, other2)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (period, pupil, operation, pattern) DO UPDATE SET"
        " seen = seen + excluded.seen, chances = chances + excluded.chances,"
        " best1 = coalesce(best1, excluded.best1),"
        " best2 = CASE WHEN best1 IS NULL THEN excluded.best2 WHEN best2 IS NULL THEN excluded.best1 ELSE best2 END,"
        " other1 = coalesce(other1, excluded.other1),"
        " other2 = CASE WHEN other1 IS NULL THEN excluded.other2 WHEN other2 IS NULL THEN excluded.other1"
        " ELSE other2 END")
{
}

bool TallyBook::addTo(TallyStatements &statements, QSqlError &error) const
{
    // The days' tallies first summed into their months and the whole record.
    std::unordered_map<quint64, FactTally> facts;
    // Each day's tally lands in three places: its day, its month and the whole record. Months and
    // the whole record are shared by many days, hence the reserve of one and a half times the
    // days' count.
    facts.reserve(m_facts.size() * 3 / 2);
    for (const auto &[key, tally] : m_facts) {
        for (const Place &place : rolledUp(unpacked(key))) {
            FactTally &into = facts[packed(place)];
            into.uses += tally.uses;
            into.wrong += tally.wrong;
            into.timed += tally.timed;
            into.fluent += tally.fluent;
            into.estimated += tally.estimated;
            into.seconds += tally.seconds;
        }
    }
    std::unordered_map<quint64, PatternTally> patterns;
    patterns.reserve(m_patterns.size() * 3 / 2);
    for (const auto &[key, tally] : m_patterns) {
        for (const Place &place : rolledUp(unpacked(key))) {
            PatternTally &into = patterns[packed(place)];
            into.seen += tally.seen;
            into.chances += tally.chances;
            // The example ids of every day are gathered here; they are sorted and cut to two only
            // when bound.
            for (const auto &[from, to] : {std::pair {&tally.best, &into.best}, std::pair {&tally.other, &into.other}}) {
                for (const qint64 id : *from)
                    to->push_back(id);
            }
        }
    }

    SqliteStatement &addFact = statements.m_addFact, &addPattern = statements.m_addPattern;
    std::vector<QByteArray> pupils, operations;
    for (const QString &pupil : m_pupils)
        pupils.push_back(pupil.toUtf8());
    for (const quiz::Operation operation : kOperations)
        operations.push_back(operationKey(operation).toUtf8());
    // Ranks by UTF-8 bytes let rows be ordered as the tables order pupil and operation texts.
    const std::vector<int> pupilRanks = ranksOf(pupils), operationRanks = ranksOf(operations);
    // The patterns met, in the order of their keys.
    std::vector<int> codes;
    for (std::size_t code = 0; code < m_patternKeys.size(); ++code)
        if (!m_patternKeys[code].empty())
            codes.push_back(int(code));
    std::sort(codes.begin(), codes.end(),
              [this](int a, int b) { return m_patternKeys[std::size_t(a)] < m_patternKeys[std::size_t(b)]; });
    // Only codes that were met get a rank. Every code in the pattern tallies went through codeOf,
    // so each one has a rank.
    std::vector<int> patternRanks(m_patternKeys.size());
    for (std::size_t rank = 0; rank < codes.size(); ++rank)
        patternRanks[std::size_t(codes[rank])] = int(rank);
    const auto bindPlace = [&](SqliteStatement &statement, const auto &row) {
        const Place &place = row.place;
        statement.bind(1, std::string_view(row.period));
        statement.bind(2, std::string_view(pupils.at(std::size_t(place.pupil))));
        statement.bind(3, std::string_view(operations.at(std::size_t(place.operation))));
    };
    // A missing example is bound as NULL, which the upsert's coalesce and CASE take as an empty
    // slot.
    const auto bindId = [](SqliteStatement &statement, int index, const std::vector<qint64> &ids, std::size_t at) {
        if (at < ids.size())
            statement.bind(index, std::int64_t {ids[at]});
        else
            statement.bindNull(index);
    };
    // For facts the code itself is the rank, since a × 10 + b orders as (a, b) does for single
    // digits.
    for (const auto &row : inTableOrder(facts, pupilRanks, operationRanks, [](int code) { return code; })) {
        const Place &place = row.place;
        const FactTally &tally = row.tally;
        bindPlace(addFact, row);
        addFact.bind(4, place.code / 10);
        addFact.bind(5, place.code % 10);
        addFact.bind(6, tally.uses);
        addFact.bind(7, tally.wrong);
        addFact.bind(8, tally.timed);
        addFact.bind(9, tally.fluent);
        addFact.bind(10, tally.seconds);
        addFact.bind(11, tally.estimated);
        // The first failing row stops the writing, and that statement's error is handed back.
        if (!addFact.run()) {
            error = addFact.error();
            return false;
        }
    }
    for (auto &row : inTableOrder(patterns, pupilRanks, operationRanks,
                                  [&patternRanks](int code) { return patternRanks[std::size_t(code)]; })) {
        const Place &place = row.place;
        PatternTally &tally = row.tally;
        // Sorted ascending, the two smallest ids go into the first and second slots.
        std::sort(tally.best.begin(), tally.best.end());
        std::sort(tally.other.begin(), tally.other.end());
        bindPlace(addPattern, row);
        addPattern.bind(4, std::string_view(m_patternKeys.at(std::size_t(place.code))));
        addPattern.bind(5, tally.seen);
        addPattern.bind(6, tally.chances);
        // Take a stored row with best1 10 and best2 empty, and a batch with best ids 20 and 21.
        // The upsert keeps 10 and fills best2 with 20, because its CASE reads the stored row's
        // values.
        bindId(addPattern, 7, tally.best, 0);
        bindId(addPattern, 8, tally.best, 1);
        bindId(addPattern, 9, tally.other, 0);
        bindId(addPattern, 10, tally.other, 1);
        if (!addPattern.run()) {
            error = addPattern.error();
            return false;
        }
    }
    return true;
}

std::optional<double> talliedFluentSeconds(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    // No row, or no table to read, gives no threshold, which means the tallies are not known to be
    // complete.
    if (!query.exec(QStringLiteral("SELECT fluent_seconds FROM tallies_kept WHERE id = 1")) || !query.next())
        return std::nullopt;
    return query.value(0).toDouble();
}

bool markTalliesComplete(const QSqlDatabase &db, double fluentSeconds, QSqlError &error)
{
    QSqlQuery query(db);
    // There is a single row, id 1, and it is replaced, so it holds the threshold of the latest
    // completion.
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO tallies_kept (id, fluent_seconds) VALUES (1, ?)"));
    return execute(query, {fluentSeconds}, error);
}

bool clearTallies(const QSqlDatabase &db, QSqlError &error)
{
    QSqlQuery query(db);
    // The first failing delete stops the rest, and its error is handed back.
    for (const QString &sql : {QStringLiteral("DELETE FROM tallies_kept"), QStringLiteral("DELETE FROM fact_tallies"),
                               QStringLiteral("DELETE FROM mistake_tallies")}) {
        if (!query.exec(sql)) {
            error = query.lastError();
            return false;
        }
    }
    return true;
}

} // namespace record
