/*
 * A modal dialog for opening a file, saving one or choosing a folder. Background checks find the
 * places at the top of the tree. onChangeDirectory enters an existing folder only if the tree has
 * an item for it, then sets m_currentDir and refills the table and the image list, which carry the
 * same entries with path and real name in item roles. Previews are made in a second thread and
 * come back by signal. onUpdateOkButton asks the disk, and updateOkEnabled joins its answer with
 * the typed name. Settings are kept as properties of qApp from one dialog to the next.
 */
#include "ui/filedialog/filedialog.h"

#include "core/unitconverter.h"

#include "ui/filedialog/datetimetablewidgetitem.h"
#include "ui/filedialog/fileinfochecker.h"
#include "ui/filedialog/imageprovider.h"
#include "ui/kit/combobox.h"
#include "ui/kit/label.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/splitter.h"
#include "ui/kit/treewidget.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QQueue>
#include <QScrollArea>
#include <QSlider>
#include <QSpacerItem>
#include <QStorageInfo>
#include <QTableWidget>
#include <QThread>
#include <QTreeWidgetItem>

namespace {
#ifdef Q_OS_WIN
// A constant instead of a macro at the places of use, so the branches for the other platform are
// still compiled and checked.
constexpr bool onWindows = true;
#else
constexpr bool onWindows = false;
#endif

// Holds the absolute path in the table's first column, the list items and the tree items. A tree
// item without a path stands for a place that is not available.
constexpr int storedPathRole = Qt::UserRole;
constexpr int patternsRole = Qt::UserRole + 1;
// Holds the name on disk. The change handlers compare it with the item's text to tell a rename
// from other changes, and it keeps the real name where a special entry shows another text.
constexpr int storedNameRole = Qt::UserRole + 2;

// The limit for a whole run over the places, not for one place.
constexpr int checkTimeoutMs = 2000;
// Only fills the position argument when the timeout reports; that branch of
// onFileInfoCheckFinished does not read it.
constexpr uint timeoutPosition = 1000;
// The pause from the end of one check run to the start of the next.
constexpr int recheckDelayMs = 1500;
// Both the size asked for previews and the slider's upper end, so an icon is not set larger than
// the preview requested for it.
constexpr int previewEdge = 512;
constexpr int defaultImageSize = 82;
constexpr int previewThreadWaitMs = 2000;

// Names the property that keeps the disk space text with its %1 and %2, since the label's own text
// is overwritten with the numbers filled in.
const char* const untranslatedTextProperty = "UntranslatedText";

// Made on the first call with the system's functions and then shared by the dialogs created
// afterwards.
FileDialogSeams& currentSeams()
{
    static FileDialogSeams seams = FileDialogSeams::system();
    return seams;
}

QString nativePath(const QDir& dir)
{
    return QDir::toNativeSeparators(dir.absolutePath());
}

// Builds a hidden row of icon and text and hands the text label back through textLabel. The parent
// owns the row; onUpdateOkButton shows and hides it.
QWidget* makeWarning(QWidget* parent, const QString& name, const QString& iconName,
                     const QString& textName, const QString& text, Label** textLabel)
{
    auto* widget = new QWidget(parent);
    widget->setObjectName(name);
    widget->setMinimumSize(60, 0);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* icon = new Label(widget);
    icon->setObjectName(iconName);
    icon->setFixedSize(26, 26);
    icon->setScaledContents(true);
    icon->setPixmap(QPixmap(QStringLiteral(":/icons/default/misc/error.png")));
    layout->addWidget(icon);
    *textLabel = new Label(text, widget);
    (*textLabel)->setObjectName(textName);
    layout->addWidget(*textLabel);
    widget->hide();
    return widget;
}
} // namespace

// Reaches only dialogs created afterwards, because the constructor takes a copy.
void FileDialog::setSeams(const FileDialogSeams& seams)
{
    currentSeams() = seams;
}

FileDialogSeams FileDialog::seams()
{
    return currentSeams();
}

// The order of the steps matters: the widgets exist before setMode and setTouchable use them, the
// image provider before makeConnections refers to it, and the connections before readSettings
// relies on the slider's signal.
FileDialog::FileDialog(Mode mode, QWidget* parent)
    : QDialog(parent)
    , m_mode(mode)
    , m_seams(currentSeams())
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("FileDialog"));
    setWindowModality(Qt::ApplicationModal);
    resize(1000, 600);
    setupLayout();
    setMode(mode);
    // No place is known yet, so this only shows the empty state and hides the tree.
    updateFiles();

    filesTableWidget->setSelectionMode(QAbstractItemView::SingleSelection);

    // Without a parent, as the thread may outlive the dialog; a parent would delete it while it
    // still runs. The provider has none either, since an object with a parent cannot be moved to
    // another thread.
    m_previewThread = new QThread;
    m_previewThread->setObjectName(QStringLiteral("FileDialogPreviews"));
    m_imageProvider = new ImageProvider;
    m_imageProvider->moveToThread(m_previewThread);
    m_previewThread->start(QThread::InheritPriority);

    diskSpaceWarningWidget->hide();
    diskReadyWarningWidget->hide();
    diskReadOnlyWarningWidget->hide();
    filenameLineEdit->setClearButtonEnabled(false);
    addressLineEdit->setClearButtonEnabled(false);
    m_touchSize = qApp->property("Defaults/TouchSize").toSize();
    if (!m_touchSize.isValid())
        m_touchSize = QSize(28, 28);
    // Forced, so that the sizes are applied even if m_touchable already has this value.
    setTouchable(!onWindows, true);
    // Neither Accepted nor Rejected, so the getters return nothing until the dialog has been
    // closed with OK.
    setResult(-1);

    makeConnections();
    filesTableWidget->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    filesTableWidget->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    filesTableWidget->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    dirTreeWidget->sortByColumn(0, Qt::AscendingOrder);
    addressLineEdit->installEventFilter(this);
    // Both stay hidden, yet the slider still holds the icon size and its limits for
    // onImageSizeChanged.
    imageSizeLabel->hide();
    imageSizeSlider->hide();
    nextButton->setVisible(onWindows);
    // Saved before the first warning replaces the placeholders in the label.
    diskSpaceWaningTextLabel->setProperty(untranslatedTextProperty,
                                          diskSpaceWaningTextLabel->text());

    // The tree is still empty, so an existing stored folder is refused here; initializeFileTree
    // goes there once the first places are in.
    readSettings();
    m_lastIconColor = iconColor();
    // Palette events that arrive while the dialog is being built are ignored up to here, as
    // changeEvent would work on an unfinished tree.
    m_constructed = true;
    startFileInfoCheckRoutine();
}

FileDialog::~FileDialog()
{
    // Stopped first, so that no new check run starts while the dialog is taken down.
    m_rerunTimer.stop();
    m_checkTimeout.stop();
    // A decode still running must not hold up the caller: the thread and the provider go by
    // themselves once it has returned.
    m_imageProvider->requestStop();
    disconnect(m_imageProvider, nullptr, this, nullptr);
    // Connected before quit, because finished may follow it at once. The provider is deleted as
    // its own thread ends, the thread object by the event loop of the GUI thread.
    connect(m_previewThread, &QThread::finished, m_imageProvider, &QObject::deleteLater);
    connect(m_previewThread, &QThread::finished, m_previewThread, &QObject::deleteLater);
    m_previewThread->quit();
    // Waits two seconds at most. A longer decode ends in the background, and neither object is
    // used from here again.
    m_previewThread->wait(previewThreadWaitMs);
    m_checkers.clear();
}

