// The application's alert, prompts, About box and version texts.
#include "utility/app/UtilityApp.h"

#include "shared/settings/QCU_Prefs.h"
#include "shared/settings/NumericConversion.h"
#include "shared/ui/RuntimeException.h"
#include "utility/app/AlertDialog.h"
#include "utility/app/ButtonPushTimer.h"
#include "utility/app/SplashScreen.h"
#include "utility/app/TextPromptWindow.h"
#include "utility/state/Globals.h"
#include "utility/state/Utils.h"
#include "utility/texts/UtilityTexts.h"

// The user can quit from the status menu while a question waits (the profile
// browser's "Delete ...?", say): quitting ends its modal run with no button
// pressed, and that is no consent to what it asked, so it answers Cancel.

bool UtilityApp::DoAlert(const QString& text, bool withDontShowBox, bool withCancel, bool autoDismiss,
                         bool dismissAsCancel)
{
    try {
        // A waiting alert is answered as OK; its call reads that answer when it resumes.
        if (mAlert) {
            mAlert->Dispose();
            mRetiredAlerts.push_back(std::move(mAlert));
        }
        mAlert = withDontShowBox ? std::make_unique<AlertDialog>(text, false, withCancel)
                                 : std::make_unique<AlertDialog>(text, withCancel);
        AlertDialog* const own = mAlert.get();
        ++mAlertDepth;
        struct DepthGuard {
            UtilityApp& app;
            ~DepthGuard()
            {
                if (--app.mAlertDepth == 0)
                    app.mRetiredAlerts.clear();
            }
        } guard{*this};

        ButtonPushTimer* timer = nullptr;
        if (autoDismiss) {
            timer = &qui::checked(fTimerDialogButtonPush, "fTimerDialogButtonPush");
            const double setting =
                qui::checked(Globals::gPrefs, "gPrefs").GetValueDouble(QStringLiteral("DismissDialogs"));
            const std::int64_t seconds = quello::TruncToInt<std::int64_t>(setting);
            if (seconds > 0) {
                timer->Init(own, seconds * 1000, dismissAsCancel);
                timer->Start();
            }
        }
        RunModal(*own);
        if (timer != nullptr)
            timer->Stop();
        fUserCancel = own->DidCancel() || fQuitting;
        if (withDontShowBox)
            fDSA = own->DontShow();
        return fUserCancel;
    } catch (const std::exception& e) {
        HandleExceptionByCode(e, fMyModuleNumber, 5, true);
        return false;
    }
}

bool UtilityApp::DoTextPrompt(const QString& prompt, bool withCancel, std::int64_t screen)
{
    TextPromptWindow window(prompt, QString(), withCancel, screen);
    RunModal(window);
    const bool cancelled = window.DidCancel() || fQuitting;
    window.Close();
    return cancelled;
}

bool UtilityApp::DoTextPromptWithReply(const QString& prompt, QString& reply, bool withCancel, std::int64_t screen)
{
    TextPromptWindow window(prompt, reply, withCancel, screen);
    RunModal(window);
    const bool cancelled = window.DidCancel() || fQuitting;
    reply = cancelled ? QString() : window.Reply();
    window.Close();
    return cancelled;
}

void UtilityApp::DoAbout(bool onStartup, bool showUserName)
{
    try {
        const std::int64_t delay = onStartup ? 3 : 15;
        LogWrite(QStringLiteral(">>>> In app.DoAbout"), true, 0, 0);
        if (m_SplashScreen != nullptr)
            m_SplashScreen->Dispose();
        // Hidden About boxes are not reused; only the one shown last is kept.
        auto box = std::make_unique<SplashScreen>(onStartup, showUserName, delay);
        m_SplashScreen = box.get();
        if (!mAboutBoxes.empty())
            mAboutBoxes.back().release()->deleteLater();
        mAboutBoxes.clear();
        mAboutBoxes.push_back(std::move(box));
        // Chosen by the user (in a panel's menu, whose own window had the keyboard):
        // it asks for the keyboard itself, as a modal box has it given, so that its
        // keys close it.
        if (onStartup)
            RunModal(*m_SplashScreen);
        else
            m_SplashScreen->activateWindow();
        LogWrite(QStringLiteral("<<<< Exiting app.DoAbout"), true, 0, 1);
    } catch (const std::exception& e) {
        HandleExceptionByCode(e, fMyModuleNumber, 4, true);
    }
}

QString UtilityApp::GetVersionString(const QString& templ)
{
    const AppVersionData& v = AppVersion();
    const QString number = QString::number(v.MajorVersion) + QLatin1Char('.') + QString::number(v.MinorVersion);
    auto suffixes = [&](QString text) {
        if (v.BugVersion > 0)
            text += QLatin1Char('.') + QString::number(v.BugVersion);
        if (ControlKeyDown())
            text += QLatin1Char('-') + QString::number(v.NonReleaseVersion);
        return text;
    };
    QString text;
    if (templ.contains(QStringLiteral("##"))) {
        text = suffixes(QString(templ).replace(QStringLiteral("##"), number));
        text.remove(QStringLiteral("@@"));
    } else {
        text = suffixes(templ + QLatin1Char(' ') + number);
    }
    return text.trimmed();
}

void UtilityApp::GetStageStrings(QString& stageLetter, QString& stageName)
{
    try {
        switch (AppVersion().StageCode) {
        case 0:
            stageLetter = QStringLiteral("d");
            stageName = QStringLiteral("Dev");
            break;
        case 1:
            stageLetter = QStringLiteral("a");
            stageName = QStringLiteral("Alpha");
            break;
        case 2:
            stageLetter = QStringLiteral("b");
            stageName = STRs::kStageBetaLong();
            break;
        case 3:
            stageLetter.clear();
            stageName.clear();
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        HandleExceptionByCode(e, fMyModuleNumber, 18, true);
    }
}
