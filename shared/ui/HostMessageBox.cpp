/*
 * Makes MsgBox callable through the plug-in runtime, converting its values to Qt types and the
 * answer back to an integer.
 */
#include "shared/ui/HostMessageBox.h"

#include "platform/plugin/PluginHost.h"
#include "shared/ui/MessageBox.h"

namespace qui {

namespace {

void hostMsgBox(qplugin::Instance*, qplugin::Value* args, int count, qplugin::Value& result)
{
    // Arguments left out get defaults: a call with the message alone passes buttons 0 and an empty
    // title.
    const QString message = count > 0 ? QString::fromStdString(args[0].asCString()) : QString();
    const int buttons = count > 1 ? int(args[1].asInteger()) : 0;
    const QString title = count > 2 ? QString::fromStdString(args[2].asCString()) : QString();
    result.setInteger(MsgBox(message, buttons, title));
}

} // namespace

void RegisterHostMsgBox(qplugin::Runtime& runtime)
{
    if (runtime.bindGlobal(kHostMsgBoxDeclaration))
        return;
    runtime.registerGlobalMethod({"Host", kHostMsgBoxDeclaration, &hostMsgBox});
}

} // namespace qui
