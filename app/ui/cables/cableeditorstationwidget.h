#pragma once

#include <QImage>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class ComboBox;
class Label;
class LineEdit;
class PushButton;
class QGridLayout;
class StationViewModel;

// Edits one end station of a cable: name, city, manufacturer, picture, switchgear insulation
// and termination. Texts go to the station's view model when editing ends; the switchgear and
// termination belong to the cable, so they are only reported.
class CableEditorStationWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CableEditorStationWidget(QWidget* parent = nullptr);
    ~CableEditorStationWidget() override;

    void setViewModel(StationViewModel* model);
    void setTitle(const QString& title);
    void setStationPixmap(const QPixmap& pixmap);
    void setCitySyncVisible(bool visible);
    void setCitySyncChecked(bool checked);

signals:
    void switchGearChanged(QUuid id);
    void terminatorChanged(QUuid id);
    void cityChanged(QString city);
    void cityChangedSynced(QString city);
    void citySyncActivated(QString city);

public slots:
    void deactivateCitySync();
    void activateCitySync();
    void onModelSwitchGearChanged(const QUuid& switchGearId);
    void onModelTerminatorChanged(const QUuid& terminatorId);
    void onUiSwitchGearChanged();
    void onUiTerminatorChanged();
    void onUiCityChanged();
    void onCitySyncToggled(bool checked);
    void onModelImageChanged(const QImage& image);
    void on_selectImagePushButton_clicked();
    void on_defaultImagePushButton_clicked();

private:
    QList<QMetaObject::Connection> m_bindings;
    QPointer<StationViewModel> m_viewModel;
    // The ids the cable reported last: a merged row holding one of them is that choice already.
    QUuid m_modelSwitchGear;
    QUuid m_modelTerminator;

    Label* m_lblStationImage = nullptr;
    Label* m_lblStationName = nullptr;
    LineEdit* m_nameLineEdit = nullptr;
    LineEdit* m_cityLineEdit = nullptr;
    LineEdit* m_descriptionLineEdit = nullptr;
    PushButton* m_citySyncPushButton = nullptr;
    ComboBox* m_switchGearCombo = nullptr;
    ComboBox* m_terminatorCombo = nullptr;
    QGridLayout* m_fieldGrid = nullptr;
};
