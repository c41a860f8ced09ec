/*
 * Shows the program's splash and About window: a drawn backdrop with labels over it that goes away
 * on a click, on certain keys or through a delay timer. The constructor stores its arguments,
 * makes the labels and calls OpenWindow, which sets the final title, texts and colours and starts
 * the timer; only then is the window shown. Clicks, keys and the close event all end in Dispose,
 * which hides the window and deletes nothing. Painting draws the one shared picture, and the
 * labels, being child widgets, appear above it.
 */
#include "utility/app/SplashScreen.h"

#include "shared/ui/Controls.h"
#include "shared/ui/DrawnPicture.h"
#include "shared/ui/LayoutFont.h"
#include "shared/ui/Theme.h"
#include "utility/app/ButtonPushTimer.h"
#include "utility/app/UtilityApp.h"
#include "utility/state/Globals.h"
#include "utility/state/Utils.h"
#include "utility/texts/UtilityTexts.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <iterator>

namespace {

// The content size and the backdrop share these two numbers, so the picture covers the window
// exactly; the label places and the drawn name are fixed positions within them.
constexpr int kWidth = 694;
constexpr int kHeight = 232;
// Labels: left, top, width, height; system font at 12 points.
const qui::Place kAppNameText{99, 48, 260, 20};
const qui::Place kAllVersionText{27, 141, 265, 20};
const qui::Place kMBSVersion{437, 145, 223, 20};
const qui::Place kCopyrightText{12, 175, 581, 20};

// The program's backdrop picture, made once and kept for later windows. It is
// drawn here rather than shipped as a file: a light panel with the program's name,
// as the analysis program's About window has it, so that the labels in the
// theme's text colour (black) read on it.
const QPixmap& SplashPicture()
{
    // Static, so all windows share one picture; the drawing function captures nothing and must not
    // depend on a particular window.
    static qui::KeptPicture picture(QSize(kWidth, kHeight), [](QPainter& painter) {
        QLinearGradient light(0, 0, 0, kHeight);
        light.setColorAt(0.0, qui::rgb(0xF4F4F4));
        light.setColorAt(1.0, qui::rgb(0xC8CDD2));
        painter.fillRect(QRect(0, 0, kWidth, kHeight), light);
        painter.setPen(qui::rgb(0x303840));
        // The font is a copy: the size and weight count only once it is handed back with setFont,
        // before the text is drawn.
        QFont font = painter.font();
        qui::setLayoutPoints(font, 28);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(QRect(27, 40, 640, 80), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("QuelloUtility"));
    });
    return picture.get();
}

} // namespace

SplashScreen::SplashScreen(bool onStartup, bool showUserName, std::int64_t delay)
    : qui::Window(QStringLiteral("SplashScreen"), qui::WindowKind::Floating)
{
    // The module number is written out here because fMyModuleNumber gets its value only inside
    // this block; the later methods use the field.
    ReportingFailures(14, 1, [&] {
        fMyModuleNumber = 14;
        fShowUserName = showUserName;
        fDelayTimeSecs = delay;
        fOnStartup = onStartup;
        setContentSize(kWidth, kHeight, false);
        setWindowButtons(true, false, false);
        setWindowTitle(UtilityStrings::kEmptyString());
        setBackColor(qui::rgb(0x2F2F2F));
        setHasBackColor(true);
        qui::DoCenterOnMainScreen(this, true);

        // Every label: system font at 12 points, one line, black unless its row says otherwise.
        auto labelStyle = [](QColor colour, Qt::Alignment alignment, bool visible, bool enabled) {
            qui::Style style;
            style.pointSize = 12;
            style.textColor = colour;
            style.alignment = alignment;
            style.visible = visible;
            style.enabled = enabled;
            return style;
        };
        const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
        mAppName = qui::addLabel(this, "AppNameText", kAppNameText, QString(),
                                 labelStyle(qui::rgb(0x000000), Qt::AlignHCenter | Qt::AlignVCenter, false, true));
        mAllVersion = qui::addLabel(this, "AllVersionText", kAllVersionText, UtilityStrings::kAboutVersionText(),
                                    labelStyle(qui::rgb(0x000000), left, true, true));
        mKitVersion = qui::addLabel(this, "MBS_Version", kMBSVersion, QStringLiteral("MBS Version"),
                                    labelStyle(qui::rgb(0x000000), Qt::AlignRight | Qt::AlignVCenter, false, false));
        mCopyright = qui::addLabel(this, "CopyrightText", kCopyrightText, UtilityStrings::kIDS_Splash_Copyright(),
                                   labelStyle(qui::rgb(0x9A9A9A), left, true, true));
        // Must come after the labels and fDelayTimeSecs are set, since OpenWindow uses them all.
        // Showing comes last, so the window first appears with its final texts and colours.
        OpenWindow();
        show();
    });
}

