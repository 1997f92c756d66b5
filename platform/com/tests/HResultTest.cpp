/*
 * Pins the translation between HRESULT statuses and the numbered errors that Visual Basic code
 * sees. One test feeds statuses through ErrorFromHResult and compares number, source and
 * description. The other sends numbers out through HResultFromError and back, then checks what
 * CheckHResult returns and what it throws.
 */
#include "platform/com/HResult.h"

#include <gtest/gtest.h>

namespace vx::com {
namespace {

TEST(HResultTest, CallerSeesTheAutomationLayersNumbers) {
    struct Row {
        const char* id;
        HRESULT hr;
        const char* source;
        const char* description;
        // A 0x800Axxxx status yields its low 16 bits: 0x800A0064 gives 100 and 0x800A017F gives
        // 383. A status with no number of its own keeps all 32 bits, read as signed, so 0x80040E14
        // gives -2147217900.
        std::int32_t number;
        const char* seenSource;
        // A description passed in wins; an empty one is filled from the number, or with
        // "Automation error" where the number has no text.
        const char* seenDescription;
    };
    const Row rows[] = {
        {"not-registered", REGDB_E_CLASSNOTREG, "", "", 429, "", "ActiveX component can't create object"},
        {"no-factory", CLASS_E_CLASSNOTAVAILABLE, "", "", 429, "", "ActiveX component can't create object"},
        {"no-module", CO_E_DLLNOTFOUND, "", "", 429, "", "ActiveX component can't create object"},
        {"unknown-name", DISP_E_UNKNOWNNAME, "", "", 438, "", "Object doesn't support this property or method"},
        {"no-member", DISP_E_MEMBERNOTFOUND, "", "", 438, "", "Object doesn't support this property or method"},
        {"type", DISP_E_TYPEMISMATCH, "", "", 13, "", "Type mismatch"},
        {"overflow", DISP_E_OVERFLOW, "", "", 6, "", "Overflow"},
        {"count", DISP_E_BADPARAMCOUNT, "", "", 450, "", "Wrong number of arguments or invalid property assignment"},
        {"missing", DISP_E_PARAMNOTOPTIONAL, "", "", 449, "", "Argument not optional"},
        {"control-100", MakeHResult(0x800A0064), "Quillet", "CWnd::Create", 100, "Quillet", "CWnd::Create"},
        {"control-383", MakeHResult(0x800A017F), "Vove", "", 383, "Vove", "Property is read-only"},
        {"provider", MakeHResult(0x80040E14), "Provider", "Incorrect syntax", -2147217900, "Provider",
         "Incorrect syntax"},
        {"cannot-connect", CONNECT_E_CANNOTCONNECT, "", "", -2147220990, "", "Automation error"},
        {"unexpected", E_UNEXPECTED, "Kestrel", "", static_cast<std::int32_t>(0x8000FFFF), "Kestrel",
         "Automation error"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const vb::VbError e = ErrorFromHResult(row.hr, row.source, row.description);
        EXPECT_EQ(e.Number(), row.number);
        EXPECT_EQ(e.Source(), row.seenSource);
        EXPECT_EQ(e.Description(), row.seenDescription);
    }
}

TEST(HResultTest, ErrorsCrossAStatusBoundaryAndBack) {
    for (std::int32_t number : {5, 100, 383, 65535, -2147217900, -2147215504}) {
        SCOPED_TRACE(number);
        const vb::VbError original(number, "S", "D");
        // The status carries the number alone, so source and description are handed over again
        // beside it.
        const vb::VbError back = ErrorFromHResult(HResultFromError(original), "S", "D");
        EXPECT_EQ(back.Number(), number);
        EXPECT_EQ(back.Description(), "D");
    }
    // Number 0 as a status would read as success, so an error must still become a failure code.
    EXPECT_EQ(HResultFromError(vb::VbError(0)), E_FAIL);
    // S_FALSE is a success code, so it is returned, not thrown.
    EXPECT_EQ(CheckHResult(S_FALSE), S_FALSE);
    EXPECT_THROW(CheckHResult(E_FAIL), vb::VbError);
}

} // namespace
} // namespace vx::com
