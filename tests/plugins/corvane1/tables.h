#pragma once

// The checked-in tables of the first-generation PD device, written from the device's
// description independently of the plugin's own tables.

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

// One row of parameters.tsv: the parameter table in registration order.
struct ParameterRow
{
    int id;
    QString kind;
    QString side;
    QString identifier;
    QString displayName;
};

// One row of translator.tsv: a parameter's place in the device's command blocks.
struct TranslatorRow
{
    quint16 setCommand; // 0xFFFF: none
    quint16 getCommand;
    int index;
    int subIndex;
    int id;
};

inline QList<QStringList> tableLines(const char* name, int columns)
{
    QList<QStringList> lines;
    QFile file(QStringLiteral(CORVANE_SOURCE_DIR "/tests/plugins/corvane1/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return lines;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() == columns)
            lines.append(fields);
    }
    return lines;
}

inline QList<ParameterRow> parameterRows()
{
    QList<ParameterRow> rows;
    for (const QStringList& f : tableLines("parameters.tsv", 5))
        rows.append({f[0].toInt(), f[1], f[2], f[3], f[4]});
    return rows;
}

inline QList<TranslatorRow> translatorRows()
{
    const auto command = [](const QString& text) {
        return text == QLatin1String("none") ? quint16(0xFFFF) : quint16(text.toUInt(nullptr, 16));
    };
    QList<TranslatorRow> rows;
    for (const QStringList& f : tableLines("translator.tsv", 5))
        rows.append({command(f[0]), command(f[1]), f[2].toInt(), f[3].toInt(), f[4].toInt()});
    return rows;
}
