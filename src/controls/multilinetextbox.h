#pragma once

// A multi-line text box, its text centred line by line, that makes its editor
// only when it is first shown on screen.
//
// A QTextEdit lays out its empty page in the application's font as it is made,
// before it can take its own, and brings in a scroll area, two scroll bars and
// Qt's text document: half a megabyte of memory, for the splash's credits box
// whose panel is never shown. Until then the box keeps its text itself; the
// editor it makes fills it and takes the box's font and colours as a child does.

#include <QString>
#include <QWidget>

class QTextEdit;

class MultiLineTextBox : public QWidget
{
    Q_OBJECT
public:
    explicit MultiLineTextBox(QWidget *parent = nullptr);

    void setPlainText(const QString &text);
    QString toPlainText() const;
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }
    // Null until the box has been shown.
    QTextEdit *editor() const { return m_editor; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void makeEditor();
    void showTextInEditor();

    QString m_text;
    bool m_readOnly = false;
    QTextEdit *m_editor = nullptr;
};
