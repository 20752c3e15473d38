#pragma once

#include <QLineEdit>
#include <QStringList>

class QValidator;

// The line edit of the screens: a validity flag for the style sheets, completion lists and a
// signal for the Escape key.
class LineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit LineEdit(QWidget* parent = nullptr);

    // The validator only decides the "validInput" property and the field's message (the kit's
    // InputMessage); it never blocks typing.
    void setValidator(QValidator* validator);
    QValidator* validator() const { return m_validator; }
    bool updateValidInput();

    void setCompletions(const QStringList& completions);
    void addCompletions(const QStringList& completions);
    void addCompletion(const QString& completion);

signals:
    void editingFinished(const QString& text);
    void cancelKeyPressed();

public slots:
    void onTextChanged();
    void onEditingFinished();

protected:
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    bool isValidInput() const;
    QCompleter* ensureCompleter();

    QValidator* m_validator = nullptr;
};
