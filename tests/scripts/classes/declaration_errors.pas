// Class declarations: what they check, listed without stopping.
type TFwd = class;
type TUsesFwd = class(TFwd) end;
type TSealed = class sealed end;
type TFromSealed = class(TSealed) end;
type TDup = class end;
type TDup = class end;
type TAgain = class;
type TAgain = class;
type TAgain = class end;
type TNotAClass = class(Integer) end;
type IA = interface procedure Run; end;
type TMissing = class(TObject, IA) end;
type TTwice = class(TObject, IA, IA) procedure Run; end;
type TBase = class
  procedure V; virtual;
  procedure S;
  function F: Integer; virtual;
  procedure Fin; virtual;
  X: Integer;
end;
type TKid = class(TBase)
  procedure S; override;
  procedure Nothing; override;
  function F: String; override;
  procedure V(a: Integer); override;
  procedure Fin; override; final;
  procedure V2; abstract;
  procedure X;
  procedure M; final;
  constructor Make; default;
  constructor Make2; default;
  procedure NotCtor; default;
end;
type TGrand = class(TKid)
  procedure Fin; override;
  procedure V;
end;
type TStatic = class static
  procedure Inst;
  class procedure Fine;
end;
type TAbstract = class
  procedure Run; virtual; abstract;
end;
type TVis = class
  private
    FSecret: Integer;
  protected
    procedure Guarded;
  public
    public
end;
procedure TVis.Guarded; begin end;
procedure TAbstract.Run; begin end;
class procedure TStatic.Fine; begin end;
var v := TVis.Create;
v.FSecret := 1;
v.Guarded;
TAbstract.Create;
// expect syntax error: Class "TFwd" isn't defined completely [line: 3, column: 23]
// expect syntax error: Class "TSealed" is sealed, inheriting is not allowed! [line: 5, column: 26]
// expect syntax error: Class "TDup" already defined! [line: 7, column: 13]
// expect syntax error: There is already a forward declaration of the "TAgain" class! [line: 9, column: 15]
// expect syntax error: "Integer" is not a class [line: 11, column: 25]
// expect syntax error: Missing matching method "Run" for interface "IA" [line: 13, column: 32]
// expect syntax error: Interface "IA" already implemented [line: 14, column: 34]
// expect syntax error: Inherited method "S" isn't virtual. "override" not applicable [line: 23, column: 13]
// expect syntax error: No method* "Nothing" found in class: "override" not applicable [line: 24, column: 13]
// expect syntax error: Result type doesn't match the inherited method [line: 25, column: 12]
// expect syntax error: Parameter list doesn't match the inherited method [line: 26, column: 13]
// expect syntax error: "abstract" is only valid for virtual methods [line: 28, column: 13]
// expect syntax error: Can't mark "final" without overriding [line: 30, column: 13]
// expect syntax error: Class "TKid" already has "Make" as default constructor! [line: 32, column: 15]
// expect syntax error: Only a constructor can be marked as default [line: 33, column: 13]
// expect syntax error: Method "Fin" marked as final. "override" not applicable [line: 36, column: 13]
// expect warning: Method "V" overlaps a virtual method [line: 37, column: 13]
// expect syntax error: Class "TStatic" is static, instantiation not allowed! [line: 40, column: 13]
// expect hint: Redundant specifier, visibility is already "PUBLIC" [line: 52, column: 5]
// expect syntax error: "TAbstract.Run" is declared "abstract", no implementation allowed [line: 55, column: 21]
// expect syntax error: Member symbol "FSecret" is not visible from this scope [line: 58, column: 3]
// expect syntax error: Member symbol "Guarded" is not visible from this scope [line: 59, column: 3]
// expect syntax error: Trying to create an instance of an abstract class [line: 60, column: 11]
// expect compile error: Method "V" of class "TBase" not implemented [line: 16, column: 13]
// expect compile error: Method "S" of class "TBase" not implemented [line: 17, column: 13]
// expect compile error: Method "F" of class "TBase" not implemented [line: 18, column: 12]
// expect compile error: Method "Fin" of class "TBase" not implemented [line: 19, column: 13]
// expect compile error: Class "TFwd" isn't defined completely [line: 2, column: 13]
// expect compile error: Method "Fin" of class "TGrand" not implemented [line: 36, column: 13]
// expect compile error: Method "V" of class "TGrand" not implemented [line: 37, column: 13]
// expect compile error: Method "F" of class "TKid" not implemented [line: 25, column: 12]
// expect compile error: Method "Fin" of class "TKid" not implemented [line: 27, column: 13]
// expect compile error: Method "M" of class "TKid" not implemented [line: 30, column: 13]
// expect compile error: Method "Make" of class "TKid" not implemented [line: 31, column: 15]
// expect compile error: Method "Make2" of class "TKid" not implemented [line: 32, column: 15]
// expect compile error: Method "NotCtor" of class "TKid" not implemented [line: 33, column: 13]
// expect compile error: Method "Nothing" of class "TKid" not implemented [line: 24, column: 13]
// expect compile error: Method "S" of class "TKid" not implemented [line: 23, column: 13]
// expect compile error: Method "V" of class "TKid" not implemented [line: 26, column: 13]
// expect compile error: Method "V2" of class "TKid" not implemented [line: 28, column: 13]
// expect compile error: Method "X" of class "TKid" not implemented [line: 29, column: 13]
// expect compile error: Method "Inst" of class "TStatic" not implemented [line: 40, column: 13]
// expect compile error: Method "Run" of class "TTwice" not implemented [line: 14, column: 48]
