// Display operations of the configuration: remembered screen state, program paths, style
// sheets, phase colours, names and symbols, units and rating icons.

#include "core/globalconfiguration.h"

#include "plots/plotsymbol.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPainter>
#include <QPixmapCache>

#include <cmath>

#include <qxtlogger.h>

namespace {

const QString tag = QStringLiteral("[GlobalConfiguration]:");

constexpr double feetPerMeter = 3.2808399;

// Reads a style sheet resource as Latin-1 up to the first zero byte; false when it can't be read.
bool readStyleSheet(const QString& resource, QString& text)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = file.readAll();
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    text = QString::fromLatin1(bytes);
    return true;
}

QColor builtInPhaseColor(int phase, GlobalConfiguration::Stylesheets style)
{
    switch (style) {
    case GlobalConfiguration::DarkStyle:
        switch (phase) {
        case 0:
            return QColor(18, 123, 246);
        case 1:
            return QColor(255, 73, 96);
        case 2:
            return QColor(255, 165, 0);
        case 4:
        case 5:
            return QColor(23, 228, 142);
        default:
            return QColor(243, 243, 243);
        }
    case GlobalConfiguration::LightStyle:
        switch (phase) {
        case 0:
            return QColor(18, 123, 246);
        case 1:
            return QColor(255, 73, 96);
        case 2:
            return QColor(255, 165, 0);
        case 4:
        case 5:
            return QColor(32, 201, 156);
        default:
            return QColor(90, 97, 103);
        }
    default:
        switch (phase) {
        case 0:
            return QColor(0, 0, 255);
        case 1:
            return QColor(255, 0, 0);
        case 2:
            return QColor(255, 165, 0);
        case 4:
        case 5:
            return QColor(0, 165, 165);
        default:
            return QColor(0, 0, 0);
        }
    }
}

