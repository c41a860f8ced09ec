/*
 * Defines the state the utility's parts share and small helpers around it. The pointers start
 * empty, so code that can run before start-up must test them.
 */
#include "utility/state/Globals.h"

#include "shared/settings/QCU_Prefs.h"
#include "utility/state/Sounds.h"

#include <QFileInfo>

namespace Globals {

std::unique_ptr<QCU_Prefs> gPrefs;
std::unique_ptr<Semaphore> gSemaphore;
std::shared_ptr<CurvantTracker> gGammaTracker;
QString gMainApp;
QString gMainAppName;
QString gLaunchAppName;
bool DEBUG_ = false;
bool gLogFile = false;
bool gPlaySounds = false;

bool Semaphore::TrySignal()
{
    if (mCount <= 0)
        return false;
    --mCount;
    return true;
}

void Semaphore::Release()
{
    // No upper limit is checked: release only after a TrySignal that returned true, or a count of
    // 1 becomes 2 and two jobs can overlap.
    ++mCount;
}

void BugSpeak(const QString& text)
{
    if (DEBUG_)
        utility::Sounds().Speak(text);
}

void PlayClick()
{
    utility::Sounds().PlaySound(QStringLiteral("click.wav"));
}

bool IsQuelloR()
{
    return gMainAppName == QLatin1String("Quello");
}

bool MainAppCalibrates()
{
    // Only the last part of the path is compared, so the folder does not matter.
    return !gMainApp.isEmpty() && QFileInfo(gMainApp).fileName() != QLatin1String(kAnalysisProgramFile);
}

QString LineFeed(long long count)
{
    if (count < 1)
        return QString();
    return QString(static_cast<int>(count), QChar(10));
}

QString quoteChar()
{
    return QString(QChar(34));
}

void ResetForTesting()
{
    gPrefs.reset();
    gSemaphore.reset();
    gGammaTracker.reset();
    gMainApp.clear();
    gMainAppName.clear();
    gLaunchAppName.clear();
    DEBUG_ = false;
    gLogFile = false;
    gPlaySounds = false;
}

} // namespace Globals
