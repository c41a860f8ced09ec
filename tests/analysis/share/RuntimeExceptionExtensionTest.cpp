#include "analysis/share/RuntimeExceptionExtension.h"

#include "shared/ui/RuntimeException.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace RuntimeExceptionExtension;

TEST(ReadableStack, FrameSymbolsReadAsDeclarations)
{
    const struct {
        const char* symbol;
        const char* line;
    } cases[] = {
        {"App.DoQuit%%o<App>", "Sub App.DoQuit()"},
        {"ShareInfo.SendXML%s%o<FolderItem>b", "Function ShareInfo.SendXML( FolderItem, boolean ) as string"},
        {"UploadCURL.Event_Write%i8%o<UploadCURL>si8", "Function UploadCURL.Event_Write( string, int64 ) as int64"},
        {"UploadCURL.Event_Progress%b%o<UploadCURL>i8i8i8i8f8",
         "Function UploadCURL.Event_Progress( int64, int64, int64, int64, double ) as boolean"},
        {"RuntimeExceptionExtension.$CleanStack%A1s%o<RuntimeException>",
         "Function RuntimeExceptionExtension.CleanStack( extends RuntimeException ) as string()"},
        {"ShareInfo.SetError%%i8sssA1sA1s", "Sub ShareInfo.SetError( int64, string, string, string, string(), string() )"},
        {"App.GetExceptionData%b%o<App>o<RuntimeException>&i8&s",
         "Function App.GetExceptionData( RuntimeException, byref int64, byref string ) as boolean"},
        {"String.*$Trim%s%sA1s", "Function String.Trim( extends string, paramarray string() ) as string"},
        {"FTTestDragItem.=RawData%%o<FTTestDragItem>ss", "Sub FTTestDragItem.RawData( string, assigns string )"},
        {"wndReport.wndReport.SaveAndShowReport%%o<wndReport.wndReport>o<XMLDocument>s",
         "Sub wndReport.wndReport.SaveAndShowReport( wndReport.wndReport, XMLDocument, string )"},
        {"wndMain.#Open%%o<wndMain>", "Event wndMain.Open()"},
        {"Grid.Cell%c%o<Grid>A2i4u4f4", "Function Grid.Cell( int32(,), uint32, single ) as color"},
        // Codes without a readable form: left out as a parameter, an empty line as the return type.
        {"Mod.Variant%%vs", "Sub Mod.Variant( string )"},
        {"Mod.Variant%v%s", ""},
        // A structure is not recognised: its "t" and "<" are skipped, the rest read as codes.
        {"Mod.Struct%%t<bs>", "Sub Mod.Struct( boolean, string )"},
        // Unreadable symbols and the start-up frames.
        {"_Main", ""},
        {"% main", ""},
        {"_NewAppInstance", ""},
        {"QuelloRuntime._RuntimeRun", ""},
        {"QuelloRuntime._RuntimeRegisterAppObject%%o<Application>", ""},
        {"Mod.OnePart%s", ""},
        {"Mod.Extends$%%", ""},        // "extends" with no parameter
        {"Mod.Array%%A1", ""},          // an array marker with no element type
        {"Mod.ByRef%%s&", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CleanMangledFunction(QString::fromLatin1(c.symbol)), QString::fromLatin1(c.line)) << c.symbol;
}

TEST(ReadableStack, ParseParamsRaisesOnAMarkerWithoutAType)
{
    EXPECT_EQ(ParseParams("i1u2f8f9bcs"), (QStringList{"int8", "uint16", "double", "boolean", "color", "string"}));
    EXPECT_EQ(ParseParams("&A3o<X.Y>"), QStringList{"byref X.Y(,,)"});
    EXPECT_THROW(ParseParams("A1"), std::invalid_argument);
    EXPECT_THROW(ParseParams("&v"), std::invalid_argument);
}

TEST(ReadableStack, StackOfStartupFramesIsEmpty)
{
    EXPECT_TRUE(CleanStack(QStringList{"_Main", "% main", "QuelloRuntime._RuntimeRun"}).isEmpty());
    EXPECT_EQ(CleanStack(QStringList{"App.DoQuit%%o<App>", "_Main", "Bad"}), QStringList{"Sub App.DoQuit()"});
}

namespace {

[[noreturn]] void failDeep()
{
    QUELLO_FRAME("ShareInfo.SendXML%s%o<FolderItem>b");
    throw qui::NilObjectException("nothing there");
}

void callThrough()
{
    QUELLO_FRAME("wndMain.cmdBeginTests_Action");
    failDeep();
}

} // namespace

// The frames marked on the way to a failure come back as readable lines,
// innermost first; a frame marked with its name alone reads as a method without
// parameters.
TEST(ReadableStack, MarkedFramesOfAThrownExceptionAreReadable)
{
    try {
        callThrough();
        FAIL() << "no exception";
    } catch (const qui::RuntimeException& e) {
        EXPECT_EQ(Type(e), "NilObjectException");
        EXPECT_EQ(CleanStack(e), (QStringList{"Function ShareInfo.SendXML( FolderItem, boolean ) as string",
                                              "Sub wndMain.cmdBeginTests_Action()"}));
    }
}