// Builds four rows: navigation and address, tools, the browser with tree and file views, and last
// the name, the type, the warnings and the buttons. The object names are set by hand for code that
// looks widgets up by name.
void FileDialog::setupLayout()
{
    gridLayout_3 = new QGridLayout(this);
    gridLayout_3->setObjectName(QStringLiteral("gridLayout_3"));

    auto* topLayout = new QHBoxLayout;
    topLayout->setObjectName(QStringLiteral("topLayout"));
    QMargins margins = topLayout->contentsMargins();
    margins.setBottom(0);
    topLayout->setContentsMargins(margins);
    auto makeButton = [this](const QString& name, const QString& icon, const QString& text) {
        auto* button = new PushButton(this);
        button->setObjectName(name);
        button->setText(text);
        button->setIcon(QIcon(icon));
        button->setIconSize(QSize(26, 26));
        return button;
    };
    backButton = makeButton(QStringLiteral("backButton"),
                            QStringLiteral(":/icons/default/arrows/left.png"), QString());
    homeButton = makeButton(QStringLiteral("homeButton"),
                            QStringLiteral(":/icons/default/misc/home.png"), QString());
    nextButton = makeButton(QStringLiteral("nextButton"),
                            QStringLiteral(":/icons/default/arrows/right.png"), QString());
    addressLineEdit = new QLineEdit(this);
    addressLineEdit->setObjectName(QStringLiteral("addressLineEdit"));
    topLayout->addWidget(backButton);
    topLayout->addWidget(homeButton);
    topLayout->addWidget(nextButton);
    topLayout->addWidget(addressLineEdit);
    gridLayout_3->addLayout(topLayout, 0, 0);

    auto* horizontalLayout_2 = new QHBoxLayout;
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    margins = horizontalLayout_2->contentsMargins();
    margins.setBottom(0);
    horizontalLayout_2->setContentsMargins(margins);
    refreshButton =
        makeButton(QStringLiteral("refreshButton"),
                   QStringLiteral(":/icons/default/arrows/updates_available.png"), tr("Refresh"));
    newFolderButton =
        makeButton(QStringLiteral("newFolderButton"),
                   QStringLiteral(":/icons/default/misc/new_folder.png"), tr("New Folder"));
    imageSizeWidget = new QWidget(this);
    imageSizeWidget->setObjectName(QStringLiteral("imageSizeWidget"));
    imageSizeWidget->setMinimumSize(100, 0);
    auto* imageSizeWidgetLayout = new QHBoxLayout(imageSizeWidget);
    imageSizeWidgetLayout->setObjectName(QStringLiteral("imageSizeWidgetLayout"));
    imageSizeLabel = new Label(tr("Image size"), imageSizeWidget);
    imageSizeLabel->setObjectName(QStringLiteral("imageSizeLabel"));
    imageSizeSlider = new QSlider(Qt::Horizontal, imageSizeWidget);
    imageSizeSlider->setObjectName(QStringLiteral("imageSizeSlider"));
    // Raises the slider's value from 0 to 32, so until a size is set it stands at its lower end.
    imageSizeSlider->setMinimum(32);
    imageSizeSlider->setMaximum(previewEdge);
    imageSizeSlider->setPageStep(16);
    imageSizeLabel->setBuddy(imageSizeSlider);
    imageSizeWidgetLayout->addWidget(imageSizeLabel);
    imageSizeWidgetLayout->addWidget(imageSizeSlider);
    displayOptionButton =
        makeButton(QStringLiteral("displayOptionButton"),
                   QStringLiteral(":/icons/default/misc/grid.png"), tr("Change View"));
    displayOptionButton->setChecked(false);
    horizontalLayout_2->addWidget(refreshButton);
    horizontalLayout_2->addWidget(newFolderButton);
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding));
    horizontalLayout_2->addWidget(imageSizeWidget);
    horizontalLayout_2->addWidget(displayOptionButton);
    gridLayout_3->addLayout(horizontalLayout_2, 1, 0);

    auto* browserLayout = new QHBoxLayout;
    browserLayout->setObjectName(QStringLiteral("browserLayout"));
    margins = browserLayout->contentsMargins();
    browserLayout->setContentsMargins(0, 0, margins.right(), 0);
    splitter = new Splitter(this);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setOrientation(Qt::Horizontal);
    splitter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    splitter->setChildrenCollapsible(false);
    dirTreeWidget = new TreeWidget(splitter);
    dirTreeWidget->setObjectName(QStringLiteral("dirTreeWidget"));
    dirTreeWidget->setColumnCount(1);
    dirTreeWidget->headerItem()->setText(0, QStringLiteral("Dir"));
    dirTreeWidget->setHeaderHidden(true);
    dirTreeWidget->setMinimumSize(200, 0);
    dirTreeWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dirTreeWidget->setDropIndicatorShown(false);
    dirTreeWidget->setUniformRowHeights(true);
    dirTreeWidget->setAnimated(true);
    dirTreeWidget->setAllColumnsShowFocus(true);
    rightSplitterWidget = new QWidget(splitter);
    rightSplitterWidget->setObjectName(QStringLiteral("rightSplitterWidget"));
    QSizePolicy rightPolicy = rightSplitterWidget->sizePolicy();
    rightPolicy.setHorizontalStretch(3);
    rightSplitterWidget->setSizePolicy(rightPolicy);
    auto* gridLayout = new QGridLayout(rightSplitterWidget);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(0);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    filesNotFoundLabel = new Label(tr("No Data found"), rightSplitterWidget);
    filesNotFoundLabel->setObjectName(QStringLiteral("filesNotFoundLabel"));
    filesNotFoundLabel->setAlignment(Qt::AlignCenter);
    filesNotFoundLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    filesNotFoundLabel->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    filesTableWidget = new QTableWidget(rightSplitterWidget);
    filesTableWidget->setObjectName(QStringLiteral("filesTableWidget"));
    filesTableWidget->setColumnCount(3);
    auto* nameHeader = new QTableWidgetItem(tr("Filename"));
    auto* sizeHeader = new QTableWidgetItem(tr("Size"));
    sizeHeader->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* timeHeader = new QTableWidgetItem(tr("Modification"));
    timeHeader->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    filesTableWidget->setHorizontalHeaderItem(0, nameHeader);
    filesTableWidget->setHorizontalHeaderItem(1, sizeHeader);
    filesTableWidget->setHorizontalHeaderItem(2, timeHeader);
    filesTableWidget->verticalHeader()->hide();
    filesTableWidget->setAlternatingRowColors(true);
    filesTableWidget->setSelectionMode(QAbstractItemView::SingleSelection);
    filesTableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The listing's own order (folders first, then names) holds until the operator picks a
    // column to sort by.
    filesTableWidget->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    filesTableWidget->setSortingEnabled(true);
    filesTableWidget->setEditTriggers(QAbstractItemView::SelectedClicked |
                                      QAbstractItemView::EditKeyPressed);
    filesTableWidget->setDropIndicatorShown(false);
    filesTableWidget->setAutoFillBackground(true);
    scrollArea = new QScrollArea(rightSplitterWidget);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setWidgetResizable(true);
    // Created without a parent; scrollArea takes ownership in setWidget below.
    imageListWidget = new QListWidget;
    imageListWidget->setObjectName(QStringLiteral("imageListWidget"));
    imageListWidget->setViewMode(QListView::IconMode);
    imageListWidget->setIconSize(QSize(85, 85));
    imageListWidget->setSpacing(10);
    imageListWidget->setResizeMode(QListView::Adjust);
    imageListWidget->setUniformItemSizes(true);
    imageListWidget->setWordWrap(true);
    imageListWidget->setDragDropMode(QAbstractItemView::DragDrop);
    imageListWidget->setDefaultDropAction(Qt::IgnoreAction);
    imageListWidget->setEditTriggers(QAbstractItemView::SelectedClicked |
                                     QAbstractItemView::EditKeyPressed);
    imageListWidget->setDropIndicatorShown(false);
    scrollArea->setWidget(imageListWidget);
    // The label, the table and the image list share one cell. setImageView shows one of the two
    // views, and the label lies on top for an empty folder.
    gridLayout->addWidget(filesNotFoundLabel, 0, 0);
    gridLayout->addWidget(filesTableWidget, 0, 0);
    gridLayout->addWidget(scrollArea, 0, 0);
    scrollArea->raise();
    filesNotFoundLabel->raise();
    splitter->addWidget(dirTreeWidget);
    splitter->addWidget(rightSplitterWidget);
    browserLayout->addWidget(splitter);
    gridLayout_3->addLayout(browserLayout, 2, 0);

    auto* gridLayout_2 = new QGridLayout;
    gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
    margins = gridLayout_2->contentsMargins();
    margins.setBottom(0);
    gridLayout_2->setContentsMargins(margins);
    filenameLabel = new Label(tr("Filename"), this);
    filenameLabel->setObjectName(QStringLiteral("filenameLabel"));
    filenameLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    filenameLineEdit = new QLineEdit(this);
    filenameLineEdit->setObjectName(QStringLiteral("filenameLineEdit"));
    QSizePolicy namePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    namePolicy.setHorizontalStretch(1);
    filenameLineEdit->setSizePolicy(namePolicy);
    filetypeLabel = new Label(tr("Filetype"), this);
    filetypeLabel->setObjectName(QStringLiteral("filetypeLabel"));
    filetypeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    filetypeComboBox = new ComboBox(this);
    filetypeComboBox->setObjectName(QStringLiteral("filetypeComboBox"));
    QSizePolicy typePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    typePolicy.setHorizontalStretch(1);
    filetypeComboBox->setSizePolicy(typePolicy);
    gridLayout_2->addWidget(filenameLabel, 0, 0);
    gridLayout_2->addWidget(filenameLineEdit, 0, 1);
    gridLayout_2->addWidget(filetypeLabel, 1, 0);
    gridLayout_2->addWidget(filetypeComboBox, 1, 1);

    auto* buttonRowLayout = new QHBoxLayout;
    buttonRowLayout->setObjectName(QStringLiteral("buttonRowLayout"));
    diskSpaceWarningWidget = makeWarning(
        this, QStringLiteral("diskSpaceWarningWidget"), QStringLiteral("diskSpaceWaningIconLabel"),
        QStringLiteral("diskSpaceWaningTextLabel"), tr("%1 more disk space needed (%2)"),
        &diskSpaceWaningTextLabel);
    diskReadyWarningWidget = makeWarning(this, QStringLiteral("diskReadyWarningWidget"),
                                         QStringLiteral("diskReadyWaningIconLabel"),
                                         QStringLiteral("diskReadyWaningTextLabel"),
                                         tr("Disk is not ready"), &diskReadyWaningTextLabel);
    diskReadOnlyWarningWidget = makeWarning(this, QStringLiteral("diskReadOnlyWarningWidget"),
                                            QStringLiteral("diskReadOnlyWaningIconLabel"),
                                            QStringLiteral("diskReadOnlyWaningTextLabel"),
                                            tr("Disk is read only"), &diskReadOnlyWaningTextLabel);
    okPushButton = makeButton(QStringLiteral("okPushButton"), QString(), QString());
    // OK does not take the Enter key by default, so Enter in the address line navigates instead of
    // accepting; the name line is connected to OK explicitly.
    okPushButton->setDefault(false);
    okPushButton->setAutoDefault(false);
    cancelPushButton = makeButton(QStringLiteral("cancelPushButton"), QString(), tr("Cancel"));
    cancelPushButton->setAutoDefault(false);
    buttonRowLayout->addWidget(diskSpaceWarningWidget);
    buttonRowLayout->addWidget(diskReadyWarningWidget);
    buttonRowLayout->addWidget(diskReadOnlyWarningWidget);
    buttonRowLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding));
    buttonRowLayout->addWidget(okPushButton);
    buttonRowLayout->addWidget(cancelPushButton);
    gridLayout_2->addLayout(buttonRowLayout, 2, 0, 1, 2);
    gridLayout_3->addLayout(gridLayout_2, 3, 0);

    for (QWidget* button :
         {static_cast<QWidget*>(backButton), static_cast<QWidget*>(nextButton),
          static_cast<QWidget*>(okPushButton), static_cast<QWidget*>(cancelPushButton)})
        button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);

    // Each call puts the second widget directly behind the first, so a new control in the chain
    // needs the calls of both its neighbours changed.
    setTabOrder(backButton, homeButton);
    setTabOrder(homeButton, nextButton);
    setTabOrder(nextButton, addressLineEdit);
    setTabOrder(addressLineEdit, refreshButton);
    setTabOrder(refreshButton, newFolderButton);
    setTabOrder(newFolderButton, imageSizeSlider);
    setTabOrder(imageSizeSlider, displayOptionButton);
    setTabOrder(displayOptionButton, dirTreeWidget);
    setTabOrder(dirTreeWidget, scrollArea);
    setTabOrder(scrollArea, filesTableWidget);
    setTabOrder(filesTableWidget, filenameLineEdit);
    setTabOrder(filenameLineEdit, filetypeComboBox);
    setTabOrder(filetypeComboBox, okPushButton);
    setTabOrder(okPushButton, cancelPushButton);

    setWindowTitle(tr("FileDialog"));
    setImageView(false);
}

