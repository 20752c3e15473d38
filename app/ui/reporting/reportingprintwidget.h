#pragma once

#include <QUuid>
#include <QWidget>

class PushButton;
class QHBoxLayout;
class QProgressBar;
class QVBoxLayout;

// The panel at the bottom of the reporting screen's side bar: "Print Report", the share button
// for the cable-database program and the progress of a running print or share. It shows the
// printed report in the PDF viewer.
class ReportingPrintWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ReportingPrintWidget(QWidget* parent = nullptr);

    PushButton* printButton() const { return m_printButton; }
    PushButton* shareButton() const { return m_shareButton; }
    QProgressBar* progressBar() const { return m_progressBar; }

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void printClicked();
    void shareClicked();

public slots:
    void setButtonsDisabled(bool disabled);
    void setPrintDisabled(bool disabled);
    void setShareDisabled(bool disabled);
    void setShareVisible(bool visible);
    void setPrintProgressVisible(bool visible);
    void setProgressValue(int progress);
    // Shows a copy of the report's PDF in the viewer; nothing without one.
    void showReport(const QUuid& uuid);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslateUi();
    void updateButtons();

    bool m_printDisabled = false;
    bool m_shareDisabled = false;
    bool m_workerBusy = false;

    QVBoxLayout* m_verticalLayout = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QHBoxLayout* m_horizontalLayout = nullptr;
    PushButton* m_shareButton = nullptr;
    PushButton* m_printButton = nullptr;
};
