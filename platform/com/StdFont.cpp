// StdFont.cpp - the standard font object's properties.
#include "platform/com/StdFont.h"

#include "platform/com/ClassFactory.h"

namespace vx::com {

namespace {

// Keeps a font's properties as plain stored values and exposes them to dispatch callers through
// one member table. The class is registered as a built-in while the library's statics are
// initialised. After that, property reads and writes go through the lambdas in Members, which act
// directly on the fields of the object they are given. Bold has no field of its own: it is worked
// out from the weight with these two constants.
constexpr std::int16_t kNormalWeight = 400;
constexpr std::int16_t kBoldWeight = 700;

// Creatable by class identifier in every process.
const std::uint32_t kRegistered = [] {
    ClassRegistration registration;
    registration.clsid = CLSID_StdFont;
    registration.description = "Standard Font";
    registration.progId = "StdFont";
    registration.threadingModel = "Both";
    return ClassTable::RegisterBuiltIn(DescribeClass<StdFont>(registration));
}();

} // namespace

// Converted to Currency here so that Size has the same type before its first Let as after one;
// 8.25 is held exactly.
StdFont::StdFont() : size(vb::CCur(vb::Variant(8.25))) {}

const MemberTable& StdFont::Members() {
    using P = ArgType;
    // Built once, on the first call, and shared by all fonts, so the lambdas must keep no state of
    // their own. Weight is stored as given: 550 reads as not Bold, and setting Bold to False then
    // turns it into 400.
    static const MemberTable table =
        MemberTableBuilder<StdFont>("StdFont")
            .Get("Name", {}, [](StdFont& f, auto) { return vb::Variant(f.name); })
            .Default()
            .Let("Name", {ByVal(P::String)}, [](StdFont& f, auto a) { f.name = a[0].GetString(); })
            .Get("Size", {}, [](StdFont& f, auto) { return f.size; })
            .Let("Size", {ByVal(P::Currency)}, [](StdFont& f, auto a) { f.size = a[0]; })
            .Get("Bold", {}, [](StdFont& f, auto) { return vb::Variant(f.weight >= kBoldWeight); })
            .Let("Bold", {ByVal(P::Boolean)},
                 [](StdFont& f, auto a) { f.weight = a[0].GetBooleanRaw() ? kBoldWeight : kNormalWeight; })
            .Get("Italic", {}, [](StdFont& f, auto) { return vb::Variant(f.italic); })
            .Let("Italic", {ByVal(P::Boolean)}, [](StdFont& f, auto a) { f.italic = a[0].GetBooleanRaw() != 0; })
            .Get("Underline", {}, [](StdFont& f, auto) { return vb::Variant(f.underline); })
            .Let("Underline", {ByVal(P::Boolean)},
                 [](StdFont& f, auto a) { f.underline = a[0].GetBooleanRaw() != 0; })
            .Get("Strikethrough", {}, [](StdFont& f, auto) { return vb::Variant(f.strikethrough); })
            .Let("Strikethrough", {ByVal(P::Boolean)},
                 [](StdFont& f, auto a) { f.strikethrough = a[0].GetBooleanRaw() != 0; })
            .Get("Weight", {}, [](StdFont& f, auto) { return vb::Variant(f.weight); })
            .Let("Weight", {ByVal(P::Integer)}, [](StdFont& f, auto a) { f.weight = a[0].GetInteger(); })
            .Get("Charset", {}, [](StdFont& f, auto) { return vb::Variant(f.charset); })
            .Let("Charset", {ByVal(P::Integer)}, [](StdFont& f, auto a) { f.charset = a[0].GetInteger(); })
            .FreeThreaded()
            .Build();
    (void)kRegistered;
    return table;
}

vb::ObjectRef NewStdFont() { return vb::ObjectRef(new StdFont()); }

} // namespace vx::com
