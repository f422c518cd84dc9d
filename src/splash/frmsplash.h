#pragma once

// The start-up picture window. It holds the program back until it closes:
// after 22 seconds, or earlier when the pupil clicks the picture or the window.
// Its credits panel stays hidden, yet the credits scroll inside it while the
// splash is open, as they always have.

#include <QDialog>
#include <QImage>

#include <memory>

class ClickLabel;
class ImageControl;
class QCloseEvent;
class QEventLoop;
class QKeyEvent;
class QMouseEvent;
class MultiLineTextBox;
class QPaintEvent;
class QTimer;

class frmSplash : public QDialog
{
    Q_OBJECT
public:
    explicit frmSplash(QWidget *parent = nullptr);
    // Its pictures' pages go back to the system with it.
    ~frmSplash() override;

    // The splash as the program opens with it: modal, on screen and painted
    // (or after a short wait) when this returns, so that it shows while the
    // main window is built; clicks wait for exec().
    static std::unique_ptr<frmSplash> showFirst();

    // Six lines, each ended by "\r\n" (the text therefore ends with one too).
    static QString creditsText();

    // How long the splash waits before closing by itself; 22000 ms unless changed.
    void setCloseInterval(int ms);

public slots:
    // Escape and the window manager's close button both end up here; only the
    // splash's own timer and clicks may close it, so this does nothing.
    void reject() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void showNow();
    void buildWindow();
    void buildTimers();
    void buildCredits();
    void buildCreditsPanel();
    void buildPicture();
    void buildTitleLabel();

    void scrollCredits();
    void restartCredits();
    void closeSplash();

    QImage m_background;
    QTimer *m_closeTimer = nullptr;   // Timer3
    QTimer *m_restartTimer = nullptr; // Timer2
    QTimer *m_scrollTimer = nullptr;  // Timer1
    QWidget *m_creditsPanel = nullptr;
    MultiLineTextBox *m_credits = nullptr;
    ImageControl *m_picture = nullptr;
    ClickLabel *m_titleLabel = nullptr;
    bool m_pressed = false;
    bool m_closing = false;
    QEventLoop *m_firstPaintWait = nullptr;
};
