#pragma once

// Keeps a top-level window's outer height, title bar and borders included, at
// a fixed figure: the client area gets what the window manager's frame leaves.
//
// The frame has to be known before the window is first mapped, or the window
// shows at one height and then jumps to another. On X11 a window manager that
// offers it is therefore asked for the frame (EWMH _NET_REQUEST_FRAME_EXTENTS)
// as soon as the native window exists, and its answer is awaited just before
// mapping: usually well under a millisecond, never more than a tenth of a
// second. A frame told later, or changed later, arrives as _NET_FRAME_EXTENTS
// on the window and is applied when it comes; nothing is polled. Without a
// frame (offscreen, or X without a window manager) the client area is the
// whole outer height; elsewhere Qt's own frame margins count once the window
// is on screen.

#include <QObject>

#include <memory>

class QWidget;

class FixedOuterHeight : public QObject
{
    Q_OBJECT
public:
    FixedOuterHeight(QWidget *window, int outerHeight);
    ~FixedOuterHeight() override;

    // Sets the window's fixed height from the frame known now. Call it before
    // the window is shown and from its show event (before mapping); later
    // changes of the frame call it by themselves.
    void apply();

    // Title bar and borders together, in the window's pixels; 0 where there is
    // no frame or none is known yet.
    int frameHeight() const;

private:
    bool eventFilter(QObject *watched, QEvent *event) override;
    int qtFrameHeight() const;

    QWidget *m_window;
    int m_outerHeight;
    bool m_applyOnMove = false; // a frame came before Qt heard where the window went
    class X11Frame;
    std::unique_ptr<X11Frame> m_x11; // only on X11
};
