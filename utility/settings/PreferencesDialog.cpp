/*
 * Shows the preferences window and carries its values from and to the shared preferences. The
 * constructor builds the controls from the tables below, replaces one pop-up's rows, selects the
 * stored values and then colours and arranges the window. The pages share one window: PagePanel
 * shows or hides the controls registered with it when a tab is clicked. Values stay in the
 * controls until Event_Close, which stores them and restarts the monitors unless fCancelled is
 * set. OK therefore closes the dialog first and writes the file afterwards.
 */
#include "utility/settings/PreferencesDialog.h"

#include "shared/settings/QCU_Prefs.h"
#include "shared/texts/TextCatalogue.h"
#include "shared/ui/Controls.h"
#include "shared/ui/MessageBox.h"
#include "shared/ui/RuntimeException.h"
#include "shared/ui/Theme.h"
#include "utility/app/UtilityApp.h"
#include "utility/settings/SettingLists.h"
#include "utility/state/Globals.h"
#include "utility/state/Utils.h"
#include "utility/texts/UtilityTexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

namespace prefsdialog {

RoundRectangle::RoundRectangle(QWidget* parent, int cornerWidth, int cornerHeight)
    : QWidget(parent), mCornerWidth(cornerWidth), mCornerHeight(cornerHeight), mFill(qui::rgb(0x2F2F2F))
{
}

void RoundRectangle::setFillColor(const QColor& colour)
{
    mFill = colour;
    update();
}

void RoundRectangle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(qui::rgb(0x000000), 1));
    painter.setBrush(mFill);
    // The half-pixel inset keeps the 1-pixel outline inside the widget: at width 835 its centre
    // runs from 0.5 to 834.5. The corner sizes are diameters and Qt takes radii, so 16 becomes 8.
    painter.drawRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 1), mCornerWidth / 2.0, mCornerHeight / 2.0);
}