// Sets the texts for the mode and hides the name and type rows when a folder is chosen, where the
// selection comes from the views and not from a typed name.
void FileDialog::setMode(Mode mode)
{
    m_mode = mode;
    const bool withName = mode != SelectFolder;
    switch (mode) {
    case Open:
        okPushButton->setText(tr("Open"));
        setWindowTitle(tr("Open file"));
        break;
    case Save:
        okPushButton->setText(tr("Save"));
        setWindowTitle(tr("Save file"));
        break;
    case SelectFolder:
        okPushButton->setText(tr("Select"));
        setWindowTitle(tr("Select folder"));
        break;
    }
    filenameLabel->setVisible(withName);
    filenameLineEdit->setVisible(withName);
    filetypeLabel->setVisible(withName);
    filetypeComboBox->setVisible(withName);
}

// Slots of one signal run in the order they are connected here, which matters where a button or a
// click has two of them.
void FileDialog::makeConnections()
{
    connect(okPushButton, &QPushButton::clicked, this, &FileDialog::onOkClicked);
    connect(backButton, &QPushButton::clicked, this, &FileDialog::onBackClicked);
    connect(nextButton, &QPushButton::clicked, this, &FileDialog::onNextClicked);
    connect(homeButton, &QPushButton::clicked, this, &FileDialog::onHomeClicked);
    connect(filesTableWidget, &QAbstractItemView::clicked, this,
            &FileDialog::onFileTableWidgetRowActivated);
    connect(imageListWidget, &QAbstractItemView::clicked, this,
            &FileDialog::onFileTableWidgetRowActivated);
    connect(filesTableWidget, &QAbstractItemView::doubleClicked, this,
            &FileDialog::onFileTableWidgetRowDblClicked);
    connect(imageListWidget, &QAbstractItemView::doubleClicked, this,
            &FileDialog::onFileTableWidgetRowDblClicked);
    // Also fires when rows are filled or icons are set, so the handler has to sort out real
    // renames by itself.
    connect(filesTableWidget, &QTableWidget::itemChanged, this,
            &FileDialog::onFilesTableItemChanged);
    connect(imageListWidget, &QListWidget::itemChanged, this, &FileDialog::onImageViewItemChanged);
    connect(dirTreeWidget, &QAbstractItemView::clicked, this,
            &FileDialog::onDirTreeWidgetItemActivated);
    // Filling a folder's children hangs on the current item and not on a click, so it also works
    // while the code walks down a path.
    connect(dirTreeWidget, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { onDirTreeWidgetItemChanged(current); });
    connect(addressLineEdit, &QLineEdit::returnPressed, this, &FileDialog::onChangeAddress);
    // A typed name changes nothing about the disk: only whether OK may be pressed.
    connect(filenameLineEdit, &QLineEdit::textChanged, this, &FileDialog::updateOkEnabled);
    connect(this, &QDialog::finished, this, &FileDialog::onClose);
    connect(displayOptionButton, &QPushButton::clicked, this, &FileDialog::onToggleView);
    connect(imageSizeSlider, &QSlider::valueChanged, this, &FileDialog::onImageSizeChanged);
    // The files are listed again first and the tree level after them. The empty argument keeps the
    // current folder.
    connect(refreshButton, &QPushButton::clicked, this, [this]() { updateFiles(QString()); });
    connect(refreshButton, &QPushButton::clicked, this, &FileDialog::updateDirs);
    connect(filetypeComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this]() { updateFiles(QString()); });
    connect(filesTableWidget, &QAbstractItemView::clicked, this, &FileDialog::updateDirs);
    connect(imageListWidget, &QAbstractItemView::clicked, this, &FileDialog::updateDirs);
    // The provider lives in the preview thread, so this signal and loadPreviews below are queued
    // between the threads; updateImage runs in the GUI thread and may touch widgets.
    connect(m_imageProvider, &ImageProvider::updateImage, this, &FileDialog::updateImage);
    connect(this, &FileDialog::loadPreviews, m_imageProvider, &ImageProvider::getPreviews);
    connect(newFolderButton, &QPushButton::clicked, this, &FileDialog::onCreateNewFolder);
    connect(cancelPushButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(filenameLineEdit, &QLineEdit::returnPressed, okPushButton, &QPushButton::click);

    // Applies the icons that updateImage held back during a rename. The zero timer lets the view
    // finish closing the editor first.
    connect(imageListWidget->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this]() {
        QTimer::singleShot(0, this, [this]() {
            // Copied and emptied before the loop, so changes that setIcon sets off meet an empty
            // list.
            const auto pending = m_pendingIcons;
            m_pendingIcons.clear();
            for (auto it = pending.constBegin(); it != pending.constEnd(); ++it) {
                if (imageListWidget->row(it.key()) >= 0)
                    it.key()->setIcon(it.value());
            }
        });
    });

    m_checkTimeout.setSingleShot(true);
    // Path and position are fillers; the timeout flag alone decides what happens.
    connect(&m_checkTimeout, &QTimer::timeout, this,
            [this]() { onFileInfoCheckFinished(QString(), timeoutPosition, false, true); });
    // Each run ends in buildFileTree, which starts this timer again outside Windows. This keeps
    // the list of places up to date when a stick is plugged in or pulled out.
    m_rerunTimer.setSingleShot(true);
    connect(&m_rerunTimer, &QTimer::timeout, this, &FileDialog::startFileInfoCheckRoutine);
}

// Reads what onClose stored. A missing property gives an invalid value: no folder, which means
// home, the list view, and size 0, which becomes the default size.
void FileDialog::readSettings()
{
    setDirectory(storedInitialPath());
    restoreGeometry(
        qApp->property(settingsKey(QStringLiteral("Geometry")).toUtf8().constData()).toByteArray());
    setImageView(
        qApp->property(settingsKey(QStringLiteral("ImageView")).toUtf8().constData()).toBool());
    // Goes through the slider, so it needs the connection made in makeConnections.
    onImageSizeChanged(
        qApp->property(settingsKey(QStringLiteral("ImageSize")).toUtf8().constData()).toInt());
}

QString FileDialog::storedInitialPath() const
{
    return qApp->property(settingsKey(QStringLiteral("InitPath")).toUtf8().constData()).toString();
}

// Geometry, view and icon size are common to the dialogs, while the folder is kept for each parent
// name: with a parent named "mainWindow" the key InitPath becomes "FileDialog/InitPathMainWindow".
QString FileDialog::settingsKey(const QString& key) const
{
    QString name = QStringLiteral("FileDialog/") + key;
    if (key == QLatin1String("InitPath")) {
        const QWidget* parent = parentWidget();
        // The check for an empty name also protects the access to the first character below.
        if (parent && !parent->objectName().isEmpty()) {
            QString parentName = parent->objectName();
            parentName[0] = parentName.at(0).toUpper();
            name += parentName;
        }
    }
    return name;
}

// Only fills in the name line; no file is looked up or marked as selected, so in Open mode the
// operator still has to pick one.
bool FileDialog::selectFile(const QString& name)
{
    filenameLineEdit->setText(name);
    return true;
}

// An empty path means the home folder. The result tells whether the dialog really ended up there,
// since a folder that the tree cannot reach is refused.
bool FileDialog::setDirectory(const QString& path)
{
    const QString target = path.isEmpty() ? QDir::homePath() : path;
    navigateTo(QDir(target));
    return m_currentDir == QDir(target);
}

