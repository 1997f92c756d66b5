// The pad script vocabulary library as an in-process server ("PadScript.dll",
// libpadscript.so): sixteen classes whose members answer empty values.
//
// Each class's members are kept as one line of text in dispatch order,
// "Name(arg:type,...):result;" with the types v (Variant), s (text), b
// (byte), i (16-bit), l (32-bit, and the enumerations), f (Boolean), o
// (object), t (a clsTool), x (the record Binary, an array of bytes); a
// member without a result is a Sub. Every argument is taken by reference.
#include "pad/PadScript.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "platform/com/ClassFactory.h"
#include "platform/com/MemberTable.h"
#include "platform/com/ModuleClasses.h"
#include "platform/com/TypeLibraryKeys.h"

namespace {

using namespace vx;
using com::ArgType;
using vb::Variant;

// Serves the script classes as COM objects whose members take their arguments and do nothing with
// them. Each row of the class table feeds one instance of a class template, which parses the row
// once into a member table, numbers the entries by position and binds each member to a handler
// that is idle or returns the empty value of its result type. Object properties differ: they store
// what is set and give it back. A second template turns each row into registration data, and the
// module macro at the end receives the whole list.
struct ScriptClassSpec {
  const char* name;
  const char* clsid;
  const char* iid;
  // Kept apart from the members because each of these gets storage, a getter and a setter, where a
  // member gets only a handler without state.
  const char* objectProperties;  // "Name,Name,..."
  const char* members;
};

// Eleven names, so a clsTool holds eleven object references; its row lists no members.
constexpr const char* kToolProperties =
    "VAR,UNIT,SCRIPT,SIG,STOPWATCH,SOUND,DISP,FIELD,MSR,ETHERNET,SMARTCARD";

// The row number is the template argument N, and the first row also brings in the library's keys.
// Within a row, position fixes the dispatch ids: adding, removing or moving an entry shifts the id
// of everything after it, which breaks callers that bound to the old ids. A new member therefore
// goes at the end of its row's member text, while a new property would shift all of that row's
// members.
constexpr std::array<ScriptClassSpec, 16> kClasses{{
    {"clsBIGNUM", "{259b5b7d-06c2-465d-8343-473be37a14f3}", "{68c8a6d2-61c1-42aa-b208-30d089550857}", "",
     "SetVar(VarName:v,Value:l):f;GetVar(VarName:v):l;IsEqual(VarName:v,Value:l):f;IsLess(VarName:v,Value:l):f;"
     "IsGreater(VarName:v,Value:l):f;IsLessEqual(VarName:v,Value:l):f;IsGreaterEqual(VarName:v,Value:l):f;"
     "IsEqualVar(VarName:v,VarName2:v):f;IsLessVar(VarName:v,VarName2:v):f;IsGreaterVar(VarName:v,VarName2:v):f;"
     "IsLessEqualVar(VarName:v,VarName2:v):f;IsGreaterEqualVar(VarName:v,VarName2:v):f;Inc(VarName:v);"
     "Dec(VarName:v);Sum(VarName1:v,VarName2:v,VarName3:v,VarName4:v,VarName5:v):l;"
     "Diff(VarName1:v,VarName2:v):l;Exor(VarName1:v,VarName2:v):l;"},
    {"clsBIN", "{60a9eda4-2ba6-48f9-af5e-ac9ce23d9027}", "{c3bd9c6b-8ba9-4724-bc07-c3cc84efc0ea}", "",
     "SetVar(VarName:v,data:s):f;ToHex(VarName:v):s;ToBase64(VarName:v):s;Mid(VarName:v,Index:i,count:i):x;"
     "MidVar(VarName:s,VarName2:v,count:i):x;Left(VarName:v,count:i):x;Right(VarName:v,count:i):x;"
     "LeftVar(VarName:v,VarName2:v):x;RightVar(VarName:v,VarName2:v):x;FindByte(VarName:v,char:b):l;"
     "FindByteRev(VarName:v,char:b):l;CalcLRC(VarName:v):i;"
     "Concat(VarName:v,VarName2:v,VarName3:v,VarName4:v):x;ConvertToBigNum(VarName:v):l;"},
    {"clsDISP", "{5eaac36c-0f94-4e8a-8d84-8b5d5306ae82}", "{133c5e78-358d-4d34-80f7-4610e166116f}", "",
     "SetForeColor(Color:b);SetBackColor(Color:b);SetForeColorRGB(red:b,green:b,blue:b);"
     "SetBackColorRGB(red:b,green:b,blue:b);SetFont(FontType:l);Clear();DeleteAllControls();"
     "DrawLine(X1:i,Y1:i,X2:i,Y2:i);Frame(Left:i,Top:i,Width:i,Height:i);Box(Left:i,Top:i,Width:i,Height:i);"
     "Text(Left:i,Top:i,DisplayText:s);Freeze();UnFreeze();Refresh();GetPin(Title:s,Account:s);"
     "Mkeypin(Title:s,Account:s,Skey:s,MkeyID:s);"
     "MkeyPinNonModal(Title:s,ResultVarName:s,AccountVarName:s,SessionKeyVarName:s,MKeyIDVarName:s,"
     "EnterCmd:t,CancelCmd:t);ShowSigFormNonModal(Title:s,VarName:s,MaxPoints:i);"
     "ShowSigFormModal(Title:s,MaxPoints:i,Format:i):x;"
     "ShowNumpadNonModal(Title:s,ResultVarName:s,EnterCmd:t,CancelCmd:t);"
     "ShowDukptPINNonModal(Title:s,ResultVarName:s,AccountVarName:s,EnterCmd:t,CancelCmd:t);"},
    {"clsETHERNET", "{d3c9858a-f959-48ca-81c8-edd5e038536d}", "{0415c48c-f3ea-4e06-8b6f-bd71586beb0b}", "",
     "SetProtocol(nProtocol:l);padIPAddress(strNewValue:s);hostIPAddress(strNewValue:s);"
     "HostPortNumber(nPortNumber:i);GetMACaddress():s;ClientConnect():f;Disconnect();IsAvailable():f;"},
    {"clsField", "{407bc9f7-3da5-44d3-954f-fc07ce862add}", "{86adf7ca-e561-455a-bd05-3938d5d77e2c}", "",
     "Load(ControlName:o,VarName:s):f;Save(ControlName:o,VarName:s):f;IsEmpty(ControlName:o):f;"
     "SendKeys(ControlName:o,Keys:s):f;Clear(ControlName:o);SetForeColor(ControlName:o,red:b,green:b,blue:b);"
     "SetBackColor(ControlName:o,red:b,green:b,blue:b);ListboxAddItem(ControlName:o,strText:s);"
     "ListboxRemoveItem(ControlName:o,Index:i);ListboxItemCount(ControlName:o):i;"
     "ListboxSetTopItem(ControlName:o,Index:i);ListboxGetTopItem(ControlName:o):i;"
     "ListboxInsertItem(ControlName:o,Index:i,strText:s);ListboxInsertItemVar(ControlName:o,Index:i,VarName:s);"
     "ListboxAddItemVar(ControlName:o,VarName:s);IsChecked(ControlName:o):f;SetText(ControlName:o,STR:s);"
     "GetText(ControlName:o):s;Enable(ControlName:o);Disable(ControlName:o);Hide(ControlName:o);"
     "Show(ControlName:o);"},
    {"clsMsr", "{934d8445-5e72-46fb-a311-b3444195ed5d}", "{015bd14d-1df4-4278-b9b7-a0518d671a07}", "",
     "Activate(goodswipe:t,badswipe:t);Deactivate();"},
    {"clsNUM", "{cd7d21db-6b57-4f46-b540-a5ac0f787d93}", "{9ece4da0-c86e-422c-b088-dc12a68d6a59}", "",
     "SetVar(VarName:v,Value:i):f;GetVar(VarName:v):i;IsEqualVar(VarName:v,VarName2:v):f;"
     "IsLessVar(VarName:v,VarName2:v):f;IsGreaterVar(VarName:v,VarName2:v):f;"
     "IsLessEqualVar(VarName:v,VarName2:v):f;IsGreaterEqualVar(VarName:v,VarName2:v):f;"
     "IsEqual(VarName:v,data:i):f;IsLess(VarName:v,data:i):f;IsGreater(VarName:v,data:i):f;"
     "IsLessEqual(VarName:v,data:i):f;IsGreaterEqual(VarName:v,data:i):f;Inc(VarName:v);Dec(VarName:v);"
     "Sum(VarName1:v,VarName2:v,VarName3:v,VarName4:v,VarName5:v):i;Diff(VarName1:v,VarName2:v):i;"
     "Exor(VarName1:v,VarName2:v):i;"},
    {"clsSCRIPT", "{26c6179d-50ee-4c9c-930d-8c836ac670fe}", "{1805c16d-6f60-4475-9d0e-e07e185c3524}", "",
     "DoNothing();StopScript();Pause(Seconds:i);PauseMsec(milliseconds:l);GotoRoutine(RoutineName:o):f;"
     "GotoScreen(ScreenName:o):v;GotoVar(VarName:v):f;IfTrue(Expression:f,ThenClause:t,ElseClause:t);"
     "IfFalse(Expression:f,ThenClause:t,ElseClause:t);IfTrueThen(Expression:f,ThenClause:t);"
     "IfFalseThen(Expression:f,ThenClause:t);"},
    {"clsSIG", "{9698820b-ae85-44da-a1a0-819eeebe28d6}", "{28455087-7b52-4d5b-9726-20c95749fd92}", "",
     "Clear(ControlName:o);Width(VarName:s):i;Height(VarName:s):i;GetCount(VarName:s):i;"
     "InchesWide(VarName:s):i;InchesHigh(VarName:s):i;Save(ControlName:o,VarName:s):f;"
     "Convert(VarName:s,Format:l):s;IsEmpty(ControlName:o):f;"},
    {"clsSMARTCARD", "{609be39b-8133-4db3-ad8a-0ea687252ad4}", "{d33fd2c1-140f-4186-958a-5f922033382a}", "",
     "IsAvailable():f;IsSmartCard():b;SetBreakpoints(Breakpoints:i):i;ClearBreakpoints(Breakpoints:i):i;"
     "GetProcessState():i;GetTransactionStatus():b;Continue():v;Activate():v;Deactivate():v;"
     "BeginTransaction(Total:l,Cashback:l,TransactionType:i,Month:i,Day:i,Year:i):v;"
     "GetCardholderVerifyStatus():b;SetTerminalRiskMgmtBits(TermRiskMgmtBits:b):v;"
     "SendIssuerData(AuthResponseCode:s,AuthRespCryptogram:s,IssuerAuthData:s,IssuerAuthDataLength:i,"
     "IssuerScripts:s,ScriptsLength:i):v;SetPropertiesFile(File:s):s;GetPropertiesFile():s;GetCompletion():f;"},
    {"clsSOUND", "{e096f4b2-4438-4811-abdd-45820c5d2a2d}", "{eee8afc1-0285-4526-86a5-9e47280cf8cb}", "",
     "Bell(BellType:l);Tone(FreqHZ:i,TempoBeats:i);"},
    {"clsSTR", "{d214aa7d-7ecc-4d95-af3e-27014f819887}", "{b618ef3b-1521-4dfe-8cca-414770157943}", "",
     "SetVar(VarName:v,Value:s):f;GetVar(VarName:v):s;IsEqual(VarName:v,Value:s):f;"
     "IsEqualVar(VarName:v,VarName2:v):f;Left(VarName:v,count:i):s;Right(VarName:v,count:i):s;"
     "LeftVar(VarName:v,VarName2:v):s;RightVar(VarName:v,VarName2:v):s;"
     "Concat(VarName:v,VarName2:v,VarName3:v,VarName4:v):s;Mid(VarName:v,Offset:i,count:i):s;"
     "MidVar(VarName:v,VarName2:v,count:i):s;FindChar(VarName:v,char:b):i;FindCharRev(VarName:v,char:b):i;"
     "ConvertToBigNum(VarName:v):l;"},
    {"clsTool", "{2011bc8a-1a08-48f5-bc8d-6ef9e53a9e5a}", "{f43b0c49-0b39-458e-84ca-3cdd9b53bea4}",
     kToolProperties, ""},
    {"clsUnit", "{7c2b5eb4-5480-4ef8-88bc-edb16c97b780}", "{b9b7cea6-a345-4198-8f8d-b1f105a92263}", "",
     "Model():i;Version():i;TransferQueue(id:l,nBytes:l,strVar:s):l;FlushQueue(id:l);GetQueueCount(id:l):l;"
     "SendDataToPort(id:l,data:s);SendDataToPadBridge(id:l,data:s);SendDataToPortVar(id:l,VarName:s);"
     "SetRouting(id:l,data:b);EnableCommands(id:l);DumpMemory(id:l);EventsOn();EventsOff();"
     "ProcessVarAsCommand(strVar:s):x;QueryStatus(id:l,ConditionMask:i):f;ClearErrorStatus(id:l);"
     "SetTimeoutExt(id:l,whichtimeout:i,timeoutvalue:i):l;USBHostGetDeviceID():i;USBHostGetProductID():i;"
     "USBHostGetProductVersion():i;USBHostHIDGetReport(reportType:b,reportID:b,reportLength:i,interface:i):s;"
     "USBHostHIDSetReport(reportType:b,reportID:b,reportLength:i,interface:i,report:s);"
     "USBHostHIDGetUsagePage():i;USBHostHIDGetUsageID():i;"},
    {"clsVAR", "{f2442945-ad96-45ac-93ba-824a834757a2}", "{7d8edb3c-83d9-483c-9f01-9b8c76f9d472}",
     "BIN,STR,NUM,BIGNUM",
     "DeleteVar(VarName:v);FindVar(VarName:v):f;SetVar(VarName:v,Cmd:t):f;GetLength(VarName:v):l;"
     "CopyToString(strSrcName:v,strDestName:v):f;CopyToBinary(strSrcName:v,strDestName:v):f;"
     "CopyToByte(strSrcName:v,strDestName:v):f;CopyToNum(strSrcName:v,strDestName:v):f;"
     "CopyToBigNum(strSrcName:v,strDestName:v):f;"},
    {"clsSTOPWATCH", "{16580020-82ac-4f86-a30f-0b4180f73aa2}", "{1be69f97-0316-4137-a480-ece53e1469ea}", "",
     "Start();Pause():i;Continue();GetTime():i;"},
}};

// Gives the type declared for an argument or a result. An unknown letter also lands on Variant, so
// a new code has to be added both here and in EmptyOf.
ArgType TypeOf(char code) {
  switch (code) {
  case 's': return ArgType::String;
  case 'i': return ArgType::Integer;
  case 'l': return ArgType::Long;
  case 'f': return ArgType::Boolean;
  case 'o':
  case 't': return ArgType::Object;
  default: return ArgType::Variant;  // v, and b and x, which Variants carry
  }
}

// Makes the value a member returns for its result letter. The casts matter as much as the zeros,
// because they select the type the Variant is built from: 16 bits for i, 32 bits for l and one
// byte for b. The letter v falls to the default and gives a default-constructed Variant.
Variant EmptyOf(char code) {
  switch (code) {
  case 's': return Variant(std::string());
  case 'i': return Variant(static_cast<std::int16_t>(0));
  case 'l': return Variant(static_cast<std::int32_t>(0));
  case 'b': return Variant(static_cast<std::uint8_t>(0));
  case 'f': return Variant::Boolean(0);
  case 'o':
  case 't': return Variant::Nothing();
  // The bounds 0 to -1 describe an array without elements, so the caller receives a byte array of
  // length zero rather than an unset value.
  case 'x': return Variant(vb::VbArray({vb::VbArray::Bound{0, -1}}, vb::VarKind::Byte));
  default: return Variant();
  }
}

// The parts are views, not copies, so the text must outlive them; the table's rows are string
// literals, which last for the whole run. Empty text gives no parts, and a separator at the very
// end adds none: "A;B;" gives "A" and "B".
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (!text.empty()) {
    const std::size_t at = text.find(separator);
    // When no separator is left, `at` is npos and substr takes all the remaining text as the last
    // part.
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return parts;
}

// The first id in every class; each property and each member then takes the next one. In clsVAR
// the four properties get 0x60030000 to 0x60030003, and DeleteVar follows with 0x60030004.
constexpr std::int32_t kFirstDispId = 0x60030000;

// N is part of the type, so every row becomes a class of its own with its own static member table.
template <std::size_t N>
class ScriptClass : public com::Dispatchable<ScriptClass<N>> {
public:
  // Reserves one reference per property, in the order in which Build numbers the slots. A row with
  // an empty property list gets an empty vector.
  ScriptClass() : objects_(Split(kClasses[N].objectProperties, ',').size()) {}
  // The tool lets go of what its properties held when it goes.
  ~ScriptClass() override {
    for (vb::ObjectRef& object : objects_) object.Reset();
  }

