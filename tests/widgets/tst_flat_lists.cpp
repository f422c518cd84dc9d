// The board's drop-down lists against twins drawn by the style sheet the lists
// used to have: the same pixels closed and open, the open list in the same
// place, and the same answers to the keyboard.

#include "fakes.h"

#include <QAbstractItemView>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// White fill, black text, a one-pixel dark border and padding of three pixels left and one right,
// with a two-pixel black border while the box has focus.
QString oldSheet()
{
    return QStringLiteral("QComboBox { background-color: white; color: black; border: 1px solid rgb(64,64,64);"
                          " padding: 0px 1px 0px 3px; }"
                          "QComboBox:focus { border: 2px solid black; }");
}

// The list shown with the given choice and direction.
void prepare(QComboBox *list, int choice, Qt::LayoutDirection direction, bool enabled = true)
{
    // Used for both the board's list and its twin, so they share direction, choice and enabled
    // state before any grab; choice -1 shows nothing.
    list->setLayoutDirection(direction);
    list->setCurrentIndex(choice);
    list->setEnabled(enabled);
    list->show();
}

// A list drawn by the old style sheet over the board's own list: the same
// window, place, font, items, choice, direction and state.
std::unique_ptr<QComboBox> sheetTwin(const QComboBox *list)
{
    // Sharing the list's parent puts the twin in the same window over the same rectangle until the
    // returned pointer deletes it.
    auto twin = std::make_unique<QComboBox>(list->parentWidget());
    twin->setGeometry(list->geometry());
    twin->setFont(list->font());
    twin->setStyleSheet(oldSheet());
    for (int i = 0; i < list->count(); ++i)
        twin->addItem(list->itemText(i));
    // The choice is copied after the items exist, so index 9 of Co4 names an item the twin has
    // too.
    prepare(twin.get(), list->currentIndex(), list->layoutDirection(), list->isEnabled());
    return twin;
}

void giveFocus(QWidget *widget, bool focused)
{
    // Gaining focus may wait on window events, so it is retried; losing it is checked at once. A
    // failed check ends this helper and fails the running row.
    if (focused) {
        widget->setFocus();
        QTRY_VERIFY(widget->hasFocus());
    } else {
        widget->clearFocus();
        QVERIFY(!widget->hasFocus());
    }
}

// Focus is settled first because the sheet draws a thicker border on focus.
QImage closedLook(QComboBox *list, bool focused)
{
    giveFocus(list, focused);
    return list->grab().toImage();
}

// What openLook does: open, open and press Down, open and move the pointer over the items, or open
// by pressing the arrow button.
enum class Act { Open, Down, Hover, PressButton };

struct OpenLook
{
    QImage box;   // the box while its list is open
    QImage popup; // the open list
    QRect place;  // the open list's place, measured from the box's corner
};

// Opens the list as the pupil does and does one thing in it.
OpenLook openLook(QComboBox *list, Act act)
{
    // Focus first, so the box part of the grab shows its focused look in both lists.
    giveFocus(list, true);
    // The button is the last 16 pixels before the right border.
    const QPoint button = QStyle::visualPos(list->layoutDirection(), list->rect(),
                                            QPoint(list->width() - 10, list->height() / 2));
    // For right to left, visualPos mirrors x across the box: with a width of 100, x 90 becomes x
    // 9.
    if (act == Act::PressButton) {
        // The release waits until after the grabs, so the look is taken with the button still
        // held.
        QTest::mousePress(list, Qt::LeftButton, {}, button);
    } else {
        list->showPopup();
    }
    QAbstractItemView *view = list->view();
    QWidget *popup = view->window();
    // A popup that never shows only warns, so the comparisons still run and report what differs.
    if (!QTest::qWaitForWindowExposed(popup))
        qWarning("the open list was not shown");
    if (act == Act::Down)
        QTest::keyClick(view, Qt::Key_Down);
    if (act == Act::Hover) {
        // Over the last item, then the first, so that the last step is a move
        // even where the pointer already was. Items are wider than the list.
        const auto over = [view](int row) {
            return QPoint(view->viewport()->width() / 2, view->visualRect(view->model()->index(row, 0)).center().y());
        };
        QTest::mouseMove(view->viewport(), over(view->model()->rowCount() - 1));
        QTest::mouseMove(view->viewport(), over(0));
    }
    // Pending events run so the key press or pointer moves are painted before grabbing.
    QApplication::processEvents();
    // The place is the popup's screen rectangle moved by minus the box's screen corner: a popup at
    // (210, 340) over a box at (200, 300) has a place starting at (10, 40).
    OpenLook look{list->grab().toImage(), popup->grab().toImage(),
                  popup->geometry().translated(-list->mapToGlobal(QPoint(0, 0)))};
    list->hidePopup();
    if (act == Act::PressButton)
        QTest::mouseRelease(list, Qt::LeftButton, {}, button);
    return look;
}

} // namespace

