/*
 * Declares a view that follows one station model for name, city, description and picture, and
 * takes switchgear and termination as text through slots.
 */
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

class Label;
class StationViewModel;

// One end station of a cable, read-only: picture, name, city, manufacturer, switchgear
// insulation and termination.
class CableStationViewWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CableStationViewWidget(QWidget* parent = nullptr);

    void setViewModel(StationViewModel* model);

public slots:
    void onModelSwitchGearChanged(const QString& text);
    void onModelTerminatorChanged(const QString& text);
    void onModelImageChanged(const QImage& image);

private:
    void showValue(Label* value, const QString& text);

    // Not owned. It turns null when the model is destroyed, so setViewModel does not touch a dead
    // one.
    QPointer<StationViewModel> m_model;
    Label* m_stationImageLabel = nullptr;
    Label* m_locationLabel = nullptr;
    Label* m_cityLabel = nullptr;
    Label* m_descriptionLabel = nullptr;
    Label* m_switchGearLabel = nullptr;
    Label* m_terminationLabel = nullptr;
};
