#pragma once

#include <QObject>
#include <QUuid>

// Names one stored PDF record of a report.
class ReportFile : public QObject
{
    Q_OBJECT
public:
    explicit ReportFile(const QUuid& fileId, QObject* parent = nullptr)
        : QObject(parent)
        , m_fileId(fileId)
    {}

    QUuid fileId() const { return m_fileId; }

private:
    QUuid m_fileId;
};