Q_DECLARE_METATYPE(Act)

class FlatListsTest : public QObject
{
    Q_OBJECT
private slots:
    // One board serves every row of every test function, so each row sets the state it needs
    // through prepare rather than relying on earlier rows.
    void initTestCase() { m_board = std::make_unique<Board>(); }
    void cleanupTestCase() { m_board.reset(); }

    void closedBoxIsTheSheets_data();
    void closedBoxIsTheSheets();
    void openListIsTheSheets_data();
    void openListIsTheSheets();
    void keysDoWhatTheyDidWithTheSheet_data();
    void keysDoWhatTheyDidWithTheSheet();

private:
    std::unique_ptr<Board> m_board;
};

void FlatListsTest::closedBoxIsTheSheets_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("choice");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<Qt::LayoutDirection>("direction");
    for (const char *name : {"Co1", "Co2", "Co3", "Co4", "co5"}) {
        const QByteArray n(name);
        QTest::newRow(n + " empty") << n << -1 << false << true << Qt::LeftToRight;
        QTest::newRow(n + " chosen") << n << 1 << false << true << Qt::LeftToRight;
        QTest::newRow(n + " focused") << n << 1 << true << true << Qt::LeftToRight;
        QTest::newRow(n + " focused empty") << n << -1 << true << true << Qt::LeftToRight;
        QTest::newRow(n + " disabled") << n << 1 << false << false << Qt::LeftToRight;
        QTest::newRow(n + " right to left") << n << 1 << false << true << Qt::RightToLeft;
        QTest::newRow(n + " right to left focused") << n << 1 << true << true << Qt::RightToLeft;
    }
}

void FlatListsTest::closedBoxIsTheSheets()
{
    QFETCH(QByteArray, name);
    QFETCH(int, choice);
    QFETCH(bool, focused);
    QFETCH(bool, enabled);
    QFETCH(Qt::LayoutDirection, direction);
    // The board's list is prepared and grabbed before the twin exists; the twin copies the state
    // prepare left.
    QComboBox *list = m_board->combo(name.constData());
    prepare(list, choice, direction, enabled);
    const QImage flat = closedLook(list, focused);
    auto twin = sheetTwin(list);
    const QImage sheet = closedLook(twin.get(), focused);
    // Fails on a different size or on any differing pixel.
    QCOMPARE(flat, sheet);
}

void FlatListsTest::openListIsTheSheets_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("choice");
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::addColumn<Act>("act");
    for (const char *name : {"Co1", "Co2", "Co3", "Co4", "co5"}) {
        const QByteArray n(name);
        QTest::newRow(n + " first chosen") << n << 0 << Qt::LeftToRight << Act::Open;
        QTest::newRow(n + " nothing chosen") << n << -1 << Qt::LeftToRight << Act::Open;
        QTest::newRow(n + " next item lit") << n << 0 << Qt::LeftToRight << Act::Down;
        // The pointer ends on item 0 while item 1 is chosen, so the hovered item and the chosen
        // one differ.
        QTest::newRow(n + " item under the pointer") << n << 1 << Qt::LeftToRight << Act::Hover;
        QTest::newRow(n + " opened by its button") << n << 0 << Qt::LeftToRight << Act::PressButton;
        QTest::newRow(n + " right to left") << n << 1 << Qt::RightToLeft << Act::Open;
    }
    QTest::newRow("Co4 last chosen") << QByteArray("Co4") << 9 << Qt::LeftToRight << Act::Open;
    QTest::newRow("Co2 last chosen, button") << QByteArray("Co2") << 3 << Qt::LeftToRight << Act::PressButton;
}

