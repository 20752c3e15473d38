#pragma once

#include <QWidget>

#include <memory>

class QAbstractButton;

namespace Ui {
class EvaluationModelSelectionWidget;
}

// Which statistic of the measured PD values the rating uses: 0 maximum, 1 median, 2 average.
class EvaluationModelSelectionWidget : public QWidget
{
    Q_OBJECT
public:
    explicit EvaluationModelSelectionWidget(QWidget* parent = nullptr);
    ~EvaluationModelSelectionWidget() override;

    // -1 until a model was set or picked.
    int model() const { return m_model; }
    void setModel(int model);

    const Ui::EvaluationModelSelectionWidget& ui() const { return *m_ui; }

signals:
    void selectionChanged();

public slots:
    void retranslateUi();
    void onEvaluationModelChanged(QAbstractButton* sender, bool isChecked);

private:
    std::unique_ptr<Ui::EvaluationModelSelectionWidget> m_ui;
    int m_model = -1;
};
