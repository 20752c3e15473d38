#pragma once

#include <QDialog>
#include <QPointer>
#include <QUuid>

#include <memory>

class SegmentDescription;
class SegmentDescriptionListViewModel;
class SegmentIsolationListViewModel;

namespace Ui {
class CableTypeEditorDialog;
}

// Creates or edits a cable type: description, insulation, favourite star and the propagation
// velocity, entered as half velocity in the configured length unit per microsecond.
class CableTypeEditorDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CableTypeEditorDialog(QWidget* parent = nullptr);
    ~CableTypeEditorDialog() override;

    // Edits an existing cable type; without it the dialog creates a new one.
    void setSegmentDescription(SegmentDescription* segmentDescription);

public slots:
    void onSegmentDescriptionChanged(bool init = false);
    void onIsolationChanged();
    void onAccepted();
    void onRejected();

protected:
    void changeEvent(QEvent* event) override;

private:
    // velocity in metres per second.
    void showVelocity(double value);
    void updateVelocityLabel();

    std::unique_ptr<Ui::CableTypeEditorDialog> ui;
    SegmentDescriptionListViewModel* descriptionModel = nullptr;
    SegmentIsolationListViewModel* insulationModel = nullptr;
    // A database reload re-creates the type objects; the link must not dangle then.
    QPointer<SegmentDescription> description;
    double velocity = 0.0;
    QUuid cableSegmentTypeId;
};
