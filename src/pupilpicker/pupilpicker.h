#pragma once

// "Who is playing?" ("من يلعب؟"): shown after the splash and before the board
// when pupils share the account. One large button per pupil, a first name
// under a picture, so that a child who cannot read finds their picture; the
// class first where the list has several; "a new name" where the school gave
// no list and has not locked it. Nothing is chosen in advance: the next child
// must choose. Closing it chooses no one, and the program ends.

#include "classlist.h"

#include <QDialog>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QScrollArea;
class QAbstractButton;

// The pictures are compiled into the program, which registers them as it
// loads. Until a picker is made they are set aside: whenever Qt looks for a
// resource that is not there, as it does for its own settings at start, it
// reads the index of every registered set, and the pictures' index brings a
// part of the program's file into memory that the quiz never needs. Inline,
// so that it runs in its caller's code, not on a page of the picker's.
inline void setPupilPicturesAside()
{
    Q_CLEANUP_RESOURCE(pupil_pictures);
}

class PupilPicker : public QDialog
{
    Q_OBJECT
public:
    struct Choices
    {
        std::vector<pupils::Pupil> classList; // the school's, for every account
        std::vector<pupils::Pupil> madeHere;  // names typed on this account before
        bool newNamesAllowed = true;          // only used where there is no class list
    };

    explicit PupilPicker(Choices choices, QWidget *parent = nullptr);

    const std::optional<pupils::Pupil> &chosen() const { return m_chosen; }
    bool chosenIsNew() const { return m_chosenIsNew; }

    // The buttons of the page shown, in their order of the keyboard.
    QList<QAbstractButton *> buttons() const;

    static QString title();

private:
    void showClasses();
    void showPupils(const std::vector<pupils::Pupil> &pupils, bool withClassesButton);
    void showNewName();
    void setPage(const QString &heading, QWidget *page);
    void choose(const pupils::Pupil &pupil, bool isNew);
    void tryNewName();

    Choices m_choices;
    std::optional<pupils::Pupil> m_chosen;
    bool m_chosenIsNew = false;
    QLabel *m_heading = nullptr;
    QScrollArea *m_scroll = nullptr;
    // The new-name page.
    QLineEdit *m_nameEdit = nullptr;
    QLabel *m_problem = nullptr;
    QString m_newPicture;
};

// Asks who is playing from the class list and the names made here, and keeps
// a new name typed at the picker. None when the picker was closed.
std::optional<pupils::Pupil> askWhoIsPlaying(QWidget *parent = nullptr);
