#pragma once

#include <QObject>

class Cable;
class CableViewModel;

// What a detail screen shows of one cable: the cable's own view model and, through the cable,
// its two end stations.
class CableDetailViewModel : public QObject
{
    Q_OBJECT
public:
    explicit CableDetailViewModel(QObject* parent = nullptr);
    ~CableDetailViewModel() override;

    // Follows another cable, or none (null); the same cable again changes nothing.
    void setCable(Cable* cable, bool temporary);
    Cable* cable() const;
    CableViewModel* cableViewModel() const { return m_cableViewModel; }

signals:
    void dataSourceChanged();
    // One of the cable's end stations was replaced.
    void stationsChanged();

private:
    CableViewModel* m_cableViewModel = nullptr;
};
