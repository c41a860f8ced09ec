// The report window's layout: its controls in creation order with their
// containers, places (window content coordinates, also inside pages and
// documents), locks, visibility, texts and colours, and the anchoring that
// follows the locks when the window is resized.

#include "analysis/report/wndReport.h"

#include "analysis/state/TextCatalogue.h"
#include "shared/ui/Controls.h"
#include "shared/ui/Theme.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>

namespace {

// Selects the widget that CreateControls builds for a row. relayout looks at it only to pass over
// the scroll bars. A new value needs its own case in the switch there, because the code after the
// switch uses the widget that the case made.
enum class Kind { TabBar, Label, Document, Button, Pages, CheckBox, HScroll, VScroll, Zoom };
// One bit for each window edge, so that a row can combine them: L|T|R is 1 + 2 + 4 = 7.
// anchoredRect reads them in pairs. Both edges of a direction stretch the control, R or B alone
// moves it, and L or T alone leaves it where the table puts it.
enum Lock : unsigned { L = 1, T = 2, R = 4, B = 8 };
// Containers: the window, a page of PagePanel1 (0 to 6), or a document.
constexpr int kWindow = -1;
// Both special values are negative so that they can't be mistaken for a page number, which
// CreateControls recognises by page >= 0.
constexpr int kInDocument = -2;

using Text = QString (*)(const QString&);

// One line of kLayout, filled by position, so the order of the fields must stay that of the
// table's columns. The order of the rows matters too: PagePanel1 must precede every row with a
// page number, and a document must precede its scroll bars, because CreateControls looks up the
// container while it builds the child. Among siblings, Qt also stacks later rows above earlier
// ones.
struct Row {
    // Given to the control when it is made and used again by relayout to find it, so it must be
    // unique in the table and must not be changed on the control afterwards.
    const char* name;
    Kind kind;
    int page;             // kWindow, a page number, or kInDocument
    // Read only when page is kInDocument; it must then be the name of a Document row further up.
    const char* document; // the document holding a scroll bar
    // The values may be negative. lblShowDisplayName starts 10 pixels left of the window, and the
    // four Percent labels placed directly in the window lie wholly above it: the lowest has top
    // -82 and height 20, so it ends at -62. They are locked L|T, so resizing doesn't bring them
    // into view, although their rows say visible.
    int left, top, width, height;
    unsigned locks;
    // The state at creation only. relayout doesn't test it and places hidden controls as well, so
    // one that is shown later already stands where the current window size puts it.
    bool visible;
    const char* text;    // fixed text, or nullptr
    // A function and not a string, so the text is fetched when CreateControls runs and not while
    // the table is being initialised. It takes precedence over the fixed text if a row has both.
    Text textConstant;   // catalogue text, or nullptr
    unsigned colour;     // label text colour &hRRGGBB (0x1000000: none)
    bool checked;        // check boxes
    bool right;          // right-aligned label
    bool bold;
};

// One above 0xFFFFFF, the largest RRGGBB value, so that every real colour, black (0) included,
// remains usable.
constexpr unsigned kNone = 0x1000000;
constexpr unsigned kGrey = 0x9A9A9A;

// clang-format off
const Row kLayout[] = {
//   name                      kind             page     document                   left   top  width height locks      vis    text                 constant                           colour    chk    right  bold
    {"tabs",                   Kind::TabBar,    kWindow, nullptr,                      0,    0, 1230,  26, L|T|R,     true,  nullptr,             nullptr,                           kNone,    false, false, false},
    {"lblShowDisplayName",     Kind::Label,     kWindow, nullptr,                    -10,  629,  147,  29, L|B,       false, nullptr,             Tarsel_Strings1::kDisplayName,     kGrey,    false, true,  false},
    {"lblDisplayName",         Kind::Label,     kWindow, nullptr,                    146,  629,  403,  29, L|B,       false, "Untitled",          nullptr,                           kGrey,    false, false, true},
    {"ft",                     Kind::Document,  kWindow, nullptr,                    650,  621,   58,  48, L|T,       false, nullptr,             nullptr,                           kNone,    false, false, false},
    {"Save",                   Kind::Button,    kWindow, nullptr,                    989,  634,  100,  22, R|B,       false, "",                  nullptr,                           kNone,    false, false, false},
    {"PagePanel1",             Kind::Pages,     kWindow, nullptr,                      1,   28, 1230, 580, L|T|R|B,   true,  nullptr,             nullptr,                           kNone,    false, false, false},
    {"NTSCText",               Kind::Label,     0,       nullptr,                    308,   37,   35,  20, L|T,       true,  "NTSC",              nullptr,                           0xFF8040, false, false, false},
    {"NTSCchkbx",              Kind::CheckBox,  0,       nullptr,                    288,   37,   21,  17, L|T,       true,  "     ",             nullptr,                           kNone,    false, false, false},
    {"sRGBText",               Kind::Label,     0,       nullptr,                    108,   37,   34,  20, L|T,       true,  "sRGB",              nullptr,                           0x00FF00, false, false, false},
    {"sRGBchkbx",              Kind::CheckBox,  0,       nullptr,                     88,   37,   21,  17, L|T,       true,  "",                  nullptr,                           kNone,    true,  false, false},
    {"AdobeRGBText",           Kind::Label,     0,       nullptr,                    171,   37,   69,  20, L|T,       true,  "AdobeRGB",          nullptr,                           0xAA55FF, false, false, false},
    {"AdobeRGBchkbx",          Kind::CheckBox,  0,       nullptr,                    151,   37,   21,  17, L|T,       true,  "",                  nullptr,                           kNone,    true,  false, false},
    {"StaticText1",            Kind::Label,     0,       nullptr,                      4,   37,   76,  20, L|T,       true,  nullptr,             Tarsel_Strings1::kReference,       kGrey,    false, true,  false},
    {"UniformityText",         Kind::Document,  4,       nullptr,                     22,   63, 1188, 531, L|T|R|B,   true,  nullptr,             nullptr,                           kNone,    false, false, false},
    {"FTScrollbar5",           Kind::HScroll,   kInDocument, "UniformityText",       425,  421,  203,  16, L|T,       true,  nullptr,             nullptr,                           kNone,    false, false, false},
    {"FTScrollbar6",           Kind::VScroll,   kInDocument, "UniformityText",       533,  250,   16, 177, L|T,       true,  nullptr,             nullptr,                           kNone,    false, false, false},
    {"gamma22text",            Kind::Label,     1,       nullptr,                    303,   37,   37,  20, L|T,       true,  "2.2",               nullptr,                           kGrey,    false, false, false},
    {"gamma22chkbx",           Kind::CheckBox,  1,       nullptr,                    280,   37,   21,  17, L|T,       true,  "",                  nullptr,                           kNone,    true,  false, false},
    {"gamma18text",            Kind::Label,     1,       nullptr,                    243,   37,   25,  20, L|T,       true,  "1.8",               nullptr,                           kGrey,    false, false, false},
    {"gamma18chkbx",           Kind::CheckBox,  1,       nullptr,                    219,   37,   21,  17, L|T,       true,  "",                  nullptr,                           kNone,    true,  false, false},
    {"StaticText2",            Kind::Label,     1,       nullptr,                     22,   37,  191,  20, L|T,       true,  nullptr,             Tarsel_Strings1::kReferenceGamma,  kGrey,    false, true,  false},
    {"ContrastText",           Kind::Document,  2,       nullptr,                     22,   63, 1188, 531, L|T|R|B,   true,  nullptr,             nullptr,                           kNone,    false, false, false},
    {"FTScrollbar7",           Kind::HScroll,   kInDocument, "ContrastText",         322,  329,  203,  16, L|T,       true,  nullptr,             nullptr,                           kNone,    false, false, false},
    {"FTScrollbar8",           Kind::VScroll,   kInDocument, "ContrastText",         453,  158,   16, 137, L|T,       true,  nullptr,             nullptr,                           kNone,    false, false, false},
    {"OSDText",                Kind::Document,  3,       nullptr,                     22,   63, 1188, 531, L|T|R|B,   true,  nullptr,             nullptr,                           kNone,    false, false, false},
    {"FTScrollbar9",           Kind::HScroll,   kInDocument, "OSDText",               18,  329,  203,  16, L|T,       true,  nullptr,             nullptr,                           kNone,    false, false, false},
    {"FTScrollbar10",          Kind::VScroll,   kInDocument, "OSDText",               55,  158,   16, 137, L|T,       true,  nullptr,             nullptr,                           kNone,    false, false, false},
    {"GammutText",             Kind::Document,  0,       nullptr,                     22,   63, 1188, 531, L|T|R|B,   true,  nullptr,             nullptr,                           kNone,    false, false, false},
    {"FTScrollbar3",           Kind::VScroll,   kInDocument, "GammutText",           436,  132,   16, 137, L|T,       false, nullptr,             nullptr,                           kNone,    false, false, false},
    {"FTScrollbar4",           Kind::HScroll,   kInDocument, "GammutText",            75,  416,  203,  16, L|T,       false, nullptr,             nullptr,                           kNone,    false, false, false},
    {"ToneText",               Kind::Document,  1,       nullptr,                     22,   63, 1188, 531, L|T|R|B,   true,  nullptr,             nullptr,                           kNone,    false, false, false},
    {"FTScrollbar1",           Kind::VScroll,   kInDocument, "ToneText",             589,   77,   16, 468, L|T,       true,  nullptr,             nullptr,                           kNone,    false, false, false},
    {"FTScrollbar2",           Kind::HScroll,   kInDocument, "ToneText",              61,  486,  575,  16, L|T,       true,  nullptr,             nullptr,                           kNone,    false, false, false},
    {"zpUniformity",           Kind::Zoom,      4,       nullptr,                   1138,   37,   72,  24, T|R,       true,  nullptr,             nullptr,                           kNone,    false, false, false},
    {"zpTone",                 Kind::Zoom,      1,       nullptr,                   1138,   37,   72,  24, T|R,       true,  nullptr,             nullptr,                           kNone,    false, false, false},
    {"zpContrast",             Kind::Zoom,      2,       nullptr,                   1138,   37,   72,  24, T|R,       true,  nullptr,             nullptr,                           kNone,    false, false, false},
    {"zpOSD",                  Kind::Zoom,      3,       nullptr,                   1138,   37,   72,  24, T|R,       true,  nullptr,             nullptr,                           kNone,    false, false, false},
    {"zpCalibrationAccuracy",  Kind::Zoom,      5,       nullptr,                   1138,   37,   72,  24, T|R,       true,  nullptr,             nullptr,                           kNone,    false, false, false},
    {"CalibrationAccuracyText",Kind::Document,  5,       nullptr,                     22,   63, 1188, 531, L|T|R|B,   true,  nullptr,             nullptr,                           kNone,    false, false, false},
    {"FTScrollbar12",          Kind::VScroll,   kInDocument, "CalibrationAccuracyText",60, 176,   16, 137, L|T,       true,  nullptr,             nullptr,                           kNone,    false, false, false},
    {"FTScrollbar11",          Kind::HScroll,   kInDocument, "CalibrationAccuracyText",104,348,  203,  16, L|T,       true,  nullptr,             nullptr,                           kNone,    false, false, false},
    {"MonitorRatingText",      Kind::Document,  6,       nullptr,                     22,   63, 1188, 531, L|T|R|B,   true,  nullptr,             nullptr,                           kNone,    false, false, false},
    {"FTScrollbar13",          Kind::VScroll,   kInDocument, "MonitorRatingText",     60,  176,   16, 137, L|T,       true,  nullptr,             nullptr,                           kNone,    false, false, false},
    {"FTScrollbar14",          Kind::HScroll,   kInDocument, "MonitorRatingText",    104,  349,  203,  16, L|T,       true,  nullptr,             nullptr,                           kNone,    false, false, false},
    {"PercentAdobeRGBText",    Kind::Label,     0,       nullptr,                    838,   37,  124,  20, L|T,       true,  "NN% of AdobeRGB",   nullptr,                           0xAA55FF, false, false, false},
    {"PercentSRGBText",        Kind::Label,     0,       nullptr,                    738,   37,   90,  20, L|T,       true,  "NN% of sRGB",       nullptr,                           0x00FF00, false, false, false},
    {"zpMonitorRating",        Kind::Zoom,      6,       nullptr,                   1138,   37,   72,  24, T|R,       true,  nullptr,             nullptr,                           kNone,    false, false, false},
    {"zpGammut",               Kind::Zoom,      0,       nullptr,                   1151,   37,   72,  24, T|R,       true,  nullptr,             nullptr,                           kNone,    false, false, false},
    {"DCIP3chkbx",             Kind::CheckBox,  0,       nullptr,                    245,   37,   21,  17, L|T,       true,  "",                  nullptr,                           kNone,    true,  false, false},
    {"DCIP3Text",              Kind::Label,     0,       nullptr,                    265,   37,   19,  20, L|T,       true,  "P3",                nullptr,                           0x2B94E6, false, false, false},
    {"PercentDCIP3Text",       Kind::Label,     0,       nullptr,                    967,   37,   70,  20, L|T,       true,  "NN% of P3",         nullptr,                           0x2B94E6, false, false, false},
    {"PercentNTSCText",        Kind::Label,     0,       nullptr,                   1048,   37,   91,  20, L|T,       true,  "NN% of NTSC",       nullptr,                           0xFF8040, false, false, false},
    {"Rec2020Text",            Kind::Label,     0,       nullptr,                    371,   37,   58,  20, L|T,       false, "Rec2020",           nullptr,                           0xFF2F92, false, false, false},
    {"Rec2020chkbx",           Kind::CheckBox,  0,       nullptr,                    350,   37,   21,  17, L|T,       false, "     ",             nullptr,                           kNone,    false, false, false},
    {"ACESAP1Text",            Kind::Label,     0,       nullptr,                    453,   37,   70,  20, L|T,       false, "ACES AP1",          nullptr,                           0x0433FF, false, false, false},
    {"ACESAP1chkbx",           Kind::CheckBox,  0,       nullptr,                    433,   37,   21,  17, L|T,       false, "     ",             nullptr,                           kNone,    false, false, false},
    {"ACESAP0Text",            Kind::Label,     0,       nullptr,                    539,   37,   70,  20, L|T,       false, "ACES AP0",          nullptr,                           0x941751, false, false, false},
    {"ACESAP0chkbx",           Kind::CheckBox,  0,       nullptr,                    519,   37,   21,  17, L|T,       false, "     ",             nullptr,                           kNone,    false, false, false},
    {"DavinciText",            Kind::Label,     0,       nullptr,                    629,   37,   78,  20, L|T,       false, "DaVinci",           nullptr,                           0x945200, false, false, false},
    {"Davincichkbx",           Kind::CheckBox,  0,       nullptr,                    608,   37,   21,  17, L|T,       false, "     ",             nullptr,                           kNone,    false, false, false},
    {"Close",                  Kind::Button,    kWindow, nullptr,                   1109,  634,  100,  22, R|B,       true,  nullptr,             Tarsel_Strings1::kClose,           kNone,    false, false, false},
    {"Print",                  Kind::Button,    kWindow, nullptr,                    999,  634,  100,  22, R|B,       true,  nullptr,             Tarsel_Strings1::kPrint,           kNone,    false, false, false},
    {"PercentRec2020Text",     Kind::Label,     kWindow, nullptr,                    822, -130,  108,  20, L|T,       true,  "NN% of Rec2020",    nullptr,                           0xFF2F92, false, false, false},
    {"PercentACESAP1Text",     Kind::Label,     kWindow, nullptr,                    962, -130,  127,  20, L|T,       true,  "NN% of ACES AP1",   nullptr,                           0x0433FF, false, false, false},
    {"PercentACESAP0Text",     Kind::Label,     kWindow, nullptr,                    962, -105,  127,  20, L|T,       true,  "NN% of ACES AP0",   nullptr,                           0x941751, false, false, false},
    {"PercentDavinciText",     Kind::Label,     kWindow, nullptr,                    962,  -82,  127,  20, L|T,       true,  "NN% of Davinci",    nullptr,                           0x945200, false, false, false},
};
// clang-format on

// The place of a control at the window's current size, in window coordinates.
QRect anchoredRect(const Row& row, int width, int height)
{
    // How far the window is from the size the table was drawn for; negative when it is smaller.
    // The lock rules below apply these differences to the table's numbers, not to the control's
    // present geometry, so repeated resizing adds up no error.
    const int dw = width - wndReport::kDesignWidth;
    const int dh = height - wndReport::kDesignHeight;
    QRect rect(row.left, row.top, row.width, row.height);
    // With dw = -100, tabs (L|T|R) keeps its left edge and shrinks from 1230 to 1130, while Close
    // (R|B) keeps its width and moves from 1109 to 1009. setWidth holds the left edge and moveLeft
    // holds the width, which is why the two cases use different calls. A row without R passes
    // through unchanged.
    if ((row.locks & R) && (row.locks & L))
        rect.setWidth(rect.width() + dw);
    else if (row.locks & R)
        rect.moveLeft(rect.left() + dw);
    // The same rule downwards. With dh = 40, PagePanel1 (T and B) grows from 580 to 620, and
    // lblDisplayName (B without T) moves from 629 to 669 at its old height.
    if ((row.locks & B) && (row.locks & T))
        rect.setHeight(rect.height() + dh);
    else if (row.locks & B)
        rect.moveTop(rect.top() + dh);
    return rect;
}

} // namespace

