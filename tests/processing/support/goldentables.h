/*
 * Reads the whole table once, in the constructor, into a hash for lookup by key and a list that
 * keeps the file order. Later calls work on this memory alone. A file that cannot be opened leaves
 * the table empty, which isEmpty() reveals.
 */
#pragma once

// Reader of the golden tables that golden/make_golden_tables.py writes: each line is
// "<key> : <values>". Header-only; include by relative path.

#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QVector>

#include <vector>

class GoldenTable
{
public:
    // name is a file in tests/processing/support/golden.
    explicit GoldenTable(const QString& name)
    {
        QFile file(QStringLiteral(CORVANE_SOURCE_DIR "/tests/processing/support/golden/") + name);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return;
        QTextStream in(&file);
        while (!in.atEnd()) {
            const QString line = in.readLine();
            if (line.startsWith(QLatin1Char('#')))
                continue;
            // The first colon with a space on both sides splits the line, so "a:b : 1 2" gives key
            // "a:b" with values 1 and 2. Lines without it are skipped.
            const int colon = line.indexOf(QLatin1String(" : "));
            if (colon < 0)
                continue;
            std::vector<double> values;
            const QStringList parts =
                line.mid(colon + 3).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            values.reserve(size_t(parts.size()));
            for (const QString& part : parts)
                values.push_back(part.toDouble());
            m_rows.insert(line.left(colon).trimmed(), values);
            m_keys.append(line.left(colon).trimmed());
        }
    }

    bool isEmpty() const { return m_rows.isEmpty(); }
    bool contains(const QString& key) const { return m_rows.contains(key); }
    // An unknown key gives an empty vector, as does a row without values; contains() tells them
    // apart.
    std::vector<double> values(const QString& key) const { return m_rows.value(key); }
    std::vector<float> floats(const QString& key) const
    {
        const std::vector<double> v = values(key);
        return std::vector<float>(v.begin(), v.end());
    }
    // Keys in file order that start with prefix.
    QStringList keys(const QString& prefix) const
    {
        QStringList result;
        for (const QString& key : m_keys) {
            if (key.startsWith(prefix))
                result.append(key);
        }
        return result;
    }

private:
    QHash<QString, std::vector<double>> m_rows;
    // QHash has no defined order, so keys() walks this list instead.
    QStringList m_keys;
};
