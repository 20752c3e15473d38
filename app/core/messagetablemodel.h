#pragma once

#include <QAbstractTableModel>

// Four-column view of the messenger's messages: icon/type, date, title and text.
class MessageTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit MessageTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

public slots:
    void refreshModel();

private:
    // Rows announced to views so far. The messenger may already hold more (a message posted from
    // another thread arrives here queued), and views must never see a row before it is announced.
    int m_rowCount = 0;
};
