#pragma once

#include <QHash>
#include <QObject>

// Turns the progress of a job made of several steps of different size into one percentage: the
// job registers sources with a maximum score each and raises their current scores as the work
// advances; the rounded share of all scores is emitted whenever it changes.
class ProgressTracker : public QObject
{
    Q_OBJECT
public:
    explicit ProgressTracker(QObject* parent = nullptr);

    // The first maximum of a source stays; a negative maximum is refused.
    void addProgressSource(int sourceId, int maximumScore);
    // An overshoot is clamped to the source's maximum; unknown sources and negative scores are
    // refused.
    void increaseCurrentScore(int sourceId, int score);

signals:
    void progressChanged(int progess);

private:
    void update();

    QHash<int, int> m_maximumScores;
    QHash<int, int> m_currentScores;
    int m_progress = 0;
};
