// Plays tests into a progress record without end, one answer at a time, and
// prints the number of answers committed so far after each one, so that a
// test can kill it at any moment and compare the record with what it said.
//
//   record_writer RECORD LOGIN

#include "progressrecord.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: record_writer RECORD LOGIN\n");
        return 2;
    }
    ProgressRecordOptions options;
    options.path = QString::fromLocal8Bit(argv[1]);
    options.identity = record::Identity {QString::fromLocal8Bit(argv[2]), QStringLiteral("Kill Test"),
                                         QStringLiteral("kill-test")};
    ProgressRecord record(options);

    quint64 sent = 0;
    for (int test = 1;; ++test) {
        TestStarted start {};
        start.operation = quiz::Operation::Addition;
        start.digits1 = 3;
        start.questionCount = 20;
        record.testStarted(start);
        for (int question = 1; question <= 20; ++question) {
            AnswerJudged answer {};
            answer.operation = quiz::Operation::Addition;
            answer.questionNumber = question;
            answer.num1 = test;
            answer.num2 = question;
            answer.answerText = QString::number(test + question);
            answer.answerValue = test + question;
            answer.right = true;
            answer.seconds = 1.5;
            record.answerJudged(answer);
            ++sent;
            while (record.committedSubmissions() < sent) {
                if (record.lastProblem() != record::Problem::None) {
                    std::fprintf(stderr, "%s\n", qPrintable(record.lastError()));
                    return 1;
                }
                QThread::usleep(100);
            }
            std::printf("committed %llu\n", static_cast<unsigned long long>(sent));
            std::fflush(stdout);
        }
        TestEnded end {};
        end.how = TestEnd::ByCount;
        end.questionsAsked = 20;
        end.score = 20;
        record.testEnded(end);
    }
}
