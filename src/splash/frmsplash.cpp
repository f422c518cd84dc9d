#include "frmsplash.h"

#include "controls.h"
#include "multilinetextbox.h"
#include "plainbitmap.h"
#include "twips.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QTimer>

#include <cstdlib>
#include <utility>

#ifdef QUIZ_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace {

const QString kBackgroundPath = QStringLiteral(":/pictures/splash_back.bmp");
const QString kTitleShownPath = QStringLiteral(":/pictures/splash_title_shown.bmp");

constexpr int kClientWidth = 6780;
constexpr int kClientHeight = 4710;

constexpr int kCloseAfterMs = 22000;
constexpr int kRestartAfterMs = 100;
constexpr int kScrollEveryMs = 200;

// The credits re-enter from just below the panel, whose height is 78 pixels.
constexpr int kCreditsRestartTop = 78;

const QColor kCreditsGrey(128, 128, 128);
const QColor kTitleColour(0, 0, 64);

QFont msSerif(qreal pointSize)
{
    QFont font(QStringLiteral("MS Serif"));
    font.setPointSizeF(pointSize);
    font.setBold(true);
    return font;
}

QTimer *makeTimer(QObject *parent, const char *name, int intervalMs)
{
    auto *timer = new QTimer(parent);
    timer->setObjectName(QLatin1String(name));
    timer->setInterval(intervalMs);
    return timer;
}

// A multi-line text box shows a CR LF pair as one line break; Qt's text
// document would make two of it.
QString asDisplayedText(QString text)
{
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

// The title picture is stored far larger than it is shown, and stretched to
// the window anyway. A copy made at the size most screens show it is painted
// as it is; other screens get the stored picture decoded at their size, which
// takes a fraction of the time of decoding it whole and scaling it down.
QImage titlePicture(QSize shownSize, qreal devicePixelRatio)
{
    const QSize wanted = (QSizeF(shownSize) * devicePixelRatio).toSize();
    QImage ready = readPicture(kTitleShownPath);
    if (ready.size() == wanted)
        return ready;
    QImageReader stored(QStringLiteral(":/pictures/splash_title.jpg"));
    stored.setScaledSize(wanted);
    return stored.read();
}

// The first paint is only queued for the X server when the paint event ends;
// the program then goes on to build the main window, and on two cores that
// work can keep the server from drawing the splash for several milliseconds.
// A round trip gives the server the splash first.
void letTheServerDrawIt()
{
#ifdef QUIZ_HAVE_XCB
    // Other platforms (offscreen among them) may answer for X11 without a connection.
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !x11 || !x11->connection())
        return;
    xcb_connection_t *connection = x11->connection();
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
#endif
}

} // namespace

frmSplash::frmSplash(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    buildWindow();
    buildTimers();
    buildPicture();
    buildTitleLabel();
    m_background = readPicture(kBackgroundPath);
    m_picture->setPicture(titlePicture(m_picture->size(), devicePixelRatioF()));
    m_titleLabel->setCaption(QString());
    m_closeTimer->start();
    buildCredits();
}

// Both bitmaps are painted where they lie in the program's file; the splash
// is shown once, and what it read of them need not stay in memory after it.
frmSplash::~frmSplash()
{
    releasePicturePages(kBackgroundPath);
    releasePicturePages(kTitleShownPath);
}

std::unique_ptr<frmSplash> frmSplash::showFirst()
{
    auto splash = std::make_unique<frmSplash>();
    splash->showNow();
    return splash;
}

QString frmSplash::creditsText()
{
    const QString crlf = QStringLiteral("\r\n");
    return QStringLiteral("برنامج مسابقة الجمع والطرح والضرب والقسمة") + crlf
           + QStringLiteral("إهداء إلى تلاميذ مدرستنا الأعزاء") + crlf
           + QStringLiteral("بإشراف وتوجيه مدير المدرسة") + crlf
           + QStringLiteral("مدير المدرسة") + crlf
           + QStringLiteral("راجين أن ينتفع به الجميع") + crlf
           + QStringLiteral("أخوكم مطوّر البرنامج") + crlf;
}

void frmSplash::setCloseInterval(int ms)
{
    m_closeTimer->setInterval(ms);
}

void frmSplash::showNow()
{
    constexpr int kLongestWaitMs = 300; // a window manager may hold the window back
    setWindowModality(Qt::ApplicationModal); // as exec() will have it
    show();
    QEventLoop waitForPaint;
    QTimer::singleShot(kLongestWaitMs, &waitForPaint, &QEventLoop::quit);
    m_firstPaintWait = &waitForPaint;
    waitForPaint.exec(QEventLoop::ExcludeUserInputEvents);
    m_firstPaintWait = nullptr;
    letTheServerDrawIt();
}

