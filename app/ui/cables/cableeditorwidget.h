#pragma once

#include "ui/kit/baseform.h"

#include <QDate>
#include <QList>
#include <QMetaObject>
#include <QUuid>

class BaseTabWidget;
class Cable;
class CableDetailViewModel;
class CableEditorStationWidget;
class CablePlan;
class CableSegmentListWidget;
class CableTypeViewModel;
class CheckBox;
class ComboBox;
class DateEdit;
class DoubleSpinBox;
class LineEdit;
class PushButton;
class QGridLayout;
class QValidator;

// The cable editor: the operator edits a new or a stored cable with its stations and sections.
// Most edits reach the cable when a field is left; only Apply makes them permanent, and only a
// stored cable closes the editor.
class CableEditorWidget : public BaseForm
{
    Q_OBJECT
public:
    CableEditorWidget(bool isNew, QVBoxLayout* sidebarTop, QVBoxLayout* sidebarScroll,
                      QVBoxLayout* sidebarBottom, QWidget* parent = nullptr);

    Cable* cable() const;
    void setCable(Cable* cable);

signals:
    void installationDateChanged(QDate);
    void operationVoltageChanged(double);
    void cableIdChanged(QUuid);
    void cableTypeIdChanged(int);
    void modelValidChanged(bool);

public slots:
    void onModelInstallationDateChanged(QDate date);
    void onOperationVoltageChanged(double operationVoltage);
    void onSegmentListChanged();
    void onOperationVoltageSpinBoxChanged(double voltage);
    void onCityChanged();
    void on_operationVoltageSpinBox_editingFinished();
    void on_typeComboBox_currentIndexChanged(int index);
    void onApply();
    void onCancel();

private:
    void setupUi();
    void setViewModel(CableDetailViewModel* model);
    void updateCableTypeSelection(Cable* cable);
    // Apply refused on the field: it gets the focus and the operator reads the rule it broke.
    void refuseApply(QWidget* field, const QValidator* validator, const QString& fallback);

    CableDetailViewModel* m_viewModel = nullptr;
    CableTypeViewModel* m_typeModel = nullptr;
    QList<QMetaObject::Connection> m_bindings;

    BaseTabWidget* m_tabWidget = nullptr;
    QWidget* m_generalTab = nullptr;
    QWidget* m_segmentTab = nullptr;
    QGridLayout* m_formLayout = nullptr;
    LineEdit* m_numberEdit = nullptr;
    DoubleSpinBox* m_voltageSpinBox = nullptr;
    ComboBox* m_typeComboBox = nullptr;
    DateEdit* m_dateEdit = nullptr;
    CheckBox* m_dateUnknownBox = nullptr;
    LineEdit* m_commentEdit = nullptr;
    QWidget* m_importanceLabel = nullptr;
    ComboBox* m_importanceComboBox = nullptr;
    CableEditorStationWidget* m_stationA = nullptr;
    CableEditorStationWidget* m_stationB = nullptr;
    CableSegmentListWidget* m_segmentList = nullptr;
    CablePlan* m_plan = nullptr;
    PushButton* m_applyButton = nullptr;
    PushButton* m_cancelButton = nullptr;
};
