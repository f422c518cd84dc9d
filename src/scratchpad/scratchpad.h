#pragma once

// The margin pad's handlers: the opening label, the close and wipe pictures,
// the colour palette and drawing with the mouse. Works on controls the main
// window owns; keeps no state of its own.

#include <QObject>
#include <array>

class ClickLabel;
class ImageControl;
class PictureBox;

class ScratchPad : public QObject
{
    Q_OBJECT
public:
    struct Controls
    {
        PictureBox *pic = nullptr;
        PictureBox *pic2 = nullptr;
        std::array<ClickLabel *, 10> lon{};
        ImageControl *image1 = nullptr; // wipes
        ImageControl *image2 = nullptr; // closes
        ClickLabel *label10 = nullptr;  // opens
    };
    ScratchPad(const Controls &controls, QObject *parent = nullptr);

    void open();                 // Label10
    void close();                // Image2
    void wipe();                 // Image1
    void chooseColour(int index); // lon(index)
    void strokePoint(Qt::MouseButtons buttons, float xTwips, float yTwips);

private:
    Controls m_c;
};
