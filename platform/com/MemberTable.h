// MemberTable.h - the dispatch interface of a class: its members, their
// dispatch identifiers and how a late-bound call reaches them.
//
// Exports: ArgType, Param (ByVal, ByRef, Optional, OptionalByRef),
// MemberKind, Member, MemberTable, MemberTableBuilder, Dispatchable (the base
// of a class with a table), CheckApartment, EnumeratorItems, the DISPID
// constants (DISPID_VALUE, DISPID_NEWENUM, DISPID_ABOUTBOX, DISPID_UNKNOWN).
//
// Model: a class declares each member once: name, DISPID, kind (method,
// property get, let or set), parameters (type, by value or by reference,
// optional) and result type. The system's own classes leave the DISPIDs out
// and are numbered 1..n in declaration order (the get, let and set of one
// property share a number), 0 for the default member; a class that must keep
// the identifiers of its original interface gives them. A class whose type
// library names differ from its dispatch table (a member missing there, or a
// name bound to another identifier) carries that name table separately; binding
// by name then uses it alone.
//
// Invoke does what the automation layer did for a VB client: finds the member
// for the identifier and the kind of call (a method may be called as a
// property get and the other way round, as VB clients ask for both), checks
// the argument count (450) and the arguments not optional (449), converts each
// argument to its declared type (13, 6), passes omitted optional ones as
// Missing (or the declared default), calls the member and writes every
// by-reference argument back into the caller's variable, converted to the
// declared type, also when the member fails. An unknown identifier raises 438,
// a let or set of a property that only has a get 383, a get of one that only
// has a let or set 394. A get that takes fewer parameters than it was given
// and returns an object passes the rest to that object's default member, so
// `Properties("Data Source Name")` reads `Properties.Item(...)`.
//
// Calls run on the caller's thread (nothing is marshalled in one process);
// debug builds stop when an object of a class that is not free-threaded is
// called from another thread than the one that made it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/com/MemberBinding.h"
#include "platform/vb/Object.h"
#include "platform/vb/Variant.h"

namespace vx::com {

inline constexpr std::int32_t DISPID_UNKNOWN = vb::kDispidUnknown;
inline constexpr std::int32_t DISPID_VALUE = vb::kDispidValue;
inline constexpr std::int32_t DISPID_NEWENUM = vb::kDispidNewEnum;
inline constexpr std::int32_t DISPID_ABOUTBOX = -552;

// The declared type of a parameter or result.
enum class ArgType { Variant, Integer, Long, Single, Double, Currency, Date, String, Boolean, Object };
static_assert(static_cast<int>(ArgType::Object) == 9, "MemberBinding.h numbers the declared types so");

struct Param {
    std::string name;
    ArgType type = ArgType::Variant;
    bool byRef = false;
    bool optional = false;
    vb::Variant defaultValue; // for an omitted optional argument; Missing unless given
};

Param ByVal(ArgType type, std::string name = {});
Param ByRef(ArgType type, std::string name = {});
Param Optional(ArgType type, std::string name = {}, vb::Variant defaultValue = {});
Param OptionalByRef(ArgType type, std::string name = {});

// Bit values as the automation layer's call flags.
enum class MemberKind : int { Method = 1, Get = 2, Let = 4, Set = 8 };

// A member's code: the object it was called on and the arguments, converted
// to their declared types (by-reference ones are written back afterwards).
using MemberHandler = std::function<vb::Variant(vb::Object& self, std::span<vb::Variant> args)>;

struct Member {
    std::string name;
    std::int32_t dispid = DISPID_UNKNOWN;
    MemberKind kind = MemberKind::Method;
    std::vector<Param> params;
    ArgType result = ArgType::Variant;
    bool hasResult = false;
    MemberHandler handler;
};

class MemberTable {
public:
    MemberTable() = default;
    MemberTable(std::string className, std::vector<Member> members,
                std::vector<std::pair<std::string, std::int32_t>> typeLibNames = {}, bool freeThreaded = false);

    const std::string& ClassName() const { return className_; }
    const std::vector<Member>& Members() const { return members_; }
    bool FreeThreaded() const { return freeThreaded_; }

    // The DISPID bound to `name` (case-insensitive) by the type library's
    // names, or the members' own when the class has none; DISPID_UNKNOWN when
    // unknown.
    std::int32_t GetIDOfName(std::string_view name) const;

    // The members with `dispid` (a property has up to three).
    std::vector<const Member*> Find(std::int32_t dispid) const;

    // Calls member `dispid` of `self` as `kind` (a combination of the call
    // flags) with `args` in call order (a let or set passes the value last).
    // Throws vb::VbError as this file's header describes, or whatever the
    // member raises.
    vb::Variant Invoke(vb::Object& self, std::int32_t dispid, vb::InvokeKind kind,
                       std::span<vb::Variant> args) const;

private:
    const Member* Select(std::int32_t dispid, int kind, std::size_t argCount, bool valueIsObject) const;

