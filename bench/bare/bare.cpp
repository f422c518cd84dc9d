// The floor the quiz is measured against: the least a Qt Widgets program does
// to show a window of the splash's size and, on a click, one of the board's.

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <functional>

namespace {

class ClickToClose : public QWidget
{
public:
    explicit ClickToClose(std::function<void()> closed) : m_closed(std::move(closed)) {}

protected:
    // On release, as the quiz's splash does.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        event->accept();
        hide();
        m_closed();
    }

private:
    std::function<void()> m_closed;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget board;
    board.setFixedSize(971, 533);
    ClickToClose splash([&board] { board.show(); });
    splash.setFixedSize(452, 314);
    splash.show();
    return QApplication::exec();
}
