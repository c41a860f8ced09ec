/*
 * Looks at the windows of an X server and sends it mouse and key input over one Xlib connection
 * per client, and runs xdotool command lines on top of that. Xdotool takes a client from on(),
 * which shares one that kept() registered or opens its own; xdotool() then splits the arguments
 * into commands and runs them in turn through the client's other methods. Those methods call one
 * another with mMutex held, so the mutex has to be recursive. X errors are ignored, so a failure
 * shows in a call's return value or when the state is read again, and a broken connection shows in
 * mLost, which Xlib's exit handler sets.
 */
#include "tests/support/XClient.h"

#include "platform/clock/Clock.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <utility>

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace testsupport {
namespace {

// Xlib's default error handler ends the process. Returning from this one lets a request on a
// window that has just gone fail quietly, so callers must look at return values.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Called by Xlib where the connection broke; returning keeps the test program alive.
void ConnectionLost(Display*, void* client) { *static_cast<bool*>(client) = true; }

Display* D(void* display) { return static_cast<Display*>(display); }

qint64 NowMs() { return qclock::Clock::instance().microseconds() / 1000; }

// Asks again every 20 ms until done() or limitMs have passed.
bool Within(int limitMs, const std::function<bool()>& done)
{
    const qint64 start = NowMs();
    for (;;) {
        // The condition is asked before the time is checked, so even a limit of 0 gets one look.
        // It usually gets two: within the same millisecond 0 > 0 is false, so the loop sleeps 20
        // ms, looks again, and gives up once 20 > 0. A wait can therefore overrun its limit by a
        // sleep and a look.
        if (done())
            return true;
        if (NowMs() - start > limitMs)
            return false;
        qclock::Clock::instance().sleepMs(20);
    }
}

// Guards Registry(). It is not recursive and is taken before a client's own mutex (kept() asks a
// client for its screen size while holding it), so code that holds a client's mutex must not take
// this one.
std::mutex& RegistryMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The clients that kept() made, by display name. The pointers are weak: the connection closes when
// the last holder lets its client go, and the entry stays behind, expired, until the next kept()
// removes it.
std::map<QString, std::weak_ptr<XClient>>& Registry()
{
    static std::map<QString, std::weak_ptr<XClient>> clients;
    return clients;
}

// A window's parent and children (bottom of the stack first); nullopt where it is gone.
struct Family {
    Window parent = 0;
    std::vector<Window> children;
};
std::optional<Family> FamilyOf(Display* d, Window w)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    // Xlib leaves the child list null where a window has no children, which gives an empty vector
    // here and nothing to free. For the root window the parent comes back as 0.
    if (!XQueryTree(d, w, &root, &parent, &children, &count))
        return std::nullopt;
    Family family{parent, std::vector<Window>(children, children + count)};
    if (children)
        XFree(children);
    return family;
}

// The two parts of a window's WM_CLASS; nullopt where it has none.
std::optional<std::pair<QString, QString>> ClassOf(Display* d, Window w)
{
    XClassHint hint;
    if (!XGetClassHint(d, w, &hint))
        return std::nullopt;
    // Both strings belong to Xlib's allocation, so they are copied into QStrings before being
    // freed; a missing part becomes an empty string.
    std::pair<QString, QString> parts(QString::fromLocal8Bit(hint.res_name ? hint.res_name : ""),
                                      QString::fromLocal8Bit(hint.res_class ? hint.res_class : ""));
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
    return parts;
}

// xdotool's names for the modifiers, beside the keysyms' own names.
KeySym KeysymOf(const QString& name)
{
    static const std::map<QString, const char*> aliases = {
        {QStringLiteral("alt"), "Alt_L"},         {QStringLiteral("ctrl"), "Control_L"},
        {QStringLiteral("control"), "Control_L"}, {QStringLiteral("shift"), "Shift_L"},
        {QStringLiteral("super"), "Super_L"},     {QStringLiteral("meta"), "Meta_L"},
        {QStringLiteral("windows"), "Super_L"}};
    // The short names are matched in any case ("Ctrl" and "ctrl" both give Control_L). Other names
    // go to Xlib as written, where case counts: "a" and "A" are different keysyms. An unknown name
    // gives NoSymbol, which callers must check.
    if (const auto alias = aliases.find(name.toLower()); alias != aliases.end())
        return XStringToKeysym(alias->second);
    return XStringToKeysym(name.toLatin1().constData());
}

// The keysym of a character: Latin-1 keysyms are the code points, the others Unicode keysyms.
KeySym KeysymOfCharacter(char32_t c)
{
    if (c == U'\n' || c == U'\r')
        return XK_Return;
    if (c == U'\t')
        return XK_Tab;
    // For example é (U+00E9) gives keysym 0xE9, while € (U+20AC) lies outside both ranges and
    // gives 0x010020AC.
    if ((c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff))
        return KeySym(c);
    return KeySym(0x01000000u | c);
}

} // namespace

// Base 0 takes the number as C writes it, so "20971523" and "0x1400003" name the same window, and
// a leading 0 means octal. Text that is no number gives 0, which is no window's id.
unsigned long WindowId(const QString& text)
{
    bool ok = false;
    const unsigned long id = text.trimmed().toULong(&ok, 0);
    return ok ? id : 0;
}

// The keyboard's map as the client last set or read it, and the spare codes it bound.
struct XClient::Keyboard {
    // The widest range the X protocol allows for key codes, replaced by the server's own when
    // find() first reads the map.
    int minCode = 8, maxCode = 255, perCode = 0;
    std::vector<KeySym> map; // perCode keysyms for each code from minCode
    std::map<KeySym, KeyCode> spare;
    // Oldest binding first. It records when codes were bound, not when they were last used.
    std::vector<KeyCode> spareOrder;

