#pragma once
// The tests' own X client: one connection to a test's X server, kept while the server
// runs, that does what the tests asked of xdotool, xwininfo and xprop: pointer and keys
// through the server's test extension (XTest, the same real events a mouse and a
// keyboard give), windows found by name or process, their geometry, the window tree and
// their properties. Each step starting a tool cost a process start, its linking and a
// new connection to the server; the program tests take hundreds of such steps.
//
// Every call answers at once or within its stated limit; a window that vanishes while
// it is looked at answers nothing, and a server that went away makes every later call
// fail instead of ending the test program (Xlib's default).

#include <QByteArray>
#include <QtGlobal>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace testsupport {

// A window as the server has it.
struct XTreeWindow {
    unsigned long id = 0;
    std::optional<QString> name; // _NET_WM_NAME, else WM_NAME; none when it has neither
    QString instance;            // WM_CLASS, its two parts
    QString windowClass;
    QRect frame;                 // on the screen: the outer corner and the size
    bool viewable = false;       // mapped, and every ancestor mapped
    // The id as the X tools print it ("0x400012").
    QString hexId() const { return QStringLiteral("0x") + QString::number(qulonglong(id), 16); }
};

// A window id as the tools took it: decimal or "0x..." hexadecimal; 0 when it is neither.
unsigned long WindowId(const QString& text);

class XClient {
public:
    // Connects to the display; connected() tells whether it could.
    explicit XClient(const QString& display);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    // The client kept for a display while the object that started its server holds it
    // (XSession, XDesktop), else a connection of its own for the caller.
    static std::shared_ptr<XClient> on(const QString& display);
    // The client on(display) answers while the caller holds it (shared with any other
    // holder of the same server's client).
    static std::shared_ptr<XClient> kept(const QString& display);

    bool connected() const;
    const QString& display() const { return mDisplayName; }

    // The first screen's size; nullopt when the server does not answer.
    std::optional<QSize> screenSize() const;

    // Every window below the root, depth first, each before its children, children
    // bottom of the stack first (xwininfo -root -tree's order).
    std::vector<XTreeWindow> tree() const;
    std::optional<XTreeWindow> window(unsigned long id) const;
    // What xdotool search asks of a window: its title (or with byClass its WM_CLASS
    // class) matches the pattern, a regular expression taken case blind, where the
    // pattern is not empty; its _NET_WM_PID is pid where one is given; it is viewable
    // where onlyVisible.
    struct Search {
        QString pattern;
        std::optional<qint64> pid;
        bool onlyVisible = true;
        bool byClass = false;
    };
    // The windows that match, in xdotool search's order: each level of the tree
    // before the next, bottom of the stack first.
    std::vector<unsigned long> search(const Search& query) const;
    std::vector<unsigned long> search(const QString& titlePattern, std::optional<qint64> pid = std::nullopt) const
    {
        return search(Search{titlePattern, pid});
    }
    std::optional<QString> windowName(unsigned long id) const;
    // Where a window lies on the screen and its size (xdotool getwindowgeometry).
    std::optional<QPoint> position(unsigned long id) const;
    std::optional<QSize> size(unsigned long id) const;

    // A property: its first CARDINAL, the names of its ATOMs, its bytes; nullopt where
    // the window has no such property (or it has another type).
    std::optional<unsigned long> cardinal(unsigned long id, const char* property) const;
    std::optional<QStringList> atomNames(unsigned long id, const char* property) const;
    std::optional<QByteArray> propertyBytes(unsigned long id, const char* property) const;
    // The items of a property of 32-bit items, whatever its type (_MOTIF_WM_HINTS, _NET_WM_ICON).
    std::optional<std::vector<unsigned long>> numbers(unsigned long id, const char* property) const;
    // Whether a window carries at least one whole icon in _NET_WM_ICON.
    bool hasIcon(unsigned long id) const;
    // Sets a STRING property on the root window.
    bool setRootString(const char* property, const QByteArray& value) const;

    // Pointer and buttons (XTest). Each call returns once the server has taken it:
    // a click once the button is up again, which a manager holding the press delays
    // (false when it still holds it after kManagerHoldsPressMs).
    bool moveTo(QPoint onScreen) const;
    bool moveInto(unsigned long window, QPoint inWindow) const;
    bool click(int button) const;
    static constexpr int kManagerHoldsPressMs = 30000;
    // Key sequences by keysym name, modifiers joined with "+" ("Return", "ctrl+a"),
    // pressed one after the other delayMs apart.
    bool keys(const QStringList& sequences, int delayMs = 12) const;
    // The same as events sent to one window (XSendEvent), wherever the focus is.
    bool keysTo(unsigned long window, const QStringList& sequences, int delayMs = 12) const;
    // One key (a keysym name) pressed and left down, so that the server repeats it
    // as a held key, until it is let go.
    bool keyDown(const QString& name) const;
    bool keyUp(const QString& name) const;
    // Types a text of any script, a key per character; a character the keyboard has
    // no key for is given a spare key code, kept for the server's life.
    bool type(const QString& text, int delayMs = 12) const;

    // The client window that has the keyboard focus (or the focus itself where none
    // of its ancestors is a client window); 0 where nothing has it.
    unsigned long focus() const;
    // Gives a window the focus, waiting up to limitMs until it has it.
    bool setFocus(unsigned long window, int limitMs) const;
    // Asks the window manager to activate a window (_NET_ACTIVE_WINDOW), waiting up to
    // limitMs until it is the active one; false at once where the manager offers none.
    bool activate(unsigned long window, int limitMs) const;
    bool moveWindow(unsigned long window, QPoint to) const;
    bool resizeWindow(unsigned long window, QSize to) const;
    bool unmapWindow(unsigned long window) const;
    // The window's ancestor among the root's children: the frame a manager put it
    // in, or the window itself where nothing frames it; 0 where it is gone.
    unsigned long topLevelOf(unsigned long window) const;
    // Whether a window manager runs: the root's _NET_SUPPORTING_WM_CHECK names a
    // window that names itself.
    bool windowManaged() const;

    // The xdotool command lines the tests use (search, getwindowgeometry, getwindowname,
    // getwindowpid, getwindowfocus, getdisplaygeometry, mousemove, click, key, type, windowfocus,
    // windowactivate, windowmove, windowsize, windowunmap; chained as xdotool
    // chains them): what xdotool would print, or nullopt where it would have failed
    // (error says why).
    std::optional<QString> xdotool(const QStringList& args, QString* error = nullptr) const;

private:
    struct Keyboard;
    bool sendKeys(unsigned long window, const QStringList& sequences, int delayMs) const;
    bool holdKey(const QString& name, bool down) const;
    bool sync() const;

    QString mDisplayName;
    void* mDisplay = nullptr; // Display*, kept out of the header: Xlib's macros clash with Qt
    bool mLost = false;       // the server went away: every later call fails
    bool mXTest = false;      // the server has the test extension
    mutable std::recursive_mutex mMutex;
    std::unique_ptr<Keyboard> mKeyboard;
};

// xdotool's command line run on a display in the test program (XClient::xdotool).
std::optional<QString> Xdotool(const QString& display, const QStringList& args, QString* error = nullptr);

} // namespace testsupport
