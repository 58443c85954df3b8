// Calls of routines: the argument list, overload resolution by cost, default
// values, the checks of every argument against its parameter, calls through
// routine values and routines used as values.
#include <algorithm>
#include <limits>

#include "tvsArrayExprs.h"
#include "tvsCompiler.h"
#include "tvsCompilerMessages.h"
#include "tvsCoreExprs.h"
#include "tvsExprs.h"
#include "tvsExprs_Calls.h"
#include "tvsFunctions.h"
#include "tvsOperators.h"
#include "tvsSymbols.h"
#include "tvsUtils.h"

namespace {


// The marker a deprecation without a message carries.
constexpr char16_t DeprecatedWithoutText[] = u"!";

// Costs of overload resolution: an exact fit, a conversion, and a Variant
// argument for an Integer parameter (which should lose against a Float one).
constexpr int64_t CostConversion = 1;
// One Variant-to-Integer step outweighs up to 255 ordinary conversions. With overloads F(Integer)
// and F(Float), a Variant argument costs 256 against 1, so F(Float) is chosen; an exact fit adds
// nothing.
constexpr int64_t CostVariantToInteger = 256;

using enum TTokenType;

// A routine whose code runs in a frame: compiled from the script (or
// declared external), as opposed to a host routine with its own call node.
bool RunsInFrame(const TFuncSymbol& func)
{
    // Routines and methods compiled from the script, and external ones, run in a frame whatever
    // executable they hold.
    if (dynamic_cast<const TSourceFuncSymbol*>(&func) != nullptr
        || dynamic_cast<const TSourceMethodSymbol*>(&func) != nullptr || func.IsExternal())
        return true;
    // Any other routine runs in a frame only when its executable exposes a callable; with no
    // executable it gets a host call node.
    const IExecutable* code = func.Executable();
    return code != nullptr && code->Callable() != nullptr;
}

// The call node of a host routine, without its arguments.
std::unique_ptr<TInternalFuncCallBase> MakeHostCallNode(TtvsProgram& prog, TFuncSymbol& func,
                                                        const TScriptPos& pos)
{
    // A magic routine builds its own node through its function object. The static cast requires
    // that node to derive from TInternalFuncCallBase.
    if (auto* magic = dynamic_cast<TMagicFuncSymbol*>(&func)) {
        std::unique_ptr<TTypedExpr> node = magic->Function().MakeCallNode(prog, *magic, pos);
        return std::unique_ptr<TInternalFuncCallBase>(
            static_cast<TInternalFuncCallBase*>(node.release()));
    }
    // Every other host routine gets the generic internal call node.
    return std::make_unique<TInternalFuncExpr>(func, pos);
}

// True when the type, once unaliased, is a routine type; a null type gives false.
bool IsRoutine(const TTypeSymbol* typ)
{
    return typ != nullptr && dynamic_cast<const TFuncSymbol*>(typ->UnAliasedType()) != nullptr;
}

} // namespace

TFuncSymbol* TtvsCompiler::RoutineTypeOf(const TTypeSymbol* typ)
{
    // Gives null for a null type and for any type that is not a routine after unaliasing.
    return typ != nullptr ? dynamic_cast<TFuncSymbol*>(typ->UnAliasedType()) : nullptr;
}

// Every routine of func's name seen from here at func's level, in the
// order the scopes are searched.
std::vector<TFuncSymbol*> TtvsCompiler::OverloadsOf(const TFuncSymbol& func) const
{
    std::vector<TFuncSymbol*> result;
    // Keeps only routine symbols that are not routine types and sit at func's own level. The
    // linear find drops any symbol met again, so each appears once, in order of first sighting;
    // func itself is included when the enumeration reaches it.
    FTable->EnumerateSymbolsOfNameInScope(func.Name(), [&](TSymbol* sym) {
        auto* f = dynamic_cast<TFuncSymbol*>(sym);
        if (f != nullptr && !f->IsType() && f->Level() == func.Level()
            && std::find(result.begin(), result.end(), f) == result.end())
            result.push_back(f);
        return false;
    });
    return result;
}

// call -> name [ "(" [ expression { "," expression } ] ")" ]
std::unique_ptr<TTypedExpr> TtvsCompiler::ReadFuncOverloaded(TFuncSymbol* func,
                                                             const TScriptPos& namePos,
                                                             TTypeSymbol* expected)
{
    std::vector<TFuncSymbol*> candidates;
    // An empty list tells BuildCall to skip overload resolution and call func as named.
    if (func->IsOverloaded())
        candidates = OverloadsOf(*func);
    return BuildCall(func, nullptr, expected, candidates, namePos);
}