bool FileDialog::setNameFilter(const QString& filter)
{
    return setNameFilters(QStringList{filter});
}

bool FileDialog::setNameFilters(const QStringList& filters)
{
    {
        // Refilling the combo box would list the files anew with each index change; blocked, it
        // happens once below.
        const QSignalBlocker blocker(filetypeComboBox);
        filetypeComboBox->clear();
        for (const QString& filter : filters) {
            filetypeComboBox->addItem(filter);
            filetypeComboBox->setItemData(filetypeComboBox->count() - 1, filterPatterns(filter),
                                          patternsRole);
        }
    }
    updateFiles();
    return true;
}

// Checks the current folder again at once, so the space warning and OK follow the new amount.
bool FileDialog::setRequiredSpace(qint64 bytes)
{
    m_requiredSpace = bytes;
    onUpdateOkButton();
    return true;
}

// Lists the folder again, because the patterns are applied only while rows are filled.
void FileDialog::addSpecialEntry(const QRegularExpression& pattern, const QIcon& icon,
                                 const QString& text)
{
    m_specialEntries.append(SpecialEntry{text, pattern, icon});
    updateFiles();
}

void FileDialog::addSpecialEntry(const QString& pattern, const QIcon& icon, const QString& text)
{
    addSpecialEntry(QRegularExpression(pattern), icon, text);
}

