/*
 * Holds the compiler's message texts as UTF-16 string constants, which report calls pass together
 * with the values for their placeholders. Each is an inline constexpr array, so every translation
 * unit that includes this header refers to the same object, and its length, terminator included,
 * is known at compile time. Texts without a placeholder are reported as they stand. In texts with
 * several placeholders the values are listed in the order the placeholders appear, as the calls in
 * tvsCompiler_Calls.cpp pass them: for instance the argument index first, then the parameter's
 * type, then the argument's.
 */
#pragma once

// Every message text the compiler lists, in one place: several parts of the
// compiler report the same mistakes, and users search for these texts, so
// each is written once. "%s" and "%d" are filled in by FormatText.

// clang-format off

inline constexpr char16_t AbstractCallMsg[] = u"Trying to call an abstract method";
// Takes two names, shown joined by a dot inside a single pair of quotes.
inline constexpr char16_t AbstractNoImplementationMsg[] = u"\"%s.%s\" is declared \"abstract\", no implementation allowed";
inline constexpr char16_t AbstractOnlyVirtualMsg[] = u"\"abstract\" is only valid for virtual methods";
// CheckArguments reports this when an argument still has no type after conversion. The values are
// the argument's index and the display name of the parameter's type.
inline constexpr char16_t ArgumentNoTypeMsg[] = u"Argument %d expects type \"%s\"";
// CheckArguments passes the index, then the parameter's type, then the argument's type. For a var
// parameter the last is the type before any conversion, since var arguments are not converted.
inline constexpr char16_t ArgumentTypeMsg[] = u"Argument %d expects type \"%s\" instead of \"%s\"";
inline constexpr char16_t ArrayExpectedMsg[] = u"Array expected";
// The expected index type comes first, the type found second.
inline constexpr char16_t ArrayIndexExpectedMsg[] = u"Array index expected \"%s\" but got \"%s\"";
inline constexpr char16_t ArrayMethodRestrictedMsg[] = u"Array method \"%s\" is restricted to dynamic arrays";
inline constexpr char16_t AssignExpectedMsg[] = u"\":=\" expected";
inline constexpr char16_t BeginExpectedMsg[] = u"BEGIN expected";
inline constexpr char16_t BoolOrIntExpectedMsg[] = u"Boolean or integer operand expected";
inline constexpr char16_t BooleanExpectedMsg[] = u"Boolean expected";
inline constexpr char16_t BoundNotConstantMsg[] = u"Bound isn\'t a constant expression";
inline constexpr char16_t BoundNotOrdinalMsg[] = u"Bound isn\'t of an ordinal type";
inline constexpr char16_t BoundsDifferentTypesMsg[] = u"Array bounds are of different types!";
inline constexpr char16_t BraceExpectedMsg[] = u"\"}\" expected";
inline constexpr char16_t BracketOrClassExpectedMsg[] = u"\"[\" or class expected";
inline constexpr char16_t BreakInFinallyMsg[] =
    u"Direct \"Break\" or \"Continue\" not allowed in \"Finally\" block";