std::unique_ptr<TTypedExpr> TtvsCompiler::BuildCall(TFuncSymbol* func,
                                                    std::unique_ptr<TTypedExpr> funcValue,
                                                    TTypeSymbol* expected,
                                                    const std::vector<TFuncSymbol*>& candidates,
                                                    const TScriptPos& pos)
{
    // A routine type named without a routine value cannot be called. The error is reported, but
    // the call is still built so parsing can go on.
    if (!funcValue && func->IsType())
        Msgs().AddSyntaxError(pos, FunctionExpectedMsg);

    // With neither "(" nor "." after the name and a type expected, the name may stand for a
    // routine value, as in assigning F to a variable of a routine type.
    if (!FTok->IsToken(ttBLEFT) && expected != nullptr && !FTok->IsToken(ttDOT)) {
        // A routine stands for its value where a routine value is expected.
        TFuncSymbol* compatible = nullptr;
        // func is tried first, then the candidates in the order found; the first one the expected
        // type accepts is used.
        if (IsRoutine(expected)) {
            if (expected->IsCompatible(func))
                compatible = func;
            for (TFuncSymbol* candidate : candidates)
                if (compatible == nullptr && expected->IsCompatible(candidate))
                    compatible = candidate;
        } else if (funcValue && expected == FProg->TypNil()) {
            compatible = func;
        }
        if (compatible != nullptr) {
            if (!funcValue)
                RecordSymbolUse(compatible, pos, suReference);
            // A routine above level 1 taken as a value needs the coAllowClosures option. The
            // reference is still built after the error.
            if (!funcValue && compatible->Level() > 1
                && !FOptions.Contains(TCompilerOption::coAllowClosures))
                Msgs().AddSyntaxError(pos, LocalDelegateMsg);
            return MakeFuncRef(*compatible, std::move(funcValue), pos);
        }
    }

    // The arguments are parsed against the parameters of func as named, before any overload is
    // chosen. Those parameters therefore give the expected types even when another overload wins.
    TCallArgs args;
    ParseArguments(*func, args);
    bool resolved = true;
    if (!candidates.empty())
        resolved = ResolveOverload(func, args, candidates, pos);
    if (resolved)
        CheckArguments(*func, args, pos);
    // Recorded after resolution, so the use points at the chosen overload.
    if (!funcValue)
        RecordSymbolUse(func, pos, suReference);
    WarnIfDeprecated(*func, pos);
    // A program with errors never runs, so its calls need no plan.
    const bool runnable = resolved && !Msgs().HasErrors();
    // With runnable false, MakeCall builds the node but skips its initialization and result
    // address.
    auto call = MakeCall(*func, std::move(funcValue), std::move(args), pos, runnable);
    return Fold(std::move(call), pos);
}

std::unique_ptr<TTypedExpr> TtvsCompiler::CallRoutineValue(std::unique_ptr<TTypedExpr> value,
                                                           const TScriptPos& pos)
{
    // value must have a routine type, because BuildCall dereferences this symbol.
    TFuncSymbol* type = RoutineTypeOf(value->Typ());
    if (auto* ref = dynamic_cast<TAnonymousFuncRefExpr*>(value.get());
        ref != nullptr && ref->FuncPtrCall() == nullptr) {
        // «@F» called at once: a plain call of F.
        return BuildCall(type, nullptr, nullptr, {}, pos);
    }
    // With no candidates and no expected type, BuildCall always parses arguments and calls; it
    // never returns a reference here.
    return BuildCall(type, std::move(value), nullptr, {}, pos);
}

void TtvsCompiler::WarnIfDeprecated(const TFuncSymbol& func, const TScriptPos& pos)
{
    if (!func.IsDeprecated())
        return;
    // A deprecation whose text is exactly the marker gets the message without text.
    if (func.DeprecatedMessage() == DeprecatedWithoutText)
        Msgs().AddWarning(pos, DeprecatedNoTextMsg, {func.Name()});
    else
        Msgs().AddWarning(pos, DeprecatedMsg, {func.Name(), func.DeprecatedMessage()});
}

