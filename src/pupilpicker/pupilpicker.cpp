/*
 * Builds the picker dialog as pages shown one at a time in a scroll area: class buttons, pupil
 * buttons, or a page for typing a new name and choosing a picture. Each page is a fresh widget
 * handed to setPage, which replaces the page before, fits the dialog to the screen and focuses the
 * first button. Clicking a pupil, or starting with a valid new name, stores the pupil and accepts
 * the dialog. askWhoIsPlaying reads the two kept lists, runs the dialog and saves a newly typed
 * pupil to the account's list.
 */
#include "pupilpicker.h"

#include "pictures.h"
#include "pupilfiles.h"
#include "systemsettings.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>

namespace {

// Forty pupils, eight to a row and five rows, fit a 1024 × 768 screen with
// room for a window frame and a panel.
constexpr int kPupilButtonWidth = 114;
constexpr int kPupilButtonHeight = 118;
constexpr int kPupilIcon = 72;
constexpr int kPictureButton = 74;
constexpr int kPictureIcon = 56;
constexpr int kSpacing = 6;

QString fromStd(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QIcon pictureIcon(const std::string &key)
{
    return QIcon(QStringLiteral(":/pupils/%1.png").arg(fromStd(key)));
}

QString pictureName(const std::string &key)
{
    return fromStd(pupils::arabicPictureName(key));
}

// A button a keyboard reaches with Tab and presses with Enter as with Space.
class PickButton final : public QToolButton
{
public:
    explicit PickButton(QWidget *parent) : QToolButton(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
        setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            click();
        else
            QToolButton::keyPressEvent(event);
    }
};

PickButton *pupilButton(const pupils::Pupil &pupil, QWidget *parent)
{
    auto *button = new PickButton(parent);
    button->setFixedSize(kPupilButtonWidth, kPupilButtonHeight);
    button->setIcon(pictureIcon(pupil.picture));
    button->setIconSize(QSize(kPupilIcon, kPupilIcon));
    QFont font = button->font();
    font.setPointSize(13);
    font.setBold(true);
    button->setFont(font);
    const QString name = QString::fromStdString(pupil.name);
    // Long names are cut with an ellipsis to fit the fixed button width less a small margin. The
    // accessible name keeps the whole name and adds the picture's name.
    button->setText(QFontMetrics(font).elidedText(name, Qt::ElideRight, kPupilButtonWidth - 8));
    button->setAccessibleName(name + QStringLiteral("، ") + pictureName(pupil.picture));
    return button;
}

int columnsFor(std::size_t count)
{
    // Example: 10 cells give 4 columns, 20 give 6, and 40 give 8 columns in five rows. The count
    // includes the new-name and back buttons.
    return count <= 12 ? 4 : count <= 30 ? 6 : 8;
}

QWidget *grid(const QList<QWidget *> &cells, int columns)
{
    auto *page = new QWidget;
    auto *layout = new QGridLayout(page);
    layout->setSpacing(kSpacing);
    layout->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < cells.size(); ++i) {
        // Cells are made without a parent and adopted here, so the page owns them and they go when
        // the page is replaced.
        cells[i]->setParent(page);
        layout->addWidget(cells[i], i / columns, i % columns);
    }
    // A stretching row after the last used one keeps the buttons packed at the top. With 5 cells
    // in 4 columns, rows 0 and 1 are used and row 2 stretches.
    layout->setRowStretch(int((cells.size() + columns - 1) / columns), 1);
    return page;
}

} // namespace

QString PupilPicker::title()
{
    return QStringLiteral("من يلعب؟");
}

PupilPicker::PupilPicker(Choices choices, QWidget *parent) : QDialog(parent), m_choices(std::move(choices))
{
    Q_INIT_RESOURCE(pupil_pictures); // no second copy if they were never set aside
    setWindowTitle(title());
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 12);
    m_heading = new QLabel(this);
    QFont big = m_heading->font();
    big.setPointSize(18);
    big.setBold(true);
    m_heading->setFont(big);
    m_heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_heading);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_scroll, 1);

    // Several classes start at the class page. A list of one class, even one with no label, goes
    // straight to its pupils. With no school list, the names made on this account are shown.
    if (pupils::classLabels(m_choices.classList).size() > 1)
        showClasses();
    else if (!m_choices.classList.empty())
        showPupils(m_choices.classList, false);
    else
        showPupils(m_choices.madeHere, false);
}