// Builds the controls in one pass over kLayout: it finds the container, turns the row into a style
// and a place, makes the widget for its kind, and then shifts children of pages and documents into
// their container's coordinates. The result is the layout at design size; fitting it to the actual
// window is left to relayout.
void wndReport::CreateControls()
{
    // Set by the PagePanel1 row further down the table. Until that row has been handled there are
    // no pages, and a row with a page number would go through this null pointer.
    mPages = nullptr;
    for (const Row& row : kLayout) {
        // kWindow matches neither test below, so such a row stays a direct child of the window.
        QWidget* parent = this;
        if (row.page >= 0)
            parent = mPages->widget(row.page);
        else if (row.page == kInDocument)
            parent = control<richtext::RichView>(row.document);

        // A row with neither kind of text gives an empty string. Only labels, buttons and check
        // boxes are handed the result; for the other kinds it is worked out and dropped.
        const QString text = row.textConstant ? row.textConstant(QString()) : QString::fromUtf8(row.text ? row.text : "");
        // Made afresh for each row, so that the size, colour or alignment set for one control
        // doesn't carry over to the next.
        qui::Style style;
        style.visible = row.visible;
        // The size for most kinds; the button case and the check boxes of page 1 replace it with 0
        // before the style is used.
        style.pointSize = 13;
        style.bold = row.bold;
        // Without a colour in the row, the style keeps its own default. 0x1000000 must not reach
        // qui::rgb, as it is a marker and not a colour.
        if (row.colour != kNone)
            style.textColor = qui::rgb(row.colour);
        // The assignment replaces the whole alignment, so the vertical part has to be given again
        // along with the right edge.
        if (row.right)
            style.alignment = Qt::AlignRight | Qt::AlignVCenter;
        // Still window coordinates, even for a child of a page or document; the move after the
        // switch corrects that. PagePanel1 stands at (1, 28), so sRGBchkbx, listed at (88, 37),
        // ends up at (87, 9) in its page. FTScrollbar5, listed at (425, 421) in a document at (22,
        // 63), ends up at (403, 358).
        const qui::Place place{row.left, row.top, row.width, row.height};

        // Each case must set this, because the code after the switch moves the widget through it
        // when the container isn't the window.
        QWidget* made = nullptr;
        switch (row.kind) {
        case Kind::TabBar: {
            mTabs = qui::place(new ReportTabBar(parent), row.name, place, style);
            // Seven captions must fit the opened window's 999 pixels.
            QFont font = mTabs->font();
            // Done after qui::place, starting from the font the bar then has, so that only the
            // size changes and a later styling step can't undo it. Seven captions in 999 pixels
            // leave about 142 pixels each on average.
            font.setPixelSize(12);
            mTabs->setFont(font);
            made = mTabs;
            break;
        }
        case Kind::Label:
            made = qui::addLabel(parent, row.name, place, text, style);
            break;
        case Kind::Button:
            // Must come before addButton, which takes the finished style.
            style.pointSize = 0;
            made = qui::addButton(parent, row.name, place, text, style);
            break;
        case Kind::CheckBox: {
            // Applies to gamma22chkbx and gamma18chkbx; the check boxes of page 0 keep the 13 set
            // above.
            if (row.page == 1)
                style.pointSize = 0;
            QCheckBox* box = qui::addCheckBox(parent, row.name, place, text, style);
            // sRGB, AdobeRGB, P3 and both gamma boxes start ticked; the other boxes start clear.
            box->setChecked(row.checked);
            made = box;
            break;
        }
        case Kind::Pages: {
            mPages = qui::place(new QStackedWidget(parent), row.name, place, style);
            // The pages are made here, before any row asks for one. The table uses pages 0 to 6,
            // so the count must be at least 7: QStackedWidget::widget returns null for an index it
            // doesn't have, and that null would become the parent.
            for (int page = 0; page < kReportSectionCount; ++page) {
                auto* widget = new QWidget(mPages);
                widget->setObjectName(QStringLiteral("PagePanel1_page%1").arg(page));
                // addWidget appends, so a page's index equals its loop number, and
                // mPages->widget(row.page) finds the page the table means. Inserting or reordering
                // pages would move controls to the wrong section.
                mPages->addWidget(widget);
            }
            mPages->setCurrentIndex(0);
            made = mPages;
            break;
        }
        // Only the empty view is made here; its contents don't come from the table. It must exist
        // before the rows of its scroll bars, which look it up by name.
        case Kind::Document:
            made = qui::place(new richtext::RichView(parent), row.name, place, style);
            break;
        case Kind::HScroll:
        case Kind::VScroll: {
            auto* bar = new QScrollBar(row.kind == Kind::HScroll ? Qt::Horizontal : Qt::Vertical, parent);
            // Starting values. Qt sizes the handle as page step over range plus page step, here 20
            // / (100 + 20), or a sixth of the groove.
            bar->setRange(0, 100);
            bar->setSingleStep(8);
            bar->setPageStep(20);
            // Using a bar with the mouse therefore doesn't take the keyboard focus away from the
            // control that has it.
            bar->setFocusPolicy(Qt::NoFocus);
            made = qui::place(bar, row.name, place, style);
            break;
        }
        // Six of the seven panels end at 1138 + 72 = 1210, which is also the right edge of the
        // documents (22 + 1188). The panels move with the window's right edge and the documents
        // stretch with it, so the two stay in line at any width.
        case Kind::Zoom:
            made = qui::place(new ZoomPanel(parent), row.name, place, style);
            break;
        }
        // Children of pages and documents: the table gives window coordinates.
        if (parent != this)
            made->move(made->pos() - parent->mapTo(this, QPoint(0, 0)));
    }
    // Set last, because relayout looks controls up by name and relies on containers that exist
    // only once the whole table has been handled.
    mLaidOut = true;
}