// arguments -> "(" [ expression { "," expression } ] ")"
void TtvsCompiler::ParseArguments(const TFuncSymbol& func, TCallArgs& args)
{
    // Without "(" the argument list stays empty, and CheckArguments fills in what defaults it can.
    if (!FTok->Accept(ttBLEFT))
        return;
    // An empty "()" gives the same empty list.
    if (FTok->Accept(ttBRIGHT))
        return;
    do {
        const TScriptPos pos = NextTokenPos();
        const int index = static_cast<int>(args.Exprs.size());
        const TParamsSymbolTable& params = func.Params();
        // Arguments past func's parameter count are parsed with no expected type; CheckArguments
        // later drops them and reports too many.
        TParamSymbol* param = index < params.Count() ? params.Param(index) : nullptr;
        TTypeSymbol* expected = param != nullptr ? param->Typ() : nullptr;
        std::unique_ptr<TTypedExpr> arg;
        // A null param, past the end of the list, fails this cast and is read as a value.
        if (dynamic_cast<TVarParamSymbol*>(param) != nullptr) {
            // A var argument names a location: read it as an assignment
            // target, so that a loop's own counter is noticed.
            arg = Fold(ParseTerm(true, expected), pos);
            WarnIfForLoopVariable(*arg, pos);
        } else {
            arg = Fold(ParseExpression(expected), pos);
        }
        // A routine value where no routine is expected is called for its result.
        if (IsRoutine(arg->Typ()) && !IsRoutine(expected) && arg->CalledFuncSymbol() == nullptr)
            arg = CallRoutineValue(std::move(arg), pos);
        args.Exprs.push_back(std::move(arg));
        // Positions stay parallel to Exprs, so each check can point at its own argument.
        args.Positions.push_back(pos);
    } while (FTok->Accept(ttCOMMA));
    // Anything other than ")" after the last argument is reported through AbortWithSyntaxError.
    if (!FTok->Accept(ttBRIGHT))
        AbortWithSyntaxError(HotPos(), CloseParenExpectedMsg);
}

// Picks the candidate whose parameters fit the arguments at the lowest cost;
// a tie or no fit at all is an error and the call stays as it is.
bool TtvsCompiler::ResolveOverload(TFuncSymbol*& func, const TCallArgs& args,
                                   const std::vector<TFuncSymbol*>& candidates,
                                   const TScriptPos& pos)
{
    const size_t n = args.Exprs.size();
    TFuncSymbol* best = nullptr;
    int64_t bestCost = std::numeric_limits<int64_t>::max();
    int bestCount = 0;
    for (TFuncSymbol* candidate : candidates) {
        const TParamsSymbolTable& params = candidate->Params();
        // A candidate with fewer parameters than arguments can never fit.
        if (static_cast<size_t>(params.Count()) < n)
            continue;
        int64_t cost = 0;
        bool fits = true;
        for (size_t i = 0; i < n && fits; ++i) {
            TTypeSymbol* a = args.Exprs[i]->Typ();
            TTypeSymbol* p = params.Param(static_cast<int>(i))->Typ();
            // An argument or parameter without a type fits nothing.
            if (a == nullptr || p == nullptr) {
                fits = false;
            } else if (p->IsOfType(a)) {
                // exact fit
            } else if (IsOfBaseType(a, FProg->TypVariant())) {
                // A Variant argument fits any parameter that Variant is compatible with; a Variant
                // parameter was already taken as an exact fit above.
                fits = FProg->TypVariant()->IsCompatible(p);
                cost +=
                    IsOfBaseType(p, FProg->TypInteger()) ? CostVariantToInteger : CostConversion;
            } else if (IsOfBaseType(a, FProg->TypInteger()) && IsOfBaseType(p, FProg->TypFloat())) {
                cost += CostConversion;
            } else if (auto* constant = dynamic_cast<TArrayConstantExpr*>(args.Exprs[i].get());
                       constant != nullptr
                       && dynamic_cast<TDynamicArraySymbol*>(p->UnAliasedType()) != nullptr) {
                // The constant becomes a new array of the parameter's type.
                TTypeSymbol* want = static_cast<TArraySymbol*>(p->UnAliasedType())->Typ();
                TTypeSymbol* have = constant->ElementType();
                // An empty constant fits any dynamic array. Otherwise its element type must be
                // compatible with the parameter's, or be Integer for Float elements; either way it
                // costs one conversion.
                fits = constant->ElementCount() == 0
                       || (want != nullptr && have != nullptr
                           && (want->IsCompatible(have)
                               || (IsOfBaseType(want, FProg->TypFloat())
                                   && IsOfBaseType(have, FProg->TypInteger()))));
                cost += CostConversion;
            } else {
                // Anything else fits when the parameter accepts the argument, at one conversion.
                fits = p->IsCompatible(a);
                cost += CostConversion;
            }
        }
        // Parameters left over after the arguments must all have default values.
        for (int i = static_cast<int>(n); fits && i < params.Count(); ++i)
            fits = dynamic_cast<TParamSymbolWithDefaultValue*>(params.Param(i)) != nullptr;
        if (!fits)
            continue;
        // A lower cost resets the tie count, and an equal cost adds to it. For example, F(Integer,
        // Float) and F(Float, Integer) called with (1, 2) cost 1 each, so bestCount is 2 and the
        // call is rejected.
        if (cost < bestCost) {
            bestCost = cost;
            best = candidate;
            bestCount = 1;
        } else if (cost == bestCost) {
            ++bestCount;
        }
    }
    // func is left unchanged on failure, and the caller builds the call with it.
    if (best == nullptr || bestCount > 1) {
        Msgs().AddSyntaxError(pos, NoOverloadMsg, {func->Name()});
        return false;
    }
    // func is passed by reference, so the caller now holds the chosen overload.
    func = best;
    return true;
}