void frmSplash::buildWindow()
{
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(QString());
    setWindowIcon(QIcon());
    setFixedSize(twips::toPixels(kClientWidth), twips::toPixels(kClientHeight));

    QRect frame(QPoint(0, 0), size());
    frame.moveCenter(screen()->geometry().center());
    move(frame.topLeft());
}

void frmSplash::buildTimers()
{
    m_closeTimer = makeTimer(this, "Timer3", kCloseAfterMs);
    // Qt rounds a coarse timer of 20 s or more to whole seconds, which could
    // close the splash up to half a second early or late.
    m_closeTimer->setTimerType(Qt::PreciseTimer);
    m_restartTimer = makeTimer(this, "Timer2", kRestartAfterMs);
    m_scrollTimer = makeTimer(this, "Timer1", kScrollEveryMs);
    connect(m_closeTimer, &QTimer::timeout, this, &frmSplash::closeSplash);
    connect(m_restartTimer, &QTimer::timeout, this, &frmSplash::restartCredits);
    connect(m_scrollTimer, &QTimer::timeout, this, &frmSplash::scrollCredits);
}

void frmSplash::buildCredits()
{
    buildCreditsPanel();
    // A picture box is a window of its own and stays above the pictures and
    // labels that are painted on the form.
    m_creditsPanel->raise();
    m_scrollTimer->start();
}

void frmSplash::buildCreditsPanel()
{
    m_creditsPanel = new QWidget(this);
    m_creditsPanel->setObjectName(QStringLiteral("picCredits"));
    m_creditsPanel->setGeometry(twips::rect(2280, 3360, 3285, 1170));
    QPalette panelPalette = m_creditsPanel->palette();
    panelPalette.setColor(QPalette::Window, kCreditsGrey);
    m_creditsPanel->setPalette(panelPalette);
    m_creditsPanel->setAutoFillBackground(true);
    m_creditsPanel->hide();
    m_creditsPanel->setEnabled(false);

    m_credits = new MultiLineTextBox(m_creditsPanel);
    m_credits->setObjectName(QStringLiteral("txtcredits"));
    m_credits->setGeometry(twips::rect(0, 240, 3690, 2655));
    m_credits->setReadOnly(true);
    m_credits->setFont(msSerif(13.5));
    QPalette textPalette = m_credits->palette();
    textPalette.setColor(QPalette::Base, kCreditsGrey);
    textPalette.setColor(QPalette::Text, Qt::white);
    m_credits->setPalette(textPalette);
    m_credits->setPlainText(asDisplayedText(creditsText()));
}

void frmSplash::buildPicture()
{
    m_picture = new ImageControl(this);
    m_picture->setObjectName(QStringLiteral("Image1"));
    m_picture->setGeometry(twips::rect(0, 0, 6840, 4680));
    connect(m_picture, &ImageControl::clicked, this, &frmSplash::closeSplash);
}

void frmSplash::buildTitleLabel()
{
    m_titleLabel = new ClickLabel(this);
    m_titleLabel->setObjectName(QStringLiteral("lblIni"));
    m_titleLabel->setGeometry(twips::rect(2520, 480, 3135, 375));
    m_titleLabel->setFont(msSerif(18));
    m_titleLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_titleLabel->setForeColor(kTitleColour);
    // The label is transparent; its back colour is kept for whoever makes it opaque.
    QPalette labelPalette = m_titleLabel->palette();
    labelPalette.setColor(QPalette::Window, kTitleColour);
    m_titleLabel->setPalette(labelPalette);
}

void frmSplash::paintEvent(QPaintEvent *)
{
    if (m_firstPaintWait)
        m_firstPaintWait->quit(); // once this paint is on screen
    if (m_background.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_background);
}

void frmSplash::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void frmSplash::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasPressed = std::exchange(m_pressed, false);
    event->accept();
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        closeSplash();
}

void frmSplash::keyPressEvent(QKeyEvent *event)
{
    // No key closes the splash, not even Escape or Enter.
    event->accept();
}

void frmSplash::closeEvent(QCloseEvent *event)
{
    if (m_closing)
        event->accept();
    else
        event->ignore();
}

void frmSplash::reject() {}

void frmSplash::scrollCredits()
{
    if (m_credits->y() <= -m_credits->height()) {
        m_credits->hide();
        m_restartTimer->start();
        m_scrollTimer->stop();
    } else {
        m_credits->move(m_credits->x(), m_credits->y() - 1);
    }
}

void frmSplash::restartCredits()
{
    m_credits->move(m_credits->x(), kCreditsRestartTop);
    m_credits->show();
    m_scrollTimer->start();
    m_restartTimer->stop();
}

void frmSplash::closeSplash()
{
    m_closeTimer->stop();
    m_restartTimer->stop();
    m_scrollTimer->stop();
    m_closing = true;
    accept();
    m_closing = false;
}