QStringList iconList(int set, bool colorBlind)
{
    switch (set) {
    case 0:
        if (colorBlind)
            return {QStringLiteral("://icons/100x100/question-100.png"),
                    QStringLiteral("://icons/100x100/happy-100.png"),
                    QStringLiteral("://icons/100x100/neutral-colorblind-100.png"),
                    QStringLiteral("://icons/100x100/sad-colorblind-100.png")};
        return {QStringLiteral("://icons/100x100/question-100.png"),
                QStringLiteral("://icons/100x100/happy-100.png"),
                QStringLiteral("://icons/100x100/neutral-100.png"),
                QStringLiteral("://icons/100x100/sad-100.png")};
    case 1:
        return {QStringLiteral("://icons/default/hands/thumbs_down.png"),
                QStringLiteral("://icons/default/hands/thumbs_up.png"),
                QStringLiteral("://icons/default/hands/so_so.png.png"),
                QStringLiteral("://icons/default/hands/thumbs_down.png")};
    case 2:
        if (colorBlind)
            return {QStringLiteral("://icons/100x100/traffic-light-none-100.png"),
                    QStringLiteral("://icons/100x100/traffic-light-green-100.png"),
                    QStringLiteral("://icons/100x100/traffic-light-cyan-100.png"),
                    QStringLiteral("://icons/100x100/traffic-light-blue-100.png"),
                    QStringLiteral("://icons/100x100/circle-gray-100.png")};
        return {QStringLiteral("://icons/100x100/traffic-light-none-100.png"),
                QStringLiteral("://icons/100x100/traffic-light-green-100.png"),
                QStringLiteral("://icons/100x100/traffic-light-yellow-100.png"),
                QStringLiteral("://icons/100x100/traffic-light-red-100.png")};
    case 3:
        if (colorBlind)
            return {QStringLiteral("://icons/100x100/circle-gray-100.png"),
                    QStringLiteral("://icons/100x100/circle-green-100.png"),
                    QStringLiteral("://icons/100x100/circle-cyan-100.png"),
                    QStringLiteral("://icons/100x100/circle-blue-100.png")};
        return {QStringLiteral("://icons/100x100/circle-gray-100.png"),
                QStringLiteral("://icons/100x100/circle-green-100.png"),
                QStringLiteral("://icons/100x100/circle-yellow-100.png"),
                QStringLiteral("://icons/100x100/circle-red-100.png")};
    case 4:
        return {QStringLiteral("://icons/100x100/rhombus-100-white.png"),
                QStringLiteral("://icons/100x100/rhombus-100-green.png"),
                QStringLiteral("://icons/100x100/rhombus-100-yellow.png"),
                QStringLiteral("://icons/100x100/rhombus-100-orange.png"),
                QStringLiteral("://icons/100x100/rhombus-100-red.png")};
    default:
        return {};
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Remembered state

QByteArray GlobalConfiguration::windowGeometry(const QString& name) const
{
    // Outside Windows the main window always starts full screen, so no geometry is restored.
    if (name.isEmpty() || !m_windows)
        return QByteArray();
    return readValue(name + QStringLiteral("/Geometry")).toByteArray();
}

void GlobalConfiguration::setWindowGeometry(const QString& name, const QByteArray& geometry)
{
    if (!name.isEmpty())
        setValue(name + QStringLiteral("/Geometry"), geometry);
}

QByteArray GlobalConfiguration::windowState(const QString& name) const
{
    if (name.isEmpty())
        return QByteArray();
    return readValue(name + QStringLiteral("/State")).toByteArray();
}

void GlobalConfiguration::setWindowState(const QString& name, const QByteArray& state)
{
    if (!name.isEmpty())
        setValue(name + QStringLiteral("/State"), state);
}

QByteArray GlobalConfiguration::splitterState(const QString& name) const
{
    if (name.isEmpty())
        return QByteArray();
    return readValue(QStringLiteral("Splitter/") + name).toByteArray();
}

void GlobalConfiguration::setSplitterState(const QString& name, const QByteArray& state)
{
    // A closing screen gives the states of all its splitters one after another: they are
    // written together, after the screen has gone, instead of one file write each.
    if (!name.isEmpty())
        setValueLater(QStringLiteral("Splitter/") + name, state);
}

QVariant GlobalConfiguration::messageBoxValue(const QString& name) const
{
    if (name.isEmpty())
        return QVariant();
    return readValue(QStringLiteral("MessageBox/") + name);
}

void GlobalConfiguration::setMessageBoxValue(const QString& name, const QVariant& value)
{
    if (!name.isEmpty())
        setValue(QStringLiteral("MessageBox/") + name, value);
}

QVariant GlobalConfiguration::defaultsValue(const QString& name) const
{
    return readValue(QStringLiteral("Defaults/") + name);
}

void GlobalConfiguration::setDefaultsValue(const QString& name, const QVariant& value)
{
    setValue(QStringLiteral("Defaults/") + name, value);
}

QString GlobalConfiguration::pathsValue(const QString& name) const
{
    return readValue(QStringLiteral("Paths/") + name).toString();
}

void GlobalConfiguration::setPathsValue(const QString& name, const QString& path)
{
    setValue(QStringLiteral("Paths/") + name, path);
}

// ---------------------------------------------------------------------------------------------
// Paths of program files

QString GlobalConfiguration::devicesConfigPath() const
{
    QString folder = m_optionsParser.dataDir();
    if (folder.isEmpty())
        folder = programFolder();
    return folder + QStringLiteral("/devices.cfg");
}

QString GlobalConfiguration::devicePluginPath()
{
    return programFolder() + QStringLiteral("/plugins/devices");
}

QString GlobalConfiguration::exchangePluginPath()
{
    return programFolder() + QStringLiteral("/plugins/dataExchange");
}

QString GlobalConfiguration::templatePath() const
{
    return QDir(dataPath()).filePath(QStringLiteral("template"));
}

QString GlobalConfiguration::reportLogoTemplatePath() const
{
    const QString suffix = QFileInfo(reportLogoFile()).suffix();
    return QDir(templatePath()).filePath(QStringLiteral("logo.%1").arg(suffix));
}

QList<QPair<QString, QString>> GlobalConfiguration::availableLanguages()
{
    QList<QPair<QString, QString>> languages;
    const QDir folder(programFolder() + QStringLiteral("/lang/"));
    const QFileInfoList files =
        folder.entryInfoList({QStringLiteral("Core.*.qm")}, QDir::Files, QDir::Unsorted);
    for (const QFileInfo& file : files) {
        const QString localeName = file.completeSuffix().section(QLatin1Char('.'), 0, 0);
        languages.append({QLocale(localeName).nativeLanguageName(), localeName});
    }
    return languages;
}

QVersionNumber GlobalConfiguration::installedVersion()
{
    // Only the Windows installer registers a version; elsewhere there is none to read.
    return QVersionNumber();
}

// ---------------------------------------------------------------------------------------------
// Style

GlobalConfiguration::Stylesheets GlobalConfiguration::resolvedStyle(Stylesheets style) const
{
    return style == CurrentStyle ? styleSheetType() : style;
}

void GlobalConfiguration::setStyleSheetType(Stylesheets style)
{
    const Stylesheets current = styleSheetType();
    if (resolvedStyle(style) == current)
        return;
    // Through the logger: the toolkit's message handler drops informational messages. The
    // numbers go as text, since the file engine keeps only text parts.
    qxtLog->info(QStringLiteral("change style from"), QString::number(int(current)),
                 QStringLiteral("to"), QString::number(int(style)));
    setValue(QStringLiteral("StyleSheet"), int(style));
    emit styleSheetChanged(style);
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        app->setStyleSheet(QString());
        app->setStyleSheet(styleSheet());
    }
}

bool GlobalConfiguration::setThemeByName(const QString& name)
{
    const QString lower = name.toLower();
    Stylesheets style;
    if (lower.contains(QLatin1String("dark")))
        style = DarkStyle;
    else if (lower.contains(QLatin1String("light")))
        style = LightStyle;
    else if (lower.contains(QLatin1String("default")))
        style = DefaultStyle;
    else
        return false;
    setStyleSheetType(style);
    return true;
}

QString GlobalConfiguration::styleSheet() const
{
    QString sheet;
    QString part;
    if (readStyleSheet(QStringLiteral(":/stylesheets/base.qss"), part))
        sheet += part;
    else
        qCritical().noquote() << tag << "Can't load base style sheet!";

    // Spin box buttons follow the height the screens give the box.
    for (int height = 30; height < 120; ++height) {
        sheet += QStringLiteral(" QDoubleSpinBox[height='%1']::up-button,    "
                                "QDoubleSpinBox[height='%1']::down-button {     "
                                "height: %2px;                          }                "
                                "                          ")
                     .arg(height)
                     .arg(height - 2);
    }

    QString theme;
    switch (styleSheetType()) {
    case LightStyle:
        theme = QStringLiteral(":/stylesheets/verrun_light.qss");
        break;
    case DarkStyle:
        theme = QStringLiteral(":/stylesheets/verrun_dark.qss");
        break;
    default:
        theme = QStringLiteral(":/stylesheets/default.qss");
        break;
    }
    if (!QFile::exists(theme))
        theme = QStringLiteral(":/stylesheets/default.qss");
    if (readStyleSheet(theme, part))
        sheet += QStringLiteral("\r\n") + part;
    else
        qCritical().noquote() << tag << "Can't load custom style sheet!";
    return sheet;
}

// ---------------------------------------------------------------------------------------------
// Colours

QColor GlobalConfiguration::colorFromVariant(const QVariant& value)
{
    if (value.userType() == QMetaType::QColor)
        return value.value<QColor>();
    if (value.canConvert<QColor>())
        return value.value<QColor>();
    return QColor();
}

QColor GlobalConfiguration::phaseColor(int phase, Stylesheets style) const
{
    const QColor fallback = builtInPhaseColor(phase, resolvedStyle(style));
    return colorFromVariant(readValue(QStringLiteral("Phases/c%1").arg(phase), fallback));
}

QColor GlobalConfiguration::defaultPhaseColor(int phase, Stylesheets style) const
{
    return builtInPhaseColor(phase, resolvedStyle(style));
}

void GlobalConfiguration::setPhaseColor(int phase, const QColor& color)
{
    setValue(QStringLiteral("Phases/c%1").arg(phase), color);
}

QColor GlobalConfiguration::phaseColorShade(int phase, Stylesheets style) const
{
    const QColor color = phaseColor(phase, style);
    return resolvedStyle(style) == DarkStyle ? color.lighter(150) : color.darker(200);
}

QColor GlobalConfiguration::voltageColor(int phase, Stylesheets style) const
{
    const QColor base = phaseColor(phase, CurrentStyle);
    const QColor fallback =
        resolvedStyle(style) == DarkStyle ? base.lighter(150) : base.darker(200);
    return colorFromVariant(readValue(QStringLiteral("VoltageColor"), fallback));
}

QColor GlobalConfiguration::complementaryPhaseColor(int phase) const
{
    const QColor color = phaseColor(phase, CurrentStyle);
    int hue = color.hsvHue();
    if (hue >= 0)
        hue = (hue + 180) % 360;
    return QColor::fromHsv(hue, color.hsvSaturation(), color.value(), 255);
}

QColor GlobalConfiguration::styleAdjustedColor(const QColor& color) const
{
    if (styleSheetType() != ColorBlindStyle)
        return color;
    int hue = color.hsvHue();
    if (hue >= 0)
        hue = (600 - hue) % 360;
    return QColor::fromHsv(hue, color.hsvSaturation(), color.value(), color.alpha());
}

QColor GlobalConfiguration::curveColor(int index) const
{
    // The toolkit's colours 7 to 18 are red, green, blue, cyan, magenta, yellow and their dark
    // variants; larger indexes go round them again.
    int number = index + 7;
    if (number >= 19)
        number = number % 12 + 7;
    const QColor color(static_cast<Qt::GlobalColor>(number));
    return styleSheetType() == DarkStyle ? color.lighter(125) : color.darker(175);
}

// ---------------------------------------------------------------------------------------------
// Phases

QString GlobalConfiguration::phaseName(int phase) const
{
    switch (phase) {
    case 4:
        return tr("PP");
    case 5:
        return tr("Sensitivity");
    case 1000:
        return tr("All Phases");
    case -1:
        return tr("Undefined Phase");
    default:
        return readValue(QStringLiteral("Phases/n%1").arg(phase), defaultPhaseName(phase))
            .toString();
    }
}

void GlobalConfiguration::setPhaseName(int phase, const QString& name)
{
    setValue(QStringLiteral("Phases/n%1").arg(phase), name);
}

QString GlobalConfiguration::defaultPhaseName(int phase)
{
    if (phase == 4)
        return tr("PP");
    return QStringLiteral("L%1").arg(phase + 1);
}

QList<int> GlobalConfiguration::phaseList(bool withPinpointing, bool withSensitivity)
{
    QList<int> phases{0, 1, 2};
    if (withPinpointing)
        phases << 4;
    if (withSensitivity)
        phases << 5;
    return phases;
}

int GlobalConfiguration::phaseCount(bool withPinpointing, bool withSensitivity)
{
    return phaseList(withPinpointing, withSensitivity).size();
}

int GlobalConfiguration::phaseSymbolStyle(int phase)
{
    switch (phase) {
    case 0:
        return QwtSymbol::DTriangle;
    case 1:
        return QwtSymbol::Rect;
    case 2:
        return QwtSymbol::Ellipse;
    case 4:
        return QwtSymbol::Diamond;
    case 5:
        return QwtSymbol::Triangle;
    default:
        return -1;
    }
}

QPixmap GlobalConfiguration::phaseSymbolPixmap(int phase, const QSize& size,
                                               const QColor& background) const
{
    const int style = phaseSymbolStyle(phase);
    if (style < 0 || size.isEmpty())
        return QPixmap();
    QPixmap pixmap(size);
    pixmap.fill(background);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const PlotSymbol symbol(static_cast<QwtSymbol::Style>(style),
                            QBrush(phaseColor(phase, CurrentStyle), Qt::SolidPattern),
                            QPen(Qt::black), size);
    PlotSymbol::drawSymbol(symbol, &painter, QRectF(pixmap.rect()));
    return pixmap;
}

QPixmap GlobalConfiguration::phasePixmap(int phase, const QSize& size) const
{
    const QString key = QStringLiteral("Corvane.PhasePixmap.%1.%2x%3")
                            .arg(phase)
                            .arg(size.width())
                            .arg(size.height());
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap) && pixmap.size() == size)
        return pixmap;
    pixmap = phaseSymbolPixmap(phase, size, Qt::transparent);
    if (!pixmap.isNull())
        QPixmapCache::insert(key, pixmap);
    return pixmap;
}

// ---------------------------------------------------------------------------------------------
// Units and rating icons

double GlobalConfiguration::metersToDisplayLength(double meters) const
{
    return unitSystem() != 0 ? meters * feetPerMeter : meters;
}

double GlobalConfiguration::displayLengthToMeters(double length) const
{
    return unitSystem() != 0 ? length / feetPerMeter : length;
}

QString GlobalConfiguration::lengthUnitText() const
{
    return unitSystem() != 0 ? QStringLiteral("ft") : QStringLiteral("m");
}

QString GlobalConfiguration::velocityUnitText() const
{
    return unitSystem() != 0 ? QStringLiteral("ft/µs") : QStringLiteral("m/µs");
}

QString GlobalConfiguration::ratingIconSet(double fraction, int set) const
{
    const QStringList icons = iconList(set, styleSheetType() == ColorBlindStyle);
    if (icons.isEmpty())
        return QString();
    const int last = icons.size() - 1;
    if (std::isnan(fraction))
        return icons.constFirst();
    const double position = std::floor(icons.size() * fraction);
    const int index = position <= 0.0 ? 0 : (position >= last ? last : int(position));
    return icons.at(index);
}
