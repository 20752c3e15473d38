#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

namespace PlotComponents {

class SegmentViewModel;

// One phase of a cable plan: its segments and joints in cable order (owned), its length as the
// sum of theirs, and the look the scene gives it. Lengths are in the display length unit.
class PhaseViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isVisible READ isVisible NOTIFY isVisibleChanged)
    Q_PROPERTY(QColor color READ color NOTIFY colorChanged)
    Q_PROPERTY(qreal length READ length NOTIFY lengthChanged)
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(int phaseId READ phaseId CONSTANT)
    Q_PROPERTY(QList<QObject*> segments READ segmentObjects NOTIFY segmentsChanged)
    Q_PROPERTY(QList<QObject*> joints READ jointObjects NOTIFY segmentsChanged)
    Q_PROPERTY(bool useSegmentLabels READ useSegmentLabels NOTIFY useSegmentLabelsChanged)

public:
    explicit PhaseViewModel(int phaseId, QObject* parent = nullptr);
    ~PhaseViewModel() override;

    bool isVisible() const { return m_isVisible; }
    QColor color() const { return m_color; }
    qreal length() const { return m_length; }
    QString name() const { return m_name; }
    int phaseId() const { return m_phaseId; }
    bool useSegmentLabels() const { return m_useSegmentLabels; }
    QList<QObject*> segmentObjects() const;
    QList<QObject*> jointObjects() const;
    const QList<SegmentViewModel*>& elements() const { return m_elements; }

    // Appends the elements not listed yet and takes ownership of them.
    void setSegments(const QList<SegmentViewModel*>& segments);
    void recalculateLength();
    void refreshDisplayData();
    int segmentCount() const { return m_elements.size(); }
    void setSegmentEvaluation(int index, qreal value);
    qreal evaluation() const;
    // position in the display length unit; a position on the border of two segments selects both.
    void selectPosition(qreal position);
    void clearSelection();
    void setName(const QString& name);
    void setColor(const QColor& color);
    void setUseSegmentLabels(bool use);

    // The element under a pixel position along the phase bar that is cableWidth pixels wide and
    // draws its joints jointWidth pixels wide; each joint takes half its width from both sides.
    Q_INVOKABLE QObject* segment(qreal position, qreal cableWidth, qreal jointWidth) const;
    Q_INVOKABLE int segmentIndex(qreal position, qreal cableWidth, qreal jointWidth) const;

signals:
    void isVisibleChanged(bool arg);
    void colorChanged(QColor arg);
    void lengthChanged(qreal arg);
    void nameChanged(QString arg);
    void segmentsChanged();
    void useSegmentLabelsChanged(bool use);
    void evaluationChanged(qreal arg, QUuid segmentId);

public slots:
    void onEvaluationChanged();

private:
    int m_phaseId;
    QString m_name;
    QColor m_color = QColor(QStringLiteral("#0099ff"));
    bool m_isVisible = true;
    qreal m_length = 0.0;
    bool m_useSegmentLabels = true;
    QList<SegmentViewModel*> m_elements;
};

} // namespace PlotComponents
