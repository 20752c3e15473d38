#pragma once

#include <QStandardItemModel>

class SwitchGear;

// The switchgear choices of a station form: one row per display name, the fallback switchgear
// first and the others by name. Filled once from the cable data source.
class SwitchGearViewModel : public QStandardItemModel
{
    Q_OBJECT
public:
    static constexpr int IdListRole = Qt::UserRole + 7;

    explicit SwitchGearViewModel(QObject* parent = nullptr);

    void addSwitchGear(const SwitchGear* switchGear);
};
