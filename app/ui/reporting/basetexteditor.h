#pragma once

#include <QWidget>

class ComboBox;
class PushButton;
class QFontComboBox;
class QTextEdit;

// The recommendation editor of the reporting screen: the operator types rich text, which is
// handed on as HTML whenever the editor loses the keyboard focus. The font tool bar of its form
// stays hidden and changes nothing.
class BaseTextEditor : public QWidget
{
    Q_OBJECT
public:
    explicit BaseTextEditor(QWidget* parent = nullptr);

    void setPlaceholderText(const QString& text);
    QTextEdit* textEdit() const { return m_textEdit; }

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void focusLost(const QString& html);

public slots:
    void clear();
    void setHtmlText(const QString& text);
    // Inserted at the cursor in place of a selection; the rest of the text stays.
    void setPlainText(const QString& text);
    // Read as rich text when it looks like it, else as plain text.
    void setText(const QString& text);

private:
    QWidget* m_toolbarWidget = nullptr;
    QFontComboBox* m_fontCombo = nullptr;
    ComboBox* m_fontSizeCombo = nullptr;
    PushButton* m_boldButton = nullptr;
    QTextEdit* m_textEdit = nullptr;
};