inline constexpr char16_t BreakOutsideOfLoopMsg[] = u"\"Break\" outside of loop";
inline constexpr char16_t CannotCastToIntegerMsg[] = u"Cannot cast this type to \"Integer\"";
// Writes its apostrophe plainly while its neighbours write \'; inside a string literal both give
// the same character, so the texts read alike.
inline constexpr char16_t CantAssignLeftMsg[] = u"Can't assign a value to the left-side argument!";
inline constexpr char16_t CantMarkFinalMsg[] = u"Can\'t mark \"final\" without overriding";
// The first value is the kind of the inherited declaration, the second the kind of the overriding
// one.
inline constexpr char16_t CantOverrideKindMsg[] = u"Can\'t override a %s with a %s";
inline constexpr char16_t CantReadWriteOnlyMsg[] = u"Can\'t read a write only property";
inline constexpr char16_t CantSetReadOnlyMsg[] = u"Can\'t set a value for a read-only property";
inline constexpr char16_t CircularUnitsMsg[] = u"Circular referencing units detected!";
inline constexpr char16_t ClassAlreadyDefinedMsg[] = u"Class \"%s\" already defined!";
// The class name first, then the constructor that already holds the default.
inline constexpr char16_t ClassDefaultConstructorMsg[] = u"Class \"%s\" already has \"%s\" as default constructor!";
inline constexpr char16_t ClassForwardAgainMsg[] = u"There is already a forward declaration of the \"%s\" class!";
inline constexpr char16_t ClassNameExpectedMsg[] = u"Class name expected";
inline constexpr char16_t ClassNoDefaultPropertyMsg[] = u"Class \"%s\" has no default property";
inline constexpr char16_t ClassNotFoundMsg[] = u"Class \"%s\" not found";
inline constexpr char16_t ClassNotStaticMsg[] = u"Class \"%s\" is not static, can\'t inherit as static!";
inline constexpr char16_t ClassOperatorExistsMsg[] = u"Class operator already defined for type \"%s\"";
inline constexpr char16_t ClassReferenceExpectedMsg[] = u"Class reference expected";
inline constexpr char16_t ClassSealedMsg[] = u"Class \"%s\" is sealed, inheriting is not allowed!";
inline constexpr char16_t CloseBracketExpectedMsg[] = u"\"]\" expected";
// ParseArguments reports this through AbortWithSyntaxError when an argument list lacks its closing
// parenthesis. Unlike the bracket and brace texts it ends with a full stop, so a search must match
// that too.
inline constexpr char16_t CloseParenExpectedMsg[] = u"\")\" expected.";
inline constexpr char16_t ColonExpectedMsg[] = u"Colon \":\" expected";
inline constexpr char16_t CombinedAssignPropertyMsg[] = u"Can\'t use combined assignment on property";
inline constexpr char16_t ConstantConditionMsg[] = u"Constant condition";
inline constexpr char16_t ConstantExpressionExpectedMsg[] = u"Constant expression expected";
inline constexpr char16_t ConstantInstructionMsg[] = u"Constant Instruction - has no effect";
inline constexpr char16_t ContinueOutsideOfLoopMsg[] = u"\"Continue\" outside of loop";
inline constexpr char16_t DeclarationNotClassMsg[] = u"Declaration shouldn\'t start with \"class\"";
inline constexpr char16_t DeclarationShouldBeMsg[] = u"Declaration should be \"%s\"";
inline constexpr char16_t DeclarationStartClassMsg[] = u"Declaration should start with \"class\"";
// The owner's name first, then the property already marked default.
inline constexpr char16_t DefaultPropertyExistsMsg[] = u"\"%s\" already has \"%s\" as default property";
inline constexpr char16_t DefaultValueRequiredMsg[] = u"Default value required";
// WarnIfDeprecated reports this as a warning, not an error, with the routine's name and then its
// deprecation text after the colon.
inline constexpr char16_t DeprecatedMsg[] = u"\"%s\" has been deprecated: %s";
// Used instead of DeprecatedMsg when the routine's deprecation text is exactly the "!" marker, so
// the marker itself is not shown.
inline constexpr char16_t DeprecatedNoTextMsg[] = u"\"%s\" has been deprecated";
inline constexpr char16_t DoExpectedMsg[] = u"DO expected";
inline constexpr char16_t DotDotExpectedMsg[] = u"\"..\" expected";
inline constexpr char16_t DotExpectedMsg[] = u"Dot \".\" expected";
inline constexpr char16_t EndExpectedMsg[] = u"END expected";
inline constexpr char16_t EndOfBlockExpectedMsg[] = u"End of block expected";
inline constexpr char16_t EnumerationExpectedMsg[] = u"Enumeration expected";
inline constexpr char16_t EqualExpectedMsg[] = u"\"=\" expected";
inline constexpr char16_t ExceptionObjectExpectedMsg[] = u"Exception object expected";
inline constexpr char16_t ExitInFinallyMsg[] = u"\"Exit\" not allowed in \"Finally\" block";
inline constexpr char16_t ExitWithoutResultMsg[] = u"No result required";
// The expected count first, then the count given.
inline constexpr char16_t ExpectedParamsMsg[] = u"Expected %d parameters (instead of %d)";
inline constexpr char16_t ExpressionExpectedMsg[] = u"Expression expected";
inline constexpr char16_t FieldAlreadySetMsg[] = u"Field has already been set";
inline constexpr char16_t FieldMethodIncompatibleMsg[] = u"Field/method \"%s\" has an incompatible type";
inline constexpr char16_t FieldMethodNotFoundMsg[] = u"Field/method \"%s\" not found!";
inline constexpr char16_t FileNotFoundMsg[] = u"Couldn't find file \"%s\" on input paths";
// Two file names: the one just met first, then the spelling under which it was included before.
inline constexpr char16_t FilenameCaseMsg[] =
    u"Filename case does not match: \"%s\" already included as \"%s\"";