    // The code and whether Shift is needed for a keysym; binds a spare code where none has it.
    std::optional<std::pair<KeyCode, bool>> find(Display* d, KeySym sym)
    {
        // The map is read once, on the first key, and from then on kept in step by hand with the
        // bindings made below. A keysym lies at (code - minCode) * perCode + level: with minCode 8
        // and perCode 7, the shifted keysym of code 38 is entry 30 * 7 + 1 = 211.
        if (map.empty()) {
            XDisplayKeycodes(d, &minCode, &maxCode);
            KeySym* syms = XGetKeyboardMapping(d, KeyCode(minCode), maxCode - minCode + 1, &perCode);
            if (!syms)
                return std::nullopt;
            map.assign(syms, syms + std::size_t(maxCode - minCode + 1) * std::size_t(perCode));
            XFree(syms);
        }
        // Level 0 is searched over the whole keyboard before level 1, so a key that gives the
        // keysym without Shift wins over one that needs it. A keysym bound earlier to a spare code
        // is found here too and is not bound again.
        for (int level = 0; level < std::min(perCode, 2); ++level)
            for (int code = minCode; code <= maxCode; ++code)
                if (map[std::size_t(code - minCode) * std::size_t(perCode) + std::size_t(level)] == sym)
                    return std::make_pair(KeyCode(code), level == 1);
        // As xdotool does: a code without keysyms gets this one on both levels. It keeps
        // it: a program reads the map again when it changes, after keys already sent.
        std::optional<int> unused;
        // Searched from the top of the range down; a code counts as unused only when none of its
        // perCode entries holds a keysym.
        for (int code = maxCode; code >= minCode && !unused; --code) {
            const auto first = map.begin() + std::ptrdiff_t(code - minCode) * perCode;
            if (std::all_of(first, first + perCode, [](KeySym s) { return s == NoSymbol; }))
                unused = code;
        }
        if (!unused && !spareOrder.empty()) {
            // Every spare code is taken: the longest bound gives its place.
            unused = spareOrder.front();
            spareOrder.erase(spareOrder.begin());
            // The entry of the keysym that loses its code goes too. Its place in the map is
            // overwritten further down, so the next request for that keysym finds nothing and
            // binds it anew.
            for (auto it = spare.begin(); it != spare.end(); ++it)
                if (it->second == *unused) {
                    spare.erase(it);
                    break;
                }
        }
        // With a single keysym per code there is no second level to fill, and writing bound[1]
        // would run past the vector.
        if (!unused || perCode < 2)
            return std::nullopt;
        std::vector<KeySym> bound(std::size_t(perCode), NoSymbol);
        bound[0] = bound[1] = sym;
        XChangeKeyboardMapping(d, *unused, perCode, bound.data(), 1);
        // Waits until the server has the new mapping, so that a key event sent next already
        // carries the new meaning.
        XSync(d, False);
        // Without this copy the next search would miss the binding and would take the code for a
        // free one.
        std::copy(bound.begin(), bound.end(), map.begin() + std::ptrdiff_t(*unused - minCode) * perCode);
        spare[sym] = KeyCode(*unused);
        spareOrder.push_back(KeyCode(*unused));
        // The keysym stands on both levels, so the key gives it with or without Shift and none has
        // to be pressed.
        return std::make_pair(KeyCode(*unused), false);
    }
};

XClient::XClient(const QString& display) : mDisplayName(display), mKeyboard(std::make_unique<Keyboard>())
{
    // The handler is one for the whole process: it also covers connections that other code in the
    // test program opens through Xlib.
    XSetErrorHandler(IgnoreXError);
    // Where the server cannot be reached, mDisplay stays null, which the methods test before they
    // touch the connection.
    Display* d = XOpenDisplay(display.toLocal8Bit().constData());
    if (!d)
        return;
    // Xlib keeps the address of mLost and writes through it when the connection breaks, so the
    // client must stay at one address while the connection is open.
    XSetIOErrorExitHandler(d, ConnectionLost, &mLost);
    // A server without the test extension is still looked at; input to it fails.
    int event = 0, error = 0, major = 0, minor = 0;
    mXTest = XTestQueryExtension(d, &event, &error, &major, &minor);
    mDisplay = d;
}

XClient::~XClient()
{
    // A connection the server broke is only let go: closing it would talk to the server.
    if (mDisplay && !mLost)
        XCloseDisplay(D(mDisplay));
}

// Only shares what kept() has registered. Otherwise the caller gets a connection of its own that
// is not entered in the registry and closes with the caller's pointer. The registry's lock is
// released before connecting, so a slow server does not hold up other threads.
std::shared_ptr<XClient> XClient::on(const QString& display)
{
    {
        std::lock_guard lock(RegistryMutex());
        if (const auto it = Registry().find(display); it != Registry().end())
            if (std::shared_ptr<XClient> kept = it->second.lock())
                return kept;
    }
    return std::make_shared<XClient>(display);
}

std::shared_ptr<XClient> XClient::kept(const QString& display)
{
    // Held to the end, including the connecting, so that two threads asking for the same display
    // cannot both open a client and replace each other's entry.
    std::lock_guard lock(RegistryMutex());
    for (auto it = Registry().begin(); it != Registry().end();)
        it = it->second.expired() ? Registry().erase(it) : std::next(it);
    // One client per server: a second keeper shares it while it still answers (a
    // server that ended may have left its number to a new one).
    if (const auto it = Registry().find(display); it != Registry().end())
        if (std::shared_ptr<XClient> client = it->second.lock(); client && client->screenSize())
            return client;
    auto client = std::make_shared<XClient>(display);
    // Takes the place of an entry whose client no longer answers. Whoever still holds that old
    // client keeps it; only later lookups get the new one.
    Registry()[display] = client;
    return client;
}

// Tells what is known so far without asking the server: a server that has ended since the last
// request still counts as connected until another request meets the break.
bool XClient::connected() const
{
    std::lock_guard lock(mMutex);
    return mDisplay && !mLost;
}

// Takes no lock and does not test mDisplay: callers hold mMutex and have checked the connection.
// XSync sends what Xlib has buffered and waits until the server has handled it, which is also
// where a broken connection comes to light. True means the requests were handled, not that they
// succeeded: moving a window that is gone gives true as well.
bool XClient::sync() const
{
    XSync(D(mDisplay), False);
    return !mLost;
}

std::optional<QSize> XClient::screenSize() const
{
    std::lock_guard lock(mMutex);
    if (!mDisplay || mLost)
        return std::nullopt;
    Display* d = D(mDisplay);
    XWindowAttributes root;
    // Asked of the server instead of taken from Xlib's record of the screen, so the answer follows
    // a changed screen size and proves that the server still answers, which kept() relies on.
    if (!XGetWindowAttributes(d, DefaultRootWindow(d), &root) || mLost)
        return std::nullopt;
    return QSize(root.width, root.height);
}