QList<QAbstractButton *> PupilPicker::buttons() const
{
    QList<QAbstractButton *> list;
    QWidget *first = m_scroll->widget();
    if (!first)
        return list;
    // The order the keyboard takes.
    QWidget *w = first;
    const QList<QAbstractButton *> all = first->findChildren<QAbstractButton *>();
    // The walk starts from the page and follows the focus chain until it returns there. Only
    // buttons inside the page count, each once, and the bound of 1000 ends the loop if the chain
    // never comes back to the page.
    for (int i = 0; i < 1000 && (w = w->nextInFocusChain()) != first; ++i) {
        if (auto *b = qobject_cast<QAbstractButton *>(w); b && all.contains(b) && !list.contains(b))
            list << b;
    }
    return list;
}

void PupilPicker::setPage(const QString &heading, QWidget *page)
{
    m_heading->setText(heading);
    m_scroll->setWidget(page); // the page before goes with it
    // Before the dialog is first shown it may have no screen, so the primary screen is used
    // instead.
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // The room is the available screen less a fixed margin. With no screen at all, it is what a
    // 1024 × 768 screen would leave.
    const QSize room = screen ? screen->availableGeometry().size() - QSize(40, 130) : QSize(984, 638);
    // A page larger than the room keeps the room's size and scrolls; a smaller page is shown
    // whole.
    m_scroll->setMinimumSize(page->sizeHint().boundedTo(room));
    adjustSize();
    if (const QList<QAbstractButton *> all = buttons(); !all.isEmpty())
        all.front()->setFocus();
}

void PupilPicker::showClasses()
{
    QList<QWidget *> cells;
    for (const std::string &label : pupils::classLabels(m_choices.classList)) {
        auto *button = new PickButton(nullptr);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setMinimumSize(2 * kPupilButtonWidth, kPupilButtonHeight / 2);
        QFont font = button->font();
        font.setPointSize(16);
        font.setBold(true);
        button->setFont(font);
        // Pupils with no class label form one class of their own, which needs a readable name on
        // its button.
        const QString name = label.empty() ? QStringLiteral("صف بلا اسم") : QString::fromStdString(label);
        button->setText(name);
        button->setAccessibleName(QStringLiteral("الصف ") + name);
        // The label is captured by value, since the list of labels it came from is gone by the
        // time the button is clicked.
        connect(button, &QToolButton::clicked, this, [this, label] {
            showPupils(pupils::pupilsOfClass(m_choices.classList, label), true);
        });
        cells << button;
    }
    setPage(QStringLiteral("اختر صفّك"), grid(cells, 4));
}

void PupilPicker::showPupils(const std::vector<pupils::Pupil> &list, bool withClassesButton)
{
    QList<QWidget *> cells;
    for (const pupils::Pupil &pupil : list) {
        PickButton *button = pupilButton(pupil, nullptr);
        // The pupil is copied into the handler, so the choice does not depend on the shown list
        // staying alive.
        connect(button, &QToolButton::clicked, this, [this, pupil] { choose(pupil, false); });
        cells << button;
    }
    // A new name is offered only where the school gave no list and new names are not locked. It is
    // also offered only while some picture is not yet taken by a name made here, since each new
    // pupil needs their own.
    const bool canAdd = m_choices.classList.empty() && m_choices.newNamesAllowed
                        && !pupils::freePictures(m_choices.madeHere).empty();
    if (canAdd) {
        auto *button = new PickButton(nullptr);
        button->setFixedSize(kPupilButtonWidth, kPupilButtonHeight);
        QFont font = button->font();
        font.setPointSize(13);
        font.setBold(true);
        button->setFont(font);
        button->setText(QStringLiteral("+\nاسم جديد"));
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setAccessibleName(QStringLiteral("اسم جديد"));
        connect(button, &QToolButton::clicked, this, &PupilPicker::showNewName);
        cells << button;
    }
    // The way back to the classes is given only on a page reached from the class page.
    if (withClassesButton) {
        auto *back = new PickButton(nullptr);
        back->setFixedSize(kPupilButtonWidth, kPupilButtonHeight);
        back->setToolButtonStyle(Qt::ToolButtonTextOnly);
        back->setText(QStringLiteral("الصفوف"));
        back->setAccessibleName(QStringLiteral("رجوع إلى الصفوف"));
        connect(back, &QToolButton::clicked, this, &PupilPicker::showClasses);
        cells << back;
    }
    // An empty page would show nothing at all, so a message takes its place.
    if (cells.isEmpty()) {
        auto *none = new QLabel(QStringLiteral("لم تُعطِ المدرسة قائمة التلاميذ لهذا الحاسوب بعد؛ اطلب من معلّمك."));
        none->setWordWrap(true);
        cells << none;
    }
    setPage(title(), grid(cells, columnsFor(std::size_t(cells.size()))));
}

