#pragma once

#include <QWidget>

class Label;

// One numbered step of the tutorial: the bold step caption above the step text.
class TutorialItem : public QWidget
{
    Q_OBJECT
public:
    TutorialItem(int stepNumber, const QString& text, QWidget* parent = nullptr);

    int stepNumber() const { return m_stepNumber; }
    QString caption() const;
    QString text() const;

private:
    int m_stepNumber = 0;
    Label* m_captionLabel = nullptr;
    Label* m_textLabel = nullptr;
};