std::optional<QByteArray> XClient::propertyBytes(unsigned long id, const char* property) const
{
    std::lock_guard lock(mMutex);
    if (!mDisplay || mLost)
        return std::nullopt;
    Display* d = D(mDisplay);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length is counted in 32-bit units, so up to 64 MiB are read, of whatever type the
    // property has. A missing property is a successful call with type None; a property that exists
    // but is empty gives an empty array, not nullopt.
    if (XGetWindowProperty(d, id, XInternAtom(d, property, False), 0, 1 << 24, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) != Success ||
        type == None) {
        if (data)
            XFree(data);
        return std::nullopt;
    }
    // Xlib hands 32-bit items as longs.
    const std::size_t itemSize = format == 32 ? sizeof(long) : std::size_t(format / 8);
    QByteArray bytes(reinterpret_cast<const char*>(data), int(count * itemSize));
    XFree(data);
    return bytes;
}

std::optional<std::vector<unsigned long>> XClient::numbers(unsigned long id, const char* property) const
{
    std::lock_guard lock(mMutex);
    if (!mDisplay || mLost)
        return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<std::vector<unsigned long>> items;
    // The type may be any, but the items must be 32 bits wide, since the data is read as an array
    // of longs. Text properties therefore give nullopt.
    if (XGetWindowProperty(D(mDisplay), id, XInternAtom(D(mDisplay), property, False), 0, 1 << 24, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        type != None && format == 32) {
        const auto* first = reinterpret_cast<const unsigned long*>(data);
        items.emplace(first, first + count);
    }
    if (data)
        XFree(data);
    return items;
}

bool XClient::hasIcon(unsigned long id) const
{
    // The property starts with a width and a height, followed by one number per pixel. A 16 by 16
    // icon thus needs at least 2 + 256 = 258 numbers; a shorter list does not count. Only the
    // first icon of the list is looked at.
    const auto icon = numbers(id, "_NET_WM_ICON");
    return icon && icon->size() >= 2 && (*icon)[0] > 0 && (*icon)[1] > 0 &&
           icon->size() >= 2 + (*icon)[0] * (*icon)[1];
}

std::optional<unsigned long> XClient::cardinal(unsigned long id, const char* property) const
{
    std::lock_guard lock(mMutex);
    if (!mDisplay || mLost)
        return std::nullopt;
    Display* d = D(mDisplay);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<unsigned long> value;
    // Asking for one type makes a property of another type come back as a success without items,
    // so the returned type is checked along with the count before the first item is read.
    if (XGetWindowProperty(d, id, XInternAtom(d, property, False), 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        type == XA_CARDINAL && format == 32 && count >= 1)
        value = reinterpret_cast<const unsigned long*>(data)[0];
    if (data)
        XFree(data);
    return value;
}

std::optional<QStringList> XClient::atomNames(unsigned long id, const char* property) const
{
    std::lock_guard lock(mMutex);
    if (!mDisplay || mLost)
        return std::nullopt;
    Display* d = D(mDisplay);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Reads at most 1024 atoms. Each name then costs a round trip to the server, and an atom
    // without a name is left out of the list.
    if (XGetWindowProperty(d, id, XInternAtom(d, property, False), 0, 1024, False, XA_ATOM, &type, &format, &count,
                           &after, &data) != Success ||
        type != XA_ATOM || format != 32) {
        if (data)
            XFree(data);
        return std::nullopt;
    }
    QStringList names;
    for (unsigned long i = 0; i < count; ++i)
        if (char* name = XGetAtomName(d, reinterpret_cast<const Atom*>(data)[i])) {
            names << QString::fromLatin1(name);
            XFree(name);
        }
    XFree(data);
    return names;
}

bool XClient::setRootString(const char* property, const QByteArray& value) const
{
    std::lock_guard lock(mMutex);
    if (!mDisplay || mLost)
        return false;
    Display* d = D(mDisplay);
    XChangeProperty(d, DefaultRootWindow(d), XInternAtom(d, property, False), XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(value.constData()), value.size());
    return sync();
}

std::optional<QString> XClient::windowName(unsigned long id) const
{
    // The UTF-8 name set by modern toolkits comes first. An empty one still counts as the name, so
    // the older WM_NAME below is read only where _NET_WM_NAME is missing.
    if (const auto utf8 = propertyBytes(id, "_NET_WM_NAME"))
        return QString::fromUtf8(*utf8);
    std::lock_guard lock(mMutex);
    if (!mDisplay || mLost)
        return std::nullopt;
    XTextProperty text;
    if (!XGetWMName(D(mDisplay), id, &text) || !text.value)
        return std::nullopt;
    // The STRING type is Latin-1 by definition; text of another encoding is read as UTF-8.
    QString name = text.encoding == XA_STRING
                       ? QString::fromLatin1(reinterpret_cast<const char*>(text.value), int(text.nitems))
                       : QString::fromUtf8(reinterpret_cast<const char*>(text.value), int(text.nitems));
    XFree(text.value);
    return name;
}

std::optional<XTreeWindow> XClient::window(unsigned long id) const
{
    std::lock_guard lock(mMutex);
    if (!mDisplay || mLost)
        return std::nullopt;
    Display* d = D(mDisplay);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d, id, &attributes))
        return std::nullopt;
    int x = 0, y = 0;
    Window child = 0;
    // Translating the point (-border, -border) gives the outer corner of the window's border on
    // the screen. With a border of 2 and the content starting at (105, 45), that is (103, 43). It
    // works at any depth of the tree, where the window's own x and y count from its parent.
    if (!XTranslateCoordinates(d, id, attributes.root, -attributes.border_width, -attributes.border_width, &x, &y,
                               &child))
        return std::nullopt;
    XTreeWindow w;
    w.id = id;
    w.frame = QRect(x, y, attributes.width, attributes.height);
    // Viewable means that the window and its ancestors are mapped. Other windows may still cover
    // it.
    w.viewable = attributes.map_state == IsViewable;
    if (const auto parts = ClassOf(d, id)) {
        w.instance = parts->first;
        w.windowClass = parts->second;
    }
    w.name = windowName(id);
    // A connection that broke on the way would leave the class or the name blank as if the window
    // had none, so the half-filled record is dropped.
    if (mLost)
        return std::nullopt;
    return w;
}

