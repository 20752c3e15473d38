#pragma once

#include <QDialog>
#include <QPointer>
#include <QUuid>

#include <memory>

class SegmentDescription;
class SegmentDescriptionListViewModel;

namespace Ui {
class JointTypeEditorDialog;
}

// Creates or edits a joint type: its description and whether it is the default joint type.
class JointTypeEditorDialog : public QDialog
{
    Q_OBJECT
public:
    explicit JointTypeEditorDialog(QWidget* parent = nullptr);
    ~JointTypeEditorDialog() override;

    // Edits an existing joint type; without it the dialog creates a new one.
    void setSegmentDescription(SegmentDescription* segmentDescription);

public slots:
    void onAccepted();
    void onRejected();
    void onSegmentDescriptionChanged();

protected:
    void changeEvent(QEvent* event) override;

private:
    std::unique_ptr<Ui::JointTypeEditorDialog> ui;
    bool wasDefault = false;
    SegmentDescriptionListViewModel* descriptionModel = nullptr;
    // A database reload re-creates the type objects; the link must not dangle then.
    QPointer<SegmentDescription> description;
    QUuid jointSegmentTypeId;
};
