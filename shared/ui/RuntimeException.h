#pragma once
// The runtime exceptions of both programs: one class per kind of failure that the
// programs' error handlers tell apart (a null object, an index out of bounds, ...),
// all derived from RuntimeException.
//
// Every exception captures the stack of the thread that made it. C++ gives no
// portable stack walk, so each method that wants to appear in an error report
// marks itself with QUELLO_FRAME("Class.Method"): an RAII marker that pushes the
// name on a thread-local shadow stack for the duration of the call. The captured
// stack is a plain std::vector<std::string> of those names, OUTERMOST FIRST and
// INNERMOST LAST (the method that threw is the last entry). A thread without any
// marker captures an empty stack.

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace qui {

// The marked frames of the calling thread, outermost first, innermost last.
std::vector<std::string> currentFrames();

// Pushes a frame name for the lifetime of the object. The name must outlive the
// marker (a string literal, as QUELLO_FRAME passes).
class FrameMarker {
public:
    explicit FrameMarker(const char* name);
    ~FrameMarker();
    FrameMarker(const FrameMarker&) = delete;
    FrameMarker& operator=(const FrameMarker&) = delete;
};

#define QUELLO_FRAME_CONCAT2(a, b) a##b
#define QUELLO_FRAME_CONCAT(a, b) QUELLO_FRAME_CONCAT2(a, b)
// Marks the enclosing scope as frame `name` ("wndMain.cmdBeginTests_Action").
#define QUELLO_FRAME(name) ::qui::FrameMarker QUELLO_FRAME_CONCAT(quelloFrame_, __LINE__)(name)

class RuntimeException : public std::exception {
public:
    explicit RuntimeException(std::string message = {}, std::int64_t errorNumber = 0);

    // The framework's full class name of the kind ("NilObjectException").
    virtual const char* className() const { return "RuntimeException"; }

    const std::string& message() const { return message_; }
    // Handlers may overwrite the message (the error report fills an empty one).
    void setMessage(std::string message) { message_ = std::move(message); }
    std::int64_t errorNumber() const { return errorNumber_; }
    void setErrorNumber(std::int64_t number) { errorNumber_ = number; }

    // The frames marked when the exception was made, outermost first, innermost last.
    const std::vector<std::string>& stack() const { return stack_; }
    void setStack(std::vector<std::string> stack) { stack_ = std::move(stack); }

    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
    std::int64_t errorNumber_ = 0;
    std::vector<std::string> stack_;
};

#define QUELLO_RUNTIME_EXCEPTION(Kind, Base)                                                                 \
    class Kind : public Base {                                                                               \
    public:                                                                                                  \
        using Base::Base;                                                                                    \
        const char* className() const override { return #Kind; }                                            \
    };

QUELLO_RUNTIME_EXCEPTION(IllegalCastException, RuntimeException)
QUELLO_RUNTIME_EXCEPTION(InvalidParentException, RuntimeException)
QUELLO_RUNTIME_EXCEPTION(KeyNotFoundException, RuntimeException)
QUELLO_RUNTIME_EXCEPTION(KeychainException, RuntimeException)
QUELLO_RUNTIME_EXCEPTION(NilObjectException, RuntimeException)
QUELLO_RUNTIME_EXCEPTION(OLEException, RuntimeException)
QUELLO_RUNTIME_EXCEPTION(OutOfBoundsException, RuntimeException)
QUELLO_RUNTIME_EXCEPTION(OutOfMemoryException, RuntimeException)
QUELLO_RUNTIME_EXCEPTION(RegExException, RuntimeException)
QUELLO_RUNTIME_EXCEPTION(RegistryAccessErrorException, RuntimeException)
QUELLO_RUNTIME_EXCEPTION(ShellNotRunningException, RuntimeException)
QUELLO_RUNTIME_EXCEPTION(StackOverflowException, RuntimeException)
QUELLO_RUNTIME_EXCEPTION(ThreadAlreadyRunningException, RuntimeException)
QUELLO_RUNTIME_EXCEPTION(TypeMismatchException, RuntimeException)
QUELLO_RUNTIME_EXCEPTION(UnsupportedFormatException, RuntimeException)
QUELLO_RUNTIME_EXCEPTION(XMLDomException, RuntimeException)
QUELLO_RUNTIME_EXCEPTION(XMLException, RuntimeException)
QUELLO_RUNTIME_EXCEPTION(XMLReaderException, RuntimeException)
// The framework's end-of-program exception.
QUELLO_RUNTIME_EXCEPTION(EndException, RuntimeException)
// File and I/O failures; not a kind of GetExceptionData's table.
QUELLO_RUNTIME_EXCEPTION(IOException, RuntimeException)

#undef QUELLO_RUNTIME_EXCEPTION

// A RuntimeException for any other C++ exception that reached a handler: the kind
// "RuntimeException", the what() text as message, the frames marked where it was caught.
RuntimeException fromStdException(const std::exception& e);

// Checked access, throwing where the framework would.

// The object, or NilObjectException when it is null.
template <class P>
decltype(auto) checked(P&& pointer, const char* what = "object")
{
    if (!pointer)
        throw NilObjectException(std::string(what) + " is nil");
    return *pointer;
}

// Element `index` of a sized container, or OutOfBoundsException.
template <class C>
decltype(auto) at(C&& container, std::int64_t index)
{
    if (index < 0 || index >= static_cast<std::int64_t>(container.size()))
        throw OutOfBoundsException("index " + std::to_string(index) + " out of bounds (size " +
                                   std::to_string(container.size()) + ")");
    return container[static_cast<std::size_t>(index)];
}

} // namespace qui
