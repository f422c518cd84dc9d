// "Who is playing?": figures, not a test.
//
// The picker's own start for a class of forty: reading the kept class list
// from disk, building the window and its forty buttons, and its first paint
// with every picture decoded (goal: 100 ms or less), offscreen. Each run is
// a fresh window. The fonts are in use before the first run, as in the
// program, where the board is built behind the splash before the picker.
//
//   bench_pupils [runs, 20]
//   bench_pupils --screenshot FILE    the picker for the README (a class of 24)

#include "fonts.h"
#include "pupilfiles.h"
#include "pupilpicker.h"

#include <QApplication>
#include <QLabel>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const char *const kNames[] = {
    "سارة", "علي", "منى", "يوسف", "ليلى", "عمر", "هدى", "خالد", "مريم", "أحمد", "نور", "سامي",
    "ريم", "حسن", "دانة", "زياد", "جنى", "كريم", "لمى", "طارق", "سلمى", "ياسر", "رنا", "فادي",
    "هالة", "نبيل", "وفاء", "مازن", "سوسن", "باسل", "رهف", "أنس", "غادة", "إياد", "شهد", "رامي",
    "تالا", "وليد", "بيان", "جاد"};

QByteArray classOf(int count)
{
    QByteArray csv = "name\n";
    for (int i = 0; i < count; ++i)
        csv += QByteArray(kNames[i]) + "\n";
    return csv;
}

std::vector<pupils::Pupil> keptClass(const QTemporaryDir &dir, int count)
{
    const QString school = dir.filePath(QStringLiteral("school.csv"));
    QFile file(school);
    if (!file.open(QIODevice::WriteOnly) || file.write(classOf(count)) < 0)
        return {};
    file.close();
    QString said;
    QTextStream out(&said);
    if (pupilfiles::importCommand(school, out, out) != 0) {
        std::fprintf(stderr, "%s\n", qPrintable(said));
        return {};
    }
    return pupilfiles::readKept(pupilfiles::classListPath());
}

int screenshot(const QString &file)
{
    QTemporaryDir dir;
    qputenv("QUIZ_PUPILS_FILE", dir.filePath(QStringLiteral("pupils.csv")).toUtf8());
    PupilPicker picker({keptClass(dir, 24), {}, true});
    picker.show();
    QApplication::processEvents();
    if (!picker.grab().save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return 1;
    }
    std::printf("wrote %s\n", qPrintable(file));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installFontSubstitutions();
    const QStringList args = QApplication::arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--screenshot"))
        return screenshot(args[2]);
    const int runs = args.size() > 1 ? std::max(1, args[1].toInt()) : 20;

    QTemporaryDir dir;
    qputenv("QUIZ_PUPILS_FILE", dir.filePath(QStringLiteral("pupils.csv")).toUtf8());
    if (keptClass(dir, 40).size() != 40)
        return 1;
    {
        // The fonts as the board leaves them: found, loaded, Arabic shaped once.
        QLabel arabic(QStringLiteral("<b>مسابقات الحساب</b> من يلعب؟"));
        arabic.show();
        arabic.grab();
    }
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        PupilPicker picker({pupilfiles::readKept(pupilfiles::classListPath()), {}, true});
        picker.show();
        const QPixmap painted = picker.grab(); // the first paint, every picture drawn
        ms.push_back(clock.nsecsElapsed() / 1e6);
        if (painted.isNull())
            return 1;
    }
    const double first = ms.front();
    std::sort(ms.begin(), ms.end());
    std::printf("picker start, class of 40 (read list, build, first paint): first %.1f ms, median %.1f ms, "
                "worst %.1f ms over %d runs (goal <= 100 ms)\n",
                first, ms[ms.size() / 2], ms.back(), runs);
    return 0;
}
