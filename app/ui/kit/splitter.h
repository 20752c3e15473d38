#pragma once

#include <QSplitter>

// A splitter whose handles are the kit's own grips.
class Splitter : public QSplitter
{
    Q_OBJECT
public:
    explicit Splitter(QWidget* parent = nullptr);

protected:
    QSplitterHandle* createHandle() override;
};
