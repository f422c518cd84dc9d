/*
 * Keeps one pupil's review items and moves them as judged answers arrive. Each answer is keyed,
 * then either sent to missed(), which makes or resets an item due the next day, or, when right and
 * fluent on a due item, to practisedWhenDue(), which spaces it or retires it. Items live in one
 * vector in the order made. ItemIndex maps each key to its position there by open addressing.
 * dueItemsByPupil replays a whole record's answers into one Schedule per pupil and collects what
 * each has due today.
 */
#include "schedule.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace review {

ItemKey itemKeyOf(const Question &question)
{
    return ItemKey{question};
}

std::size_t ItemKeyHash::operator()(const ItemKey &key) const
{
    const Question &q = key.question;
    // num1 fills the high 32 bits and num2 the low ones; casting through uint32 keeps a negative
    // operand's bits from spilling into the other half.
    const std::uint64_t operands = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(q.num1)) << 32)
                                   | static_cast<std::uint32_t>(q.num2);
    // Mixed so that neighbouring operands spread over the buckets.
    std::uint64_t h = operands ^ (static_cast<std::uint64_t>(q.operation) * 0x9E3779B97F4A7C15ULL);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    return static_cast<std::size_t>(h);
}

std::size_t ItemIndex::find(const ItemKey &key) const
{
    // An index never added to has no slots, and slotOf's mask needs at least one.
    if (m_slots.empty())
        return kNone;
    const Slot &slot = m_slots[slotOf(key)];
    return slot.positionPlusOne == 0 ? kNone : slot.positionPlusOne - 1;
}

void ItemIndex::add(const ItemKey &key, std::size_t position)
{
    // Growing before the slot is chosen keeps at most half the slots used, so a probe always
    // reaches an empty one: the first add makes 64 slots, and the 33rd doubles them to 128.
    if (2 * (m_used + 1) > m_slots.size())
        grow();
    // The position is stored plus one so that 0 can mark an empty slot; it has to fit in 32 bits.
    // A key already noted would be counted twice in m_used.
    m_slots[slotOf(key)] = Slot{key, static_cast<std::uint32_t>(position + 1)};
    ++m_used;
}

// The slot holding `key`, or the empty one where it would go.
std::size_t ItemIndex::slotOf(const ItemKey &key) const
{
    const std::size_t mask = m_slots.size() - 1;
    std::size_t at = ItemKeyHash{}(key) & mask;
    // Linear probing: steps to the next slot, wrapping by the mask, until it meets the key or an
    // empty slot.
    while (m_slots[at].positionPlusOne != 0 && !(m_slots[at].key == key))
        at = (at + 1) & mask;
    return at;
}

void ItemIndex::grow()
{
    // Doubling keeps the count a power of two. Every kept slot is placed again because its place
    // depends on the new mask; m_used stays as it was.
    std::vector<Slot> old(std::max<std::size_t>(64, 2 * m_slots.size()));
    old.swap(m_slots);
    for (const Slot &slot : old) {
        if (slot.positionPlusOne != 0)
            m_slots[slotOf(slot.key)] = slot;
    }
}