void FlatListsTest::openListIsTheSheets()
{
    QFETCH(QByteArray, name);
    QFETCH(int, choice);
    QFETCH(Qt::LayoutDirection, direction);
    QFETCH(Act, act);
    QComboBox *list = m_board->combo(name.constData());
    prepare(list, choice, direction);
    const OpenLook flat = openLook(list, act);
    // An act that leaves no trace compared with a plain opening fails here, rather than two
    // unchanged looks passing the comparisons below.
    if (act != Act::Open) { // what was done shows
        const OpenLook plain = openLook(list, Act::Open);
        QVERIFY(flat.popup != plain.popup || flat.box != plain.box);
    }
    auto twin = sheetTwin(list);
    const OpenLook sheet = openLook(twin.get(), act);
    QCOMPARE(flat.place, sheet.place);
    QCOMPARE(flat.popup, sheet.popup);
    QCOMPARE(flat.box, sheet.box);
}

void FlatListsTest::keysDoWhatTheyDidWithTheSheet_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("keys"); // "v" down, "^" up, "h" Home, "e" End, "o" open, "r" Enter, "x" Escape, else typed
    QTest::newRow("arrows") << QByteArray("Co4") << QStringLiteral("vvv^");
    QTest::newRow("end and home") << QByteArray("Co3") << QStringLiteral("eh");
    QTest::newRow("first letter") << QByteArray("Co3") << QStringLiteral("4");
    QTest::newRow("first Arabic letter") << QByteArray("Co2") << QStringLiteral("الض");
    QTest::newRow("picked in the open list") << QByteArray("Co1") << QStringLiteral("ovvr");
    QTest::newRow("open list dismissed") << QByteArray("Co4") << QStringLiteral("ovvx");
    QTest::newRow("open list ends") << QByteArray("co5") << QStringLiteral("oer");
}

void FlatListsTest::keysDoWhatTheyDidWithTheSheet()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, keys);
    QComboBox *list = m_board->combo(name.constData());
    prepare(list, 0, Qt::LeftToRight);
    auto twin = sheetTwin(list);
    // What the keys pick: the index shown and each index the list reported as activated.
    auto pickedBy = [&keys](QComboBox *box) {
        giveFocus(box, true);
        // Made after focus, per box, so it records only the activations the keys cause.
        QSignalSpy activated(box, &QComboBox::activated);
        for (const QChar key : keys) {
            // Chosen again before each key, since o, r and x open or close the popup: keys go to
            // the view while it is open, otherwise to the box.
            QWidget *target = box->view()->isVisible() ? box->view() : static_cast<QWidget *>(box);
            switch (key.unicode()) {
            case 'v': QTest::keyClick(target, Qt::Key_Down); break;
            case '^': QTest::keyClick(target, Qt::Key_Up); break;
            case 'h': QTest::keyClick(target, Qt::Key_Home); break;
            case 'e': QTest::keyClick(target, Qt::Key_End); break;
            case 'o': QTest::keyClick(target, Qt::Key_Space); break;
            case 'r': QTest::keyClick(target, Qt::Key_Return); break;
            case 'x': QTest::keyClick(target, Qt::Key_Escape); break;
            // One event per character, with Key_unknown and just its text, so the list's search by
            // typed text decides the choice.
            default: QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(key), {});
            }
            QApplication::processEvents();
        }
        box->hidePopup();
        // The final current index comes first, then each activated index in order; if Return
        // accepts item 2, for example, the list is {2, 2}.
        QList<int> picked{box->currentIndex()};
        for (const QList<QVariant> &signal : activated)
            picked << signal.at(0).toInt();
        return picked;
    };
    const QList<int> flat = pickedBy(list);
    const QList<int> sheet = pickedBy(twin.get());
    QCOMPARE(flat, sheet);
}

QTEST_MAIN(FlatListsTest)
#include "tst_flat_lists.moc"
