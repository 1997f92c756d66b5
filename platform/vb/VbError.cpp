// VbError.cpp - the VB run-time error and the runtime's standard error texts.
#include "platform/vb/VbError.h"

#include <utility>

namespace vx::vb {

namespace {

// Builds VB run-time errors and throws them, supplying a standard text when the caller gives none.
// Raise constructs a VbError from its arguments and throws it by value; the constructor falls back
// on ErrorText when the description is empty, and ErrorText searches a constant table of numbers
// and texts. The table is fixed at compile time and nothing here changes shared state, so the
// calls need no set-up or order.
struct ErrorEntry {
    std::int32_t number;
    const char* text;
};

// The texts of the VB runtime for the numbers the system raises or tests for.
constexpr ErrorEntry kErrorTexts[] = {
    {3, "Return without GoSub"},
    {5, "Invalid procedure call or argument"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {9, "Subscript out of range"},
    {10, "This array is fixed or temporarily locked"},
    {11, "Division by zero"},
    {13, "Type mismatch"},
    {14, "Out of string space"},
    {28, "Out of stack space"},
    {35, "Sub or Function not defined"},
    {48, "Error in loading DLL"},
    {51, "Internal error"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {57, "Device I/O error"},
    {58, "File already exists"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {74, "Can't rename with different drive"},
    {75, "Path/File access error"},
    {76, "Path not found"},
    {91, "Object variable or With block variable not set"},
    {92, "For loop not initialized"},
    {93, "Invalid pattern string"},
    {94, "Invalid use of Null"},
    {380, "Invalid property value"},
    {381, "Invalid property array index"},
    {382, "Set not supported at runtime"},
    {383, "Property is read-only"},
    {387, "Set not permitted"},
    {393, "Get not supported at runtime"},
    {394, "Property is write-only"},
    {400, "Form already displayed; can't show modally"},
    {401, "Can't show non-modal form when modal form is displayed"},
    {423, "Property or method not found"},
    {424, "Object required"},
    {429, "ActiveX component can't create object"},
    {430, "Class does not support Automation or does not support expected interface"},
    {438, "Object doesn't support this property or method"},
    {440, "Automation error"},
    {445, "Object doesn't support this action"},
    {446, "Object doesn't support named arguments"},
    {449, "Argument not optional"},
    {450, "Wrong number of arguments or invalid property assignment"},
    {451, "Property let procedure not defined and property get procedure did not return an object"},
    {453, "Can't find DLL entry point"},
    {457, "This key is already associated with an element of this collection"},
    {458, "Variable uses an Automation type not supported in Visual Basic"},
    {481, "Invalid picture"},
    {482, "Printer error"},
};

} // namespace

// The base class is initialised before the members, so it copies `description` while the string is
// still whole; the later initialiser may then move it away. what() and Description() therefore
// start from the same text: VbError(13) holds "Type mismatch" in both.
VbError::VbError(std::int32_t number, std::string source, std::string description,
                 std::int32_t helpContext)
    : std::runtime_error(description.empty() ? ErrorText(number) : description),
      number_(number),
      source_(std::move(source)),
      description_(description.empty() ? ErrorText(number) : std::move(description)),
      helpContext_(helpContext) {}

// The strings are taken by value and moved on, so the exception owns its texts and outlives the
// caller's variables while the stack unwinds.
void Raise(std::int32_t number, std::string source, std::string description, std::int32_t helpContext) {
    throw VbError(number, std::move(source), std::move(description), helpContext);
}

std::string ErrorText(std::int32_t number) {
    for (const auto& entry : kErrorTexts) {
        // The number is compared whole, and an HRESULT is not reduced to its low word: 5 finds its
        // text, but vbObjectError + 5 falls through to the general one.
        if (entry.number == number) return entry.text;
    }
    // Zero and negative numbers end here too, since the table holds none, so a caller gets a
    // non-empty text for whatever number it passes.
    return "Application-defined or object-defined error";
}

} // namespace vx::vb