  // The table is a local static: built on the first call, exactly once even when threads race for
  // it, and then shared by all objects of this class. That works because the handlers receive the
  // object as an argument instead of holding on to one.
  static const com::MemberTable& Members() {
    static const com::MemberTable table = Build();
    return table;
  }

private:
  // Goes through the properties first and the members second, with one dispatch id running across
  // both. The row must be well formed, since the positions found are used directly: each member
  // needs its parentheses, each argument a colon followed by a type letter, and each result
  // likewise.
  static com::MemberTable Build() {
    com::MemberTableBuilder<ScriptClass> builder(std::string("_") + kClasses[N].name);
    std::int32_t dispid = kFirstDispId;
    std::size_t slot = 0;
    for (std::string_view property : Split(kClasses[N].objectProperties, ',')) {
      const std::string name(property);
      // Getter and setter carry the same id, being two sides of one property, so the id moves on
      // only after both are added. The lambdas capture `slot` by value because the loop goes on
      // changing it, and the table outlives the loop.
      builder
          .Get(name, {},
               [slot](ScriptClass& self, auto) { return Variant(self.objects_[slot]); })
          .Id(dispid)
          .Set(name, {com::ByRef(ArgType::Object, "value")},
               [slot](ScriptClass& self, auto a) { self.objects_[slot] = a[0].GetObject(); })
          .Id(dispid);
      ++dispid;
      ++slot;
    }
    for (std::string_view member : Split(kClasses[N].members, ';')) {
      if (member.empty()) continue;
      const std::size_t open = member.find('(');
      const std::size_t close = member.find(')');
      const std::string name(member.substr(0, open));
      std::vector<com::Param> params;
      // For "Inc(VarName:v)" the text between the parentheses is "VarName:v", which gives one
      // by-reference Variant named VarName. For "Clear()" it is empty, Split returns nothing and
      // the parameter list stays empty.
      for (std::string_view arg : Split(member.substr(open + 1, close - open - 1), ',')) {
        const std::size_t colon = arg.find(':');
        params.push_back(com::ByRef(TypeOf(arg[colon + 1]), std::string(arg.substr(0, colon))));
      }
      // Holds nothing for a Sub, or a colon and the result letter: ":f" after the parentheses of
      // SetVar. That is why the letter is read at index 1.
      const std::string_view rest = member.substr(close + 1);
      if (rest.empty()) {
        builder.Sub(name, std::move(params), [](ScriptClass&, auto) {});
      } else {
        const char result = rest[1];
        // The handler captures only the letter and ignores the arguments, so each call builds a
        // fresh empty value.
        builder.Method(name, std::move(params), [result](ScriptClass&, auto) { return EmptyOf(result); });
        // Taken from the same letter as the value, so the two agree; for b and x the declared type
        // is Variant, with the byte or the byte array inside it.
        builder.Returns(TypeOf(result));
      }
      // Subs and methods draw from the same sequence, so a member's id depends on its position and
      // not on whether it has a result.
      builder.Id(dispid++);
    }
    return builder.Build();
  }

