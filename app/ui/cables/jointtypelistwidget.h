#pragma once

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <memory>

class Cable;
class SegmentDescription;
class SegmentDescriptionFilterModel;
class SegmentDescriptionListViewModel;

namespace Ui {
class JointTypeListWidget;
}

// A choice of the joint types with add, edit and remove buttons. It knows the default joint type
// and keeps a joint type that the edited cable uses.
class JointTypeListWidget : public QWidget
{
    Q_OBJECT
public:
    explicit JointTypeListWidget(QWidget* parent = nullptr);
    ~JointTypeListWidget() override;

    void setEditable(bool editable);
    // 4 shows the joint types and selects the default one; any other code shows none.
    void setTypeFilter(int code);
    void setCable(Cable* cable);
    void selectJointType(const QUuid& id);
    QUuid currentJointTypeId() const;
    SegmentDescription* currentJointType() const;

signals:
    void selectedDescriptionIdChanged(QUuid id);

public slots:
    void onAddClicked();
    void onEditClicked();
    void onRemoveClicked();
    void onJointListChanged();
    void onSelectedJointTypeChanged();

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateRemoveButton();

    std::unique_ptr<Ui::JointTypeListWidget> ui;
    SegmentDescriptionFilterModel* filterModel = nullptr;
    SegmentDescriptionListViewModel* listModel = nullptr;
    // A database reload re-creates the cable objects; the link must not dangle then.
    QPointer<Cable> cable;
};