std::vector<XTreeWindow> XClient::tree() const
{
    std::lock_guard lock(mMutex);
    std::vector<XTreeWindow> windows;
    if (!mDisplay || mLost)
        return windows;
    Display* d = D(mDisplay);
    // Depth first: a window is followed at once by what lies below it, then comes its next sibling
    // up the stack. The root itself is not listed. A window that goes away during the walk is left
    // out, and the walk continues with its siblings.
    const std::function<void(Window)> below = [&](Window parent) {
        const std::optional<Family> family = FamilyOf(d, parent);
        if (!family)
            return;
        for (Window child : family->children) {
            if (auto w = window(child))
                windows.push_back(std::move(*w));
            below(child);
        }
    };
    below(DefaultRootWindow(d));
    return windows;
}

std::vector<unsigned long> XClient::search(const Search& query) const
{
    std::lock_guard lock(mMutex);
    std::vector<unsigned long> found;
    if (!mDisplay || mLost)
        return found;
    Display* d = D(mDisplay);
    // The xcb calls run on Xlib's own connection, so both see the server's requests in one order.
    // Xlib alone would wait for each answer before sending the next request.
    xcb_connection_t* c = XGetXCBConnection(d);
    const xcb_atom_t pidAtom = query.pid ? xcb_atom_t(XInternAtom(d, "_NET_WM_PID", False)) : xcb_atom_t(XCB_NONE);
    // What a look needs of each window, asked of the server a level of the tree at a
    // time: every request of a level is sent before the first answer is read, so that
    // a look costs a few round trips instead of several for each window of a desktop
    // that a window manager has framed. The answers are then walked in xdotool's order.
    struct Seen {
        bool exists = false, viewable = false;
        std::optional<unsigned long> pid;
        std::optional<std::vector<Window>> children; // nullopt: not asked, or gone
    };
    std::map<Window, Seen> seen;
    // A window gone meanwhile answers an error, kept off Xlib's error handler.
    const auto answer = [](auto reply) {
        xcb_generic_error_t* error = nullptr;
        auto* r = reply(&error);
        std::free(error);
        return r;
    };
    std::vector<Window> parents{DefaultRootWindow(d)};
    while (!parents.empty()) {
        std::vector<xcb_query_tree_cookie_t> trees;
        for (Window parent : parents)
            trees.push_back(xcb_query_tree(c, xcb_window_t(parent)));
        std::vector<Window> level;
        for (std::size_t i = 0; i < parents.size(); ++i) {
            xcb_query_tree_reply_t* tree =
                answer([&](xcb_generic_error_t** e) { return xcb_query_tree_reply(c, trees[i], e); });
            if (tree == nullptr)
                continue;
            const xcb_window_t* children = xcb_query_tree_children(tree);
            // Set even where the window has no children, so that an empty family differs from one
            // that was not asked for. The map keeps its elements in place, so this reference
            // outlasts later insertions.
            std::vector<Window>& family = seen[parents[i]].children.emplace();
            for (int k = 0; k < xcb_query_tree_children_length(tree); ++k)
                family.push_back(children[k]);
            level.insert(level.end(), family.begin(), family.end());
            std::free(tree);
        }
        std::vector<xcb_get_window_attributes_cookie_t> attributes;
        std::vector<xcb_get_property_cookie_t> pids;
        for (Window w : level) {
            attributes.push_back(xcb_get_window_attributes(c, xcb_window_t(w)));
            if (query.pid)
                pids.push_back(xcb_get_property(c, 0, xcb_window_t(w), pidAtom, XCB_ATOM_CARDINAL, 0, 1));
        }
        parents.clear();
        for (std::size_t i = 0; i < level.size(); ++i) {
            // Both lists of requests were filled in the order of level, so index i belongs to the
            // same window in all three.
            Seen& w = seen[level[i]];
            if (auto* a =
                    answer([&](xcb_generic_error_t** e) { return xcb_get_window_attributes_reply(c, attributes[i], e); })) {
                w.exists = true;
                w.viewable = a->map_state == XCB_MAP_STATE_VIEWABLE;
                std::free(a);
            }
            if (query.pid) {
                if (auto* r = answer([&](xcb_generic_error_t** e) { return xcb_get_property_reply(c, pids[i], e); })) {
                    // Unlike Xlib, xcb hands over 32-bit items as 32 bits, hence the four bytes
                    // and the uint32_t.
                    if (r->type == XCB_ATOM_CARDINAL && r->format == 32 && xcb_get_property_value_length(r) >= 4)
                        w.pid = static_cast<const std::uint32_t*>(xcb_get_property_value(r))[0];
                    std::free(r);
                }
            }
            // Below a window that is not viewable nothing is: where only viewable
            // windows are asked for, its children are not looked at.
            if (w.exists && (w.viewable || !query.onlyVisible))
                parents.push_back(level[i]);
        }
    }
    // On a broken connection the reply calls return null, so the levels run out and the loop ends
    // by itself. The check keeps the partial picture from being taken for an answer.
    if (xcb_connection_has_error(c) != 0)
        return found;

    // The pattern may match anywhere in the text, so "quello" finds a window named "My Quello". A
    // pattern that is no valid expression matches nothing.
    const QRegularExpression pattern(query.pattern, QRegularExpression::CaseInsensitiveOption);
    // The tests that need only the answers already collected come first; the name or class costs
    // further round trips and is read only for windows that passed. A window without a known
    // process id does not match when one is asked for, and an empty pattern accepts windows
    // without a name.
    const auto matches = [&](Window id) {
        const Seen& w = seen[id];
        if (!w.exists || (query.onlyVisible && !w.viewable))
            return false;
        if (query.pid && w.pid != std::optional<unsigned long>(static_cast<unsigned long>(*query.pid)))
            return false;
        if (query.pattern.isEmpty())
            return true;
        std::optional<QString> text;
        if (!query.byClass) {
            text = windowName(id);
        } else if (const auto parts = ClassOf(d, id)) {
            text = parts->second;
        }
        return text && pattern.match(*text).hasMatch();
    };
    // Matching siblings are listed together before the walk goes below any of them: for two
    // matching top-level windows with one matching child each, both top-level windows come first,
    // then the children. tree() would give each child right after its parent. The order matters
    // because a following command works on the first hit.
    const std::function<void(Window)> walk = [&](Window parent) {
        const auto family = seen.find(parent);
        if (family == seen.end() || !family->second.children)
            return;
        const std::vector<Window> children = *family->second.children;
        for (Window child : children)
            if (matches(child))
                found.push_back(child);
        for (Window child : children)
            walk(child);
    };
    walk(DefaultRootWindow(d));
    return found;
}

