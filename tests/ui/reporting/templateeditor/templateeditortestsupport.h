#pragma once

// Shared by the template editor tests: the template folder of the test's data folder, user
// templates written into it, and the editor's list and buttons driven as the operator does.

#include "../reportingtestsupport.h"
#include "uitestsupport.h"

#include "reports/reporttemplate.h"
#include "ui/kit/baseframe.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/combobox.h"
#include "ui/kit/pushbutton.h"
#include "ui/reporting/templateeditor/templateeditorwidget.h"

#include <QApplication>
#include <QDir>
#include <QInputDialog>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

#include <functional>

namespace TemplateEditorTest {

const QString Fixtures = QStringLiteral(CORVANE_SOURCE_DIR "/tests/reports/fixtures/templates");

inline QDir templateFolder()
{
    QDir().mkpath(ReportTemplate::templateDirectory());
    return QDir(ReportTemplate::templateDirectory());
}

inline void clearTemplateFolder()
{
    QDir folder = templateFolder();
    for (const QString& name : folder.entryList(QDir::Files))
        folder.remove(name);
}

// A writable user template of the given name and type in the template folder, under the given
// file name, after the set-up had its say.
inline bool writeTemplate(const QString& fileName, const QString& name, int type = 0,
                          const std::function<void(ReportTemplate&)>& setUp = {})
{
    QScopedPointer<ReportTemplate> made(type == 1 ? ReportTemplate::createCsvTemplate()
                                                  : ReportTemplate::createDefaultTemplate());
    made->setTemplateName(name);
    made->setValue(ReportTemplate::KeyFlags, 15);
    made->setValue(ReportTemplate::KeyTemplateType, type);
    if (setUp)
        setUp(*made);
    QFile file(templateFolder().filePath(fileName));
    return file.open(QIODevice::WriteOnly) &&
           file.write(QJsonDocument(made->jsonObject()).toJson()) > 0;
}

inline QJsonObject storedObject(const QString& fileName)
{
    QFile file(templateFolder().filePath(fileName));
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                          : QJsonObject();
}

inline QStringList entries(const TemplateEditorWidget* editor)
{
    QStringList names;
    for (int i = 0; i < editor->templatesComboBox()->count(); ++i)
        names << editor->templatesComboBox()->itemText(i);
    return names;
}

template <typename T> T* child(const QObject* parent, const char* name)
{
    return parent->findChild<T*>(QLatin1String(name));
}

inline void choose(TemplateEditorWidget* editor, const QString& name)
{
    ComboBox* box = editor->templatesComboBox();
    box->setCurrentIndex(box->findText(name));
    // The pages it shows take their places before anything is clicked on them.
    QCoreApplication::processEvents();
}

inline QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The stored templates by name, with their files.
inline QMap<QString, QString> storedTemplates()
{
    QMap<QString, QString> stored;
    QDir folder = templateFolder();
    for (const QString& name : folder.entryList(QDir::Files)) {
        const ReportTemplate read(folder.filePath(name));
        stored.insert(read.templateName(), folder.filePath(name));
    }
    return stored;
}

// Answers the next text input dialog by typing the name over its text and pressing Return.
inline void answerNextInput(QObject* owner, const QString& name)
{
    auto* timer = new QTimer(owner);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, name] {
        auto* input = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        auto* line = input ? input->findChild<QLineEdit*>() : nullptr;
        if (!line)
            return;
        timer->stop();
        line->selectAll();
        if (!name.isEmpty())
            QTest::keyClicks(line, name);
        QTest::keyClick(line, Qt::Key_Return);
    });
    timer->start();
}

// Types into the editor's address so that the shown template is marked as changed.
inline void editAddress(TemplateEditorWidget* editor, const QString& text)
{
    auto* address = child<QPlainTextEdit>(editor, "textAddress");
    address->setFocus();
    address->moveCursor(QTextCursor::End);
    QTest::keyClicks(address, text);
}

inline bool isMarked(const TemplateEditorWidget* editor)
{
    return !editor->templatesComboBox()
                ->itemIcon(editor->templatesComboBox()->currentIndex())
                .isNull();
}

// Clicks the check box on its box, where a tap toggles it however wide the box is laid out.
inline void clickBox(CheckBox* box)
{
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, box->indicatorRect().center());
}

inline void clickSave(TemplateEditorWidget* editor)
{
    QTest::mouseClick(child<PushButton>(editor, "saveTemplateButton"), Qt::LeftButton);
}

// Imports the fixture through the import button and the file dialog.
inline void importFixture(TemplateEditorWidget* editor, const QString& folder,
                          const QString& fixture)
{
    actOnNextFileDialog(
        folder, [fixture](FileDialog& dialog) { clickTableRow(dialog, fixture, true); },
        [fixture](FileDialog& dialog) { return tableRowOf(dialog, fixture) >= 0; });
    QTest::mouseClick(child<PushButton>(editor, "importTemplateButton"), Qt::LeftButton);
}

// Whether the page shows its check mark: the mark's corner of the page's picture holds it in the
// highlight colour.
inline bool showsCheckmark(QWidget* page)
{
    auto* frame = qobject_cast<BaseFrame*>(page);
    if (!frame)
        return false;
    const QImage picture = frame->grab(frame->ownIconRect()).toImage();

    return countPixels(picture, frame->palette().color(QPalette::Highlight), 40) >= 20;
}

} // namespace TemplateEditorTest