    std::string className_;
    std::vector<Member> members_;
    std::multimap<std::int32_t, std::size_t> byId_;
    std::map<std::string, std::int32_t> names_; // upper-cased
    bool freeThreaded_ = false;
};

// Declares a class's members in interface order, either with their parameters
// spelled out and a handler that takes the converted arguments:
//
//   .Get("Item", {ByVal(ArgType::Variant, "Index")}, [](Tenders& t, auto a) { ... }).Default()
//
// or from a member function or field, whose C++ types declare them
// (MemberBinding.h):
//
//   .Method("Automatic", &frmPopup::Automatic)  // bool Automatic(vb::Currency&, vb::ObjectRef&, vb::Currency&)
//   .Property("Caption", &frmPopup::caption)    // std::string caption;
//   .ReadOnly("Count", &Tenders::count)
template <typename T>
class MemberTableBuilder {
public:
    using Fn = std::function<vb::Variant(T&, std::span<vb::Variant>)>;
    using SubFn = std::function<void(T&, std::span<vb::Variant>)>;

    explicit MemberTableBuilder(std::string className) : className_(std::move(className)) {}

    MemberTableBuilder& Method(std::string name, std::vector<Param> params, Fn fn) {
        return Add(std::move(name), MemberKind::Method, std::move(params), std::move(fn), true);
    }
    MemberTableBuilder& Sub(std::string name, std::vector<Param> params, SubFn fn) {
        return Add(std::move(name), MemberKind::Method, std::move(params), Wrap(std::move(fn)), false);
    }
    MemberTableBuilder& Get(std::string name, std::vector<Param> params, Fn fn) {
        return Add(std::move(name), MemberKind::Get, std::move(params), std::move(fn), true);
    }
    // The value assigned is the last parameter; declare it.
    MemberTableBuilder& Let(std::string name, std::vector<Param> params, SubFn fn) {
        return Add(std::move(name), MemberKind::Let, std::move(params), Wrap(std::move(fn)), false);
    }
    MemberTableBuilder& Set(std::string name, std::vector<Param> params, SubFn fn) {
        return Add(std::move(name), MemberKind::Set, std::move(params), Wrap(std::move(fn)), false);
    }

    template <typename R, typename... A>
    MemberTableBuilder& Method(std::string name, R (T::*fn)(A...)) {
        return Typed(std::move(name), MemberKind::Method, fn, binding::Signature<R, A...>{});
    }
    template <typename R, typename... A>
    MemberTableBuilder& Method(std::string name, R (T::*fn)(A...) const) {
        return Typed(std::move(name), MemberKind::Method, fn, binding::Signature<R, A...>{});
    }
    template <typename R, typename... A>
    MemberTableBuilder& Get(std::string name, R (T::*fn)(A...)) {
        return Typed(std::move(name), MemberKind::Get, fn, binding::Signature<R, A...>{});
    }
    template <typename R, typename... A>
    MemberTableBuilder& Get(std::string name, R (T::*fn)(A...) const) {
        return Typed(std::move(name), MemberKind::Get, fn, binding::Signature<R, A...>{});
    }
    template <typename... A>
    MemberTableBuilder& Let(std::string name, void (T::*fn)(A...)) {
        return Typed(std::move(name), MemberKind::Let, fn, binding::Signature<void, A...>{});
    }
    template <typename... A>
    MemberTableBuilder& Set(std::string name, void (T::*fn)(A...)) {
        return Typed(std::move(name), MemberKind::Set, fn, binding::Signature<void, A...>{});
    }
    // A field as a property: get and let, or get and set for an object field.
    template <typename V>
    MemberTableBuilder& Property(std::string name, V T::*field) {
        ReadOnly(name, field);
        MemberTableBuilder::Add(std::move(name), std::is_same_v<V, vb::ObjectRef> ? MemberKind::Set : MemberKind::Let,
                                {Param{{}, DeclaredType<V>(), false, false, vb::Variant::Missing()}},
                                [field](T& self, std::span<vb::Variant> a) {
                                    self.*field = binding::ValueTraits<V>::From(a[0]);
                                    return vb::Variant();
                                },
                                false);
        return *this;
    }
    // A field as a read-only property.
    template <typename V>
    MemberTableBuilder& ReadOnly(std::string name, V T::*field) {
        Add(std::move(name), MemberKind::Get, {},
            [field](T& self, std::span<vb::Variant>) { return binding::ValueTraits<V>::To(self.*field); }, true);
        members_.back().result = DeclaredType<V>();
        return *this;
    }