// Places the controls for the window's present size, starting each time from the table. It can
// therefore be called any number of times, but it also overrides a position that other code gave
// to one of these controls, scroll bars excepted.
void wndReport::relayout()
{
    // A resize can arrive while the window is still being built; it is ignored until
    // CreateControls has finished.
    if (!mLaidOut)
        return;
    const int w = width();
    const int h = height();
    for (const Row& row : kLayout) {
        // A bar's table place serves only at creation. Applying it here would put the bar back at
        // that fixed spot on each resize.
        if (row.kind == Kind::HScroll || row.kind == Kind::VScroll)
            continue; // placed by their documents
        QWidget* widget = control(row.name);
        // A control that can't be found is passed over, so that the rest of the table is still
        // laid out.
        if (!widget)
            continue;
        QRect rect = anchoredRect(row, w, h);
        // setGeometry expects coordinates of the parent, while anchoredRect gives those of the
        // window. PagePanel1 is locked on all four sides, so its corner stays at (1, 28) and only
        // its size changes. With dw = -100 and dh = -50, GammutText becomes 1088 by 481, still at
        // (22, 63) in the window and so at (21, 35) in its page.
        if (QWidget* parent = widget->parentWidget(); parent && parent != this) {
            // The parent is placed first (it comes earlier in the table).
            rect.translate(-parent->mapTo(this, QPoint(0, 0)));
        }
        widget->setGeometry(rect);
    }
}
