#pragma once

#include "ui/kit/baseform.h"

#include <QPointer>

class Cable;

// The cable editor: the operator edits a new or a stored cable with its stations and segments.
class CableEditorWidget : public BaseForm
{
    Q_OBJECT
public:
    CableEditorWidget(bool isNew, QVBoxLayout* sidebarTop, QVBoxLayout* sidebarScroll,
                      QVBoxLayout* sidebarBottom, QWidget* parent = nullptr);

    Cable* cable() const;

public slots:
    void setCable(Cable* cable);

private:
    QPointer<Cable> m_cable;
};