std::optional<QPoint> XClient::position(unsigned long id) const
{
    std::lock_guard lock(mMutex);
    if (!mDisplay || mLost)
        return std::nullopt;
    Display* d = D(mDisplay);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d, id, &attributes))
        return std::nullopt;
    const std::optional<Family> family = FamilyOf(d, id);
    if (!family)
        return std::nullopt;
    // A child of the root says where it is itself; any other is translated.
    if (family->parent == attributes.root)
        return QPoint(attributes.x, attributes.y);
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(d, id, attributes.root, 0, 0, &x, &y, &child))
        return std::nullopt;
    return QPoint(x, y);
}

std::optional<QSize> XClient::size(unsigned long id) const
{
    std::lock_guard lock(mMutex);
    if (!mDisplay || mLost)
        return std::nullopt;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(D(mDisplay), id, &attributes))
        return std::nullopt;
    return QSize(attributes.width, attributes.height);
}

bool XClient::moveTo(QPoint onScreen) const
{
    std::lock_guard lock(mMutex);
    if (!mDisplay || mLost || !mXTest)
        return false;
    Display* d = D(mDisplay);
    XTestFakeMotionEvent(d, DefaultScreen(d), onScreen.x(), onScreen.y(), CurrentTime);
    return sync();
}

bool XClient::moveInto(unsigned long window, QPoint inWindow) const
{
    std::lock_guard lock(mMutex);
    if (!mDisplay || mLost)
        return false;
    // The offset is counted from the window's content corner and turned into screen coordinates at
    // this moment; a window that moves afterwards does not take the pointer along. moveTo() checks
    // for the test extension.
    Display* d = D(mDisplay);
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(d, window, DefaultRootWindow(d), inWindow.x(), inWindow.y(), &x, &y, &child))
        return false;
    return moveTo(QPoint(x, y));
}

bool XClient::click(int button) const
{
    std::lock_guard lock(mMutex);
    if (!mDisplay || mLost || !mXTest)
        return false;
    Display* d = D(mDisplay);
    // The press taken by the server before the release, and a moment between them as a
    // finger gives it: a window manager that grabs the press to focus a window passes
    // it on to the window in its own time.
    XTestFakeButtonEvent(d, unsigned(button), True, CurrentTime);
    if (!sync())
        return false;
    qclock::Clock& clock = qclock::Clock::instance();
    clock.sleepMs(12);
    XTestFakeButtonEvent(d, unsigned(button), False, CurrentTime);
    if (!sync())
        return false;
    // A manager that grabs the press (openbox grabs every press in a window, to
    // focus and raise it) holds the pointer's events until it has passed the press
    // on; the release waits behind it, while a motion sent meanwhile moves the
    // pointer at once. On a busy machine the next step's motion came first, the
    // release landed on the next control, and the click was lost. So the click
    // ends once the server has taken the release: the button is up again.
    if (button < 1 || button > 5)
        return true; // no mask tells of its state
    // Button1Mask is 256, so button 3 tests 256 << 2 = 1024, which is Button3Mask.
    const unsigned int down = unsigned(Button1Mask) << (button - 1);
    const std::int64_t deadline = clock.microseconds() + kManagerHoldsPressMs * 1000;
    for (;;) {
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int state = 0;
        if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rootX, &rootY, &x, &y, &state) || mLost)
            return false;
        if ((state & down) == 0)
            return true;
        // Reaching the deadline means the server still reports the button as down, so the click
        // counts as failed although both events were sent.
        if (clock.microseconds() >= deadline)
            return false;
        clock.sleepMs(5);
    }
}

bool XClient::sendKeys(unsigned long window, const QStringList& sequences, int delayMs) const
{
    // Held through the pauses as well, so input that other threads send through this client cannot
    // fall between the keys of a combination.
    std::lock_guard lock(mMutex);
    if (!mDisplay || mLost)
        return false;
    Display* d = D(mDisplay);
    // The usual places of Alt and Super among the modifier bits, fixed here and not read from the
    // server.
    static const std::map<KeySym, unsigned> modifierMasks = {
        {XK_Shift_L, ShiftMask},  {XK_Shift_R, ShiftMask},  {XK_Control_L, ControlMask}, {XK_Control_R, ControlMask},
        {XK_Alt_L, Mod1Mask},     {XK_Alt_R, Mod1Mask},     {XK_Meta_L, Mod1Mask},       {XK_Super_L, Mod4Mask},
        {XK_Super_R, Mod4Mask}};
    for (const QString& sequence : sequences) {
        // The whole combination is worked out before its first key is sent, so an unknown name in
        // it leaves no key pressed. Combinations earlier in the list have been sent by then.
        std::vector<std::pair<KeyCode, unsigned>> pressed; // each key and the modifiers down with it
        unsigned state = 0;
        // The plus sign separates, so the key itself has to be given by its keysym name, "plus";
        // an empty part has no keysym and fails.
        for (const QString& name : sequence.split(QLatin1Char('+'))) {
            const KeySym sym = KeysymOf(name);
            if (sym == NoSymbol)
                return false;
            const auto code = mKeyboard->find(d, sym);
            if (!code)
                return false;
            // Presses Shift for a keysym on the shifted level unless the combination has already
            // done so. "ctrl+A" becomes Control with no modifiers, Shift with Control, then the
            // key with both; "shift+A" gets no second Shift.
            if (code->second && !(state & ShiftMask)) {
                const auto shift = mKeyboard->find(d, XK_Shift_L);
                if (!shift)
                    return false;
                pressed.emplace_back(shift->first, state);
                state |= ShiftMask;
            }
            pressed.emplace_back(code->first, state);
            if (const auto mask = modifierMasks.find(sym); mask != modifierMasks.end())
                state |= mask->second;
        }
        const auto send = [&](KeyCode code, unsigned withState, bool press) {
            // Window 0 stands for whatever has the focus: the test extension feeds the keys in as
            // if typed, and the server works out the modifiers itself. For a named window the
            // event is built by hand and has to state them.
            if (window == 0) {
                if (!mXTest)
                    return;
                XTestFakeKeyEvent(d, code, press ? True : False, CurrentTime);
                return;
            }
            XKeyEvent event{};
            event.type = press ? KeyPress : KeyRelease;
            event.display = d;
            event.window = window;
            event.root = DefaultRootWindow(d);
            event.subwindow = None;
            event.time = CurrentTime;
            event.x = event.y = event.x_root = event.y_root = 1;
            event.same_screen = True;
            event.state = withState;
            event.keycode = code;
            // Propagation is on: where the window does not listen for keys, the event goes up to
            // an ancestor that does. Such events are marked as sent by a client, and some programs
            // ignore them.
            XSendEvent(d, window, True, press ? KeyPressMask : KeyReleaseMask, reinterpret_cast<XEvent*>(&event));
        };
        for (const auto& [code, withState] : pressed)
            send(code, withState, true);
        // Sends the presses out before the pause. Left in Xlib's buffer, they would reach the
        // server together with the releases.
        if (!sync())
            return false;
        // The delay is split between holding the keys and the gap after them: 12 ms gives 6 and 6.
        // The division drops the remainder, so a delay of 1 means no pause.
        qclock::Clock::instance().sleepMs(delayMs / 2);
        // Released in reverse, so the modifiers are still down when the main key goes up, as on a
        // real keyboard.
        for (auto it = pressed.rbegin(); it != pressed.rend(); ++it)
            send(it->first, state, false);
        if (!sync())
            return false;
        qclock::Clock::instance().sleepMs(delayMs / 2);
    }
    return true;
}

