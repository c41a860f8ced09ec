// QuelloUtility: start-up loads the suite's plug-ins and names the displays it
// will work with. The program's windows are built on top of this start-up.
#include "shared/plugins/StartupReport.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("QuelloUtility");
    return quello::runStartupReport();
}
