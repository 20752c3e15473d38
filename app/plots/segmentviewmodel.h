#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QUuid>

namespace PlotComponents {

// One element of a cable plan phase as the scene draws it: a segment, or a joint when its length
// is exactly 0. Lengths are in the display length unit; x and width are fractions of the phase
// length, textX and textWidth the part of them that lies within 0..1.
class SegmentViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ color CONSTANT)
    Q_PROPERTY(QColor labelColor READ labelColor CONSTANT)
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(qreal length READ length CONSTANT)
    Q_PROPERTY(qreal evaluation READ evaluation WRITE setEvaluation NOTIFY evaluationChanged)
    Q_PROPERTY(qreal x READ x NOTIFY xChanged)
    Q_PROPERTY(qreal width READ width NOTIFY widthChanged)
    Q_PROPERTY(qreal textX READ textX NOTIFY textXChanged)
    Q_PROPERTY(qreal textWidth READ textWidth NOTIFY textWidthChanged)
    Q_PROPERTY(bool textClipped READ textClipped NOTIFY textClippedChanged)
    Q_PROPERTY(bool isSelected READ isSelected NOTIFY selectionChanged)

public:
    SegmentViewModel(qreal length, const QString& label, const QColor& color, const QUuid& id,
                     QObject* parent = nullptr);

    QColor color() const { return m_color; }
    QColor labelColor() const { return m_labelColor; }
    QString label() const { return m_label; }
    qreal length() const { return m_length; }
    qreal evaluation() const { return m_evaluation; }
    qreal x() const { return m_x; }
    qreal width() const { return m_width; }
    qreal textX() const { return m_textX; }
    qreal textWidth() const { return m_textWidth; }
    bool textClipped() const { return m_textClipped; }
    bool isSelected() const { return m_isSelected; }

    bool isJoint() const { return m_length == 0.0; }
    QUuid id() const { return m_id; }

    // start and end as fractions of the phase length.
    void setDisplayRange(qreal start, qreal end);
    void setSelected(bool selected);
    void setEvaluation(qreal evaluation);

signals:
    void xChanged(qreal arg);
    void widthChanged(qreal arg);
    void textXChanged(qreal arg);
    void textWidthChanged(qreal arg);
    void textClippedChanged(bool arg);
    void selectionChanged(bool arg);
    void evaluationChanged(qreal arg);

private:
    QColor m_color;
    QColor m_labelColor;
    qreal m_length;
    QString m_label;
    QUuid m_id;
    qreal m_evaluation = 0.0;
    qreal m_x = 0.0;
    qreal m_width = 0.0;
    qreal m_textX = 0.0;
    qreal m_textWidth = 0.0;
    bool m_textClipped = false;
    bool m_isSelected = false;
};

} // namespace PlotComponents