bool XClient::keys(const QStringList& sequences, int delayMs) const { return sendKeys(0, sequences, delayMs); }

bool XClient::keysTo(unsigned long window, const QStringList& sequences, int delayMs) const
{
    // Refuses 0, which WindowId gives for text that is no number; sendKeys would otherwise type
    // into the focused window.
    return window != 0 && sendKeys(window, sequences, delayMs);
}

bool XClient::holdKey(const QString& name, bool down) const
{
    std::lock_guard lock(mMutex);
    if (!mDisplay || mLost || !mXTest)
        return false;
    Display* d = D(mDisplay);
    const KeySym sym = KeysymOf(name);
    const auto code = sym != NoSymbol ? mKeyboard->find(d, sym) : std::nullopt;
    if (!code)
        return false;
    // The server keeps the key down beyond this call, so a keyDown needs a keyUp of the same name
    // later.
    XTestFakeKeyEvent(d, code->first, down ? True : False, CurrentTime);
    return sync();
}

bool XClient::keyDown(const QString& name) const
{
    return holdKey(name, true);
}

bool XClient::keyUp(const QString& name) const
{
    return holdKey(name, false);
}

bool XClient::type(const QString& text, int delayMs) const
{
    std::lock_guard lock(mMutex);
    if (!mDisplay || mLost || !mXTest)
        return false;
    Display* d = D(mDisplay);
    // Walks code points and not QString's 16-bit units, so a character outside the basic plane is
    // one key. If a character has no key and none can be bound, typing stops there, with the
    // characters before it already sent.
    for (const char32_t c : text.toUcs4()) {
        const auto code = mKeyboard->find(d, KeysymOfCharacter(c));
        if (!code)
            return false;
        const std::optional<std::pair<KeyCode, bool>> shift =
            code->second ? mKeyboard->find(d, XK_Shift_L) : std::nullopt;
        if (code->second && !shift)
            return false;
        // Shift goes down before the key and up after it, so the key is read on its shifted level.
        if (shift)
            XTestFakeKeyEvent(d, shift->first, True, CurrentTime);
        XTestFakeKeyEvent(d, code->first, True, CurrentTime);
        if (!sync())
            return false;
        qclock::Clock::instance().sleepMs(delayMs / 2);
        XTestFakeKeyEvent(d, code->first, False, CurrentTime);
        if (shift)
            XTestFakeKeyEvent(d, shift->first, False, CurrentTime);
        if (!sync())
            return false;
        qclock::Clock::instance().sleepMs(delayMs / 2);
    }
    return true;
}

unsigned long XClient::focus() const
{
    std::lock_guard lock(mMutex);
    if (!mDisplay || mLost)
        return 0;
    Display* d = D(mDisplay);
    Window focused = 0;
    int revert = 0;
    XGetInputFocus(d, &focused, &revert);
    // None and PointerRoot are settings of the focus and not windows that could be asked for a
    // class.
    if (focused == None || focused == PointerRoot)
        return 0;
    // The client window at or above the focus: the one with WM_CLASS.
    for (Window w = focused; w && w != DefaultRootWindow(d);) {
        if (ClassOf(d, w))
            return w;
        const std::optional<Family> family = FamilyOf(d, w);
        if (!family)
            break;
        w = family->parent;
    }
    // No window up to the root has a class, or one went away on the climb: the focused window
    // itself is the best answer left.
    return focused;
}

bool XClient::setFocus(unsigned long window, int limitMs) const
{
    {
        std::lock_guard lock(mMutex);
        if (!mDisplay || mLost)
            return false;
        XSetInputFocus(D(mDisplay), window, RevertToParent, CurrentTime);
        // A window that is not viewable cannot take the focus, but that error is ignored, so
        // success here says only that the request was handled. The wait below finds out whether
        // the focus really moved.
        if (!sync())
            return false;
    }
    // The mutex is taken anew for each look and is free during the sleeps, so other threads can
    // use the client while this one waits.
    return Within(limitMs, [&] {
        std::lock_guard lock(mMutex);
        Window focused = 0;
        int revert = 0;
        XGetInputFocus(D(mDisplay), &focused, &revert);
        return !mLost && focused == window;
    });
}

bool XClient::activate(unsigned long window, int limitMs) const
{
    {
        std::lock_guard lock(mMutex);
        if (!mDisplay || mLost)
            return false;
        Display* d = D(mDisplay);
        // The request is a message that only a window manager acts on. Where none announces
        // support for it, waiting would be in vain, so the call fails at once.
        const auto supported = atomNames(DefaultRootWindow(d), "_NET_SUPPORTED");
        if (!supported || !supported->contains(QStringLiteral("_NET_ACTIVE_WINDOW")))
            return false;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.display = d;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2; // from a pager: the user's own wish
        event.xclient.data.l[1] = CurrentTime;
        // Goes to the root window with these two masks because that is where a window manager
        // listens; the window to activate is named inside the event.
        XSendEvent(d, DefaultRootWindow(d), False, SubstructureNotifyMask | SubstructureRedirectMask, &event);
        if (!sync())
            return false;
    }
    return Within(limitMs, [&] {
        std::lock_guard lock(mMutex);
        const auto active = propertyBytes(DefaultRootWindow(D(mDisplay)), "_NET_ACTIVE_WINDOW");
        unsigned long id = 0;
        // The property arrives as one long and so fills id exactly. It is copied out because the
        // bytes need not be aligned for a long.
        if (!active || std::size_t(active->size()) < sizeof id)
            return false;
        std::memcpy(&id, active->constData(), sizeof id);
        return id == window;
    });
}