int answerDigitCount(const Question &question)
{
    // The sign is dropped, so −12 counts 2 digits, and 0 counts 1; 345 + 178 = 523 counts 3.
    std::int64_t value = std::llabs(quiz::rightAnswer(question.operation, question.num1, question.num2));
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

bool isRightAndFluent(const JudgedAnswer &answer, double secondsPerDigit)
{
    // With 3 answer digits and 3 seconds per digit, 9 seconds is still fluent. A digit count of 0
    // is allowed as much time as 1.
    return answer.right && answer.seconds <= secondsPerDigit * std::max(answer.answerDigits, 1);
}

Schedule::Schedule(const Clock &clock, double secondsPerDigit)
    : m_clock(clock), m_secondsPerDigit(secondsPerDigit)
{
}

Schedule::Schedule(const Clock &clock, double secondsPerDigit, std::vector<Item> kept)
    : m_clock(clock), m_secondsPerDigit(secondsPerDigit), m_items(std::move(kept))
{
    // Positions match the kept vector, so find() answers for kept items at once; add() does not
    // look for duplicates, hence one item per key.
    for (std::size_t at = 0; at < m_items.size(); ++at)
        m_index.add(m_items[at].key, at);
}

void Schedule::answered(const JudgedAnswer &answer)
{
    const ItemKey key = itemKeyOf(answer.question);
    // Any wrong or slow answer lands here, whether the item is due, not yet due or retired.
    if (!isRightAndFluent(answer, m_secondsPerDigit)) {
        missed(answer, key);
        return;
    }
    Item *item = findItem(key);
    // A right and fluent answer given before the due day, or to a retired item, leaves the item as
    // it is.
    if (item && !item->retired && answer.day >= item->due)
        practisedWhenDue(*item, answer.day);
}

void Schedule::missed(const JudgedAnswer &answer, const ItemKey &key)
{
    std::size_t at = m_index.find(key);
    if (at == ItemIndex::kNone) {
        at = m_items.size();
        m_index.add(key, at);
        // Items are only appended, never removed, so the positions noted in m_index stay valid.
        m_items.push_back(Item{key, answer.question, {}, 0, false});
    }
    Item &item = m_items[at];
    item.question = answer.question;
    item.due = answer.day + 1;
    item.fluentDays = 0;
    item.retired = false;
}

void Schedule::practisedWhenDue(Item &item, Day day)
{
    ++item.fluentDays;
    if (item.fluentDays >= kFluentDaysToRetire) {
        item.retired = true;
        return;
    }
    // Missed on day 10, the item is due on 11; fluent on 11 it is due on 14; fluent on 14 it is
    // due on 21; fluent on 21 it retires.
    item.due = day + (item.fluentDays == 1 ? kFirstGapDays : kSecondGapDays);
}

std::vector<Item> Schedule::dueItems() const
{
    const Day today = m_clock.today();
    std::vector<Item> due;
    for (const Item &item : m_items) {
        if (!item.retired && item.due <= today)
            due.push_back(item);
    }
    std::sort(due.begin(), due.end(), [](const Item &a, const Item &b) {
        // Ties on the due day are broken by key, so the same items always come out in the same
        // order.
        return a.due != b.due ? a.due < b.due : a.key < b.key;
    });
    return due;
}

Schedule::Counts Schedule::counts() const
{
    const Day today = m_clock.today();
    Counts counts;
    for (const Item &item : m_items) {
        counts.retired += item.retired ? 1 : 0;
        counts.due += !item.retired && item.due <= today ? 1 : 0;
        // Overdue items are also counted among the due ones.
        counts.overdue += !item.retired && item.due < today ? 1 : 0;
    }
    return counts;
}

const Item *Schedule::find(const ItemKey &key) const
{
    const std::size_t at = m_index.find(key);
    return at == ItemIndex::kNone ? nullptr : &m_items[at];
}

Item *Schedule::findItem(const ItemKey &key)
{
    // The item sits in m_items, which this non-const Schedule may change, so the const lookup is
    // reused for it.
    return const_cast<Item *>(std::as_const(*this).find(key));
}

std::map<std::string, std::vector<Item>> dueItemsByPupil(std::span<const PupilAnswer> answers,
                                                         const Clock &clock, double secondsPerDigit)
{
    std::map<std::string, Schedule> schedules;
    // The record keeps a pupil's answers together, so the last pupil is
    // usually the next one too.
    Schedule *current = nullptr;
    const std::string *currentPupil = nullptr;
    for (const PupilAnswer &entry : answers) {
        if (!currentPupil || entry.pupil != *currentPupil) {
            // try_emplace builds a Schedule only for a pupil not yet seen; a pupil whose answers
            // come back later gets the same one again. Map nodes do not move, so both pointers
            // stay valid as other pupils are added.
            const auto it = schedules.try_emplace(entry.pupil, clock, secondsPerDigit).first;
            current = &it->second;
            currentPupil = &it->first;
        }
        current->answered(entry.answer);
    }
    std::map<std::string, std::vector<Item>> due;
    // Pupils come out in the map's order of their names.
    for (const auto &[pupil, schedule] : schedules)
        due.emplace(pupil, schedule.dueItems());
    return due;
}

} // namespace review