// Completes the arguments from default values and checks each against its
// parameter, converting where the parameter's type asks for it.
void TtvsCompiler::CheckArguments(const TFuncSymbol& func, TCallArgs& callArgs,
                                  const TScriptPos& callPos)
{
    const TParamsSymbolTable& params = func.Params();
    auto& args = callArgs.Exprs;
    const auto& argPos = callArgs.Positions;
    // Lets the count errors at the end stay silent when a per-argument message was already added.
    const int messagesBefore = Msgs().Count();
    const size_t paramCount = static_cast<size_t>(params.Count());

    const bool tooMany = args.size() > paramCount;
    // Surplus arguments are dropped before checking; the error for them comes at the end.
    if (tooMany)
        args.resize(paramCount);
    bool tooFew = false;
    // Fills in defaults until it meets a parameter without one. That parameter stops the fill and
    // leaves the list short.
    while (args.size() < paramCount) {
        auto* withDefault = dynamic_cast<TParamSymbolWithDefaultValue*>(
            params.Param(static_cast<int>(args.size())));
        if (withDefault == nullptr) {
            tooFew = true;
            break;
        }
        // Registration keeps defaults as text; they take the parameter's type here.
        Variant value =
            withDefault->DefaultValue().empty() ? Variant() : withDefault->DefaultValue()[0];
        TTypeSymbol* typ = withDefault->Typ();
        // A text default becomes a number or a Boolean when the parameter's unaliased type is
        // exactly Integer, Float or Boolean. For example, "42" becomes the Integer 42, and a
        // Boolean is True only when the text matches "True" by FastSameText. Other types keep the
        // value as stored.
        if (value.IsString() && typ != nullptr) {
            TTypeSymbol* base = typ->UnAliasedType();
            if (base == FProg->TypInteger())
                value = Variant(StrToInt64(value.VString().View()));
            else if (base == FProg->TypFloat())
                value = Variant(StrToFloat(value.VString().View()));
            else if (base == FProg->TypBoolean())
                value = Variant(FastSameText(value.VString().View(), u"True"));
        }
        // The constant takes the parameter's type; an empty default list yields an unassigned
        // Variant.
        args.push_back(MakeConstant(typ, value));
    }

    // After the fill the list is never longer than the parameters, but it may be shorter when a
    // default was missing.
    const size_t checked = std::min(args.size(), paramCount);
    for (size_t i = 0; i < checked; ++i) {
        // Arguments filled in from defaults have no position of their own and use the call's.
        const TScriptPos pos = i < argPos.size() ? argPos[i] : callPos;
        TParamSymbol* param = params.Param(static_cast<int>(i));
        TTypeSymbol* paramType = param->Typ();
        const bool isVar = dynamic_cast<TVarParamSymbol*>(param) != nullptr;
        // An array constant is retyped to the element type of the array parameter before it is
        // checked.
        if (auto* constant = dynamic_cast<TArrayConstantExpr*>(args[i].get()))
            if (auto* array = dynamic_cast<TArraySymbol*>(
                    paramType != nullptr ? paramType->UnAliasedType() : nullptr))
                constant->Retype(*FProg, array->Typ());
        if (!isVar)
            args[i] = DynamicArrayOfConstant(std::move(args[i]), paramType);
        // Taken before conversion, because a var argument is matched by its own type.
        TTypeSymbol* before = args[i]->Typ();
        if (!isVar)
            args[i] = ConvertArgument(std::move(args[i]), paramType);
        TTypeSymbol* after = args[i]->Typ();
        const int index = static_cast<int>(i);
        if (after == nullptr) {
            Msgs().AddSyntaxError(pos, ArgumentNoTypeMsg,
                                  {index, TSymbol::DisplayNameOf(paramType)});
        } else if (paramType == nullptr || !paramType->IsCompatible(after)) {
            Msgs().AddSyntaxError(
                pos, ArgumentTypeMsg,
                {index, TSymbol::DisplayNameOf(paramType), TSymbol::DisplayNameOf(after)});
        } else if (isVar) {
            // A var argument must be of the parameter's type itself, not merely compatible, since
            // nothing converts it.
            if (!paramType->IsOfType(before))
                Msgs().AddSyntaxError(
                    pos, ArgumentTypeMsg,
                    {index, TSymbol::DisplayNameOf(paramType), TSymbol::DisplayNameOf(before)});
            auto* data = dynamic_cast<TDataExpr*>(args[i].get());
            // A record method's Self may be any record value.
            const auto* method = dynamic_cast<const TMethodSymbol*>(&func);
            // The method's Self in first position is exempt from the writability checks.
            if (i == 0 && method != nullptr && method->SelfSym() == param) {
            } else if (data != nullptr && FOptions.Contains(TCompilerOption::coVariablesAsVarOnly)
                && dynamic_cast<TVarExpr*>(data) == nullptr) {
                // Under coVariablesAsVarOnly, a data expression other than a plain variable is
                // rejected.
                Msgs().AddSyntaxError(pos, VariableOnlyMsg);
            } else if (data == nullptr || !data->IsWritable()) {
                // In all other cases the argument must be a data expression that can be written.
                Msgs().AddSyntaxError(pos, VarArgumentMsg, {index, param->Name()});
            }
        } else {
            // Only value arguments that passed the type check reach the open array step.
            args[i] = OpenArrayArgument(std::move(args[i]), paramType);
        }
    }
    // The count errors are added only when this call's checks added no message, so a single
    // mistake is not reported twice.
    if (Msgs().Count() == messagesBefore) {
        if (tooMany)
            Msgs().AddSyntaxError(callPos, TooManyArgumentsMsg);
        else if (tooFew)
            Msgs().AddSyntaxError(callPos, MoreArgumentsMsg);
    }
}