inline constexpr char16_t FilterDependencyMsg[] =
    u"The filter \"%s\" depends on unit \"%s\" that is not available.";
inline constexpr char16_t FinalNotOverridableMsg[] = u"Method \"%s\" marked as final. \"override\" not applicable";
inline constexpr char16_t ForLoopVarAssignMsg[] = u"Assignment to FOR-Loop variable";
inline constexpr char16_t ForVarNotLocalMsg[] =
    u"For loop control variable must be simple local variable";
inline constexpr char16_t ForwardAgainMsg[] =
    u"There is already a forward declaration of this function!";
inline constexpr char16_t ForwardImplicitMsg[] = u"\"forward\" is implicit here";
// BuildCall reports this when a routine type's name, rather than a routine, is called without a
// routine value; it still goes on building the call.
inline constexpr char16_t FunctionExpectedMsg[] = u"Function expected";
inline constexpr char16_t FunctionOrValueExpectedMsg[] = u"Function or value expected";
inline constexpr char16_t FunctionTypeExpectedMsg[] = u"Function type expected";
inline constexpr char16_t GlobalOverloadsOnlyMsg[] =
    u"Overloads can only be declared in the global scope";
inline constexpr char16_t InExpectedMsg[] = u"IN expected";
inline constexpr char16_t IncludeItemExpectedMsg[] = u"Include item expected";
inline constexpr char16_t IncludeItemUnknownMsg[] = u"Include item \"%s\" unknown";
inline constexpr char16_t IncludeNameExpectedMsg[] = u"Name of include file expected";
// The number comes before the name here: the nesting limit first, then the file name.
inline constexpr char16_t IncludeTooDeepMsg[] =
    u"Include files nested more than %d levels deep at file \"%s\"";
// The source type first, then the target, as the text reads.
inline constexpr char16_t IncompatibleAssignMsg[] =
    u"Incompatible types: Cannot assign \"%s\" to \"%s\"";
