/*
 * Holds the text and read-only flag in the widget until it is first shown, then makes a QTextEdit
 * child that fills it and copies that state in. After that, setters pass straight to the editor,
 * and a resize resizes it. Text is read back from the editor, so what a user types is returned.
 */
#include "multilinetextbox.h"

#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>

MultiLineTextBox::MultiLineTextBox(QWidget *parent) : QWidget(parent) {}

void MultiLineTextBox::setPlainText(const QString &text)
{
    m_text = text;
    if (m_editor)
        showTextInEditor();
}

QString MultiLineTextBox::toPlainText() const
{
    // Once the editor exists, m_text may be stale, because typing changes only the editor.
    return m_editor ? m_editor->toPlainText() : m_text;
}

void MultiLineTextBox::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    if (m_editor)
        m_editor->setReadOnly(readOnly);
}

// Sent only when the box comes on screen: shown inside a hidden container, it
// waits for the container.
void MultiLineTextBox::showEvent(QShowEvent *event)
{
    if (!m_editor)
        makeEditor();
    QWidget::showEvent(event);
}

void MultiLineTextBox::resizeEvent(QResizeEvent *event)
{
    if (m_editor)
        m_editor->setGeometry(rect());
    QWidget::resizeEvent(event);
}

void MultiLineTextBox::makeEditor()
{
    m_editor = new QTextEdit(this);
    m_editor->setGeometry(rect());
    m_editor->setReadOnly(m_readOnly);
    m_editor->setAcceptRichText(false);
    // The design's text boxes have no scroll bars.
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Focus given to the box passes to the editor, so the box can be tabbed into.
    setFocusProxy(m_editor);
    showTextInEditor();
    m_editor->show();
}

void MultiLineTextBox::showTextInEditor()
{
    m_editor->setPlainText(m_text);
    // Selecting the whole document centres every line, because the new text replaces all earlier
    // formatting.
    QTextCursor cursor(m_editor->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    cursor.mergeBlockFormat(centred);
}