bool XClient::moveWindow(unsigned long window, QPoint to) const
{
    std::lock_guard lock(mMutex);
    if (!mDisplay || mLost)
        return false;
    XWindowChanges changes{};
    changes.x = to.x();
    changes.y = to.y();
    // With a window manager running, the request for a top-level window goes to the manager, which
    // may place it elsewhere or later. True therefore does not mean that the window has arrived.
    XConfigureWindow(D(mDisplay), window, CWX | CWY, &changes);
    return sync();
}

bool XClient::resizeWindow(unsigned long window, QSize to) const
{
    std::lock_guard lock(mMutex);
    if (!mDisplay || mLost)
        return false;
    // The server refuses a width or height of 0, and a negative number cast to unsigned would be
    // huge, so (0, -5) asks for 1 by 1.
    XResizeWindow(D(mDisplay), window, unsigned(std::max(1, to.width())), unsigned(std::max(1, to.height())));
    return sync();
}

bool XClient::unmapWindow(unsigned long window) const
{
    std::lock_guard lock(mMutex);
    if (!mDisplay || mLost)
        return false;
    XUnmapWindow(D(mDisplay), window);
    return sync();
}

// Climbs to the window directly below the root: the manager's frame where there is one, else the
// window itself. The root, 0 and a window that has gone give 0.
unsigned long XClient::topLevelOf(unsigned long window) const
{
    std::lock_guard lock(mMutex);
    if (!mDisplay || mLost)
        return 0;
    const Window root = DefaultRootWindow(D(mDisplay));
    for (Window w = window; w != 0 && w != root;) {
        const std::optional<Family> family = FamilyOf(D(mDisplay), w);
        if (!family)
            return 0;
        if (family->parent == root)
            return w;
        w = family->parent;
    }
    return 0;
}

bool XClient::windowManaged() const
{
    std::lock_guard lock(mMutex);
    if (!mDisplay || mLost)
        return false;
    // A running manager names a small window of its own on the root, and that window names itself
    // in the same property. The second look is needed because a manager that ended may leave the
    // root's property behind, pointing at a window that is gone.
    const auto check = numbers(DefaultRootWindow(D(mDisplay)), "_NET_SUPPORTING_WM_CHECK");
    if (!check || check->empty())
        return false;
    const auto self = numbers((*check)[0], "_NET_SUPPORTING_WM_CHECK");
    return self && !self->empty() && (*self)[0] == (*check)[0];
}