// Takes the text in the last pair of brackets and splits it at spaces: "Images (*.png *.jpg)"
// gives "*.png" and "*.jpg". Text without brackets is split as a whole, so a bare "*.pdf" works
// too.
QStringList FileDialog::filterPatterns(const QString& filter)
{
    QString text = filter;
    const int open = text.lastIndexOf(QLatin1Char('('));
    if (open >= 0)
        text = text.mid(open + 1);
    const int close = text.indexOf(QLatin1Char(')'));
    if (close >= 0)
        text = text.left(close);
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Without a filter entry the list is empty, which the file listing takes as no restriction and
// saveTarget as no extension to add.
QStringList FileDialog::currentPatterns() const
{
    return filetypeComboBox->currentData(patternsRole).toStringList();
}

// With the patterns "*.jpg" and "*.png" the name "plan" becomes "plan.jpg", while "plan.png" and
// "plan.JPG" stay as typed. An empty result means that the name cannot be used.
QFileInfo FileDialog::saveTarget(const QDir& folder, const QString& text,
                                 const QStringList& patterns)
{
    // Only the name counts: a typed folder part would write outside the folder the operator
    // chose and sees.
    QString name = QFileInfo(text).fileName();
    if (onWindows)
        name = name.section(QLatin1Char('\\'), -1);
    // "." and ".." name folders, and a null character could cut the name short in the file system.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QChar(0)))
        return QFileInfo();
    const QString path = folder.absoluteFilePath(name);
    if (patterns.isEmpty())
        return QFileInfo(path);
    // The first pattern supplies the extension for a name that fits none of them.
    QString extension = QString(patterns.first()).remove(QLatin1Char('*'));
    if (!extension.startsWith(QLatin1Char('.')))
        extension.prepend(QLatin1Char('.'));
    for (int i = patterns.size() - 1; i >= 0; --i) {
        // A pattern of a single star leaves an empty ending, which fits each name, so nothing is
        // added then.
        if (path.endsWith(QString(patterns.at(i)).remove(QLatin1Char('*')), Qt::CaseInsensitive))
            return QFileInfo(path);
    }
    return QFileInfo(path + extension);
}

// Refuses a name with a folder part, where saveTarget cuts that part off: a rename should do just
// what was typed or nothing.
bool FileDialog::isAcceptableEntryName(const QDir& folder, const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return false;
    if (onWindows && name.contains(QLatin1Char('\\')))
        return false;
    // Checked on the cleaned path as well: the entry's parent must be this very folder.
    const QString cleaned = QDir::cleanPath(folder.absoluteFilePath(name));
    return QFileInfo(cleaned).absolutePath() == QDir::cleanPath(folder.absolutePath());
}

// Empty until the dialog is accepted, and empty in SelectFolder mode, where selectedDirectory has
// the answer.
QFileInfo FileDialog::selectedFileInfo() const
{
    if (result() != QDialog::Accepted)
        return QFileInfo();
    switch (m_mode) {
    case Open:
    case Save:
        // value(0) gives an empty QFileInfo if nothing was selected; at(0) would fail on the empty
        // list.
        return m_selectedFiles.value(0);
    case SelectFolder:
        break;
    }
    return QFileInfo();
}

QString FileDialog::selectedFile(bool absolute) const
{
    if (!absolute)
        return QString();
    const QFileInfo info = selectedFileInfo();
    return info.filePath().isEmpty() ? QString() : info.absoluteFilePath();
}

QFileInfo FileDialog::selectedDirectory() const
{
    if (result() != QDialog::Accepted)
        return QFileInfo();
    return QFileInfo(m_currentDir.absolutePath());
}

// The list holds one file at most, so the file picked last replaces the one before.
void FileDialog::addSelectedFile(const QFileInfo& file)
{
    m_selectedFiles.clear();
    m_selectedFiles.append(file);
}

// Taken from the tree and not from the dialog, because the tree shows these icons and may receive
// a new palette later than the dialog does.
QColor FileDialog::iconColor() const
{
    return dirTreeWidget->palette().color(QPalette::Text);
}

// Walks from the root down to the target. Steps above the first place in the tree are refused and
// change nothing; from there on each folder entered loads its children, in which the next step is
// found. For /home/user/data with the place /home/user, "/" and "/home" are refused and the last
// two are entered.
bool FileDialog::navigateTo(const QDir& target)
{
    const QDir absolute(target.absolutePath());
    QList<QDir> chain{absolute};
    QDir step = absolute;
    while (!step.isRoot()) {
        // A parent that does not exist ends the walk before any folder has been changed.
        if (!step.cdUp())
            return false;
        chain.append(QDir(step.absolutePath()));
    }
    // The chain was gathered from the target upwards, so it is walked backwards.
    for (int i = chain.size() - 1; i >= 0; --i)
        onChangeDirectory(chain.at(i));
    return m_currentDir == absolute;
}

void FileDialog::onChangeDirectory(const QString& newDir)
{
    if (!newDir.isEmpty())
        onChangeDirectory(QDir(newDir));
}

// Has three outcomes: a missing folder becomes current with empty views, a folder without a tree
// item is refused, and any other is entered. The history is left to the callers.
void FileDialog::onChangeDirectory(const QDir& newDir)
{
    // Also stops repeated calls for the same folder; updateFiles is the way to read it again.
    if (newDir == m_currentDir)
        return;
    if (!newDir.exists()) {
        m_currentDir = QDir(newDir.absolutePath());
        filesNotFoundLabel->show();
        filesTableWidget->setRowCount(0);
        imageListWidget->clear();
        // Both maps hold pointers to items of the image list and must be emptied together with it.
        m_imageItems.clear();
        m_pendingIcons.clear();
        // An empty address keeps OK disabled in updateOkEnabled.
        addressLineEdit->clear();
        onUpdateOkButton();
        return;
    }
    const QString absolute = newDir.absolutePath();
    QTreeWidgetItem* current = dirTreeWidget->currentItem();
    // A click has already made the item current, and then no search is needed. Paths stored with a
    // trailing separator do not match as text and are found below.
    bool accepted = current && current->data(0, storedPathRole).toString() == absolute;
    if (!accepted) {
        // Subfolders are found by their name. Places show a display name that can differ from the
        // folder's, so they are added as candidates in any case.
        QList<QTreeWidgetItem*> candidates =
            dirTreeWidget->findItems(newDir.dirName(), Qt::MatchExactly | Qt::MatchRecursive, 0);
        for (int i = 0; i < dirTreeWidget->topLevelItemCount(); ++i)
            candidates.append(dirTreeWidget->topLevelItem(i));
        for (QTreeWidgetItem* candidate : qAsConst(candidates)) {
            const QString stored = candidate->data(0, storedPathRole).toString();
            // QDir compares the folders and not the texts, so a stored "/a/b/" matches "/a/b".
            if (!stored.isEmpty() && QDir(stored) == newDir) {
                // Emits currentItemChanged, which loads the children of the item before it is
                // expanded below.
                dirTreeWidget->setCurrentItem(candidate);
                accepted = true;
                break;
            }
        }
    }
    // A refused change leaves everything as it was, "No Data found" included.
    if (!accepted)
        return;
    filesNotFoundLabel->hide();
    m_currentDir = QDir(absolute);
    // Set before onUpdateOkButton, which needs a filled address line to enable OK.
    addressLineEdit->setText(nativePath(m_currentDir));
    if (QTreeWidgetItem* item = dirTreeWidget->currentItem()) {
        item->setExpanded(true);
        dirTreeWidget->scrollToItem(item);
    }
    onUpdateOkButton();
    updateFiles();
}

// For moves the operator makes by clicking: the way forward is dropped, and the folder being left
// goes onto the back stack before it changes.
void FileDialog::enterWithHistory(const QString& path)
{
    m_forwardHistory.clear();
    m_backHistory.push(m_currentDir);
    if (!path.isEmpty())
        onChangeDirectory(path);
}

void FileDialog::onDirTreeWidgetItemActivated(const QModelIndex& index)
{
    enterWithHistory(index.data(storedPathRole).toString());
}

// From A over B to C, Back pushes C onto the forward stack and returns to B. It calls
// onChangeDirectory directly, because enterWithHistory would clear the way forward.
void FileDialog::onBackClicked()
{
    if (m_backHistory.isEmpty())
        return;
    m_forwardHistory.push(m_currentDir);
    onChangeDirectory(m_backHistory.pop());
}

void FileDialog::onNextClicked()
{
    if (m_forwardHistory.isEmpty())
        return;
    m_backHistory.push(m_currentDir);
    onChangeDirectory(m_forwardHistory.pop());
}

// Outside Windows home is the root of the stick that the current folder is on; if there is none,
// the button does nothing. The history stays as it is.
void FileDialog::onHomeClicked()
{
    const QString target = onWindows ? QDir::homePath() : usbStickRoot(m_currentDir.absolutePath());
    if (!target.isEmpty())
        onChangeDirectory(target);
}

// Accepts a folder or a file, whose folder is then opened. Text beginning with two backslashes is
// not followed, and whatever happens the line ends up showing the folder that is really open.
void FileDialog::onChangeAddress()
{
    const QString text = addressLineEdit->text();
    if (!text.startsWith(QLatin1String("\\\\"))) {
        const QFileInfo file(text);
        const QDir target(file.isDir() ? file.absoluteFilePath() : file.absolutePath());
        if (target.exists()) {
            // A place is an item at the top level of the tree; the walk below has to start at one.
            auto isPlace = [this](const QDir& dir) {
                for (int i = 0; i < dirTreeWidget->topLevelItemCount(); ++i) {
                    const QString stored =
                        dirTreeWidget->topLevelItem(i)->data(0, storedPathRole).toString();
                    if (!stored.isEmpty() && QDir(stored) == dir)
                        return true;
                }
                return false;
            };
            QList<QDir> chain{target};
            QDir step = target;
            bool found = isPlace(step);
            // Climbs until a place is met. For /media/usbdisk1/a/b with the place /media/usbdisk1
            // the chain has three folders, which are then entered from the place downwards.
            while (!found && step.cdUp()) {
                chain.append(QDir(step.absolutePath()));
                found = isPlace(step);
            }
            if (found) {
                for (int i = chain.size() - 1; i >= 0; --i)
                    onChangeDirectory(chain.at(i));
            }
        }
        // The folder's rows are filled by now, so the typed file can be selected like a click on
        // its row. A file that the filter hides has no row and is not selected.
        if (file.isFile()) {
            const QList<QTableWidgetItem*> items =
                filesTableWidget->findItems(file.fileName(), Qt::MatchExactly);
            if (!items.isEmpty()) {
                filesTableWidget->selectRow(items.first()->row());
                onFileTableWidgetRowActivated(filesTableWidget->currentIndex());
            }
        }
    }
    addressLineEdit->setText(nativePath(m_currentDir));
}

// Serves both views. The path is stored in the first column only, so the index is moved there
// whichever cell was clicked. A folder leaves the name and the selection as they are.
void FileDialog::onFileTableWidgetRowActivated(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    const QFileInfo info(index.sibling(index.row(), 0).data(storedPathRole).toString());
    if (!info.isFile())
        return;
    filenameLineEdit->setText(info.fileName());
    addSelectedFile(info);
}

void FileDialog::onFileTableWidgetRowDblClicked(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    const QString path = index.sibling(index.row(), 0).data(storedPathRole).toString();
    const QFileInfo info(path);
    if (info.isDir()) {
        enterWithHistory(path);
    } else if (m_mode != SelectFolder) {
        onFileTableWidgetRowActivated(index);
        // click() does nothing on a disabled button, so a double click cannot get past a disk
        // warning.
        okPushButton->click();
    }
}

// Fixes the selection for the mode and accepts, which leads to onClose. For Open the file was
// already noted when its row was clicked.
void FileDialog::onOkClicked()
{
    if (m_mode == Save) {
        m_selectedFiles.clear();
        // The file asked about is the file returned: the target is fixed here, once.
        const QFileInfo target =
            saveTarget(m_currentDir, filenameLineEdit->text(), currentPatterns());
        // The name is unusable; the dialog stays open.
        if (target.filePath().isEmpty())
            return;
        addSelectedFile(target);
        // exists follows links, so a link whose target is missing counts as not existing;
        // isSymLink catches it and the question is still asked.
        if (QFileInfo::exists(target.absoluteFilePath()) || target.isSymLink()) {
            QMessageBox box(QMessageBox::Question, tr("Overwrite"),
                            tr("Do you want to overwrite this file?"),
                            QMessageBox::Yes | QMessageBox::No, this);
            box.button(QMessageBox::Yes)->setText(tr("Yes"));
            box.button(QMessageBox::No)->setText(tr("No"));
            if (box.exec() != QMessageBox::Yes)
                return;
        }
    } else if (m_mode == SelectFolder) {
        // A folder highlighted in the visible view wins over the folder that is open; without one
        // the open folder is the answer.
        QString path;
        if (m_imageView) {
            if (QListWidgetItem* item = imageListWidget->currentItem())
                path = item->data(storedPathRole).toString();
        } else if (QTableWidgetItem* item = filesTableWidget->currentItem()) {
            if (QTableWidgetItem* name = filesTableWidget->item(item->row(), 0))
                path = name->data(storedPathRole).toString();
        }
        if (!path.isEmpty() && QFileInfo(path).isDir())
            m_currentDir = QDir(path);
    }
    accept();
}

// Runs when the dialog has finished and takes back an acceptance whose file or folder does not
// exist. Save is left out, as its file may be new.
void FileDialog::onClose()
{
    if (m_mode == Open && !selectedFileInfo().exists())
        setResult(QDialog::Rejected);
    else if (m_mode == SelectFolder && !selectedDirectory().exists())
        setResult(QDialog::Rejected);
    // Read again here, because the lines above may have changed it. Listeners hear nothing of a
    // cancelled dialog.
    if (result() == QDialog::Accepted) {
        emit selectDirectory(selectedDirectory());
        emit selectFile(selectedFileInfo());
    }
    // The settings are stored after a cancel too, so the next dialog opens in the folder seen
    // last.
    auto store = [this](const QString& key, const QVariant& value) {
        qApp->setProperty(settingsKey(key).toUtf8().constData(), value);
    };
    store(QStringLiteral("Geometry"), saveGeometry());
    store(QStringLiteral("ImageView"), m_imageView);
    store(QStringLiteral("ImageSize"), imageListWidget->iconSize().height());
    store(QStringLiteral("InitPath"), m_currentDir.absolutePath());
}

// The part that touches the disk: it runs when the folder or the required space changes, and not
// while a name is typed.
void FileDialog::onUpdateOkButton()
{
    const bool exists = m_currentDir.exists();
    // Remembered for updateOkEnabled, which can then follow each key press without asking a
    // possibly slow medium.
    m_currentDirExists = exists;
    if (m_mode != Open && exists) {
        const DiskFacts facts =
            m_seams.diskFacts ? m_seams.diskFacts(m_currentDir.absolutePath())
                              : FileDialogSeams::system().diskFacts(m_currentDir.absolutePath());
        diskReadOnlyWarningWidget->setVisible(!facts.writable);
        diskReadyWarningWidget->setVisible(!facts.ready);
        // Free space equal to the required space is enough. With 100 bytes needed and 60 free the
        // text names 40 missing and 100 in all.
        const bool tooSmall = facts.bytesAvailable < m_requiredSpace;
        if (tooSmall) {
            // Starts from the saved text with its placeholders; the label may still show the
            // numbers of an earlier check.
            diskSpaceWaningTextLabel->setText(
                diskSpaceWaningTextLabel->property(untranslatedTextProperty)
                    .toString()
                    .arg(formatSize(m_requiredSpace - facts.bytesAvailable),
                         formatSize(m_requiredSpace)));
        }
        diskSpaceWarningWidget->setVisible(tooSmall);
    } else {
        diskSpaceWarningWidget->hide();
        diskReadyWarningWidget->hide();
        diskReadOnlyWarningWidget->hide();
    }
    updateOkEnabled();
}

// Decides from widget texts and remembered facts alone. OK needs an existing folder, a filled
// address line, no warning and, except in SelectFolder mode, a name.
void FileDialog::updateOkEnabled()
{
    const bool exists = m_currentDirExists;
    // Hidden is asked rather than visible, which also holds before the dialog is shown.
    const bool warning = !diskSpaceWarningWidget->isHidden() ||
                         !diskReadyWarningWidget->isHidden() ||
                         !diskReadOnlyWarningWidget->isHidden();
    okPushButton->setEnabled(!warning && exists && !addressLineEdit->text().isEmpty() &&
                             (!filenameLineEdit->text().isEmpty() || m_mode == SelectFolder));
}

void FileDialog::setTouchable(bool touchable, bool force)
{
    // Filled on the first call, when setupLayout has created the widgets. A control added to the
    // dialog has to be listed here to get the touch size.
    if (m_touchControls.isEmpty()) {
        m_touchControls = {backButton,      nextButton,      okPushButton,       cancelPushButton,
                           refreshButton,   newFolderButton, filenameLineEdit,   filetypeComboBox,
                           addressLineEdit, homeButton,      displayOptionButton};
    }
    if (touchable == m_touchable && !force)
        return;
    m_touchable = touchable;
    if (touchable) {
        filesTableWidget->verticalHeader()->setDefaultSectionSize(m_touchSize.height());
        dirTreeWidget->header()->setDefaultSectionSize(m_touchSize.height());
    } else {
        filesTableWidget->verticalHeader()->resetDefaultSectionSize();
        dirTreeWidget->header()->resetDefaultSectionSize();
    }
    // Applies in both modes; only the section sizes above go back to their defaults.
    for (QWidget* control : qAsConst(m_touchControls))
        control->setMinimumSize(m_touchSize);
    repaint();
    emit changedTouchable(touchable);
}

// An address that was typed but not confirmed with Enter is dropped when the line loses the focus.
// The event is passed on, so the line edit still handles it.
bool FileDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == addressLineEdit && event->type() == QEvent::FocusOut)
        addressLineEdit->setText(nativePath(m_currentDir));
    return QDialog::eventFilter(watched, event);
}

void FileDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // A theme switch: the tree is rebuilt so that its icons take the new text colour. The tree
    // takes the new palette after the dialog, so the colour is looked at once it has.
    if (event->type() == QEvent::PaletteChange && m_constructed) {
        QTimer::singleShot(0, this, [this]() {
            // Not each palette change alters the text colour; without one the tree keeps its open
            // branches.
            if (iconColor() == m_lastIconColor)
                return;
            m_lastIconColor = iconColor();
            dirTreeWidget->clear();
            // startFileInfoCheckRoutine returns at once while a run is marked as running. Answers
            // of the abandoned run are told apart by its older run id.
            m_placeCheckRunning = false;
            m_checkTimeout.stop();
            startFileInfoCheckRoutine();
            setDirectory(storedInitialPath());
        });
    }
}

// Places

void FileDialog::startFileInfoCheckRoutine()
{
    if (m_placeCheckRunning)
        return;
    m_placeCheckRunning = true;
    // Captured by the answer handlers to tell the answers of this run from late ones.
    const quint64 run = ++m_runId;
    m_availablePlaces.clear();
    m_unavailablePlaces.clear();
    // Kept in a member, because the timeout has to look up the paths of the positions that did not
    // answer.
    m_runPaths = m_seams.placeList ? m_seams.placeList() : QStringList();
    m_runSize = uint(m_runPaths.size());
    for (uint position = 0; position < m_runSize; ++position) {
        const QString path = m_runPaths.at(int(position));
        const QString absolute = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
        // An earlier check of this path still hangs: it stays unavailable without a second
        // thread stuck on the same mount.
        if (m_pendingPaths.contains(absolute)) {
            m_unavailablePlaces.insert(position, QFileInfo(absolute));
            continue;
        }
        AbstractFileInfoWorker* worker =
            m_seams.createWorker ? m_seams.createWorker(absolute) : nullptr;
        auto checker = std::make_shared<FileInfoChecker>(absolute, position, worker);
        FileInfoChecker* raw = checker.get();
        m_pendingPaths.insert(absolute);
        connect(
            raw, &FileInfoChecker::finished, this,
            [this, run, raw](const QString& answeredPath, uint answeredPosition, bool available) {
                // Done for late answers as well, so the next run checks this path again.
                m_pendingPaths.remove(answeredPath);
                // The position in an answer of an earlier run belongs to that run's list and must
                // not be counted in this one.
                const bool current = run == m_runId && m_placeCheckRunning;
                for (int i = 0; i < m_checkers.size(); ++i) {
                    if (m_checkers.at(i).get() == raw) {
                        // Released after this call: the checker is still emitting.
                        std::shared_ptr<FileInfoChecker> done = m_checkers.takeAt(i);
                        QTimer::singleShot(0, this, [done]() {});
                        break;
                    }
                }
                if (current)
                    onFileInfoCheckFinished(answeredPath, answeredPosition, available);
            });
        m_checkers.append(checker);
        // Started only after it is connected and listed, so that its answer finds the handler and
        // its entry in m_checkers.
        emit raw->start();
    }
    // With no places, or with all of them still hanging from earlier runs, no answer would come to
    // end the run.
    if (uint(m_availablePlaces.size() + m_unavailablePlaces.size()) >= m_runSize) {
        finishCheckRun();
        return;
    }
    m_checkTimeout.start(checkTimeoutMs);
}

// Called for each answer of the current run and once by the timer when answers are missing.
void FileDialog::onFileInfoCheckFinished(const QString& path, uint position, bool available,
                                         bool timeout)
{
    if (!m_placeCheckRunning)
        return;
    if (!timeout) {
        if (available)
            m_availablePlaces.insert(position, QFileInfo(path));
        else
            m_unavailablePlaces.insert(position, QFileInfo(path));
        // Each position is counted in one of the two maps, so their sizes add up to the number of
        // answers so far.
        if (uint(m_availablePlaces.size() + m_unavailablePlaces.size()) < m_runSize)
            return;
        m_checkTimeout.stop();
    } else {
        // Places that have not answered count as unavailable: if only 0 and 2 of three places
        // replied, position 1 is added here.
        for (uint i = 0; i < m_runSize; ++i) {
            if (!m_availablePlaces.contains(i) && !m_unavailablePlaces.contains(i))
                m_unavailablePlaces.insert(i, QFileInfo(m_runPaths.at(int(i))));
        }
    }
    finishCheckRun();
}

void FileDialog::finishCheckRun()
{
    // Read before buildFileTree, which sets the flag.
    const bool builtBefore = m_treeBuiltOnce;
    // Answers of this run that come later are ignored from here on.
    m_placeCheckRunning = false;
    m_checkTimeout.stop();
    buildFileTree();
    if (!builtBefore)
        initializeFileTree();
}

// Runs once, after the first tree: that is the earliest moment at which the stored folder can be
// entered. Without any place there is no current item and nothing happens.
void FileDialog::initializeFileTree()
{
    const QString initial = storedInitialPath();
    QTreeWidgetItem* current = dirTreeWidget->currentItem();
    if (current && current->data(0, storedPathRole).toString() != initial) {
        setDirectory(initial);
        // Returns at once if setDirectory has already arrived there.
        if (!initial.isEmpty())
            onChangeDirectory(initial);
    }
}

// Brings the top level in line with the last run. Places that are still available keep their
// items, and with them their open branches and the selection; only new ones are added and missing
// ones removed.
void FileDialog::buildFileTree()
{
    // Sorted by position, so that new places are added in the order of the place list.
    QList<uint> positions = m_availablePlaces.keys() + m_unavailablePlaces.keys();
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());

    // Starts with the paths of all present places; those found available are taken out below, and
    // the items of the rest are deleted.
    QStringList stale;
    for (int i = 0; i < dirTreeWidget->topLevelItemCount(); ++i)
        stale.append(dirTreeWidget->topLevelItem(i)->data(0, storedPathRole).toString());

    const QColor color = iconColor();
    const QString stickPrefix = QStringLiteral("/media/usbdisk");
    for (uint position : qAsConst(positions)) {
        if (m_availablePlaces.contains(position)) {
            const QString path = m_availablePlaces.value(position).absoluteFilePath();
            if (stale.contains(path)) {
                stale.removeAll(path);
                continue;
            }
            QString name;
            if (path.startsWith(stickPrefix)) {
                name = placeDisplayName(path, false, QString(), QString());
            } else {
                const bool root = QDir(path).isRoot();
                QString device;
                QString label;
                // The storage is queried only for a root, whose path alone does not give a telling
                // name.
                if (root) {
                    const QStorageInfo storage(path);
                    device = QString::fromLocal8Bit(storage.device());
                    label = storage.name();
                }
                name = placeDisplayName(path, root, device, label);
            }
            auto* item = new QTreeWidgetItem(dirTreeWidget);
            item->setIcon(0, fileIcon(QFileInfo(path), color));
            item->setText(0, name);
            item->setData(0, storedPathRole, path);
        } else if (onWindows) {
            // Elsewhere a missing stick is simply not offered.
            auto* item = new QTreeWidgetItem(dirTreeWidget);
            item->setFlags(Qt::ItemNeverHasChildren);
            item->setFirstColumnSpanned(true);
        }
    }
    // Backwards, because taking an item out shifts the indexes behind it. takeTopLevelItem hands
    // the item over, so it is deleted here.
    for (int i = dirTreeWidget->topLevelItemCount() - 1; i >= 0; --i) {
        if (stale.contains(dirTreeWidget->topLevelItem(i)->data(0, storedPathRole).toString()))
            delete dirTreeWidget->takeTopLevelItem(i);
    }

    // With nothing selected, as after the first run, the first place that has a path is opened.
    if (dirTreeWidget->selectedItems().isEmpty() && dirTreeWidget->topLevelItemCount() > 0) {
        const QString first = dirTreeWidget->topLevelItem(0)->data(0, storedPathRole).toString();
        if (!first.isEmpty())
            onChangeDirectory(first);
    }
    // The timer fires once and is armed at the end of each run, so runs do not overlap however
    // long one takes.
    if (!onWindows)
        m_rerunTimer.start(recheckDelayMs);
    if (!m_treeBuiltOnce) {
        m_treeBuiltOnce = true;
        onUpdateOkButton();
    }
}

