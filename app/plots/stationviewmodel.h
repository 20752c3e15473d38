/*
 * Exposes a station's name, visibility and per-phase evaluations as Qt properties. The L1 to L3
 * accessors are thin wrappers for phase ids 0 to 2, so reads share one lookup and writes share one
 * change check.
 */
#pragma once

#include <QColor>
#include <QHash>
#include <QObject>
#include <QString>

namespace PlotComponents {

// One station end of a cable plan with its evaluation per phase. A phase without a value of its
// own shows the value of L1.
class StationViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLabelVisible READ isLabelVisible NOTIFY isLabelVisibleChanged)
    Q_PROPERTY(bool isVisible READ isVisible NOTIFY isVisibleChanged)
    Q_PROPERTY(QColor color READ color NOTIFY colorChanged)
    Q_PROPERTY(
        qreal evaluationL1 READ evaluationL1 WRITE setEvaluationL1 NOTIFY evaluationL1Changed)
    Q_PROPERTY(
        qreal evaluationL2 READ evaluationL2 WRITE setEvaluationL2 NOTIFY evaluationL2Changed)
    Q_PROPERTY(
        qreal evaluationL3 READ evaluationL3 WRITE setEvaluationL3 NOTIFY evaluationL3Changed)
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)

public:
    explicit StationViewModel(QObject* parent = nullptr);

    bool isLabelVisible() const { return m_isLabelVisible; }
    bool isVisible() const { return m_isVisible; }
    QColor color() const { return m_color; }
    QString name() const { return m_name; }

    // Falls back to phase 0, and to 0.0 when that has no value either. With only phase 0 set to
    // 3.5, evaluation(1) is 3.5; once phase 1 is given 1.0 it returns 1.0 and phase 0 keeps 3.5.
    qreal evaluation(int phaseId) const;
    qreal evaluationL1() const { return evaluation(0); }
    qreal evaluationL2() const { return evaluation(1); }
    qreal evaluationL3() const { return evaluation(2); }
    void setEvaluationL1(qreal value) { setPhaseEvaluation(0, value); }
    void setEvaluationL2(qreal value) { setPhaseEvaluation(1, value); }
    void setEvaluationL3(qreal value) { setPhaseEvaluation(2, value); }
    // Ids other than 0 to 2 are stored too, but they are announced by evaluationChanged alone.
    void setPhaseEvaluation(int phaseId, qreal value);

    void setLabelVisible(bool visible);
    void setName(const QString& name);

signals:
    void isLabelVisibleChanged(bool arg);
    void isVisibleChanged(bool arg);
    void colorChanged(QColor arg);
    // Follows the L1, L2 or L3 signal of the same write, and carries the phase id for listeners
    // that handle phases generically.
    void evaluationChanged(qreal value, int phaseId);
    void evaluationL1Changed(qreal arg);
    void evaluationL2Changed(qreal arg);
    void evaluationL3Changed(qreal arg);
    void nameChanged(QString arg);

private:
    QColor m_color = QColor(QStringLiteral("#333333"));
    QString m_name;
    // Holds only phases that were written; a missing key is what triggers the fallback.
    QHash<int, qreal> m_evaluations;
    bool m_isLabelVisible = false;
    bool m_isVisible = true;
};

} // namespace PlotComponents
