// The host's view of a running script: the arguments and result of a call of
// a general-style function, the script's variables read and written by name
// (records, arrays and objects included, down to fields and elements), and
// calls from the host into script functions, methods and constructors.
//
// Every value is reached through an IInfo view made for its type. A view
// names a location (a data array and a slot address, with what keeps the
// array alive), never a pointer into the data stack, which moves as it
// grows. Views and calls keep everything of theirs in themselves and the
// execution: the compiled tree is shared by every run and stays untouched.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tvsVariant.h"

class TtvsExecution;
class TtvsProgramExecution;
class TFuncSymbol;
class TTypeSymbol;
class TScriptObj;
class TSymbolTable;

// clang-format off
inline constexpr char16_t ParameterNotFoundMsg[] = u"Parameter \"%s\" not found in \"%s\"";
inline constexpr char16_t VariableNotFoundMsg[] = u"Variable \"%s\" not found";
inline constexpr char16_t VarsCantHandleMsg[] =
    u".Vars[] can't handle this symbol: \"%s\". Use .Func[] or .Method[] instead";
inline constexpr char16_t FuncNotFoundMsg[] = u"Function/Method \"%s\" not found";
inline constexpr char16_t FuncCantHandleMsg[] =
    u".Func[] can't handle this symbol: \"%s\". Use .Vars[] instead";
inline constexpr char16_t OperationNotPossibleMsg[] =
    u"Operation \"IInfo.%s\" not possible on a symbol of type \"%s\"!";
inline constexpr char16_t InvalidDataSizeMsg[] = u"Input data of invalid size: %d instead of %d";
inline constexpr char16_t WriteWithDataMsg[] = u"To write values of type \"%s\" use .Data!";
inline constexpr char16_t InfoNotAClassMsg[] = u"\"%s\" is not a class and has no method \"%s\"";
inline constexpr char16_t MethodNotFoundMsg[] = u"Method \"%s\" not found in class \"%s\"";
inline constexpr char16_t NotAMemberMsg[] = u"\"%s\" isn't a member of class \"%s\"";
inline constexpr char16_t NoRecordMemberMsg[] = u"No member \"%s\" found in record \"%s\"";
inline constexpr char16_t InfoTooManyIndicesMsg[] = u"Too many indices";
inline constexpr char16_t InfoTooFewIndicesMsg[] = u"Too few indices";
inline constexpr char16_t InvalidParamCountMsg[] =
    u"Invalid number of parameters (%d instead of %d) to call function %s";
inline constexpr char16_t UseParameterPropertyMsg[] =
    u"Use 'Parameter' property to set parameter \"%s\" of Function \"%s\"";
inline constexpr char16_t NoParameterMsg[] = u"No parameter \"%s\" found in function \"%s\"";
inline constexpr char16_t NoIndexParameterMsg[] =
    u"No index parameter \"%s\" found for property \"%s\"";
inline constexpr char16_t IncorrectParamIndexMsg[] = u"Incorrect parameter index %d";
inline constexpr char16_t WriteOnlyPropertyMsg[] = u"Can't read a write only property";
inline constexpr char16_t ReadOnlyPropertyMsg[] = u"Can't set a value for a read-only property";
inline constexpr char16_t InfoBeforeBeginMsg[] = u"Must call BeginProgram before accessing Info";
// A lazy parameter re-evaluates the caller's expression at each use; the
// host has a value, not an expression, to give it.
inline constexpr char16_t LazyParamFromHostMsg[] =
    u"Parameter \"%s\" of \"%s\" is lazy and can't be passed by the host";
// clang-format on

class IInfo;
// Views are shared: a view handed out stays valid as long as it is held.
using TInfoRef = std::shared_ptr<IInfo>;

// One value of the running script as the host sees it. An operation that
// does not apply to the value's type raises OperationNotPossibleMsg.
class IInfo {
public:
    virtual ~IInfo() = default;

    // Calls the routine this view names: with the parameters set through
    // Parameter, or with these arguments. Nil for procedures, else a view
    // on the result.
    virtual TInfoRef Call() = 0;
    virtual TInfoRef Call(std::span<const Variant> args) = 0;
    // An element of an array; one index per dimension.
    virtual TInfoRef Element(std::span<const int64_t> indices) = 0;
    // The constructor of that name; the object it creates gets hostObject
    // as its external object.
    virtual TInfoRef GetConstructor(std::u16string_view name, void* hostObject) = 0;
    virtual TData Data() = 0;
    virtual void SetData(const TData& data) = 0;
    virtual void* ExternalObject() = 0;
    virtual void SetExternalObject(void* object) = 0;
    // A field or property of a record or object; "length", "low" and
    // "high" of an array.
    virtual TInfoRef Member(std::u16string_view name) = 0;
    // Field names, the most distant ancestor's first; empty for values
    // without fields.
    virtual std::vector<std::u16string> FieldMemberNames() = 0;
    virtual TInfoRef Method(std::u16string_view name) = 0;
    virtual TScriptObj* Obj() = 0;
    virtual TInfoRef Parameter(std::u16string_view name) = 0;
    virtual TTypeSymbol* TypeSym() const = 0;
    virtual Variant Value() = 0;
    virtual void SetValue(const Variant& value) = 0;
    virtual UnicodeString ValueAsString() = 0;
    // One byte per character: the low 8 bits of each.
    virtual std::string ValueAsDataString() = 0;
    virtual void SetValueAsDataString(std::string_view bytes) = 0;
    virtual int64_t ValueAsInteger() = 0;
    virtual bool ValueAsBoolean() = 0;
    virtual double ValueAsFloat() = 0;
    // The same method as the parent class has it, called statically.
    virtual TInfoRef GetInherited() = 0;
};

