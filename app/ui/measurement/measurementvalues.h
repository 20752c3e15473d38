#pragma once

#include <QHash>
#include <QMap>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>

class MeasuredValueDisplay;
class ParameterViewModel;
class QHBoxLayout;

// The row of live measured values in the top bar: one tile per tracked parameter of the current
// measurement, chosen by the kind of measurement. Hidden while it shows no tile.
class MeasurementValues : public QWidget
{
    Q_OBJECT
public:
    explicit MeasurementValues(QWidget* parent = nullptr);

    // The layout index of a parameter's tile: by (semantic, channel semantic), else by
    // (semantic, any channel); -1 when the parameter has no place of its own.
    int positionOf(int semantic, int channelSemantic) const;

    // The tiles from left to right.
    QList<MeasuredValueDisplay*> displays() const;
    MeasuredValueDisplay* display(int key) const { return m_displays.value(key); }
    ParameterViewModel* parameterViewModel() const { return m_parameterViewModel; }

public slots:
    void onParameterAdded(int key);
    void onParameterRemoved(int key);
    void onParameterChanged(int key);
    void onCurrentMeasurementStarted();
    void clearDataSource();

private:
    void updateDisplay(int key);
    void updateRoutineStep();
    void updateCompact();
    void formatValue(int key, QString& valueText, QString& unit) const;
    void dropAllDisplays();
    void dropTile(MeasuredValueDisplay* tile);
    // A new tile is built (its labels matched against the style sheet, about a millisecond
    // each), so a few wait ready, hidden and out of the row, for the next recording of another
    // kind: made one per pass of the event loop once a task is current, and tiles that leave
    // the row go back to them.
    MeasuredValueDisplay* takeReadyTile();
    void keepTilesReady();
    void makeReadyTile();
    void forgetContainerState();
    // Follows the parameters of another container. The tiles of the old one are kept aside
    // meanwhile, and a new parameter of the same kind takes one of them over instead of a new
    // tile: a new recording does not build the row anew.
    void rebind(const std::function<void()>& setContainer);

    QHBoxLayout* m_layout = nullptr;
    ParameterViewModel* m_parameterViewModel = nullptr;
    QHash<int, MeasuredValueDisplay*> m_displays;
    // (semantic, channel semantic) of every tile.
    QHash<MeasuredValueDisplay*, QPair<int, int>> m_tileKinds;
    QList<MeasuredValueDisplay*> m_spareTiles;
    QList<MeasuredValueDisplay*> m_readyTiles;
    bool m_readyTileQueued = false;
    bool m_rebinding = false;
    QMap<QPair<int, int>, int> m_positionTable;
    bool m_overflow = false;
    int m_chargeKey = -1;
    int m_routineStepKey = -1;
    int m_routineStep = 0;
    int m_routineStepCount = 0;
    QString m_savedValueText;
};