std::unique_ptr<TTypedExpr> TtvsCompiler::MakeCall(TFuncSymbol& func,
                                                   std::unique_ptr<TTypedExpr> funcValue,
                                                   TCallArgs args, const TScriptPos& pos,
                                                   bool initialize)
{
    if (funcValue || RunsInFrame(func)) {
        // An external routine without code gets the shared handler. It is stored on the symbol, so
        // later calls and references reuse it.
        if (func.IsExternal() && func.Executable() == nullptr)
            func.SetExecutable(TExternalFuncHandler::Shared());
        std::unique_ptr<TFuncExpr> call;
        // A routine value is called through that value, with func giving only its signature.
        if (funcValue)
            call = std::make_unique<TFuncPtrExpr>(func, std::move(funcValue), pos);
        else
            call = std::make_unique<TFuncExpr>(func, pos);
        for (auto& arg : args.Exprs)
            call->AddArg(std::move(arg));
        // Only runnable calls are prepared. A result whose Size is larger than 1 also gets its
        // result address.
        if (initialize) {
            call->Initialize(*FProg);
            if (func.Typ() != nullptr && func.Typ()->Size() > 1)
                call->SetResultAddr(*FProg);
        }
        return call;
    }
    // Host routines take their arguments directly on the node and are not initialized here.
    std::unique_ptr<TInternalFuncCallBase> call = MakeHostCallNode(*FProg, func, pos);
    for (auto& arg : args.Exprs)
        call->AddArg(std::move(arg));
    return call;
}

