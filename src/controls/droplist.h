#pragma once

// A drop-down list that is given its font and style as it is made and builds
// its open list only when first opened.
//
// QComboBox builds the open list (a popup frame, an item view with its scroll
// bars and delegate, two scroll buttons) as soon as its font or style changes,
// though most lists are never opened, and for the board's five lists those
// objects and the code of Qt's item views are a good part of its memory at
// start. A list left in the application's font and style builds its open list
// when first opened, and so does this one; the open list then takes the font,
// style and palette the list has, as it would have been given them.

#include <QComboBox>

class QStyle;

class DropList : public QComboBox
{
public:
    DropList(QWidget *parent, const QFont &font, QStyle *style);

protected:
    void changeEvent(QEvent *event) override;

private:
    bool m_dressing = false;
};
