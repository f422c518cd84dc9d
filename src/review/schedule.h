#pragma once

// A pupil's review items: questions answered wrong or too slowly come back on
// later days until they have been answered right and fluently on three
// different days. Spaced over days (1, 3, 7) because practice spread out is
// remembered far longer than the same practice massed in one sitting.

#include "day.h"
#include "rules.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace review {

// One question as the board asked it: the operation and the two operands,
// the larger one in num1.
struct Question
{
    quiz::Operation operation = quiz::Operation::Addition;
    std::int32_t num1 = 0;
    std::int32_t num2 = 0;

    friend constexpr auto operator<=>(const Question &, const Question &) = default;
};

// What an item is kept and spaced by. For now every question is its own item;
// once wrong answers are traced to the fact behind them, the key becomes that
// fact and the questions that exercise it share one item. itemKeyOf() is the
// one place that decides.
struct ItemKey
{
    Question question;

    friend constexpr auto operator<=>(const ItemKey &, const ItemKey &) = default;
};

ItemKey itemKeyOf(const Question &question);

struct ItemKeyHash
{
    std::size_t operator()(const ItemKey &key) const;
};

// Where each item is kept, by its key: open addressing in one block of
// memory, so that finding an answer's item costs one cache miss rather than
// a chain of nodes (a whole record's answers are looked up at start).
class ItemIndex
{
public:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    // Where `key`'s item is kept, or kNone.
    std::size_t find(const ItemKey &key) const;
    // Notes where the item of `key`, not yet noted, is kept.
    void add(const ItemKey &key, std::size_t position);

private:
    struct Slot
    {
        ItemKey key;
        std::uint32_t positionPlusOne = 0; // 0: empty
    };
    std::size_t slotOf(const ItemKey &key) const;
    void grow();

    std::vector<Slot> m_slots; // a power of two of them, at most half used
    std::size_t m_used = 0;
};

// One judged answer, as the record keeps it.
struct JudgedAnswer
{
    Question question;
    bool right = false;
    double seconds = 0.0;  // from the question shown to the answer judged
    int answerDigits = 1;  // the digits of the answer, which the time allowed scales with
    Day day;
};

// The digits of the right answer to `question` (at least 1).
int answerDigitCount(const Question &question);

inline constexpr double kDefaultSecondsPerDigit = 3.0;

// Right, and no slower than `secondsPerDigit` for each digit of the answer.
bool isRightAndFluent(const JudgedAnswer &answer, double secondsPerDigit);

struct Item
{
    ItemKey key;
    Question question;  // the question to ask again: the latest one missed under this key
    Day due;
    int fluentDays = 0; // days answered right and fluently since the last miss
    bool retired = false;

    friend constexpr bool operator==(const Item &, const Item &) = default;
};

// The gaps after the first and the second right and fluent answer; the third retires.
inline constexpr int kFirstGapDays = 3;
inline constexpr int kSecondGapDays = 7;
inline constexpr int kFluentDaysToRetire = 3;

// One pupil's items. Answers must be handed in the order they were given.
class Schedule
{
public:
    explicit Schedule(const Clock &clock, double secondsPerDigit = kDefaultSecondsPerDigit);
    // Goes on from `kept`, the items() of a schedule of the same pupil under
    // the same seconds per digit: the answers handed in next count as if
    // that schedule had been given them. Each key at most once.
    Schedule(const Clock &clock, double secondsPerDigit, std::vector<Item> kept);

    // A wrong or slow answer makes its item, or brings it back, due the next
    // day. A right and fluent answer to a due item moves it 3, then 7 days
    // on, and the third retires it. A right and fluent answer to an item not
    // yet due changes nothing: early practice does not count as spaced.
    void answered(const JudgedAnswer &answer);

    // The items due today or earlier, most overdue first (equal days in the
    // order of their keys).
    std::vector<Item> dueItems() const;

    // How the pupil's items stand today: due (today or earlier), overdue
    // (before today) and retired.
    struct Counts
    {
        int due = 0;
        int overdue = 0;
        int retired = 0;
    };
    Counts counts() const;

    // The item of `key`, retired ones included; nullptr when there is none.
    const Item *find(const ItemKey &key) const;
    std::size_t size() const { return m_items.size(); }
    // Every item, retired ones included: the kept ones first, where they
    // were handed in, then those made since, in the order they were made.
    std::span<const Item> items() const { return m_items; }

private:
    void missed(const JudgedAnswer &answer, const ItemKey &key);
    Item *findItem(const ItemKey &key);
    void practisedWhenDue(Item &item, Day day);

    const Clock &m_clock;
    double m_secondsPerDigit;
    // Kept side by side so that finding the due ones reads one block of memory.
    std::vector<Item> m_items;
    ItemIndex m_index;
};

// Every pupil's due items from the record's answers (in the order given):
// the work done off the board's thread when the program starts.
struct PupilAnswer
{
    std::string pupil;
    JudgedAnswer answer;
};

std::map<std::string, std::vector<Item>> dueItemsByPupil(std::span<const PupilAnswer> answers,
                                                         const Clock &clock,
                                                         double secondsPerDigit = kDefaultSecondsPerDigit);

} // namespace review
