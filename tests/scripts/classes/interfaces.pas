// Interfaces: implementation by a class and its subclass (the override is
// reached through the interface), casts both ways, implements, comparison,
// and a reference that keeps its object alive. A class resolves only the
// interfaces it lists (and its ancestors list).
type IShape = interface
  function Area: Integer;
  function Name: String;
end;
type IScalable = interface(IShape)
  procedure Scale(k: Integer);
end;
type TBase = class(TObject, IShape, IScalable)
  FSize: Integer;
  constructor Create(s: Integer);
  destructor Destroy; override;
  function Area: Integer; virtual;
  function Name: String;
  procedure Scale(k: Integer);
end;
type TBig = class(TBase)
  function Area: Integer; override;
end;
constructor TBase.Create(s: Integer); begin FSize := s; end;
destructor TBase.Destroy; begin PrintLn('gone ' + IntToStr(FSize)); end;
function TBase.Area: Integer; begin Result := FSize; end;
function TBase.Name: String; begin Result := ClassName; end;
procedure TBase.Scale(k: Integer); begin FSize := FSize * k; end;
function TBig.Area: Integer; begin Result := FSize * 100; end;
var i: IShape := TBig.Create(3) as IShape;
PrintLn(i.Area);                     // expect: 300
PrintLn(i.Name);                     // expect: TBig
var s := i as IScalable;
s.Scale(2);
PrintLn(i.Area);                     // expect: 600
var o := i as TBase;
PrintLn(o.FSize);                    // expect: 6
PrintLn(o implements IShape);        // expect: True
PrintLn(TBig implements IScalable);  // expect: True
var only: IShape := s;
PrintLn(only.Area);                  // expect: 600
var j: IShape;
PrintLn(Assigned(j));                // expect: False
j := o as IShape;
PrintLn(i = j);                      // expect: True
PrintLn(j <> nil);                   // expect: True
o := nil;
s := nil;
j := nil;
only := nil;
PrintLn(i.Area);                     // expect: 600
i := nil;                            // expect: gone 6
PrintLn(i = nil);                    // expect: True
i.Area;                              // expect runtime error: Interface is nil [line: 53, column: 3]
