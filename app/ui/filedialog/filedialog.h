#pragma once

#include "ui/filedialog/placelist.h"

#include <QColor>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFileInfoList>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QPixmap>
#include <QRegularExpression>
#include <QSet>
#include <QSize>
#include <QStack>
#include <QTimer>

#include <functional>
#include <memory>

class ComboBox;
class FileInfoChecker;
class ImageProvider;
class Label;
class PushButton;
class QGridLayout;
class QHBoxLayout;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QScrollArea;
class QSlider;
class QTableWidget;
class QTableWidgetItem;
class QThread;
class QTreeWidgetItem;
class Splitter;
class TreeWidget;

// The program's own modal file chooser for touch screens: a tree of places with lazily loaded
// subfolders beside the current folder shown as a file table or as an image list with previews
// made on a thread of its own. It opens or saves a file or selects a folder.
class FileDialog : public QDialog
{
    Q_OBJECT
public:
    enum Mode : qint32
    {
        Open = 0,
        Save = 1,
        SelectFolder = 2,
    };
    Q_ENUM(Mode)

    // Places, place checks and disk facts for dialogs built from now on (the real system by
    // default).
    static void setSeams(const FileDialogSeams& seams);
    static FileDialogSeams seams();

    explicit FileDialog(Mode mode, QWidget* parent = nullptr);
    ~FileDialog() override;

    bool selectFile(const QString& name);
    bool setDirectory(const QString& path);
    bool setNameFilter(const QString& filter);
    bool setNameFilters(const QStringList& filters);
    bool setRequiredSpace(qint64 bytes);
    void addSpecialEntry(const QRegularExpression& pattern, const QIcon& icon, const QString& text);
    void addSpecialEntry(const QString& pattern, const QIcon& icon, const QString& text);

    QFileInfo selectedFileInfo() const;
    QString selectedFile(bool absolute) const;
    QFileInfo selectedDirectory() const;

    Mode mode() const { return m_mode; }
    QDir currentDirectory() const { return m_currentDir; }
    bool isImageView() const { return m_imageView; }
    bool isTouchable() const { return m_touchable; }
    void setTouchable(bool touchable, bool force = false);
    void setImageView(bool on);
    bool navigateTo(const QDir& target);
    ImageProvider* imageProvider() const { return m_imageProvider; }

    QString settingsKey(const QString& key) const;

    static QString formatSize(qint64 bytes);
    static QIcon fileIcon(const QFileInfo& info, const QColor& color);
    // The resource path of an entry's type icon, from the facts about the entry.
    static QString fileIconPath(const QString& absolutePath, bool isDir, bool isFile, bool isRoot);
    // The patterns of a filter such as "Images (*.jpg *.jpeg)".
    static QStringList filterPatterns(const QString& filter);
    // The file a Save confirmation writes: the typed name without any folder part, in the
    // folder, with the filter's extension unless it has one of the patterns (letter case
    // ignored); an empty file info for an unusable name.
    static QFileInfo saveTarget(const QDir& folder, const QString& text,
                                const QStringList& patterns);
    // Whether a name typed for a rename or a new entry stays a plain entry of the folder.
    static bool isAcceptableEntryName(const QDir& folder, const QString& name);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void changedTouchable(bool touchable);
    void selectFile(const QFileInfo& file);
    void selectDirectory(const QFileInfo& directory);
    void loadPreviews(const QFileInfoList& files, const QColor& color, const QSize& size);

public slots:
    void onOkClicked();
    void onBackClicked();
    void onNextClicked();
    void onHomeClicked();
    void onFileTableWidgetRowActivated(const QModelIndex& index);
    void onFileTableWidgetRowDblClicked(const QModelIndex& index);
    void onFilesTableItemChanged(QTableWidgetItem* item);
    void onImageViewItemChanged(QListWidgetItem* item);
    void onDirTreeWidgetItemActivated(const QModelIndex& index);
    void onDirTreeWidgetItemChanged(QTreeWidgetItem* item);
    void onChangeDirectory(const QString& newDir = QString());
    void onChangeDirectory(const QDir& newDir);
    void onChangeAddress();
    void onUpdateOkButton();
    // OK's state from the name field and the warnings already shown.
    void updateOkEnabled();
    void onClose();
    void onToggleView();
    void onImageSizeChanged(int size);
    void updateFiles(const QString& dir = QString());
    void updateDirs();
    void updateImage(const QFileInfo& info, const QImage& img);
    void onCreateNewFolder();
    void onStartRename(const QFileInfo& info);
    void syncViews();
    void startFileInfoCheckRoutine();
    void onFileInfoCheckFinished(const QString& path, uint position, bool available,
                                 bool timeout = false);
    void buildFileTree();
    void initializeFileTree();

protected:
    void changeEvent(QEvent* event) override;

private:
    struct SpecialEntry
    {
        QString text;
        QRegularExpression pattern;
        QIcon icon;
    };

