#pragma once

#include "ui/kit/label.h"

#include <QFont>
#include <QString>

// Small helpers the shell's forms share.
namespace ShellWidgets {

// A kit label with the form's object name.
inline Label* namedLabel(const char* name, QWidget* parent)
{
    auto* label = new Label(parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// The forms' bold: weight 75.
inline void setBold(QWidget* widget)
{
    QFont font = widget->font();
    font.setBold(true);
    font.setWeight(75);
    widget->setFont(font);
}

} // namespace ShellWidgets