// A host routine as a value runs from a frame laid out as any routine type
// that accepts it lays it out: the parameters from the frame's base down,
// in order, then the result. Its call node reads its arguments from there.
std::unique_ptr<TTypedExpr> TtvsCompiler::MakeFuncRef(TFuncSymbol& func,
                                                      std::unique_ptr<TTypedExpr> funcValue,
                                                      const TScriptPos& pos)
{
    if (funcValue) {
        // A routine value gives a reference through the value itself, typed by the value's routine
        // type; func is not used on this path.
        TFuncSymbol* type = RoutineTypeOf(funcValue->Typ());
        auto call = std::make_unique<TFuncPtrExpr>(*type, std::move(funcValue), pos);
        return std::make_unique<TFuncRefExpr>(std::move(call), FProg->Level());
    }
    // Routines that run in a frame are referenced through a plain call node.
    if (RunsInFrame(func)) {
        if (func.IsExternal() && func.Executable() == nullptr)
            func.SetExecutable(TExternalFuncHandler::Shared());
        return std::make_unique<TFuncRefExpr>(std::make_unique<TFuncExpr>(func, pos),
                                              FProg->Level());
    }
    std::unique_ptr<TInternalFuncCallBase> hostCall = MakeHostCallNode(*FProg, func, pos);
    const TParamsSymbolTable& params = func.Params();
    // Addresses run down from the frame base, and each parameter takes at least one slot. A
    // parameter of Size 1 followed by one of Size 3 therefore sit at -1 and -4.
    int32_t addr = 0;
    for (int i = 0; i < params.Count(); ++i) {
        TParamSymbol* param = params.Param(i);
        addr -= std::max(param->Size(), 1);
        // By-reference parameters are read through their reference, and the rest as frame
        // variables.
        if (dynamic_cast<TByRefParamSymbol*>(param) != nullptr)
            hostCall->AddArg(std::make_unique<TVarParamExpr>(param->Typ(), addr, param));
        else
            hostCall->AddArg(MakeFrameVarExpr(param->Typ(), addr, param));
    }
    return std::make_unique<TFuncRefExpr>(std::make_unique<TInternalFuncExpr>(func, pos),
                                          FProg->Level(), std::move(hostCall));
}

std::unique_ptr<TTypedExpr> TtvsCompiler::BuildOperatorCall(TFuncSymbol& func,
                                                            std::unique_ptr<TTypedExpr> left,
                                                            std::unique_ptr<TTypedExpr> right,
                                                            const TScriptPos& pos)
{
    // Exactly two arguments, both at the operator's position. No overload is chosen, no use is
    // recorded and no deprecation warning is given.
    TCallArgs args;
    args.Exprs.push_back(std::move(left));
    args.Exprs.push_back(std::move(right));
    args.Positions = {pos, pos};
    CheckArguments(func, args, pos);
    const bool runnable = !Msgs().HasErrors();
    return Fold(MakeCall(func, nullptr, std::move(args), pos, runnable), pos);
}

// The conversion an argument needs for a parameter of type target; unlike
// assignments, an impossible conversion is reported by the argument check.
std::unique_ptr<TTypedExpr> TtvsCompiler::ConvertArgument(std::unique_ptr<TTypedExpr> value,
                                                          TTypeSymbol* target)
{
    TTypeSymbol* source = value->Typ();
    // Nothing is done when either type is missing or both are the same symbol.
    if (target == nullptr || source == nullptr || source == target)
        return value;
    TTypeSymbol* unaliasedTarget = target->UnAliasedType();
    // A Variant source converts at run time to Integer, Float, String or Boolean when the
    // unaliased target is exactly one of them; other targets receive it unchanged.
    if (source->UnAliasedType() == FProg->TypVariant()) {
        if (unaliasedTarget == FProg->TypInteger())
            return std::make_unique<TConvIntegerExpr>(*FProg, std::move(value));
        if (unaliasedTarget == FProg->TypFloat())
            return std::make_unique<TConvFloatExpr>(*FProg, std::move(value));
        if (unaliasedTarget == FProg->TypString())
            return std::make_unique<TConvStringExpr>(*FProg, std::move(value));
        if (unaliasedTarget == FProg->TypBoolean())
            return std::make_unique<TConvBoolExpr>(*FProg, std::move(value));
    } else if (unaliasedTarget == FProg->TypFloat()
               && ExprIsOfType(value.get(), FProg->TypInteger())) {
        // A constant Integer is folded now, so 3 becomes the Float constant 3.0; a non-constant
        // one is converted at run time.
        if (value->IsConstant())
            return MakeConstant(FProg->TypFloat(), Variant(static_cast<double>(
                                                       value->EvalAsInteger(CompileTimeExec()))));
        return std::make_unique<TConvFloatExpr>(*FProg, std::move(value));
    }
    // Every other pair is returned as it is, for CheckArguments to accept or report.
    return value;
}