// Creates items that belong to the caller until they are added to the tree. Both forms of stored
// path work with onChangeDirectory, which compares folders and not texts.
QList<QTreeWidgetItem*> FileDialog::subdirectoryItems(const QString& path, bool withSymLinks,
                                                      bool trailingSeparator) const
{
    QDir::Filters filters = QDir::Dirs | QDir::NoDotAndDotDot;
    if (!withSymLinks)
        filters |= QDir::NoSymLinks;
    const QFileInfoList entries = QDir(path).entryInfoList(filters, QDir::Name);
    const QColor color = iconColor();
    QList<QTreeWidgetItem*> items;
    for (const QFileInfo& entry : entries) {
        // The base name ends before the first dot, so it is empty for names such as ".config";
        // these are left out.
        if (entry.baseName().isEmpty())
            continue;
        auto* item = new QTreeWidgetItem;
        item->setIcon(0, fileIcon(entry, color));
        item->setText(0, entry.fileName());
        item->setData(0, storedPathRole,
                      trailingSeparator ? entry.absoluteFilePath() + QDir::separator()
                                        : entry.absoluteFilePath());
        items.append(item);
    }
    return items;
}

// Loads one level when an item becomes current and has no children yet. Children already loaded
// are kept, so changes on the disk show only after updateDirs.
void FileDialog::onDirTreeWidgetItemChanged(QTreeWidgetItem* item)
{
    if (!item || item->childCount() > 0)
        return;
    const QString path = item->data(0, storedPathRole).toString();
    if (path.isEmpty())
        return;
    item->addChildren(subdirectoryItems(path, false, true));
}

// Deletes the children of the current item and reads them anew. Pointers to items below it are
// invalid afterwards, and open branches there are closed.
void FileDialog::updateDirs()
{
    QTreeWidgetItem* current = dirTreeWidget->currentItem();
    if (!current)
        return;
    qDeleteAll(current->takeChildren());
    const QString path = current->data(0, storedPathRole).toString();
    if (!path.isEmpty())
        current->addChildren(subdirectoryItems(path, true, false));
}

// Searches level by level, so of several matches the one nearest to the top is returned. Only
// folders loaded so far can be found; null means none matched.
QTreeWidgetItem*
FileDialog::findTreeItemByPath(const std::function<bool(const QString&)>& match) const
{
    QQueue<QTreeWidgetItem*> queue;
    for (int i = 0; i < dirTreeWidget->topLevelItemCount(); ++i)
        queue.enqueue(dirTreeWidget->topLevelItem(i));
    while (!queue.isEmpty()) {
        QTreeWidgetItem* item = queue.dequeue();
        if (match(item->data(0, storedPathRole).toString()))
            return item;
        for (int i = 0; i < item->childCount(); ++i)
            queue.enqueue(item->child(i));
    }
    return nullptr;
}

// Works on the path and the given flags without asking the disk. The first match wins, so the
// special folders are tested before the root and the plain folder.
QString FileDialog::fileIconPath(const QString& absolutePath, bool isDir, bool isFile, bool isRoot)
{
    if (isDir) {
        const QString base = QFileInfo(absolutePath).baseName().toLower();
        if (absolutePath == QDir::homePath())
            return QStringLiteral(":/icons/default/misc/home.png");
        // Tests only the beginning of the path, so folders inside a stick get the stick's icon
        // too.
        if (absolutePath.startsWith(QLatin1String("/media/usbdisk"), Qt::CaseSensitive))
            return QStringLiteral(":/icons/default/misc/usb_on.png");
        if (base == QLatin1String("downloads"))
            return QStringLiteral(":/icons/default/misc/downloads.png");
        if (base == QLatin1String("desktop"))
            return QStringLiteral(":/icons/default/misc/monitor.png");
        if (isRoot)
            return QStringLiteral(":/icons/default/misc/hdd.png");
        return QStringLiteral(":/icons/default/misc/folder.png");
    }
    if (isFile) {
        if (QFileInfo(absolutePath).suffix().toLower() == QLatin1String("pdf"))
            return QStringLiteral(":/icons/default/misc/pdf.png");
        return QStringLiteral(":/icons/default/misc/file.png");
    }
    // Neither folder nor file, for example an entry that has vanished in the meantime.
    return QStringLiteral(":/icons/default/misc/help.png");
}

QIcon FileDialog::fileIcon(const QFileInfo& info, const QColor& color)
{
    const bool isDir = info.isDir();
    // The later questions are asked only where their answer can matter, which saves disk access
    // for each entry.
    const QString path = fileIconPath(info.absoluteFilePath(), isDir, !isDir && info.isFile(),
                                      isDir && info.isRoot());
    // Filling a folder of thousands of entries loads and recolours each icon once.
    return resourceIcon(path, color);
}

// File views

QString FileDialog::formatSize(qint64 bytes)
{
    return UnitConverter::byteSizeText(bytes);
}

