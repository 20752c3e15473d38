#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>

class Label;
class PushButton;
class QLayout;

// The base of the titled panels in a screen's sidebar. A panel can offer an expert-mode
// dialog, opened by the crown button in its title row; the dialog's geometry is remembered
// under the panel's title.
class BaseSidebarWidget : public QWidget
{
    Q_OBJECT
public:
    explicit BaseSidebarWidget(QWidget* parent = nullptr);

    void setTitle(const QString& text);
    QString title() const;
    QWidget* contentWidget() const { return m_contentWidget; }

    void setExpertModeEnabled(bool enabled);
    // Where the expert controls go; null while expert mode is off.
    QLayout* expertLayout() const;
    QDialog* expertDialog() const { return m_expertDialog; }
    // Builds the expert controls into expertLayout() when the crown first opens the dialog, in
    // place of building them with the panel: controls the operator never opens then cost
    // nothing when the panel comes or goes. Dropped with the dialog.
    void setExpertPageBuilder(std::function<void(QLayout*)> build);

public slots:
    void onExpertModeButtonClicked(bool checked);
    void onExpertDialogFinished();
    void retranslateUi();

private:
    void setupUi();
    QString geometryName() const;

    Label* m_titelLabel = nullptr;
    PushButton* m_expertModeButton = nullptr;
    QWidget* m_contentWidget = nullptr;
    QPointer<QDialog> m_expertDialog;
    std::function<void(QLayout*)> m_expertPageBuilder;
    PushButton* m_closeButton = nullptr;
};
