#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPair>
#include <QString>

// Kinds of cursor a plot tells apart. On each axis the minimum and the maximum cursor enclose the
// cursors of type 2; any other value is a free cursor held only inside the axis interval.
enum CursorType : int
{
    MinimumCursor = 0,
    MaximumCursor = 1,
    EnclosedCursor = 2
};

// The caller-owned model of one cursor. Plot widgets show it and keep it in step; view models and
// screens move and read it.
class PlotCursor : public QObject
{
    Q_OBJECT

public:
    explicit PlotCursor(int id, QObject* parent = nullptr);
    PlotCursor(int id, double position, const QString& label, QObject* parent = nullptr);

    int id() const { return m_id; }
    double position() const { return m_position; }
    QString label() const { return m_label; }

    // Positions closer than the double's relative precision count as equal, so a round trip
    // through pixel coordinates does not report a move.
    void setPosition(double position);
    void setLabel(const QString& label);

signals:
    void labelChanged(const QString& newLabel);
    void positionChanged(double newPosition);

private:
    const int m_id;
    QString m_label;
    double m_position = 0.0;
};

using PlotCursorPairList = QList<QPair<PlotCursor*, CursorType>>;

Q_DECLARE_METATYPE(PlotCursor*)
Q_DECLARE_METATYPE(CursorType)
Q_DECLARE_METATYPE(PlotCursorPairList)