  // Indexed by property position. The accessors keep these indexes, so the vector must not change
  // its size after construction.
  std::vector<vb::ObjectRef> objects_;
};

// Collects the registration data of row N. The class id and the interface id come from the row,
// while the type library id and version are the same for all rows. The ProgID is the library's
// name, a dot and the class name.
template <std::size_t N>
com::ClassInfo Describe(bool withLibrary) {
  com::ClassRegistration r;
  r.clsid = com::GuidOf(kClasses[N].clsid);
  r.description = kClasses[N].name;
  r.progId = std::string(pad::script::kLibraryName) + "." + kClasses[N].name;
  r.typeLib = com::GuidOf(pad::script::kLibraryId);
  r.version = pad::script::kLibraryVersion;
  com::ClassInfo info = com::DescribeClass<ScriptClass<N>>(r, {com::GuidOf(kClasses[N].iid)});
  // Attached to one class only, so a pass over all sixteen classes handles the library's keys once
  // and not sixteen times.
  if (withLibrary) {
    // The library's own keys go with the first class's registration.
    info.extra = [](const com::ClassRegistration& reg, bool registering) -> com::HRESULT {
      const com::TypeLibraryKeys library{com::GuidOf(pad::script::kLibraryId), pad::script::kLibraryVersion,
                                         pad::script::kLibraryName, pad::script::kModulePath};
      (void)reg;
      // One callback serves both directions: the flag chooses between writing the keys and
      // removing them, and the result is passed on to the caller.
      return registering ? com::RegisterTypeLibraryKeys(library) : com::UnregisterTypeLibraryKeys(library);
    };
  }
  return info;
}

// ScriptClass needs N at compile time, so a run-time loop over the rows cannot name it; the index
// pack does that instead. It expands to Describe<0>(true), Describe<1>(false) and so on up to
// Describe<15>(false), and the list keeps the order of the table.
template <std::size_t... N>
std::vector<com::ClassInfo> AllClasses(std::index_sequence<N...>) {
  return {Describe<N>(N == 0)...};
}

// The number of classes comes from the array's own size, so a new row is picked up here once the
// declared size of 16 is raised along with it.
std::vector<com::ClassInfo> Classes() { return AllClasses(std::make_index_sequence<kClasses.size()>()); }

}  // namespace

// Stands outside the unnamed namespace and after everything it uses. It takes the module's path
// and the expression that yields the class list.
VX_COM_MODULE("C:\\Program Files\\Vx Tender\\PadScript.dll", Classes())