void PupilPicker::showNewName()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *ask = new QLabel(QStringLiteral("اكتب اسمك الأول:"), page);
    m_nameEdit = new QLineEdit(page);
    m_nameEdit->setAccessibleName(QStringLiteral("اسمك الأول"));
    m_nameEdit->setMaxLength(40);
    QFont font = m_nameEdit->font();
    font.setPointSize(16);
    m_nameEdit->setFont(font);
    ask->setBuddy(m_nameEdit);
    layout->addWidget(ask);
    layout->addWidget(m_nameEdit);
    layout->addWidget(new QLabel(QStringLiteral("واختر صورتك:"), page));

    // Cleared so that a picture chosen on an earlier visit to this page is not used unless it is
    // chosen again.
    m_newPicture.clear();
    // The group is exclusive, so checking one picture unchecks the one before.
    auto *group = new QButtonGroup(page);
    QList<QWidget *> cells;
    for (const std::string &key : pupils::freePictures(m_choices.madeHere)) {
        auto *button = new PickButton(nullptr);
        button->setCheckable(true);
        button->setFixedSize(kPictureButton, kPictureButton);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setIcon(pictureIcon(key));
        button->setIconSize(QSize(kPictureIcon, kPictureIcon));
        button->setAccessibleName(pictureName(key));
        group->addButton(button);
        connect(button, &QToolButton::clicked, this, [this, key] { m_newPicture = QString::fromStdString(key); });
        cells << button;
    }
    layout->addWidget(grid(cells, 12));

    m_problem = new QLabel(page);
    m_problem->setStyleSheet(QStringLiteral("color: #b00000"));
    layout->addWidget(m_problem);
    auto *row = new QHBoxLayout;
    auto *start = new QPushButton(QStringLiteral("ابدأ"), page);
    auto *back = new QPushButton(QStringLiteral("رجوع"), page);
    // Enter in the name field already calls tryNewName through returnPressed. An auto-default push
    // button in a dialog would answer Enter as well.
    start->setAutoDefault(false);
    back->setAutoDefault(false);
    row->addWidget(start);
    row->addWidget(back);
    row->addStretch(1);
    layout->addLayout(row);
    connect(start, &QPushButton::clicked, this, &PupilPicker::tryNewName);
    connect(m_nameEdit, &QLineEdit::returnPressed, this, &PupilPicker::tryNewName);
    // The new-name page is reached only from a list of names made here, so going back shows that
    // list.
    connect(back, &QPushButton::clicked, this, [this] { showPupils(m_choices.madeHere, false); });
    setPage(QStringLiteral("اسم جديد"), page);
    m_nameEdit->setFocus();
}

void PupilPicker::tryNewName()
{
    const std::string name = m_nameEdit->text().toStdString();
    // The name is checked against every name made on this account, whatever its class.
    std::string why = pupils::checkNewName(name, m_choices.madeHere);
    if (why.empty() && m_newPicture.isEmpty())
        why = "اختر صورة";
    if (!why.empty()) {
        m_problem->setText(QString::fromStdString(why));
        return;
    }
    // A new pupil gets a fresh id, the name with its blanks tidied, the chosen picture and no
    // class.
    choose({pupils::newPupilId(), pupils::tidyName(name), m_newPicture.toStdString(), {}}, true);
}

void PupilPicker::choose(const pupils::Pupil &pupil, bool isNew)
{
    m_chosen = pupil;
    m_chosenIsNew = isNew;
    // accept ends the dialog's exec with Accepted, which askWhoIsPlaying checks together with the
    // stored pupil.
    accept();
}

std::optional<pupils::Pupil> askWhoIsPlaying(QWidget *parent)
{
    // New names are allowed unless the record says the pupil list is locked.
    PupilPicker picker({pupilfiles::readKept(pupilfiles::classListToRead()),
                        pupilfiles::readKept(pupilfiles::madeHerePath()), !record::pupilListLocked()},
                       parent);
    if (picker.exec() != QDialog::Accepted || !picker.chosen())
        return std::nullopt;
    // Only a pupil typed here is written to the account's list, since one from either kept list is
    // there already. The pupil is returned whether or not the write succeeds.
    if (picker.chosenIsNew())
        pupilfiles::keepMadeHere(*picker.chosen());
    return picker.chosen();
}