// Defined here, where ButtonPushTimer is a complete type, as the window owns one.
SplashScreen::~SplashScreen() = default;

void SplashScreen::OpenWindow()
{
    ReportingFailures(fMyModuleNumber, 3, [&] {
        setHasBackColor(false);
        setWindowTitle(Utils::GetApplicationName() + QLatin1Char(' ') + Utils::GetApplicationVersion());
        qui::DoCenterOnMainScreen(this, false);
        UtilityApp& app = App();
        if (!Globals::IsQuelloR())
            mAppName->setText(app.fAppName);
        mAllVersion->setText(app.GetVersionString(UtilityStrings::kAboutVersionText()));
        // The label was created visible; its text is still filled in, but it does not show.
        mAllVersion->hide();
        // The hook may be unset, so it is tested before it is called. With the Control key held,
        // the normally hidden label appears and its first text gives way to the version of the Qt
        // library in use.
        if (app.hooks.controlKeyDown && app.hooks.controlKeyDown()) {
            mKitVersion->show();
            mKitVersion->setText(QStringLiteral("Qt ") + QString::fromLatin1(qVersion()));
        }
        for (QLabel* l : {mAppName, mAllVersion, mKitVersion, mCopyright})
            qui::setTextColor(l, qui::GetCustomTextColor());
        setBackColor(qui::GetCustomBackColor());
        // The background fill is left off, as Event_Paint covers the whole content with the
        // picture.
        setHasBackColor(false);
        // The delay is held in seconds and the timer takes milliseconds: 15 becomes 15000.
        fDelayTimer = std::make_unique<ButtonPushTimer>(this, fDelayTimeSecs * 1000);
        fDelayTimer->Start();
    });
}

void SplashScreen::Dispose()
{
    // Only hides, so a second call, say a click followed by the close event, does no harm;
    // deleting the window is left to its owner.
    hide();
}

void SplashScreen::Event_Close()
{
    Dispose();
}

bool SplashScreen::Event_MouseDown(int, int)
{
    ReportingFailures(fMyModuleNumber, 2, [&] { Dispose(); });
    // False is returned even though the click has hidden the window, unlike Event_KeyDown, which
    // returns true for a key it used.
    return false;
}

bool SplashScreen::Event_KeyDown(const QString& key)
{
    // It has no buttons: the keys that would press a box's OK or Cancel close it,
    // as a click does, for those who work by keyboard.
    static const QString closers[] = {QString(QChar(27)), QString(QChar(13)), QString(QChar(3)), QStringLiteral(" ")};
    // The whole key string must match one of the four: character 27 (Escape), 13 (Return), 3 or a
    // space. Any other key, or an empty string, is returned as unused and the window stays.
    if (std::find(std::begin(closers), std::end(closers), key) == std::end(closers))
        return false;
    ReportingFailures(fMyModuleNumber, 2, [&] { Dispose(); });
    return true;
}

void SplashScreen::Event_Paint(QPainter& painter)
{
    // The first paint also builds the picture; later ones, in this window or another, reuse it.
    painter.drawPixmap(0, 0, SplashPicture());
}
