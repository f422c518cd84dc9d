#include "texts.h"

#include <QFontMetrics>

#include <cmath>

namespace results {

namespace {

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

quiz::DigitSet g_shownDigits = quiz::DigitSet::Western;

} // namespace

void setShownDigits(quiz::DigitSet set)
{
    g_shownDigits = set;
}

// Arabic-Indic digits are "Arabic numbers" to the bidirectional algorithm:
// the sign or dash between two of them takes their right-to-left side, and
// "٣٤٥ + ١٧٨" or a date would read back to front, in a left-to-right
// isolate or not. A left-to-right mark on each side of what stands between
// digits keeps it, and so the whole, left to right.
QString shownDigits(const QString &text)
{
    if (g_shownDigits == quiz::DigitSet::Western)
        return text;
    const QString digits = fromUtf8(quiz::inDigitSet(text.toStdString(), g_shownDigits));
    constexpr QChar kMark(0x200E);
    auto isDigit = [&digits](qsizetype i) { return digits[i].unicode() >= 0x0660 && digits[i].unicode() <= 0x0669; };
    // Marked already (a text shown twice) or nothing beside: no mark.
    auto needsMark = [&](qsizetype beside) {
        return beside >= 0 && beside < digits.size() && !isDigit(beside) && digits[beside] != kMark;
    };
    QString shown;
    shown.reserve(digits.size() + 8);
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (isDigit(i) && needsMark(i - 1))
            shown += kMark;
        shown += digits[i];
        if (isDigit(i) && needsMark(i + 1))
            shown += kMark;
    }
    return shown;
}

QString operationName(quiz::Operation op)
{
    // The names the board's operation list shows.
    switch (op) {
    case quiz::Operation::Addition:
        return fromUtf8(quiz::kAdditionName);
    case quiz::Operation::Subtraction:
        return fromUtf8(quiz::kSubtractionName);
    case quiz::Operation::Multiplication:
        return fromUtf8(quiz::kMultiplicationName);
    case quiz::Operation::Division:
        return fromUtf8(quiz::kDivisionName);
    }
    return {};
}

QString mixedOperationName()
{
    return QStringLiteral("مختلط");
}

QString operationSign(quiz::Operation op)
{
    switch (op) {
    case quiz::Operation::Addition:
        return QStringLiteral("+");
    case quiz::Operation::Subtraction:
        return QStringLiteral("\u2212");
    case quiz::Operation::Multiplication:
        return QStringLiteral("\u00D7");
    case quiz::Operation::Division:
        return QStringLiteral("\u00F7");
    }
    return {};
}

QString leftToRight(const QString &text)
{
    return QChar(0x2066) + text + QChar(0x2069);
}

QString isolated(const QString &text)
{
    return QChar(0x2068) + text + QChar(0x2069);
}

QString pupilLine(const QString &name, const QStringList &hosts, const QFontMetrics *metrics, int room)
{
    const QString dash = QStringLiteral(" — "), comma = QStringLiteral("، "), more = QStringLiteral("…");
    auto line = [&](const QString &shownName, qsizetype hostCount) {
        QStringList shownHosts;
        for (qsizetype i = 0; i < hostCount; ++i)
            shownHosts << isolated(hosts[i]);
        if (hostCount < hosts.size())
            shownHosts << more;
        return shownHosts.isEmpty() ? isolated(shownName) : isolated(shownName) + dash + shownHosts.join(comma);
    };
    const QString whole = line(name, hosts.size());
    auto width = [&](const QString &text) { return metrics->horizontalAdvance(text); };
    if (!metrics || room <= 0 || width(whole) <= room)
        return whole;
    // The name first gives up its middle, down to half the room.
    // (A space to spare: a line measures a little more than its parts.)
    const int hostsWidth = width(line(QString(), hosts.size())) + width(QStringLiteral(" "));
    const int nameRoom = std::max(room - hostsWidth, room / 2);
    const QString shownName = width(name) <= nameRoom ? name : metrics->elidedText(name, Qt::ElideMiddle, nameRoom);
    // Then the last computers.
    qsizetype hostCount = hosts.size();
    while (hostCount > 0 && width(line(shownName, hostCount)) > room)
        --hostCount;
    return line(shownName, hostCount);
}

QString questionText(quiz::Operation op, std::int32_t num1, std::int32_t num2)
{
    return leftToRight(shownDigits(QStringLiteral("%1 %2 %3").arg(num1).arg(operationSign(op)).arg(num2)));
}

QString endReasonText(const QString &key)
{
    if (key.isEmpty())
        return QStringLiteral("لم ينتهِ");
    const std::optional<TestEnd> how = record::endFromKey(key);
    if (!how)
        return key; // a reason of a later version, shown as stored
    switch (*how) {
    case TestEnd::ByCount:
        return QStringLiteral("أُكملت الأسئلة");
    case TestEnd::FullScore:
        return QStringLiteral("العلامة الكاملة");
    case TestEnd::TimeUp:
        return QStringLiteral("انتهى الوقت");
    case TestEnd::WindowClosed:
        return QStringLiteral("أُغلقت النافذة");
    case TestEnd::NewStart:
        return QStringLiteral("بُدئ اختبار جديد");
    case TestEnd::Stopped:
        return QStringLiteral("توقّف البرنامج فجأة");
    case TestEnd::Interrupted:
        return QStringLiteral("أُنهي البرنامج");
    }
    return key;
}

QString durationText(qint64 seconds)
{
    if (seconds < 0)
        seconds = 0;
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds / 60 % 60;
    const qint64 rest = seconds % 60;
    const QString text = hours > 0 ? QStringLiteral("%1:%2:%3")
                                         .arg(hours)
                                         .arg(minutes, 2, 10, QLatin1Char('0'))
                                         .arg(rest, 2, 10, QLatin1Char('0'))
                                   : QStringLiteral("%1:%2").arg(minutes).arg(rest, 2, 10, QLatin1Char('0'));
    return leftToRight(shownDigits(text));
}

QString outOf(qint64 part, qint64 whole)
{
    return shownDigits(QStringLiteral("%1 من %2").arg(part).arg(whole));
}

QString percentText(double percent)
{
    return leftToRight(shownDigits(QStringLiteral("%1%").arg(std::lround(percent))));
}

} // namespace results
