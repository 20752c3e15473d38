#pragma once

#include <QColor>
#include <QUuid>
#include <QWidget>

#include <array>
#include <memory>

namespace Ui {
class EvaluationThresholdBox;
}

// The thresholds of one equipment type: a pair of apparent-charge levels (lower, upper, in
// coulomb) for new and one for aged equipment, edited on two range sliders. The box remembers
// the values last loaded or saved; the sliders hold the edit until it is saved or reset.
class EvaluationThresholdBox : public QWidget
{
    Q_OBJECT
public:
    EvaluationThresholdBox(const QUuid& scope, const QString& title, const QColor& color,
                           double maxPdLevel, QWidget* parent = nullptr);
    ~EvaluationThresholdBox() override;

    QUuid scope() const { return m_scope; }
    double agedLower() const { return m_agedLower; }
    double agedUpper() const { return m_agedUpper; }
    double newLower() const { return m_newLower; }
    double newUpper() const { return m_newUpper; }

    const Ui::EvaluationThresholdBox& ui() const { return *m_ui; }

signals:
    // True while the sliders differ from the stored values.
    void changed(bool changed);

public slots:
    void reset();
    void save();
    void updateColors();
    void valuesChanged();

private:
    // Handle positions: aged lower, aged upper, new lower, new upper.
    using Positions = std::array<int, 4>;
    Positions currentPositions() const;

    std::unique_ptr<Ui::EvaluationThresholdBox> m_ui;
    QUuid m_scope;
    double m_agedLower = 0.0;
    double m_agedUpper = 0.0;
    double m_newLower = 0.0;
    double m_newUpper = 0.0;
    Positions m_loadedPositions{};
};