inline constexpr char16_t IncompatibleOperandsMsg[] = u"Incompatible operands";
// The expected type first, then the actual one. IncompatibleTypesMsg likewise takes its two types
// in the order the text names them.
inline constexpr char16_t IncompatibleParamTypesMsg[] = u"Incompatible parameter types - \"%s\" expected (instead of \"%s\")";
inline constexpr char16_t IncompatibleTypesMsg[] = u"Incompatible types: \"%s\" and \"%s\"";
inline constexpr char16_t InfiniteLoopMsg[] = u"Infinite loop";
inline constexpr char16_t InheritedNameExpectedMsg[] = u"Name expected after \"inherited\"";
inline constexpr char16_t InheritedNotVirtualMsg[] = u"Inherited method \"%s\" isn\'t virtual. \"override\" not applicable";
inline constexpr char16_t InheritedOutsideMethodMsg[] = u"\"inherited\" only allowed in methods";
inline constexpr char16_t IntegerExpectedMsg[] = u"Integer expected";
inline constexpr char16_t IntegerExpressionExpectedMsg[] = u"Integer expression expected";
inline constexpr char16_t InterfaceAlreadyDefinedMsg[] = u"Interface \"%s\" already defined";
inline constexpr char16_t InterfaceExpectedMsg[] = u"Interface expected";
inline constexpr char16_t InterfaceImplementedMsg[] = u"Interface \"%s\" already implemented";
inline constexpr char16_t InvalidConstTypeMsg[] = u"Invalid const type \"%s\"";
inline constexpr char16_t InvalidInstructionMsg[] =
    u"Invalid Instruction - function or assignment expected";
inline constexpr char16_t InvalidOperandsMsg[] = u"Invalid Operands";
inline constexpr char16_t InvalidResultTypeMsg[] = u"Invalid type \"%s\" for function result";
inline constexpr char16_t LazyDefaultMsg[] = u"lazy parameter can't have a default value";
inline constexpr char16_t LazyFunctionPointerMsg[] = u"Lazy parameter can't be a function pointer";
inline constexpr char16_t LazyVarConstMsg[] = u"lazy parameter can't be var or const";
// BuildCall reports this when a routine above level 1 is taken as a value while the
// coAllowClosures option is off.
inline constexpr char16_t LocalDelegateMsg[] =
    u"Local procedure/function can't be used as delegate";
inline constexpr char16_t LowerBoundGreaterMsg[] = u"Lower bound is greater than upper bound!";
inline constexpr char16_t MemberNotVisibleMsg[] = u"Member symbol \"%s\" is not visible from this scope";
inline constexpr char16_t MethodIncompatibleParamTypeMsg[] = u"Method \"%s\" has an incompatible parameter type";
inline constexpr char16_t MethodIncompatibleParamsMsg[] = u"Method \"%s\" has incompatible parameters";
inline constexpr char16_t MethodNotInAncestorMsg[] = u"Method \"%s\" not found in ancestor class";
inline constexpr char16_t MethodNotOfClassMsg[] = u"\"%s\" is not a method of class \"%s\"";
inline constexpr char16_t MethodNotOverlappingMsg[] = u"Method \"%s\" isn\'t overlapping a virtual method";
inline constexpr char16_t MethodOverlapsVirtualMsg[] = u"Method \"%s\" overlaps a virtual method";
inline constexpr char16_t MissingInterfaceMethodMsg[] = u"Missing matching method \"%s\" for interface \"%s\"";
// CheckArguments reports this and TooManyArgumentsMsg at the call's position, and only when
// checking that call's arguments added no other message.
inline constexpr char16_t MoreArgumentsMsg[] = u"More arguments expected!";
inline constexpr char16_t NameExistsMsg[] = u"Name \"%s\" already exists";
inline constexpr char16_t NameExpectedMsg[] = u"Name expected";
inline constexpr char16_t NameReservedMsg[] = u"Name \"%s\" is reserved";
inline constexpr char16_t NeitherReadNorWriteMsg[] = u"Neither \"read\" nor \"write\" directive found";
inline constexpr char16_t NoArgumentsExpectedMsg[] = u"No arguments expected!";
inline constexpr char16_t NoFilterMsg[] =
    u"There is no filter assigned to TtvsScriptComponentII.Config.Filter";
inline constexpr char16_t NoIndicesForOpenArrayMsg[] = u"No indices expected for open array";
inline constexpr char16_t NoMemberExpectedMsg[] = u"No member expected";
inline constexpr char16_t NoMemberNamedMsg[] = u"There\'s no member with name \"%s\"!";
inline constexpr char16_t NoMethodToOverrideMsg[] = u"No method* \"%s\" found in class: \"override\" not applicable";
// ResolveOverload reports this both when no candidate fits and when two or more fit at the same
// lowest cost. It names the routine as the call wrote it.
inline constexpr char16_t NoOverloadMsg[] =
    u"There is no overloaded version of \"%s\" that can be called with these arguments";
