// A review test on the board, driven as a pupil drives it: the pupil's due
// items come back among random questions and the record hears which; with
// nothing due, or nothing the chosen operation and digits could give, the
// questions come from the random source as in any test; only the window
// title tells a review test from an ordinary one.

#include "controls.h"
#include "fakes.h"
#include "schedule.h"

#include <QtTest>

#include <utility>

namespace {

const QString kTitle = QStringLiteral("برنامج مسابقات جمع وطرح");
const QString kReviewTitle = kTitle + QStringLiteral(" — مراجعة");
const char *const kAddition = "الجمع";

void click(const Board &b, const char *name) { QTest::mouseClick(b.get(name), Qt::LeftButton); }

const char *keyFor(int digit)
{
    static const char *const keys[] = {"Command3", "Command4", "Command5", "Command9", "Command8",
                                       "Command7", "Command6", "C0", "Command11", "Command10"};
    return keys[digit];
}

// Types the right sum of the question on the board and submits it.
void answerTheSum(Board &b)
{
    const QString digits = QString::number(*b.state().num1 + *b.state().num2);
    for (auto it = digits.rbegin(); it != digits.rend(); ++it)
        click(b, keyFor(it->digitValue()));
    click(b, "Com2");
}

review::Item dueItem(quiz::Operation operation, int num1, int num2)
{
    const review::Question question{operation, num1, num2};
    return review::Item{review::itemKeyOf(question), question, review::Day{0}, 0, false};
}

using Operands = std::pair<int, int>;

// Asks `count` two-digit additions, answering each rightly unless told
// not to; the operands asked.
QList<Operands> askAdditions(Board &b, int count, bool answer = true)
{
    b.choose("Co2", QString::fromUtf8(kAddition));
    b.choose("Co1", QStringLiteral("2"));
    QList<Operands> asked;
    for (int i = 0; i < count; ++i) {
        click(b, "Com1");
        asked << Operands{*b.state().num1, *b.state().num2};
        if (answer)
            answerTheSum(b);
    }
    return asked;
}

// What a pupil sees of every control but the window's title.
QStringList boardAsSeen(const Board &b)
{
    QStringList seen;
    for (const Form1::Control &control : b.form->controls()) {
        const auto *widget = qobject_cast<const QWidget *>(control.object);
        seen << QStringLiteral("%1 %2 %3").arg(control.name, widget && widget->isVisible() ? "shown" : "hidden",
                                                 control.object->property("text").toString());
    }
    return seen;
}

} // namespace

Q_DECLARE_METATYPE(std::vector<review::Item>)

class tst_ReviewBoard : public QObject
{
    Q_OBJECT
private slots:
    void dueItemsComeBackAndAreRecordedAsReviewItems()
    {
        Board b;
        b.form->setDueItems({dueItem(quiz::Operation::Addition, 51, 17),
                             dueItem(quiz::Operation::Multiplication, 6, 7), // not for an addition test
                             dueItem(quiz::Operation::Addition, 40, 3)});
        b.form->setReviewMode(true);
        b.random.queueDraw(20, 10, 90);
        b.random.queueDraw(33, 22, 90);

        const QList<Operands> asked = askAdditions(b, 4);

        // At most two questions in three are review items, counted from the first.
        QCOMPARE(asked, (QList<Operands>{{20, 10}, {51, 17}, {40, 3}, {33, 22}}));
        QVERIFY(b.random.values.empty());
        QCOMPARE(b.record.starts.size(), size_t(1));
        QVERIFY(b.record.starts[0].review);
        QCOMPARE(b.record.judged.size(), size_t(4));
        const std::optional<Operands> reviewed[] = {std::nullopt, Operands{51, 17}, Operands{40, 3}, std::nullopt};
        for (size_t i = 0; i < 4; ++i) {
            const std::optional<ReviewedItem> &item = b.record.judged[i].reviewItem;
            QCOMPARE(item.has_value(), reviewed[i].has_value());
            if (item) {
                QCOMPARE(item->operation, quiz::Operation::Addition);
                QCOMPARE((Operands{item->num1, item->num2}), *reviewed[i]);
            }
        }
        QCOMPARE(b.state().score, 4);
    }

    void withNothingToReviewTheQuestionsAreRandom_data()
    {
        QTest::addColumn<bool>("reviewMode");
        QTest::addColumn<std::vector<review::Item>>("due");
        QTest::newRow("ordinary test") << false << std::vector<review::Item>{};
        QTest::newRow("ordinary test, items due") << false
                                                  << std::vector{dueItem(quiz::Operation::Addition, 51, 17)};
        QTest::newRow("review test, nothing due") << true << std::vector<review::Item>{};
        // Multiplication, and an addition of more digits than chosen.
        QTest::newRow("review test, nothing that fits")
            << true << std::vector{dueItem(quiz::Operation::Multiplication, 6, 7),
                                   dueItem(quiz::Operation::Addition, 500, 3)};
    }

    void withNothingToReviewTheQuestionsAreRandom()
    {
        QFETCH(bool, reviewMode);
        QFETCH(std::vector<review::Item>, due);
        Board b;
        b.form->setDueItems(due);
        b.form->setReviewMode(reviewMode);
        const QList<Operands> drawn{{20, 10}, {90, 1}, {45, 45}, {7, 3}};
        for (const auto &[num1, num2] : drawn)
            b.random.queueDraw(num1, num2, 90);

        QCOMPARE(askAdditions(b, 4), drawn);
        QCOMPARE(b.random.reseeds, 4); // a fresh seed for every question, as ever
        QVERIFY(b.random.values.empty());
        for (const AnswerJudged &judged : b.record.judged)
            QVERIFY(!judged.reviewItem);
        QCOMPARE(b.record.starts.size(), size_t(1));
        QCOMPARE(b.record.starts[0].review, reviewMode);
    }

    void onlyTheTitleTellsAReviewTest()
    {
        Board ordinary;
        Board reviewing;
        reviewing.form->setReviewMode(true);
        QCOMPARE(ordinary.form->windowTitle(), kTitle);
        QCOMPARE(reviewing.form->windowTitle(), kReviewTitle);
        QCOMPARE(boardAsSeen(reviewing), boardAsSeen(ordinary));
        reviewing.form->setReviewMode(false);
        QCOMPARE(reviewing.form->windowTitle(), kTitle);
    }

    void yesToAnotherTestKeepsReviewing()
    {
        Board b;
        b.form->setDueItems({dueItem(quiz::Operation::Addition, 51, 17), dueItem(quiz::Operation::Addition, 40, 3)});
        b.form->setReviewMode(true);
        for (int i = 0; i < 8; ++i)
            b.random.queueDraw(5, 4, 90);
        askAdditions(b, 10, false); // one random, two review items, seven random
        b.form->setDueItems({dueItem(quiz::Operation::Addition, 62, 8)}); // the next test's, say
        // The press that ends the test draws no review item.
        b.random.queueDraw(5, 4, 90);
        b.prompter.answers = {true};
        click(b, "Com1");
        QCOMPARE(b.prompter.prompts.size(), size_t(1));
        QVERIFY(b.random.values.empty());

        QCOMPARE(b.form->windowTitle(), kReviewTitle);
        b.random.queueDraw(5, 4, 90);
        QCOMPARE(askAdditions(b, 2), (QList<Operands>{{5, 4}, {62, 8}}));
        QCOMPARE(b.record.starts.size(), size_t(2));
        QVERIFY(b.record.starts[1].review);
        QVERIFY(b.record.judged.back().reviewItem.has_value());
    }
};

QTEST_MAIN(tst_ReviewBoard)
#include "tst_review_board.moc"