    // Declares, in place, the members a shared helper adds: `add(builder)`.
    template <typename F>
    MemberTableBuilder& Apply(F add) {
        add(*this);
        return *this;
    }
    // Gives the member declared last (and its property's other kinds
    // declared later) a fixed DISPID.
    MemberTableBuilder& Id(std::int32_t dispid) {
        members_.back().dispid = dispid;
        ids_[Upper(members_.back().name)] = dispid;
        if (dispid > 0 && dispid >= next_) next_ = dispid + 1;
        return *this;
    }
    // Makes the member declared last the default member (DISPID 0).
    MemberTableBuilder& Default() { return Id(DISPID_VALUE); }
    // Declares the result type of the member declared last.
    MemberTableBuilder& Returns(ArgType type) {
        members_.back().result = type;
        members_.back().hasResult = true;
        return *this;
    }
    // Adds a name of the type library; once one is given, binding by name uses
    // these names only.
    MemberTableBuilder& TypeLibName(std::string name, std::int32_t dispid) {
        typeLibNames_.emplace_back(std::move(name), dispid);
        return *this;
    }
    // Marks the class free-threaded: callable from any thread.
    MemberTableBuilder& FreeThreaded() {
        freeThreaded_ = true;
        return *this;
    }

    MemberTable Build() {
        return MemberTable(className_, std::move(members_), std::move(typeLibNames_), freeThreaded_);
    }

private:
    static std::string Upper(std::string_view s) {
        std::string out(s);
        for (char& c : out) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        return out;
    }
    static Fn Wrap(SubFn fn) {
        return [fn = std::move(fn)](T& self, std::span<vb::Variant> args) {
            fn(self, args);
            return vb::Variant();
        };
    }
    template <typename V>
    static ArgType DeclaredType() {
        return static_cast<ArgType>(binding::ValueTraits<V>::kType);
    }
    template <typename A>
    static Param ParamOf() {
        using Traits = binding::ParamTraits<A>;
        return Param{{}, static_cast<ArgType>(Traits::kType), Traits::kByRef, Traits::kOptional, vb::Variant::Missing()};
    }
    template <typename Pointer, typename R, typename... A>
    MemberTableBuilder& Typed(std::string name, MemberKind kind, Pointer fn, binding::Signature<R, A...> signature) {
        Add(std::move(name), kind, {ParamOf<A>()...},
            [fn, signature](T& self, std::span<vb::Variant> args) {
                return binding::CallTyped(self, fn, args, signature, std::index_sequence_for<A...>{});
            },
            !std::is_void_v<R>);
        if constexpr (!std::is_void_v<R>) members_.back().result = DeclaredType<std::remove_cvref_t<R>>();
        return *this;
    }

    MemberTableBuilder& Add(std::string name, MemberKind kind, std::vector<Param> params, Fn fn, bool hasResult) {
        Member m;
        const std::string key = Upper(name);
        if (auto it = ids_.find(key); it != ids_.end()) {
            m.dispid = it->second;
        } else {
            m.dispid = next_++;
            ids_[key] = m.dispid;
        }
        m.name = std::move(name);
        m.kind = kind;
        m.params = std::move(params);
        m.hasResult = hasResult;
        m.handler = [fn = std::move(fn)](vb::Object& self, std::span<vb::Variant> args) {
            return fn(static_cast<T&>(self), args);
        };
        members_.push_back(std::move(m));
        return *this;
    }

    std::string className_;
    std::vector<Member> members_;
    std::map<std::string, std::int32_t> ids_;
    std::vector<std::pair<std::string, std::int32_t>> typeLibNames_;
    std::int32_t next_ = 1;
    bool freeThreaded_ = false;
};

// Debug builds: fails loudly when an apartment-threaded object is called from
// a thread other than the one that created it (no marshalling exists in one
// process). Release builds do nothing.
void CheckApartment(std::thread::id owner, const MemberTable& table);

// The items of `self`'s enumerator (its DISPID -4 member), for For Each.
std::vector<vb::Variant> EnumeratorItems(vb::Object& self);

// The base of a class with a member table: binds GetIDOfName and Invoke to
// T::Members(), a function returning the class's static MemberTable, and
// For Each to its DISPID -4 member.
template <typename T>
class Dispatchable : public vb::Object {
public:
    std::int32_t GetIDOfName(std::string_view name) override { return T::Members().GetIDOfName(name); }

    vb::Variant Invoke(std::int32_t dispid, vb::InvokeKind kind, std::span<vb::Variant> args) override {
        const MemberTable& table = T::Members();
        CheckApartment(owner_, table);
        return table.Invoke(*this, dispid, kind, args);
    }

    std::string TypeName() const override { return T::Members().ClassName(); }

    std::vector<vb::Variant> NewEnum() override { return EnumeratorItems(*this); }

protected:
    Dispatchable() = default;

private:
    std::thread::id owner_ = std::this_thread::get_id();
};

} // namespace vx::com