inline constexpr char16_t NoResultTypeExpectedMsg[] = u"No result type expected";
inline constexpr char16_t NoReturnTypeMsg[] =
    u"Assignment's right-side-argument has no return type!";
inline constexpr char16_t NotAClassMsg[] = u"\"%s\" is not a class";
inline constexpr char16_t NotAMethodMsg[] = u"Not a method!";
// Unlike its neighbours, this text shows the name without quotes.
inline constexpr char16_t NotATypeMsg[] = u"%s is not a Type!";
inline constexpr char16_t NotAnInterfaceMsg[] = u"\"%s\" is not an interface";
inline constexpr char16_t NumericalExpectedMsg[] = u"Numerical operand expected";
inline constexpr char16_t ObjectExpectedMsg[] = u"Object expected";
inline constexpr char16_t ObjectFieldNeedsReferenceMsg[] =
    u"Object reference needed to read/write an object field";
inline constexpr char16_t OfExpectedMsg[] = u"OF expected";
inline constexpr char16_t OnOffExpectedMsg[] = u"ON/OFF expected";
inline constexpr char16_t OnlyConstructorDefaultMsg[] = u"Only a constructor can be marked as default";
inline constexpr char16_t OpenArrayConstMsg[] = u"open array parameter must be const";
inline constexpr char16_t OpenParenExpectedMsg[] = u"\"(\" expected.";
inline constexpr char16_t OperatorExistsMsg[] =
    u"An overload already exists for this operator and types";
inline constexpr char16_t OverloadAmbiguousMsg[] =
    u"Overload of \"%s\" will be ambiguous with a previously declared version";
inline constexpr char16_t OverloadNotMarkedMsg[] =
    u"Overloaded procedure \"%s\" must be marked with the \"overload\" directive";
inline constexpr char16_t OverloadableOperatorMsg[] = u"Overloadable operator expected";
inline constexpr char16_t OverrideClassInstanceMsg[] = u"\"override\" not applicable between class and instance methods";
inline constexpr char16_t OverrideParamsMsg[] = u"Parameter list doesn\'t match the inherited method";
inline constexpr char16_t OverrideResultMsg[] = u"Result type doesn\'t match the inherited method";
// Each of these Parameter texts takes the parameter's number first; the type text then names the
// expected type and the one found.
inline constexpr char16_t ParamConstExpectedMsg[] = u"Parameter %d - Const-parameter expected";
inline constexpr char16_t ParamNameExpectedMsg[] = u"Parameter %d - Name \"%s\" expected";
inline constexpr char16_t ParamTypeExpectedMsg[] =
    u"Parameter %d - Type \"%s\" expected (instead of \"%s\")";