// Fills both views from the current folder. A given folder is entered first, and an empty one
// means reading the current folder again. The file selection is dropped, as its row disappears.
void FileDialog::updateFiles(const QString& dir)
{
    m_selectedFiles.clear();
    imageListWidget->clear();
    // Emptied with the list, since both hold pointers to the items just deleted.
    m_imageItems.clear();
    m_pendingIcons.clear();
    if (!dir.isEmpty())
        onChangeDirectory(dir);
    // Without any place there is nothing to browse, and the files of whatever folder is current
    // must not be shown.
    if (dirTreeWidget->topLevelItemCount() == 0) {
        filesNotFoundLabel->show();
        dirTreeWidget->hide();
        return;
    }
    filesNotFoundLabel->hide();
    dirTreeWidget->show();

    QDir::Filters filters = m_mode == SelectFolder ? QDir::Dirs : (QDir::Dirs | QDir::Files);
    // AllDirs exempts folders from the name patterns: with "*.pdf" chosen the subfolders can still
    // be entered.
    filters |= QDir::AllDirs | QDir::NoSymLinks | QDir::NoDotAndDotDot;
    const QFileInfoList entries =
        QDir(m_currentDir.absolutePath())
            .entryInfoList(currentPatterns(), filters, QDir::DirsFirst | QDir::Name);

    // Scaled once and kept; the entries share it until their previews arrive.
    if (m_placeholder.isNull()) {
        m_placeholder = QIcon(
            QPixmap(QStringLiteral("://images/Placeholder.png"))
                .scaled(previewEdge, previewEdge, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    }
    const QIcon placeholderIcon = m_placeholder;

    filesTableWidget->setRowCount(0);
    filesNotFoundLabel->setVisible(entries.isEmpty());
    // Filling the table emits itemChanged, which must not be taken for renames.
    m_refilling = true;
    // Sorted once at the end: sorting while rows are added would move half-filled rows.
    filesTableWidget->setSortingEnabled(false);
    filesTableWidget->setUpdatesEnabled(false);
    const QColor color = iconColor();
    const QLocale locale;
    int row = 0;
    // Room for all entries is made at once; the loop may use fewer rows, and the rest is cut off
    // after it.
    filesTableWidget->setRowCount(entries.size());
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (name.startsWith(QLatin1Char('.')))
            continue;
        const QString absolute = entry.absoluteFilePath();

        auto* listItem = new QListWidgetItem(placeholderIcon, name);
        listItem->setData(storedPathRole, absolute);
        listItem->setData(storedNameRole, name);
        listItem->setFlags(listItem->flags() | Qt::ItemIsEditable);
        imageListWidget->addItem(listItem);
        // The first item of a name stays registered; updateImage finds the item for a preview
        // through this map.
        if (!m_imageItems.contains(name))
            m_imageItems.insert(name, listItem);

        auto* nameItem = new QTableWidgetItem(fileIcon(entry, color), name);
        nameItem->setData(storedPathRole, absolute);
        nameItem->setData(storedNameRole, name);
        // All patterns are tried, so of several matches the last icon and the last text that is
        // not empty win. The name cannot be edited then, as the text shown need not be the name on
        // disk.
        for (const SpecialEntry& special : qAsConst(m_specialEntries)) {
            if (!special.pattern.match(name).hasMatch())
                continue;
            nameItem->setIcon(special.icon);
            nameItem->setFlags(nameItem->flags() & ~Qt::ItemIsEditable);
            if (!special.text.isEmpty())
                nameItem->setText(special.text);
        }
        auto* sizeItem =
            new QTableWidgetItem(entry.isFile() ? formatSize(entry.size()) : QString());
        sizeItem->setFlags(sizeItem->flags() & ~Qt::ItemIsEditable);
        sizeItem->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        const QDateTime modified = entry.lastModified();
        // The text follows the locale, while the time itself is used for sorting.
        auto* timeItem =
            new DateTimeTableWidgetItem(locale.toString(modified, QLocale::ShortFormat), modified);
        timeItem->setFlags(timeItem->flags() & ~Qt::ItemIsEditable);
        timeItem->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        filesTableWidget->setItem(row, 0, nameItem);
        filesTableWidget->setItem(row, 1, sizeItem);
        filesTableWidget->setItem(row, 2, timeItem);
        ++row;
    }
    // Names with a leading dot took no row: of five entries with one such name, four rows remain.
    filesTableWidget->setRowCount(row);
    // Sorts at once if the operator has picked a column; otherwise the order of the listing stays.
    filesTableWidget->setSortingEnabled(true);
    filesTableWidget->setUpdatesEnabled(true);
    m_refilling = false;

    // Sent last, when the items exist. Results for entries without an item are dropped in
    // updateImage.
    emit loadPreviews(entries, color, QSize(previewEdge, previewEdge));
}

// Switches visibility only; both views are always filled, so no new listing is needed.
void FileDialog::setImageView(bool on)
{
    m_imageView = on;
    displayOptionButton->setIcon(QStringLiteral("://icons/default/misc/%1.png")
                                     .arg(on ? QStringLiteral("grid") : QStringLiteral("list")));
    filesTableWidget->setVisible(!on);
    scrollArea->setVisible(on);
    imageSizeWidget->setVisible(on);
}

void FileDialog::onToggleView()
{
    setImageView(!m_imageView);
}

// Called with a stored size and by the slider. A size below 1 means none was stored: 0 becomes 82,
// and 600 is limited to 512.
void FileDialog::onImageSizeChanged(int size)
{
    int value = size < 1 ? defaultImageSize : size;
    value = qBound(imageSizeSlider->minimum(), value, imageSizeSlider->maximum());
    if (value != imageSizeSlider->value()) {
        // Emits valueChanged, which calls this method again with the same number; that second call
        // finds the slider in place and sets the icons. If the slider already stands there, no
        // signal would come, so the size is set directly.
        imageSizeSlider->setValue(value);
        return;
    }
    imageListWidget->setIconSize(QSize(value, value));
}

// Carries out renames for both views, as the image list passes its edits on to the table.
void FileDialog::onFilesTableItemChanged(QTableWidgetItem* item)
{
    if (m_refilling || !item)
        return;
    const QString newName = item->text();
    const QString oldName = item->data(storedNameRole).toString();
    // Size and time cells have no stored name, and a new icon leaves the name as it was; neither
    // is a rename.
    if (newName == oldName || oldName.isEmpty())
        return;

    // The texts set below would call the handlers of both views again.
    const QSignalBlocker tableBlocker(filesTableWidget);
    const QSignalBlocker listBlocker(imageListWidget);
    QListWidgetItem* listItem = nullptr;
    for (int i = 0; i < imageListWidget->count(); ++i) {
        // Matched by the stored name, because the list item may already show the new text.
        if (imageListWidget->item(i)->data(storedNameRole).toString() == oldName) {
            listItem = imageListWidget->item(i);
            break;
        }
    }
    // A name that would leave the folder or replace another entry is refused like a rename
    // the file system refuses.
    const QString target = m_currentDir.absoluteFilePath(newName);
    // The existing target is tested first, so a rename does not replace it; isSymLink adds links
    // whose target is missing. The disk is changed only if all tests pass.
    const bool renamed = isAcceptableEntryName(m_currentDir, newName) &&
                         !QFileInfo::exists(target) && !QFileInfo(target).isSymLink() &&
                         m_currentDir.rename(oldName, newName);
    if (!renamed) {
        // Both views go back to the name that the disk still has.
        item->setText(oldName);
        if (listItem)
            listItem->setText(oldName);
        return;
    }
    item->setData(storedPathRole, target);
    item->setText(newName);
    item->setData(storedNameRole, newName);
    filesTableWidget->setCurrentItem(item);
    if (listItem) {
        listItem->setData(storedPathRole, target);
        listItem->setText(newName);
        listItem->setData(storedNameRole, newName);
        imageListWidget->setCurrentItem(listItem);
        // Registered under the new name; a preview still on its way under the old name finds no
        // item and is dropped.
        m_imageItems.remove(oldName);
        m_imageItems.insert(newName, listItem);
    }
    if (QTreeWidgetItem* current = dirTreeWidget->currentItem()) {
        if (QTreeWidgetItem* parent = current->parent()) {
            dirTreeWidget->setCurrentItem(parent);
            // Deletes the children of parent, current among them, so current must not be used
            // after this call.
            updateDirs();
        }
    }
}

// Hands an edit in the image list over to the table, so there is one place that renames on disk.
void FileDialog::onImageViewItemChanged(QListWidgetItem* item)
{
    if (m_refilling || !item)
        return;
    const QString newName = item->text();
    const QString oldName = item->data(storedNameRole).toString();
    if (newName == oldName)
        return;
    // The table holds the rename path; its item of the same stored name takes the new text.
    for (int row = 0; row < filesTableWidget->rowCount(); ++row) {
        QTableWidgetItem* tableItem = filesTableWidget->item(row, 0);
        if (tableItem && tableItem->data(storedNameRole).toString() == oldName &&
            (tableItem->flags() & Qt::ItemIsEditable)) {
            // Runs onFilesTableItemChanged before it returns, which renames or restores both
            // items.
            tableItem->setText(newName);
            return;
        }
    }
    // No editable row has this name, as with special entries, so the text goes back.
    const QSignalBlocker blocker(imageListWidget);
    item->setText(oldName);
}

// Opens the name editor in the visible view and moves the tree to the entry. The rename itself
// follows when the editor closes, through the change handlers.
void FileDialog::onStartRename(const QFileInfo& info)
{
    const QString name = info.fileName();
    // Special entries cannot be edited in the table, so no editor is opened for them in either
    // view.
    for (const SpecialEntry& special : qAsConst(m_specialEntries)) {
        if (special.pattern.match(name).hasMatch())
            return;
    }
    if (m_imageView) {
        const QList<QListWidgetItem*> items = imageListWidget->findItems(name, Qt::MatchExactly);
        if (!items.isEmpty()) {
            imageListWidget->scrollToItem(items.first());
            imageListWidget->editItem(items.first());
        }
    } else {
        const QList<QTableWidgetItem*> items = filesTableWidget->findItems(name, Qt::MatchExactly);
        if (!items.isEmpty()) {
            filesTableWidget->scrollToItem(items.first());
            filesTableWidget->editItem(items.first());
        }
    }
    // Loads the level again, so a folder made just before has a tree item to be found below.
    updateDirs();
    const QString absolute = info.absoluteFilePath();
    if (QTreeWidgetItem* item =
            findTreeItemByPath([&absolute](const QString& path) { return path == absolute; })) {
        dirTreeWidget->scrollToItem(item);
        dirTreeWidget->setCurrentItem(item);
    }
}

// Creates a folder in the current one and lets the operator name it at once.
void FileDialog::onCreateNewFolder()
{
    if (dirTreeWidget->topLevelItemCount() == 0)
        return;
    const QString base = newFolderButton->text();
    // Takes the first free name: "New Folder", then "New Folder 1", "New Folder 2" and so on, in
    // the language of the button.
    QString name = base;
    for (int n = 1; m_currentDir.exists(name); ++n)
        name = base + QLatin1Char(' ') + QString::number(n);
    const QString folder = m_currentDir.absolutePath();
    // Moves the tree to the current folder, as updateDirs below reloads the current item. The
    // beginning is compared because stored paths may end with a separator.
    if (QTreeWidgetItem* item = findTreeItemByPath(
            [&folder](const QString& path) { return path.startsWith(folder); })) {
        dirTreeWidget->scrollToItem(item);
        dirTreeWidget->setCurrentItem(item);
    }
    // If the folder cannot be made, the views stay as they are.
    if (!m_currentDir.mkdir(name))
        return;
    // The new folder needs its row before onStartRename can open an editor on it.
    updateFiles();
    updateDirs();
    onStartRename(QFileInfo(m_currentDir.absoluteFilePath(name)));
}

void FileDialog::syncViews()
{
    if (sender() == filesTableWidget) {
        QTableWidgetItem* current = filesTableWidget->currentItem();
        if (!current) {
            imageListWidget->clearSelection();
            return;
        }
        const QList<QListWidgetItem*> items =
            imageListWidget->findItems(current->text(), Qt::MatchExactly);
        if (!items.isEmpty())
            imageListWidget->setCurrentItem(items.first());
    } else if (sender() == imageListWidget) {
        QListWidgetItem* current = imageListWidget->currentItem();
        if (!current) {
            filesTableWidget->clearSelection();
            return;
        }
        const QList<QTableWidgetItem*> items =
            filesTableWidget->findItems(current->text(), Qt::MatchExactly);
        if (!items.isEmpty())
            filesTableWidget->setCurrentItem(items.first());
    }
}

// Receives one preview from the preview thread. Results may come long after they were requested,
// so the folder and the item are checked before anything is set.
void FileDialog::updateImage(const QFileInfo& info, const QImage& img)
{
    // Previews of a folder the operator has left are dropped.
    const QString folder = info.absolutePath();
    // The texts are compared first; QDir's comparison, which may ask the disk, is needed only when
    // they differ.
    if (folder != m_currentDir.absolutePath() && QDir(folder) != m_currentDir)
        return;
    QListWidgetItem* item = m_imageItems.value(info.fileName());
    if (!item)
        return;
    // Pixmaps and icons are made here, on the GUI thread, never on the preview thread.
    const QIcon icon = img.isNull() ? fileIcon(info, iconColor()) : QIcon(QPixmap::fromImage(img));
    // A changed item resets an open name editor to the stored name: the operator's typing
    // would be lost, so the icon waits until the editor has closed.
    if (imageListWidget->indexWidget(
            imageListWidget->model()->index(imageListWidget->row(item), 0))) {
        // A later preview for the same item replaces the waiting one.
        m_pendingIcons.insert(item, icon);
        return;
    }
    item->setIcon(icon);
}