    void setupLayout();
    void setMode(Mode mode);
    void makeConnections();
    void readSettings();
    void addSelectedFile(const QFileInfo& file);
    QColor iconColor() const;
    QStringList currentPatterns() const;
    QString storedInitialPath() const;
    QList<QTreeWidgetItem*> subdirectoryItems(const QString& path, bool withSymLinks,
                                              bool trailingSeparator) const;
    void enterWithHistory(const QString& path);
    void finishCheckRun();
    QTreeWidgetItem* findTreeItemByPath(const std::function<bool(const QString&)>& match) const;

    // Layout.
    QGridLayout* gridLayout_3 = nullptr;
    PushButton* backButton = nullptr;
    PushButton* homeButton = nullptr;
    PushButton* nextButton = nullptr;
    QLineEdit* addressLineEdit = nullptr;
    PushButton* refreshButton = nullptr;
    PushButton* newFolderButton = nullptr;
    QWidget* imageSizeWidget = nullptr;
    Label* imageSizeLabel = nullptr;
    QSlider* imageSizeSlider = nullptr;
    PushButton* displayOptionButton = nullptr;
    Splitter* splitter = nullptr;
    TreeWidget* dirTreeWidget = nullptr;
    QWidget* rightSplitterWidget = nullptr;
    Label* filesNotFoundLabel = nullptr;
    QTableWidget* filesTableWidget = nullptr;
    QScrollArea* scrollArea = nullptr;
    QListWidget* imageListWidget = nullptr;
    Label* filenameLabel = nullptr;
    QLineEdit* filenameLineEdit = nullptr;
    Label* filetypeLabel = nullptr;
    ComboBox* filetypeComboBox = nullptr;
    QWidget* diskSpaceWarningWidget = nullptr;
    QWidget* diskReadyWarningWidget = nullptr;
    QWidget* diskReadOnlyWarningWidget = nullptr;
    Label* diskSpaceWaningTextLabel = nullptr;
    Label* diskReadyWaningTextLabel = nullptr;
    Label* diskReadOnlyWaningTextLabel = nullptr;
    PushButton* okPushButton = nullptr;
    PushButton* cancelPushButton = nullptr;

    bool m_touchable = false;
    bool m_imageView = false;
    bool m_refilling = false;
    QDir m_currentDir;
    // As found by the last disk check, so that typing a name touches no disk.
    bool m_currentDirExists = false;
    QFileInfoList m_selectedFiles;
    QStack<QDir> m_backHistory;
    QStack<QDir> m_forwardHistory;
    QList<SpecialEntry> m_specialEntries;
    QTimer m_checkTimeout;
    Mode m_mode = Open;
    QList<QWidget*> m_touchControls;
    QSize m_touchSize;
    QThread* m_previewThread = nullptr;
    ImageProvider* m_imageProvider = nullptr;
    qint64 m_requiredSpace = 0;
    QList<std::shared_ptr<FileInfoChecker>> m_checkers;
    QMap<uint, QFileInfo> m_availablePlaces;
    QMap<uint, QFileInfo> m_unavailablePlaces;
    bool m_treeBuiltOnce = false;
    bool m_placeCheckRunning = false;

    // Check runs: every run has a number and answers of other runs are ignored; a path whose
    // check has not answered yet gets no second checker.
    FileDialogSeams m_seams;
    quint64 m_runId = 0;
    uint m_runSize = 0;
    QStringList m_runPaths;
    QSet<QString> m_pendingPaths;
    QTimer m_rerunTimer;
    bool m_constructed = false;
    QColor m_lastIconColor;
    // Image-list items by their stored name, so that a preview finds its item at once.
    QHash<QString, QListWidgetItem*> m_imageItems;
    QIcon m_placeholder;
    // Previews that came while their item's name was being edited.
    QHash<QListWidgetItem*, QIcon> m_pendingIcons;
};