inline constexpr char16_t ParamValueExpectedMsg[] = u"Parameter %d - Value-parameter expected";
inline constexpr char16_t ParamVarExpectedMsg[] = u"Parameter %d - Var-parameter expected";
inline constexpr char16_t ParametersExpectedMsg[] = u"Parameters expected";
inline constexpr char16_t ProcedureExpectedMsg[] = u"Procedure expected";
inline constexpr char16_t ProcedureOrFunctionExpectedMsg[] = u"PROCEDURE or FUNCTION expected";
inline constexpr char16_t ReadAccessStaticMsg[] = u"Read access of property should be a static method";
inline constexpr char16_t RecordNoFieldsMsg[] = u"Record has no field members";
inline constexpr char16_t RecordProtectedMsg[] = u"Records do not supported \"protected\" visibility specifier";
inline constexpr char16_t RecursiveIncludeMsg[] = u"Recursive include of file \"%s\"";
inline constexpr char16_t RedundantVisibilityMsg[] = u"Redundant specifier, visibility is already \"%s\"";
inline constexpr char16_t ResultTypeShouldBeMsg[] = u"Result type should be \"%s\"";
inline constexpr char16_t SemicolonExpectedMsg[] = u"\";\" expected.";
inline constexpr char16_t SingleParameterExpectedMsg[] = u"Single parameter expected";
// Takes the step value that was found.
inline constexpr char16_t StepNotPositiveMsg[] = u"FOR loop STEP should be strictly positive: %d";
inline constexpr char16_t StringExpectedMsg[] = u"String expected";
inline constexpr char16_t SwitchUnknownMsg[] = u"Compiler switch \"%s\" unknown";
inline constexpr char16_t ThenExpectedMsg[] = u"Then expected";
inline constexpr char16_t ToOrDowntoExpectedMsg[] = u"TO or DOWNTO expected";
inline constexpr char16_t TooManyArgumentsMsg[] = u"Too many arguments!";
inline constexpr char16_t TooManyIndicesMsg[] = u"Too many indices";
inline constexpr char16_t TypeExpectedMsg[] = u"Type expected";
inline constexpr char16_t TypeNotFoundMsg[] = u"Type \"%s\" not found";
inline constexpr char16_t UnbalancedMsg[] = u"Unbalanced conditional directive";
inline constexpr char16_t UnexpectedAtMsg[] = u"unexpected \"@\"";
inline constexpr char16_t UnexpectedEndMsg[] = u"Unexpected END";
inline constexpr char16_t UnexpectedImplementationMsg[] =
    u"Unexpected implementation in interface section";
inline constexpr char16_t UnexpectedSectionMsg[] = u"Unexpected section declaration \"%s\"";
inline constexpr char16_t UnexpectedStatementMsg[] = u"Unexpected statement";
inline constexpr char16_t UnfinishedMsg[] = u"Unfinished conditional directive";
inline constexpr char16_t UnitExpectedMsg[] = u"\"unit\" expected";
inline constexpr char16_t UnitNameMismatchMsg[] = u"Unit name does not match file name";
// The missing unit first, then the unit that references it.
inline constexpr char16_t UnitNotFoundMsg[] = u"Unit \"%s\" referenced in unit \"%s\" not found";
inline constexpr char16_t UnknownNameMsg[] = u"Unknown name \"%s\"";
inline constexpr char16_t UnknownTypeMsg[] = u"Unknown type \"%s\"";
// The unit name, then the member name, joined by a dot.
inline constexpr char16_t UnknownUnitMemberMsg[] = u"Unknown name \"%s.%s\"";
inline constexpr char16_t UnknownUnitMsg[] = u"Unknown unit \"%s\"";
inline constexpr char16_t UnreachableCodeMsg[] = u"Unreachable code";
inline constexpr char16_t UsesExpectedMsg[] = u"\"USES\" expected";
// CheckArguments passes the argument's index and the parameter's name. It reports this when a var
// argument is not a data expression or cannot be written.
inline constexpr char16_t VarArgumentMsg[] = u"Argument %d (%s) cannot be passed as Var-parameter";
inline constexpr char16_t VarParamForbiddenMsg[] = u"Parameter %d - Var-parameter forbidden";
inline constexpr char16_t VariableExpectedMsg[] = u"Variable expected";
inline constexpr char16_t VariableNeverWrittenMsg[] =
    u"Variable \"%s\" declared but never written to";
inline constexpr char16_t VariableNotUsedMsg[] = u"Variable \"%s\" declared but not used";
// CheckArguments reports this only under the coVariablesAsVarOnly option, for a var argument that
// is a data expression but not a plain variable. A record method's Self is exempt.
inline constexpr char16_t VariableOnlyMsg[] = u"Only a variable can be be passed as Var-parameter";
inline constexpr char16_t WriteAccessStaticMsg[] = u"Write access of property should be a static method";
// clang-format on
