// Class references: "class of" types, TClass, virtual constructors through
// a reference, class references compared and cast, forward declarations.
type TShape = class;
type TShapeClass = class of TShape;
type TShape = class
  constructor Create; virtual;
  function Name: String; virtual;
end;
type TCircle = class(TShape)
  constructor Create; override;
  function Name: String; override;
end;
var made: Integer;
constructor TShape.Create; begin made := made + 1; end;
function TShape.Name: String; begin Result := 'shape'; end;
constructor TCircle.Create; begin inherited; made := made + 10; end;
function TCircle.Name: String; begin Result := 'circle'; end;
function Make(c: TShapeClass): TShape;
begin
  Result := c.Create;
end;
PrintLn(Make(TCircle).Name);         // expect: circle
PrintLn(made);                       // expect: 11
PrintLn(Make(TShape).Name);          // expect: shape
var c: TShapeClass := TCircle;
PrintLn(c.ClassName);                // expect: TCircle
var k: TClass := c;
PrintLn(k.ClassName);                // expect: TCircle
PrintLn(Assigned(k));                // expect: True
var s := TShape(Make(TCircle));
PrintLn(s is TCircle);               // expect: True
PrintLn((k as TShapeClass).ClassName); // expect: TCircle
c := nil;
PrintLn(Assigned(c));                // expect: False