std::optional<QString> XClient::xdotool(const QStringList& args, QString* error) const
{
    // Ends the whole command line: what earlier commands printed is dropped, while what they did
    // to the windows stays done.
    const auto fail = [&](const QString& why) -> std::optional<QString> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (!connected())
        return fail(QStringLiteral("Can't open display: ") + mDisplayName);
    static const QStringList commands = {
        QStringLiteral("search"),        QStringLiteral("getwindowgeometry"), QStringLiteral("getwindowname"),
        QStringLiteral("getwindowpid"),
        QStringLiteral("getwindowfocus"), QStringLiteral("getdisplaygeometry"), QStringLiteral("mousemove"),
        QStringLiteral("click"),         QStringLiteral("key"),               QStringLiteral("type"),
        QStringLiteral("windowfocus"),   QStringLiteral("windowactivate"),    QStringLiteral("windowmove"),
        QStringLiteral("windowsize"),    QStringLiteral("windowunmap")};
    // xdotool's limit for a --sync wait is its own: the tools' callers gave it 10 s.
    constexpr int kSyncMs = 10000;
    QStringList printed;
    int at = 0;
    // The window a command works on where it names none: the first the command before found.
    std::vector<unsigned long> stack;
    // For "search --class quello windowactivate --sync", the first round has the option --class
    // and the word quello and puts the windows found on the stack; the second has no word and
    // activates the first of them.
    while (at < args.size()) {
        const QString command = args[at++];
        if (!commands.contains(command))
            return fail(QStringLiteral("Unknown command: ") + command);
        QStringList options, words;
        // A command's words run up to the next command's name; these options take a value.
        static const QStringList withValue = {QStringLiteral("--window"), QStringLiteral("--delay"),
                                              QStringLiteral("--pid")};
        while (at < args.size() && !commands.contains(args[at])) {
            const QString& word = args[at++];
            // Only a double dash marks an option, so a negative coordinate such as -5 stays a
            // word.
            if (!word.startsWith(QLatin1String("--"))) {
                words << word;
                continue;
            }
            options << word;
            if (withValue.contains(word) && at < args.size())
                options << args[at++];
        }
        const auto option = [&](const char* name) { return options.contains(QLatin1String(name)); };
        // An option's value was stored right behind its name, so it is the next entry of the list.
        const auto value = [&](const char* name) -> std::optional<QString> {
            const int i = int(options.indexOf(QLatin1String(name)));
            return i >= 0 && i + 1 < options.size() ? std::optional<QString>(options[i + 1]) : std::nullopt;
        };
        // A word that is given but is no number yields 0; it does not fall back on the stack.
        const auto target = [&](const QString& word) -> unsigned long {
            if (!word.isEmpty())
                return WindowId(word);
            return stack.empty() ? 0 : stack.front();
        };
        if (command == QLatin1String("search")) {
            Search query{words.value(0), std::nullopt, option("--onlyvisible"), option("--class")};
            if (const auto p = value("--pid"))
                query.pid = p->toLongLong();
            const std::vector<unsigned long> ids = search(query);
            // Finding nothing stops the chain, so the next command does not work on a window left
            // over from an earlier search.
            if (ids.empty())
                return fail(QString());
            // Found windows are printed where no command follows to take them.
            if (at == args.size())
                for (unsigned long id : ids)
                    printed << QString::number(id);
            stack = ids;
        } else if (command == QLatin1String("getwindowpid")) {
            const auto pid = cardinal(target(words.value(0)), "_NET_WM_PID");
            if (!pid)
                return fail(QStringLiteral("window has no pid"));
            printed << QString::number(*pid);
        } else if (command == QLatin1String("getwindowgeometry")) {
            const unsigned long id = target(words.value(0));
            const auto p = position(id);
            const auto s = size(id);
            if (!p || !s)
                return fail(QStringLiteral("no window %1").arg(id));
            // The lines have the form of xdotool's --shell output, whether or not that option is
            // given.
            printed << QStringLiteral("WINDOW=%1").arg(id) << QStringLiteral("X=%1").arg(p->x())
                    << QStringLiteral("Y=%1").arg(p->y()) << QStringLiteral("WIDTH=%1").arg(s->width())
                    << QStringLiteral("HEIGHT=%1").arg(s->height()) << QStringLiteral("SCREEN=0");
        } else if (command == QLatin1String("getwindowname")) {
            const auto name = windowName(target(words.value(0)));
            if (!name)
                return fail(QStringLiteral("no name"));
            printed << *name;
        } else if (command == QLatin1String("getwindowfocus")) {
            const unsigned long id = focus();
            if (id == 0)
                return fail(QStringLiteral("no focus"));
            printed << QString::number(id);
            // Lets a following command without a window of its own work on the focused one.
            stack = {id};
        } else if (command == QLatin1String("getdisplaygeometry")) {
            const auto s = screenSize();
            if (!s)
                return fail(QStringLiteral("no screen"));
            printed << QStringLiteral("%1 %2").arg(s->width()).arg(s->height());
        } else if (command == QLatin1String("mousemove")) {
            if (words.size() != 2)
                return fail(QStringLiteral("mousemove takes x and y"));
            const QPoint p(words[0].toInt(), words[1].toInt());
            const bool moved = value("--window") ? moveInto(WindowId(*value("--window")), p) : moveTo(p);
            if (!moved)
                return fail(QStringLiteral("the pointer did not move"));
        } else if (command == QLatin1String("click")) {
            if (!click(words.value(0, QStringLiteral("1")).toInt()))
                return fail(QStringLiteral("no click"));
        } else if (command == QLatin1String("key")) {
            const int delay = value("--delay") ? value("--delay")->toInt() : 12;
            const bool sent = value("--window") ? keysTo(WindowId(*value("--window")), words, delay) : keys(words, delay);
            if (!sent)
                return fail(QStringLiteral("keys not sent: ") + words.join(QLatin1Char(' ')));
        } else if (command == QLatin1String("type")) {
            const int delay = value("--delay") ? value("--delay")->toInt() : 12;
            // The words are typed one after the other with nothing between them: "type Hello
            // World" gives HelloWorld, and a space has to be inside one argument.
            for (const QString& text : words)
                if (!type(text, delay))
                    return fail(QStringLiteral("not typed: ") + text);
        } else if (command == QLatin1String("windowfocus")) {
            const unsigned long id = target(words.value(0));
            // The call stands first in the condition so that the request goes out with or without
            // --sync. Without it the limit is 0 and the result is passed over.
            if (!setFocus(id, option("--sync") ? kSyncMs : 0) && option("--sync"))
                return fail(QStringLiteral("window %1 took no focus").arg(id));
        } else if (command == QLatin1String("windowactivate")) {
            const unsigned long id = target(words.value(0));
            if (!activate(id, option("--sync") ? kSyncMs : 0) && option("--sync"))
                return fail(QStringLiteral("window %1 was not activated").arg(id));
        } else if (command == QLatin1String("windowmove") || command == QLatin1String("windowsize")) {
            // With three words the first is the window: "windowmove 4194307 100 50". Otherwise the
            // window comes from the stack and the last two words are the numbers.
            const unsigned long id = words.size() == 3 ? WindowId(words[0]) : target(QString());
            const QStringList xy = words.mid(words.size() - 2);
            if (xy.size() != 2)
                return fail(command + QStringLiteral(" takes two numbers"));
            const bool move = command == QLatin1String("windowmove");
            const QPoint to(xy[0].toInt(), xy[1].toInt());
            // Read before the request, since the wait below can tell a change only against the old
            // state.
            const auto before = move ? position(id).value_or(QPoint()) : QPoint();
            const auto sizeBefore = move ? QSize() : size(id).value_or(QSize());
            if (!(move ? moveWindow(id, to) : resizeWindow(id, QSize(to.x(), to.y()))))
                return fail(QStringLiteral("window %1 not changed").arg(id));
            // --sync: until the window stands changed (a window manager decides where).
            if (option("--sync") && !Within(kSyncMs, [&] {
                    // Either a change or standing at the goal ends the wait. A manager asked for
                    // (0, 0) may choose (0, 24), which counts as changed; a window already at the
                    // goal does not change at all and would otherwise wait the full 10 s.
                    return move ? position(id) != std::optional<QPoint>(before) || position(id) == std::optional<QPoint>(to)
                                : size(id) != std::optional<QSize>(sizeBefore) ||
                                      size(id) == std::optional<QSize>(QSize(to.x(), to.y()));
                }))
                return fail(QStringLiteral("window %1 did not change within 10 s").arg(id));
        } else if (command == QLatin1String("windowunmap")) {
            const unsigned long id = target(words.value(0));
            if (!unmapWindow(id))
                return fail(QStringLiteral("window %1 not changed").arg(id));
            // --sync: until it is no longer shown.
            const auto hidden = [&] {
                const auto w = window(id);
                // A window that no longer exists counts as hidden, so one destroyed instead of
                // unmapped ends the wait too.
                return !w || !w->viewable;
            };
            if (option("--sync") && !Within(kSyncMs, hidden))
                return fail(QStringLiteral("window %1 stayed shown for 10 s").arg(id));
        }
    }
    // Commands that print nothing give an empty string here, which is still a success; a failure
    // is nullopt.
    return printed.join(QLatin1Char('\n'));
}

std::optional<QString> Xdotool(const QString& display, const QStringList& args, QString* error)
{
    // Where no test keeps a client for the display, this opens a connection for the one call and
    // closes it on return. A client held through kept() spares that and the new reading of the
    // keyboard map.
    return XClient::on(display)->xdotool(args, error);
}

} // namespace testsupport