// The host's view of one call of a general-style function (its arguments
// and its result), or of a main program (between BeginProgram and
// EndProgram, see MainProgramInfo). Names are resolved among the routine's
// parameters and then among the main program's declarations.
class TProgramInfo final {
public:
    // A call: the argument slots belong to the call node.
    TProgramInfo(TtvsExecution& exec, const TFuncSymbol& func, std::span<Variant> args,
                 Variant& result)
        : FExec(exec)
        , FFunc(&func)
        , FArgs(args)
        , FResult(&result)
    {}
    // A main program's run.
    explicit TProgramInfo(TtvsExecution& exec) : FExec(exec) {}

    TtvsExecution& Execution() const { return FExec; }
    // The running program's execution; nil while compiling.
    TtvsProgramExecution* ProgramExecution() const;
    // The routine being called; nil for a main program's info.
    const TFuncSymbol* FuncSym() const { return FFunc; }

    // A variable, parameter, constant or "Result"; a class type gives a view
    // for calling its class methods and constructors.
    TInfoRef Vars(std::u16string_view name) const;
    // A function or procedure of the program.
    TInfoRef Func(std::u16string_view name) const;
    TInfoRef Method(std::u16string_view name) const { return Func(name); }
    TInfoRef ResultVars() const { return Vars(u"Result"); }

    // The value of the parameter (or else the variable) of that name
    // (case-insensitive). An unknown name raises.
    Variant ValueAsVariant(std::u16string_view name) const;
    int64_t ValueAsInteger(std::u16string_view name) const
    {
        return ValueAsVariant(name).ToInteger();
    }
    double ValueAsFloat(std::u16string_view name) const { return ValueAsVariant(name).ToFloat(); }
    bool ValueAsBoolean(std::u16string_view name) const { return ValueAsVariant(name).ToBoolean(); }
    UnicodeString ValueAsString(std::u16string_view name) const;
    std::string ValueAsDataString(std::u16string_view name) const;
    // The first character, or character 0 for the empty text.
    char16_t ValueAsChar(std::u16string_view name) const;
    // The host object of the script object the variable holds (nil when none).
    void* ValueAsObject(std::u16string_view name) const;
    // All slots of the variable.
    TData Data(std::u16string_view name) const;
    void SetData(std::u16string_view name, const TData& data) const;

    void SetValueAsVariant(std::u16string_view name, const Variant& value) const;
    void SetValueAsInteger(std::u16string_view name, int64_t value) const
    {
        SetValueAsVariant(name, Variant(value));
    }
    void SetValueAsFloat(std::u16string_view name, double value) const
    {
        SetValueAsVariant(name, Variant(value));
    }
    void SetValueAsBoolean(std::u16string_view name, bool value) const
    {
        SetValueAsVariant(name, Variant(value));
    }
    void SetValueAsString(std::u16string_view name, const UnicodeString& value) const
    {
        SetValueAsVariant(name, Variant(value));
    }

    // Parameters by position (0-based).
    Variant ParamAsVariant(int index) const { return ParamAt(index); }
    int64_t ParamAsInteger(int index) const { return ParamAt(index).ToInteger(); }
    double ParamAsFloat(int index) const { return ParamAt(index).ToFloat(); }
    bool ParamAsBoolean(int index) const { return ParamAt(index).ToBoolean(); }
    UnicodeString ParamAsString(int index) const { return ParamAt(index).ToString(); }

    const Variant& ResultAsVariant() const;
    void SetResultAsVariant(const Variant& value) { ResultSlot() = value; }
    void SetResultAsInteger(int64_t value) { ResultSlot() = Variant(value); }
    void SetResultAsFloat(double value) { ResultSlot() = Variant(value); }
    void SetResultAsBoolean(bool value) { ResultSlot() = Variant(value); }
    void SetResultAsString(const UnicodeString& value) { ResultSlot() = Variant(value); }

private:
    // The parameter's index, -1 when the routine has none of that name.
    int IndexOf(std::u16string_view name) const;
    const Variant& ParamAt(int index) const;
    Variant& ResultSlot() const;
    // The table the main program's names are found in; nil while compiling.
    const TSymbolTable* ProgramTable() const;

    TtvsExecution& FExec;
    const TFuncSymbol* FFunc = nullptr;
    std::span<Variant> FArgs;
    Variant* FResult = nullptr;
};

// The info of a program's run, for calling its routines and reading its
// variables from the host while it runs or after RunProgram and before
// EndProgram. Raises InfoBeforeBeginMsg at any other time.
TProgramInfo MainProgramInfo(TtvsProgramExecution& exec);
