#pragma once

#include <QList>
#include <QPair>
#include <QVariant>
#include <QWidget>

class CheckBox;
class DoubleSpinBox;
class QFrame;
class QGridLayout;
class QVBoxLayout;

namespace SensitivityCheck {

// A list of (parameter semantic, value) pairs; lists handed in may hold other parameters too.
using FilterParameterList = QList<QPair<int, QVariant>>;

// The fields of one filter of the sensitivity measurement.
class FilterConfigWidget : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

signals:
    void parameterChanged(int semantic, const QVariant& value);

public slots:
    virtual QString title() const = 0;
    virtual FilterParameterList parameters() const = 0;
    virtual void setParameters(const FilterParameterList& parameters) = 0;
};

// Lower and upper frequency of a band pass, shown in MHz and held in Hz.
class BandPassFilterConfigWidget : public FilterConfigWidget
{
    Q_OBJECT
public:
    BandPassFilterConfigWidget(int lowSemantic, int highSemantic, const QString& title,
                               QWidget* parent = nullptr);

public slots:
    QString title() const override { return m_title; }
    FilterParameterList parameters() const override;
    void setParameters(const FilterParameterList& parameters) override;

private:
    int m_lowSemantic;
    int m_highSemantic;
    QString m_title;
    DoubleSpinBox* m_low = nullptr;
    DoubleSpinBox* m_high = nullptr;
    QGridLayout* m_layout = nullptr;
};

// Width (shown in MHz, held in Hz), weight and gain of the FFT denoiser.
class FftFilterConfigWidget : public FilterConfigWidget
{
    Q_OBJECT
public:
    FftFilterConfigWidget(int widthSemantic, int weightSemantic, int gainSemantic,
                          const QString& title, QWidget* parent = nullptr);

public slots:
    QString title() const override { return m_title; }
    FilterParameterList parameters() const override;
    void setParameters(const FilterParameterList& parameters) override;

private:
    int m_widthSemantic;
    int m_weightSemantic;
    int m_gainSemantic;
    QString m_title;
    DoubleSpinBox* m_width = nullptr;
    DoubleSpinBox* m_weight = nullptr;
    DoubleSpinBox* m_gain = nullptr;
    QGridLayout* m_layout = nullptr;
};

// One filter's enable box above its fields; the fields are enabled exactly while it is on.
class FilterConfigWrapperWidget : public QWidget
{
    Q_OBJECT
public:
    FilterConfigWrapperWidget(FilterConfigWidget* fields, int enableSemantic,
                              QWidget* parent = nullptr);

    void setLocked(bool locked);
    FilterParameterList parameters() const;
    void setParameters(const FilterParameterList& parameters);
    CheckBox* enableBox() const { return m_enableBox; }
    FilterConfigWidget* fields() const { return m_fields; }

signals:
    void enabledChanged(bool enabled);
    void parameterChanged(int semantic, const QVariant& value);

public slots:
    void onEnableStateChanged(bool enabled);

private:
    int m_enableSemantic;
    QVBoxLayout* m_layout = nullptr;
    CheckBox* m_enableBox = nullptr;
    FilterConfigWidget* m_fields = nullptr;
};

// The filter editors of the sensitivity check: band pass, denoiser and averager, each
// switchable. The panel stores nothing; it shows and reports parameter lists.
class FilterConfigContainerWidget : public QWidget
{
    Q_OBJECT
public:
    explicit FilterConfigContainerWidget(QWidget* parent = nullptr);

    void setLocked(bool locked);
    virtual FilterParameterList parameters() const;
    void setParameters(const FilterParameterList& parameters);
    QList<FilterConfigWrapperWidget*> wrappers() const { return m_wrappers; }

signals:
    void parameterChanged(int semantic, const QVariant& value);

public slots:
    void toggleFilters(bool visible);
    void setEditorsVisible(bool visible) { toggleFilters(visible); }

private:
    void addFilter(int enableSemantic, FilterConfigWidget* fields);
    void addSeparator();

    QVBoxLayout* m_innerLayout = nullptr;
    QFrame* m_outerFrame = nullptr;
    QList<FilterConfigWrapperWidget*> m_wrappers;
};

} // namespace SensitivityCheck
