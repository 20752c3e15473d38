#pragma once

#include <QString>
#include <QVariant>
#include <QWidget>

#include <memory>

namespace Ui {
class OndixConfigurationWidget;
}

namespace OndixImporter {

class LanguageListModel;
class OndixSession;

// The importer's panel on the wizard's configuration page: the folder to import (browsed for
// by its "StartMask.dat" or typed), the language its text is coded in, and a warning while the
// session has no valid source. The last path is kept in the program's configuration through the
// session.
class OndixConfigurationWidget : public QWidget
{
    Q_OBJECT
public:
    // The session outlives the widget.
    explicit OndixConfigurationWidget(OndixSession* session, QWidget* parent = nullptr);
    ~OndixConfigurationWidget() override;

    // Stores the path, hands it to the session as its source and shows it.
    void setPath(const QString& path);
    const QString& currentPath() const { return m_currentPath; }

public slots:
    void onSelectFolderClicked();
    void onLanguageChanged();
    void onSessionConfigurationChanged();
    void onPathEditingFinished();
    void onConfigurationValueChanged(const QString& group, const QString& key,
                                     const QVariant& value);

private:
    void selectSystemLanguage();

    std::unique_ptr<Ui::OndixConfigurationWidget> m_form;
    OndixSession* m_session = nullptr;
    QString m_currentPath;
    // The warning's own text, before any reason is added to it.
    QString m_warningText;
    LanguageListModel* m_languages = nullptr;
};

} // namespace OndixImporter