void ClickLabel::mousePressEvent(QMouseEvent* event)
{
    // The handler's result decides who gets the press: true ends it here, false or no handler
    // passes it on to QLabel.
    if (mouseDown && mouseDown(event->pos().x(), event->pos().y())) {
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

PagePanel::PagePanel(QWidget* parent, int pages) : QWidget(parent), mPages(pages)
{
    // The panel covers the whole page area but only keeps the page number, so it must not take
    // clicks meant for something else.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Registers a control for a page and shows or hides it at once. The control keeps its own parent;
// the panel does not become its container.
void PagePanel::add(QWidget* control, int page)
{
    mControls.emplace_back(control, page);
    control->setVisible(page == mValue);
}

void PagePanel::setValue(int page)
{
    // An unknown page or the page already shown changes nothing and sends no signal.
    if (page < 0 || page >= mPages || page == mValue)
        return;
    mValue = page;
    // Visibility is settled before the signal, so a listener finds the new page in place. A
    // listener may call moveTo, which sends no signal and so cannot loop back here.
    showCurrent();
    emit changed();
}

int PagePanel::pageOf(const QWidget* control) const
{
    for (const auto& [c, page] : mControls) {
        if (c == control)
            return page;
    }
    // -1 stands for a control that was not added to the panel.
    return -1;
}

void PagePanel::moveTo(QWidget* control, int page)
{
    // Changes the page of a control added earlier; for an unknown control the entries stay as they
    // are.
    for (auto& entry : mControls) {
        if (entry.first == control)
            entry.second = page;
    }
    showCurrent();
}

void PagePanel::showCurrent()
{
    for (const auto& [control, page] : mControls)
        control->setVisible(page == mValue);
}

} // namespace prefsdialog

namespace {

using prefsdialog::ClickLabel;

// ---- The layout: left, top, width, height in the content area (870 x 300) ----
constexpr int kWidth = 870;
constexpr int kHeight = 300;
const qui::Place kCancelButton{661, 260, 88, 20};
const qui::Place kOKButton{761, 260, 88, 20};
// The steps are 139 for tabs 140 wide, so neighbours overlap by one pixel. The last tab ends at
// 709 + 140 = 849, the right edge of the frame (14 + 835).
constexpr int kTabLeft[6] = {14, 153, 292, 431, 570, 709};
constexpr int kTabTop = 14;
constexpr int kTabWidth = 140;
constexpr int kTabHeight = 22;
const qui::Place kRoundRectangle1{14, 36, 835, 209};
const qui::Place kPagePanel1{14, 36, 835, 209};
const qui::Place kWellRect11{52, 85, 296, 93};
const qui::Place kShowNotificationsBox{469, 65, 16, 16};
const qui::Place kShowNotificationsText{492, 62, 260, 20};
const qui::Place kLogo{764, 55, 64, 64};
const qui::Place kStaticText11{52, 62, 658, 20};

// The pop-ups (154 x 20) with the label above each (658 x 20, StaticText7 415 x 20).
struct PopupRow {
    // Object name of the pop-up, by which Popup() also finds it.
    const char* name;
    // Counted from 0, the same number as the index of the page's tab button.
    int page;
    int left, top;
    // The preference that OpenControls reads and Event_Close writes for this pop-up.
    const char* key;
    // The stored number for each row. The order must match the texts from rows, because a
    // selection is turned into its value by row index alone.
    std::span<const std::int64_t> values;
    QString (*rows)(const QString&);
    const char* label;
    qui::Place labelPlace;
    QString (*labelText)(const QString&);
};
// Event_Close stores the values and restarts the monitors in this order. A name changed here must
// also change in SetKeyboardOrder, and for the recalibration reminder in the constructor.
const PopupRow kPopups[] = {
    {"mDismissDialogs", 0, 72, 90, "DismissDialogs", settingslists::kDismissSeconds,
     UtilityStrings::kDialogsAutoDismissedIn, "StaticText7", {52, 62, 415, 20}, UtilityStrings::kDialogsAutoDismissed},
    {"mAmbientPeriod", 1, 73, 91, "MeasureAmbient", settingslists::kPeriodMinutes, UtilityStrings::kCheckAmbientEvery,
     "StaticText3", {52, 62, 658, 20}, UtilityStringsCHANGED::kCheckAmbient},
    {"mLUTLoadPeriod", 2, 72, 90, "LoadLookUpTables", settingslists::kPeriodMinutes, UtilityStrings::kLoadLUTEvery,
     "StaticText2", {52, 62, 658, 20}, UtilityStrings::kLoadLUT},
    {"mCertifiedPlenova", 3, 72, 197, "CertifyPlenova", settingslists::kAgeDays, UtilityStrings::kCertifyPlenovaInTheLast,
     "StaticText5", {52, 170, 658, 20}, UtilityStrings::kCertifyPlenova},
    {"mCertifiedVericor", 3, 72, 140, "CertifyVericor", settingslists::kAgeDays, UtilityStrings::kCertifyVericorInTheLast,
     "StaticText6", {52, 112, 658, 20}, UtilityStrings::kCertifyVericor},
    {"mCertificationPeriod", 3, 72, 86, "CheckCertification", settingslists::kCheckHours,
     UtilityStrings::kCheckCertificationEvery, "StaticText8", {52, 59, 658, 20}, UtilityStrings::kCheckCertification},
    {"mRecalibrationNotification", 4, 72, 148, "RecalDays", settingslists::kRecalDays, UtilityStrings::IDS_Preferences_7,
     "StaticText9", {52, 121, 658, 20}, UtilityStrings::kRecalNotify},
    {"mRecalibrationPeriod", 4, 72, 90, "CheckRecalibration", settingslists::kCheckHours, UtilityStrings::kCheckRecalEvery,
     "StaticText1", {52, 62, 658, 20}, UtilityStrings::kCheckRecal},
};

// The start-up radio set inside WellRect11: member, button place, caption label,
// label place, caption, stored text.
struct StartupRow {
    int left, top;
    const char* label;
    qui::Place labelPlace;
    QString (*caption)(const QString&);
    // The text written to the preferences when this button is chosen.
    const char* stored;
};
// The order is fixed by OpenControls, which takes 0 for "Never", 1 for "Always" and 2 for the
// rest.
const StartupRow kStartupDialogs[] = {
    {68, 98, "StaticText17", {95, 96, 234, 20}, UtilityStrings::kNever, "Never"},
    {68, 124, "StaticText15", {95, 122, 234, 20}, UtilityStrings::kAlways, "Always"},
    {68, 149, "StaticText16", {95, 147, 234, 20}, UtilityStrings::kOnlyOnError, "OnlyOnError"},
};

// The monitors a pop-up restarts after OK: the first delay in ms.
enum Monitor { kAmbient, kCertification, kRecalibration };

// A first colour only: OpenWindow gives the dialog's labels the custom text colour afterwards.
qui::Style LabelStyle()
{
    qui::Style style;
    style.textColor = qui::rgb(0x9A9A9A);
    return style;
}

// A place inside WellRect11 from window coordinates.
qui::Place InWell(const qui::Place& p)
{
    // Example: the button at 68, 98 lands at 68 - 52 = 16, 98 - 85 = 13 inside the well.
    return {p.left - kWellRect11.left, p.top - kWellRect11.top, p.width, p.height};
}

QCU_Prefs& Prefs()
{
    return qui::checked(Globals::gPrefs, "gPrefs");
}

} // namespace

PreferencesDialog::PreferencesDialog() : qui::Window(QStringLiteral("PreferencesDialog"), qui::WindowKind::MovableModal)
{
    setContentSize(kWidth, kHeight, false);
    setWindowButtons(true, false, false);
    setWindowTitle(QStringLiteral(" "));
    setBackColor(qui::rgb(0x2F2F2F));
    setHasBackColor(true);
    CreateControls();
    // The recalibration reminder's rows are replaced before its Open handler selects one.
    QComboBox* notification = Popup("mRecalibrationNotification");
    notification->clear();
    QString ossivar = UtilityStrings::IDS_Preferences_7_Ossivar();
    // CR LF pairs go first, then single CRs. The other way round each pair would become two line
    // breaks and add an empty row, which would shift the rows against settingslists::kRecalDays.
    ossivar.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QChar(13), QChar(10));
    notification->addItems(ossivar.split(QChar(10)));
    // Selection comes after the rows are final, since clear() also drops the current row.
    OpenControls();
    OpenWindow();
}

PreferencesDialog::~PreferencesDialog() = default;

void PreferencesDialog::CreateControls()
{
    mCancel = qui::addButton(this, "CancelButton", kCancelButton, Merlo3_10_Strings::IDS_Cancel());
    mOK = qui::addButton(this, "OKButton", kOKButton, Merlo3_10_Strings::IDS_OK());
    setCancelButton(mCancel);
    setDefaultButton(mOK);
    connect(mCancel, &QPushButton::clicked, this, [this] { CancelButton_Action(); });
    connect(mOK, &QPushButton::clicked, this, [this] { OKButton_Action(); });

    // In page order: the index of a caption is the page its button opens.
    QString (*const tabCaptions[6])(const QString&) = {UtilityStrings::kGeneral, UtilityStringsCHANGED::kAmbient,
                                                        UtilityStrings::kLUT,     UtilityStrings::kCertification,
                                                        UtilityStrings::kRecalibration, UtilityStrings::kStartup};
    for (int n = 0; n < 6; ++n) {
        const QByteArray name = "TabButton" + QByteArray::number(n + 1);
        mTabs[n] = qui::addButton(this, name.constData(), {kTabLeft[n], kTabTop, kTabWidth, kTabHeight},
                                  tabCaptions[n](QString()));
        connect(mTabs[n], &QPushButton::clicked, this, [this, n] { mPages->setValue(n); });
    }

    mFrame = qui::place(new prefsdialog::RoundRectangle(this, 16, 16), "RoundRectangle1", kRoundRectangle1);
    // The panel must exist before the controls below are added to it. The handler that follows
    // reads mLogo only when the page changes, so it can be connected before the picture is made.
    mPages = qui::place(new prefsdialog::PagePanel(this, 6), "PagePanel1", kPagePanel1);
    // The page change moves the picture onto the page now shown.
    connect(mPages, &prefsdialog::PagePanel::changed, this, [this] { mPages->moveTo(mLogo, mPages->value()); });

    for (const PopupRow& row : kPopups) {
        QComboBox* popup = qui::addPopup(this, row.name, {row.left, row.top, 154, 20},
                                         quello::texts::ListItems(row.rows(QString())));
        mPages->add(popup, row.page);
        ClickLabel* label = qui::place(new ClickLabel(row.labelText(QString()), this), row.label, row.labelPlace,
                                       LabelStyle());
        mPages->add(label, row.page);
        // Stays empty for a pop-up without a monitor; Event_Close tests for that before calling
        // it.
        std::function<void(std::int64_t)> restart;
        if (QLatin1String(row.key) == QLatin1String("MeasureAmbient"))
            restart = [this](std::int64_t v) { RestartMonitor(v, kAmbient); };
        else if (QLatin1String(row.key) == QLatin1String("CheckCertification"))
            restart = [this](std::int64_t v) { RestartMonitor(v, kCertification); };
        else if (QLatin1String(row.key) == QLatin1String("CheckRecalibration"))
            restart = [this](std::int64_t v) { RestartMonitor(v, kRecalibration); };
        mPopups.push_back({row.name, row.key, row.values, popup, std::move(restart)});
    }

    mPages->add(qui::place(new ClickLabel(UtilityStrings::kStartupDialogs(), this), "StaticText11", kStaticText11,
                           LabelStyle()),
                5);
    mWell = qui::place(new prefsdialog::RoundRectangle(this, 8, 8), "WellRect11", kWellRect11);
    // Only the well is registered: the buttons and captions inside are its children and show or
    // hide with it.
    mPages->add(mWell, 5);
    for (int i = 0; i < 3; ++i) {
        const StartupRow& row = kStartupDialogs[i];
        // Children of one container: one exclusive group.
        mStartupDialogs[i] = qui::place(new QRadioButton(mWell), "StartupDialogs", InWell({row.left, row.top, 16, 16}));
        mStartupDialogs[i]->setProperty("index", i);
        ClickLabel* caption = qui::place(new ClickLabel(row.caption(QString()), mWell), row.label,
                                         InWell(row.labelPlace), LabelStyle());
        // A click on the caption selects its button. The false result lets the label handle the
        // press as usual.
        caption->mouseDown = [this, i](int, int) {
            mStartupDialogs[i]->setChecked(true);
            return false;
        };
    }

    qui::Style checkBoxStyle;
    checkBoxStyle.pointSize = 11;
    mNotifications = qui::addCheckBox(this, "ShowNotificationsBox", kShowNotificationsBox, QString(), checkBoxStyle);
    mPages->add(mNotifications, 0);
    ClickLabel* notificationsText = qui::place(new ClickLabel(FennickStrings::kNotificationsOnLaunch(), this),
                                               "ShowNotificationsText", kShowNotificationsText, LabelStyle());
    // The check box has no text of its own, so a click on this caption toggles it; true ends the
    // press here.
    notificationsText->mouseDown = [this](int, int) {
        mNotifications->setChecked(!mNotifications->isChecked());
        return true;
    };
    mPages->add(notificationsText, 0);
    mLogo = qui::addCanvas(this, "Logo", kLogo);
    mLogo->setFocusPolicy(Qt::NoFocus);
    mPages->add(mLogo, 0);
    // Puts the frame behind its sibling controls so that its fill does not cover them.
    mFrame->lower();
    // Comes last because it looks up the finished controls, and Popup throws for a name that is
    // not there.
    SetKeyboardOrder();
}

// The keyboard order: OK, Cancel and the tab buttons, then the controls of the
// page shown in the order of their places on the page (only one page shows at a
// time, so the pages' relative order does not matter).
void PreferencesDialog::SetKeyboardOrder()
{
    std::vector<QWidget*> order = {mOK, mCancel};
    order.insert(order.end(), mTabs.begin(), mTabs.end());
    for (const char* name : {"mAmbientPeriod", "mCertifiedPlenova", "mRecalibrationNotification", "mLUTLoadPeriod",
                             "mDismissDialogs", "mCertifiedVericor", "mRecalibrationPeriod", "mCertificationPeriod"})
        order.push_back(Popup(name));
    order.insert(order.end(), mStartupDialogs.begin(), mStartupDialogs.end());
    order.push_back(mNotifications);
    // setTabOrder links two widgets at a time, so the chain is built from neighbouring pairs,
    // front to back.
    for (std::size_t i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
}

QComboBox* PreferencesDialog::Popup(const char* name) const
{
    for (const PopupControl& p : mPopups) {
        if (qstrcmp(p.name, name) == 0)
            return p.popup;
    }
    throw qui::KeyNotFoundException(std::string("no pop-up ") + name);
}

// The controls' Open handlers: each reads its own setting.
void PreferencesDialog::OpenControls()
{
    QCU_Prefs& prefs = Prefs();
    // Uses the same value list as Event_Close, so a stored number and its row convert both ways by
    // one table.
    for (const PopupControl& p : mPopups)
        p.popup->setCurrentIndex(settingslists::RowForStoredText(p.values, prefs.GetValue(QLatin1String(p.key))));
    for (int i = 0; i < 3; ++i) {
        const QString stored = prefs.GetValue(QStringLiteral("StartupDialogs"));
        // Anything but "Never" and "Always", an empty text included, selects "OnlyOnError".
        const int selected = stored == QLatin1String("Never") ? 0 : stored == QLatin1String("Always") ? 1 : 2;
        if (i == selected)
            mStartupDialogs[i]->setChecked(true);
    }
    mNotifications->setChecked(prefs.GetValueBoolean(QStringLiteral("NotificationsOnStartup")));
}

void PreferencesDialog::OpenWindow()
{
    setHasBackColor(false);
    // The search goes through nested children too, so the captions inside the well are coloured as
    // well.
    for (QLabel* label : findChildren<QLabel*>())
        qui::setTextColor(label, qui::GetCustomTextColor());
    setBackColor(qui::GetCustomBackColor());
    mFrame->setFillColor(qui::GetCustomBackColor());
    mWell->setFillColor(qui::GetCustomRectColor());
    mLogo->setBackdrop(qui::GetQuelloIcon());
    setWindowTitle(Utils::GetApplicationName() + QLatin1Char(' ') + Utils::GetApplicationVersion());
    qui::DoCenterOnMainScreen(this, false);
    // The Startup and Video Card pages are never offered; the gap closes up.
    mTabs[5]->hide();
    mTabs[2]->hide();
    // Recalibration takes Certification's place (431) before Certification moves to the hidden
    // tab's place (292). In the other order both would end at 292.
    mTabs[4]->move(mTabs[3]->x(), mTabs[4]->y());
    mTabs[3]->move(mTabs[2]->x(), mTabs[3]->y());
    // isHidden asks about the tab's own state; isVisible would be false for as long as the window
    // is not shown. Without Certification, Recalibration moves on to 292.
    if (Globals::IsQuelloR() && !mTabs[3]->isHidden()) {
        mTabs[3]->hide();
        mTabs[4]->move(mTabs[3]->x(), mTabs[4]->y());
    }
    // Goes through the same handler as a user's click; the panel ignores it when page 0 is already
    // shown.
    mTabs[0]->click();
}

void PreferencesDialog::OKButton_Action()
{
    // Set before Close because Event_Close reads it to decide whether to store the values.
    fCancelled = false;
    Close();
    QCU_Prefs& prefs = Prefs();
    // Must follow Close: until the controls' values are stored, the file would get the old
    // settings.
    prefs.WriteFile();
    // The file's state was said once, at start-up perhaps, in a box that may have
    // closed by itself: a change the user confirmed and that is not saved is said
    // now.
    if (const QString& refusal = prefs.LastWriteRefusal(); !refusal.isEmpty())
        qui::MsgBox(QStringLiteral("Your changes are used until the utility quits, but they could not be saved: "
                                   "%1.")
                        .arg(refusal),
                    48);
}

void PreferencesDialog::CancelButton_Action()
{
    // Makes Event_Close return before it stores a value or touches a timer.
    fCancelled = true;
    Close();
}

// The controls' Close handlers, in creation order; also for the title bar's close button.
void PreferencesDialog::Event_Close()
{
    if (mClosed)
        return;
    // Set even when cancelled, so that a second close event neither stores the values nor restarts
    // the timers again.
    mClosed = true;
    if (fCancelled)
        return;
    QCU_Prefs& prefs = Prefs();
    for (const PopupControl& p : mPopups) {
        const std::int64_t value = settingslists::ValueForRow(p.values, p.popup->currentIndex());
        prefs.SetValue(QLatin1String(p.key), QString::number(value), true);
        // Runs on a confirmed close even if the value is unchanged, so the ambient, certification
        // and recalibration timers start over or stop each time.
        if (p.restart)
            p.restart(value);
    }
    // The Startup tab is hidden, yet its setting is still written: the button OpenControls
    // selected gives the text, so an unknown stored text becomes "OnlyOnError".
    for (int i = 0; i < 3; ++i) {
        if (mStartupDialogs[i]->isChecked())
            prefs.SetValue(QStringLiteral("StartupDialogs"), QString::fromLatin1(kStartupDialogs[i].stored), true);
    }
    prefs.SetValue(QStringLiteral("NotificationsOnStartup"),
                   mNotifications->isChecked() ? QStringLiteral("True") : QStringLiteral("False"), true);
}

// Applies a new period to one running monitor: 0 stops its timer, any other value starts it with a
// fixed first delay. The value itself is not passed to the timer here.
void PreferencesDialog::RestartMonitor(std::int64_t value, int which)
{
    UtilityApp& app = App();
    struct Restart {
        // A reference, so the table neither takes over the timer nor copies the pointer; the app
        // keeps it.
        std::unique_ptr<utility::SubsystemTimer>& timer;
        std::int64_t firstDelayMs;
        QString& status;
        std::int64_t ambient, lut, recal, certified;
    };
    // Indexed by the Monitor enum, so the rows must keep its order. Each row passes 0 for its own
    // monitor's state and -1 for the other three.
    const Restart restarts[] = {
        {app.fTimerAmbientLight, 16000, app.fStatusAmbient, 0, -1, -1, -1},
        {app.fTimerCertification, 14000, app.fStatusCertified, -1, -1, -1, 0},
        {app.fTimerRecalReminder, 12000, app.fStatusCalibration, -1, -1, 0, -1},
    };
    const Restart& r = restarts[which];
    utility::SubsystemTimer& timer = qui::checked(r.timer, "monitor timer");
    if (value != 0)
        timer.Start(r.firstDelayMs);
    else
        timer.Stop();
    // The old status text is dropped before the menu icon is set anew.
    r.status.clear();
    app.DoSetMenuIcon(r.ambient, r.lut, r.recal, r.certified);
}

void PreferencesDialog::Event_Paint(QPainter& painter)
{
    // Fills the window with the custom colour, one pixel past its right and bottom edges.
    painter.fillRect(QRect(0, 0, width() + 1, height() + 1), qui::GetCustomBackColor());
}

namespace utility {

void DoPrefs(UtilityApp& app)
{
    // A new dialog for each call, so the controls start from the preferences as they are now. It
    // is complete before it is shown, and a runModal hook, when set, takes the place of ShowModal.
    PreferencesDialog dialog;
    if (app.hooks.runModal)
        app.hooks.runModal(dialog);
    else
        dialog.ShowModal();
}

} // namespace utility
