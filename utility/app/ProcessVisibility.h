#pragma once
// Visibility of the utility's own process. The desktop has no dock icon to hide:
// the process is "visible" while its top-level windows may show. Hiding hides
// every visible top-level window of the program and remembers them; showing
// shows them again; making it the front process raises and activates its active
// modal or first visible window. Tests install a RecordingProcessVisibility.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

namespace utility {

class ProcessVisibility {
public:
    virtual ~ProcessVisibility() = default;
    // The process serial number: false when the system gave none.
    virtual bool HasProcessSerialNumber() const = 0;
    virtual void ShowHideProcess(bool visible) = 0;
    virtual bool IsProcessVisible() const = 0;
    virtual void MakeFrontProcess() = 0;
};

// The Qt implementation described above.
class WindowProcessVisibility final : public ProcessVisibility {
public:
    bool HasProcessSerialNumber() const override { return true; }
    void ShowHideProcess(bool visible) override;
    bool IsProcessVisible() const override { return mVisible; }
    void MakeFrontProcess() override;

private:
    bool mVisible = true;
    std::vector<QPointer<QWidget>> mHidden;
};

class RecordingProcessVisibility final : public ProcessVisibility {
public:
    bool HasProcessSerialNumber() const override { return hasSerialNumber; }
    void ShowHideProcess(bool visible) override
    {
        calls.push_back(visible ? "show" : "hide");
        this->visible = visible;
    }
    bool IsProcessVisible() const override { return visible; }
    void MakeFrontProcess() override { calls.push_back("front"); }

    bool hasSerialNumber = true;
    bool visible = true;
    std::vector<QString> calls;
};

} // namespace utility
