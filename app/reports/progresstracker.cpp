/*
 * Keeps two tables keyed by source id, one for maximum scores and one for current scores, and
 * works out the percentage again from both after each accepted change. A source has to be added
 * before its score can be raised; a refused call logs a warning and leaves both tables as they
 * were.
 */
#include "reports/progresstracker.h"

#include <QDebug>

#include <cmath>

namespace {
const char Tag[] = "[ProgressTracker]:";
} // namespace

ProgressTracker::ProgressTracker(QObject* parent)
    : QObject(parent)
{}

void ProgressTracker::addProgressSource(int sourceId, int maximumScore)
{
    if (m_maximumScores.contains(sourceId)) {
        qWarning() << Tag << "Progress source" << sourceId << "already added to tracker!";
        return;
    }
    if (maximumScore < 0) {
        qWarning() << Tag << "Progress source" << sourceId
                   << "maximum score must be larger equal 0!";
        return;
    }
    m_maximumScores.insert(sourceId, maximumScore);
    update();
}

void ProgressTracker::increaseCurrentScore(int sourceId, int score)
{
    if (!m_maximumScores.contains(sourceId)) {
        qWarning() << Tag << "Can't increse progress source" << sourceId << "current score by"
                   << score << "because it doesn't exist!";
        return;
    }
    if (score < 0) {
        qWarning() << Tag << "Can't increse progress source" << sourceId << "current score by"
                   << score << "because it's negative!";
        return;
    }
    const int maximum = m_maximumScores.value(sourceId);
    // A source with no score yet starts from 0. With a maximum of 10 and a current score of 8,
    // adding 5 gives 13, which is warned about and stored as 10.
    int newScore = m_currentScores.value(sourceId, 0) + score;
    if (newScore > maximum) {
        qWarning() << Tag << "Current score" << newScore << "of progress source" << sourceId
                   << "is larger than maximum" << maximum << "!";
        newScore = maximum;
    }
    m_currentScores.insert(sourceId, qMax(0, newScore));
    update();
}

void ProgressTracker::update()
{
    int maximumSum = 0;
    int currentSum = 0;
    for (int maximum : qAsConst(m_maximumScores))
        maximumSum += maximum;
    for (int current : qAsConst(m_currentScores))
        currentSum += current;
    int progress = 0;
    // Divided as doubles, a maximum sum of 0 gives a value that is not finite instead of an
    // integer division by zero, and progress stays 0. Scores of 2 out of 3 give 66.67, rounded to
    // 67.
    const double x = double(currentSum) / double(maximumSum) * 100.0;
    if (std::isfinite(x))
        progress = qBound(0, int(x >= 0.0 ? x + 0.5 : x - 0.5), 100);
    // A source added late raises the maximum sum, so the emitted percentage can also fall.
    if (progress == m_progress)
        return;
    m_progress = progress;
    emit progressChanged(progress);
}
